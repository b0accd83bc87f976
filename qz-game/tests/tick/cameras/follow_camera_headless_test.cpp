// The follow camera through the game tick, with the hero core and the tick's
// own stages: 600 ticks with the right stick held from tick 30 to 90 and the
// left stick walking the hero from tick 200, the camera's record digested
// every tick (main pose, blend, output, shakes), twice the same.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/follow_camera_routines.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/src/tick/tick_stages.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Members are initialised in the order they are declared: rig is built from *level.play and stages
// from core and cameras, so each of these must stay below what it uses.
struct CameraTick {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    FollowCameraRoutines cameras;
    TickStages stages{core, cameras};
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();

    // Starts from the rig's set and replaces three entries with pointers into this object, so the
    // result must not outlive it.
    TickRoutines routines() {
        TickRoutines r = rig->routines();
        r.hero = &core;
        r.cameras = &cameras;
        r.stages = &stages;
        return r;
    }
    CameraTick() {
        rig->world.level = hero_room_level();
        // The moby table is copied out first because the assignment below replaces the whole tick
        // state it comes from.
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = Ps2Vec{f(100.5f), f(102), f(10), {}};
        HeroSource source;
        source.world = &rig->world;
        level.play->tick = tick_state_new_with(routines(), source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
    }
    TickOutcome tick(const PadFrame& frame) {
        rig->log.clear();
        const PadReport report = pad_frame_to_ps2_report(frame);
        rig->hooks.state_services = &rig->state;
        return game_tick_with(routines(), *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr,
                              sound);
    }
};

// Ticks 30 to 90 inclusive hold the right stick (61 ticks) and ticks 200 to 319 hold the left (120
// ticks). The ranges don't overlap, so the camera turn is measured while no walk is being asked
// for.
PadFrame cth_frame(uint64_t n) {
    PadFrame p = n >= 200 && n < 320 ? pad_stick(0.0f, -1.0f) : PadFrame{};
    if (n >= 30 && n <= 90) p.right_x = 255;
    return p;
}

// A camera field that is not added here can change without the pinned rows noticing.
void cth_digest(Digest& d, const std::unique_ptr<CameraTick>& t) {
    const FollowCamera& c = t->level.play->tick.camera;
    d.add(c.main, c.blend, c.view.eye, c.view.second, c.view.rows, c.view.mode_id, c.view.mode_extra, c.shakes);
    for (const CameraParam& p : c.params) d.add(p.value, p.word);
}

// The name and the 600 ticks match what the test below passes to matches_golden and run_headless.
const test::GoldenDigests kCameraHeadlessGoldens[] = {
    {"FollowCameraHeadless.RightStickAndWalk", 600, 0x78885baa2d30b1b2,
     {0x1f3d8eb0aa839deb, 0x6f206f360ea98b4d, 0xcf02d4c54b9373d1, 0x1b3e0d3a868456ff, 0x7e76223db1383d4a,
      0x7a59b47ab0d12947, 0x6aef80e38ff1dc59, 0x1186f92410363173, 0x289309692aff4e60, 0x3a8f4b7ae57038ab,
      0xc1cac89280ba06fb}},
};

TEST(FollowCameraHeadless, RightStickAndWalk) {
    auto build = [] { return std::make_unique<CameraTick>(); };
    // A failed ASSERT in this lambda returns from the lambda only, so the loops that call it go on
    // to the next tick.
    auto tick = [](std::unique_ptr<CameraTick>& t, uint64_t n) {
        const TickOutcome o = t->tick(cth_frame(n));
        ASSERT_EQ(o.kind, 0u) << n;
    };
    const auto pinned = run_headless(build, tick, cth_digest, 600);
    // The second run builds its own CameraTick, so a difference here means the result depends on
    // something outside the script.
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, cth_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCameraHeadlessGoldens, "FollowCameraHeadless.RightStickAndWalk", pinned));

    // What the run shows: the camera stays behind and above the hero, turns
    // while the stick is held and not before, and keeps its distance.
    auto t = build();
    // The bearing of the eye as seen from the hero in the x-y plane, not the direction the camera
    // looks in.
    auto heading = [&] {
        const FollowCamera& c = t->level.play->tick.camera;
        const HeroRecord& h = t->level.play->tick.hero;
        return std::atan2(c.view.eye[1].to_host() - h.position.y.to_host(),
                          c.view.eye[0].to_host() - h.position.x.to_host());
    };
    for (uint64_t n = 0; n < 30; ++n) tick(t, n);
    const float before = heading();
    for (uint64_t n = 30; n <= 90; ++n) tick(t, n);
    // remainder brings the difference into -pi to pi, so crossing the atan2 seam is not taken for
    // a big turn: from 3.0 to -3.0 is -6.0, which becomes about 0.28 and would fail. fabs accepts
    // a turn either way.
    EXPECT_GT(std::fabs(std::remainder(heading() - before, 6.2831853f)), 0.4f);
    for (uint64_t n = 91; n < 600; ++n) {
        tick(t, n);
        const FollowCamera& c = t->level.play->tick.camera;
        const HeroRecord& h = t->level.play->tick.hero;
        ASSERT_EQ(c.view.mode_id, 0u);
        const float dx = c.view.eye[0].to_host() - h.position.x.to_host();
        const float dy = c.view.eye[1].to_host() - h.position.y.to_host();
        const float dz = c.view.eye[2].to_host() - h.position.z.to_host();
        ASSERT_GT(dz, 0.5f) << n;
        // The distance leaves out height: dx = 3 and dy = 4 give 5, inside the 1 to 8 band
        // whatever dz is.
        ASSERT_LT(std::hypot(dx, dy), 8.0f) << n;
        ASSERT_GT(std::hypot(dx, dy), 1.0f) << n;
    }
}

}  // namespace
}  // namespace qz::game::test
