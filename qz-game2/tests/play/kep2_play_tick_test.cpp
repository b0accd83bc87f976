/*
 * Runs the play tick over the small test level, with a recording fake in place of the hero's real
 * step. A placement becomes a play state, and each tick feeds the pad, calls the step with the
 * camera left by the tick before, then moves the camera. The tests read that order from what the
 * fake recorded and from the state afterwards. They also cover a state without collision, the
 * trace line and, through pinned digests, a long scripted run.
 */
#include "qz-game2/src/play/kep2_play_tick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"
#include "qz-game2/tests/support/recording_kep2_hero_step.hpp"

namespace qz::game2 {
namespace {

namespace fx = qz::game2::test;
using fx::RecordingKep2HeroStep;

// The fake steps keep a plain pointer to this world, so the rig has to outlive them; the tests
// declare it first for that reason.
struct PlayTickRig {
    std::shared_ptr<const game::CollisionWorld> world =
        std::make_shared<const game::CollisionWorld>(fx::kep2_collision_world());
    game::HeroSequenceSet set = fx::kep2_hero_sequence_set();
};

// The class index, instance index, yaw and scale all differ, and the scale is not the default 1,
// so a field that is dropped or stored in the wrong place shows. Tracing is off; the trace test
// turns it on in its own copy.
Kep2PlayPlacement play_tick_placement() {
    return {.position = {20.0f, 20.0f, fx::kKep2FloorZ},
            .yaw = 0.5f,
            .scale = 1.5f,
            .class_index = 3,
            .instance_index = 7,
            .trace = false};
}

// Covers the hero, the camera, the animation record and the tick count. The pad is not included,
// so a test that cares about it has to check it separately.
uint64_t play_tick_digest(const Kep2PlayState& s) {
    game::Digest d;
    d.add(s.hero, s.camera, s.hero_anim, s.tick);
    return d.finish();
}

TEST(Kep2PlayTick, StartPlacesHeroAndCamera) {
    const PlayTickRig rig;
    const Kep2PlayState s = kep2_play_state_new(play_tick_placement(), rig.world, nullptr);
    EXPECT_EQ(s.hero.position, (Kep2Vec3{20.0f, 20.0f, fx::kKep2FloorZ}));
    EXPECT_EQ(s.hero.yaw, 0.5f);
    EXPECT_EQ(s.hero_class_index, 3u);
    EXPECT_EQ(s.hero_instance_index, 7u);
    EXPECT_EQ(s.hero_scale, 1.5f);
    EXPECT_EQ(s.tick, 0u);
    EXPECT_EQ(s.trace, 0);
    EXPECT_EQ(s.pad.no_buttons, 1);
    EXPECT_EQ(s.pad.no_direction, 1);
    EXPECT_EQ(s.hero_anim.active_seq, 0);
    EXPECT_EQ(s.collision, rig.world);
    // The camera starts behind the hero: its eye is off his position and it
    // looks toward him.
    const Kep2Vec3 to_hero = {s.hero.position[0] - s.camera.position[0], s.hero.position[1] - s.camera.position[1],
                              s.hero.position[2] - s.camera.position[2]};
    // The dot product of the eye-to-hero vector and the forward row is positive only when the hero
    // is less than 90 degrees off the view direction. It would be 0 if the eye sat on him, so that
    // case fails too.
    EXPECT_GT(to_hero[0] * s.camera.axis_forward[0] + to_hero[1] * s.camera.axis_forward[1] +
                  to_hero[2] * s.camera.axis_forward[2],
              0.0f);
    // A level without collision still gets its play state.
    const Kep2PlayState none = kep2_play_state_new(play_tick_placement(), nullptr, nullptr);
    EXPECT_EQ(none.collision, nullptr);
    EXPECT_EQ(none.hero.position, s.hero.position);
}

TEST(Kep2PlayTick, NoCollisionRunsNothing) {
    const PlayTickRig rig;
    Kep2PlayState s = kep2_play_state_new(play_tick_placement(), nullptr, nullptr);
    // With a walk of 1.0 a stray call would show twice: in the list of calls and in the digest,
    // through the hero's moved position.
    RecordingKep2HeroStep step(nullptr, 1.0f);
    const uint64_t before = play_tick_digest(s);
    const Kep2TickOutcome out =
        kep2_play_tick(s, game::pad_frame_press(game::PadFrame{}, game::pad::kCross), rig.set, step);
    EXPECT_FALSE(out.ran);
    EXPECT_FALSE(out.trace);
    EXPECT_TRUE(step.calls.empty());
    // The frame with cross pressed must not reach the pad either: with no world the tick leaves
    // before feeding it.
    EXPECT_EQ(s.pad.frames_seen, 0u);
    EXPECT_EQ(s.pad.buttons, 0u);
    EXPECT_EQ(play_tick_digest(s), before);
}

TEST(Kep2PlayTick, StepSeesThisTicksPadAndLastTicksCamera) {
    const PlayTickRig rig;
    Kep2PlayState s = kep2_play_state_new(play_tick_placement(), rig.world, nullptr);
    RecordingKep2HeroStep step(rig.world.get(), 0.5f);
    const game::PadFrame neutral{};
    const game::PadFrame cross = game::pad_frame_press(neutral, game::pad::kCross);
    const game::PadFrame up = game::pad_frame_with_left_stick(neutral, 0.0f, -1.0f);
    const game::PadFrame frames[] = {neutral, cross, cross, up};
    for (const game::PadFrame& f : frames) {
        // The tick changes the camera and the count in place, so both are copied first to compare
        // with what the step was given.
        const Kep2Camera cam = s.camera;
        const uint64_t tick = s.tick;
        const Kep2TickOutcome out = kep2_play_tick(s, f, rig.set, step);
        ASSERT_TRUE(out.ran);
        EXPECT_EQ(s.tick, tick + 1);
        // This reference into the vector holds only until the next call is recorded, so it is
        // taken anew in each round.
        const fx::Kep2StepCall& c = step.calls.back();
        EXPECT_EQ(c.camera_yaw, camera_forward_yaw(cam.axis_forward));
        EXPECT_EQ(c.camera_rows, (Kep2Rows{cam.axis_forward, cam.axis_left, cam.axis_up}));
        EXPECT_EQ(c.flag, 0);
        EXPECT_TRUE(c.same_world);
        // The count is already one higher when the step runs, which shows that the pad is fed
        // before the hero moves.
        EXPECT_EQ(c.frames_seen, tick + 1);
    }
    ASSERT_EQ(step.calls.size(), 4u);
    EXPECT_EQ(step.calls[0].held & game::pad::kCross, 0u);
    EXPECT_NE(step.calls[1].held & game::pad::kCross, 0u);
    EXPECT_NE(step.calls[1].pressed & game::pad::kCross, 0u);
    EXPECT_EQ(step.calls[2].pressed & game::pad::kCross, 0u) << "held on, pressed once";
    EXPECT_EQ(step.calls[3].left_x, 0.0f);
    EXPECT_LT(step.calls[3].left_y, -0.9f);
    // The camera moved after the hero within the tick: the eye of each tick
    // follows that tick's step.
    EXPECT_EQ(step.calls[3].hero_position[0], 21.5f);
    EXPECT_EQ(s.hero.position[0], 22.0f);
}

TEST(Kep2PlayTick, RightStickTurnsTheCamera) {
    const PlayTickRig rig;
    Kep2PlayState still = kep2_play_state_new(play_tick_placement(), rig.world, nullptr);
    // Copying the state gives both runs the same start, so the right stick is the only difference
    // between them.
    Kep2PlayState turned = still;
    RecordingKep2HeroStep a(rig.world.get()), b(rig.world.get());
    const game::PadFrame right = game::pad_frame_with_right_stick(game::PadFrame{}, 1.0f, 0.0f);
    for (int i = 0; i < 20; ++i) {
        kep2_play_tick(still, game::PadFrame{}, rig.set, a);
        kep2_play_tick(turned, right, rig.set, b);
    }
    // Both fakes have a walk of 0 and leave the hero alone, so the camera's turn can't come from
    // his movement.
    EXPECT_EQ(still.hero.position, turned.hero.position);
    EXPECT_GT(std::fabs(camera_forward_yaw(still.camera.axis_forward) - camera_forward_yaw(turned.camera.axis_forward)),
              0.05f);
}

TEST(Kep2PlayTick, TraceLinePerTickFromZero) {
    const PlayTickRig rig;
    Kep2PlayPlacement p = play_tick_placement();
    p.trace = true;
    Kep2PlayState s = kep2_play_state_new(p, rig.world, nullptr);
    RecordingKep2HeroStep step(rig.world.get());
    const Kep2TickOutcome first = kep2_play_tick(s, game::PadFrame{}, rig.set, step);
    ASSERT_TRUE(first.trace);
    // The line carries the count from before the tick, so the first says 0 although the state then
    // stands at 1. The z of 40.00 is the floor height, and the velocity stays zero because this
    // fake doesn't walk.
    EXPECT_EQ(first.trace->rfind("kep2 tick 0: state 0x0/0 pos (20.00, 20.00, 40.00) vel (0.000, 0.000, 0.000) ", 0),
              0u)
        << *first.trace;
    const Kep2TickOutcome second = kep2_play_tick(s, game::PadFrame{}, rig.set, step);
    ASSERT_TRUE(second.trace);
    EXPECT_EQ(second.trace->rfind("kep2 tick 1: ", 0), 0u);
    EXPECT_EQ(second.trace->find('\n'), std::string::npos);
    Kep2PlayState quiet = kep2_play_state_new(play_tick_placement(), rig.world, nullptr);
    EXPECT_FALSE(kep2_play_tick(quiet, game::PadFrame{}, rig.set, step).trace);
}

// 240 ticks of a walking stand-in under a scripted pad (stick, then the
// right stick, then cross): every 60th digest of the hero, the camera and
// the animation record, two runs equal.
std::vector<uint64_t> play_tick_run() {
    const PlayTickRig rig;
    Kep2PlayState s = kep2_play_state_new(play_tick_placement(), rig.world, nullptr);
    // At 0.05 a tick the hero covers 12 units in 240 ticks, from x 20 to 32, which ends short of
    // the wall at x 40.
    RecordingKep2HeroStep step(rig.world.get(), 0.05f);
    std::vector<uint64_t> out;
    for (int t = 0; t < 240; ++t) {
        game::PadFrame f{};
        // The two sticks overlap from tick 60 to 119. Cross is down for single ticks, 10, 50 and
        // so on to 210, so each one is a new press.
        if (t < 120) f = game::pad_frame_with_left_stick(f, 0.0f, -1.0f);
        if (t >= 60 && t < 150) f = game::pad_frame_with_right_stick(f, -0.7f, 0.4f);
        if (t % 40 == 10) f = game::pad_frame_press(f, game::pad::kCross);
        kep2_play_tick(s, f, rig.set, step);
        // Digests are taken after ticks 59, 119, 179 and 239, which makes the four entries the
        // pinned list expects.
        if (t % 60 == 59) out.push_back(play_tick_digest(s));
    }
    return out;
}

TEST(Kep2PlayTick, HeadlessDigestsPinned) {
    const std::vector<uint64_t> a = play_tick_run();
    // The second run separates the two kinds of failure: if the runs differ, the result isn't
    // repeatable, while a mismatch with the pinned list alone means the behaviour changed.
    EXPECT_EQ(a, play_tick_run());
    const std::vector<uint64_t> pinned = {10793406109888780773ull, 15460149406527209262ull, 1821039165633733924ull,
                                          12600380257189607555ull};
    // The message prints the digests in hex, whereas the pinned literals are decimal.
    EXPECT_EQ(a, pinned) << std::hex << a[0] << " " << a[1] << " " << a[2] << " " << a[3];
}

}  // namespace
}  // namespace qz::game2
