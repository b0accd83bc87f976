// The grind's state check and move in the hero rig, case by case: the
// stall's bounce, the jump from the pad's last seven presses, the swing's
// end, the pull's dead zone and the held rail tracked from afar.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/boots/boots_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

formats::GrindPath gst_rail(float y, float z) {
    formats::GrindPath p;
    p.points = {Ps2Vec{f(0.0f), f(y), f(z), {}}, Ps2Vec{f(200.0f), f(y), f(z), {}}};
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    p.header = {bits(100.0f), bits(y), bits(z), bits(500.0f), 0};
    return p;
}

// The hero grinding rail 0 (along +x at y 102, z 10) at x 100.5.
struct GstRig {
    HeroRig rig;
    GstRig() {
        rig.rails = {gst_rail(102.0f, 10.0f)};
        HeroRecord& h = rig.hero;
        h.state = 40;
        h.state_kind = 15;
        h.grind_path = 0;
        h.grind_path_position = {0, 100.5f};
        h.grind_direction = 1;
        h.position = {f(100.5f), f(102.0f), f(10.0f), {}};
        h.boots.rail_point = {f(100.5f), f(102.0f), f(10.0f)};
        h.velocity = {f(0.1f), {}, {}, {}};
        h.grind_speed = f(0.2f);
        h.frame_displacement = {f(0.1f), {}, {}, {}};
    }
};

TEST(GrindCheck, AStallBouncesHimOffAndALongRideMarksTheHistory) {
    struct Case {
        const char* what;
        float moved;
        uint8_t flag;
        int32_t off_rail;
        uint32_t state, history;
    };
    const Case cases[] = {
        {"moving on", 0.1f, 0, 0, 40, 0},
        {"moved under half his speed", 0.049f, 0, 0, 22, 0},
        {"the stall flag", 0.1f, 1, 0, 22, 0},
        {"stalled 15 ticks off the rail", 0.0f, 0, 15, 22, 0},
        {"stalled 16 ticks off the rail", 0.0f, 0, 16, 22, 2},
    };
    for (const Case& c : cases) {
        GstRig r;
        HeroRecord& h = r.rig.hero;
        h.frame_displacement.x = f(c.moved);
        h.boots.stall_flag = c.flag;
        h.grind_rail_frames = c.off_rail;
        grind_state_check(h, r.rig.args());
        EXPECT_EQ(h.state, c.state) << c.what;
        EXPECT_EQ(h.boots.stall_flag, 0) << c.what;
        EXPECT_EQ(h.boots.history, c.history) << c.what;
        if (c.state == 22) {
            EXPECT_EQ(h.grind_countdown_a, 70) << c.what;
            EXPECT_EQ(h.effective_velocity.z, f(0.0375f)) << c.what << ": 0.075, halved by the knockback";
            EXPECT_LT(h.velocity.x.to_host(), -0.05f) << c.what << ": thrown back";
        }
    }
    // With the history marked and the way clear, the stall hurts.
    GstRig r;
    r.rig.hero.boots.history = 2;
    r.rig.hero.boots.stall_flag = 1;
    grind_state_check(r.rig.hero, r.rig.args());
    EXPECT_EQ(r.rig.hero.state, 66u);
}

TEST(GrindCheck, CrossInTheLastSevenPressesJumpsAndTheSwingEndsAtItsLastFrame) {
    for (const int32_t age : {0, 6, 7}) {
        GstRig r;
        press_in_history(r.rig.pad, pad::kCross, age);
        grind_state_check(r.rig.hero, r.rig.args());
        EXPECT_EQ(r.rig.hero.state, age < 7 ? 41u : 40u) << age;
    }
    GstRig queued;
    queued.rig.hero.grind_requests = {1, 0};
    press_in_history(queued.rig.pad, pad::kCross, 0);
    grind_state_check(queued.rig.hero, queued.rig.args());
    EXPECT_EQ(queued.rig.hero.state, 40u);
    EXPECT_EQ(queued.rig.hero.grind_requests[1], 1u);
    // The swing of combo step 0 ends after frame 31.
    for (const float frame : {31.0f, 31.5f}) {
        GstRig r;
        r.rig.hero.state = 43;
        r.rig.hero.wrench_combo_step = 0;
        r.rig.anim.state.time = f(frame);
        grind_state_check(r.rig.hero, r.rig.args());
        EXPECT_EQ(r.rig.hero.state, frame > 31.0f ? 40u : 43u) << frame;
    }
}

TEST(GrindMove, ThePullHasADeadZoneAndTheHeldRailIsTrackedFromAfar) {
    // 0.0011 beside the rail point with a pull rate of 0.0011: the pull,
    // within 0.0011666667 of the distance, is 0 and he stays.
    GstRig r;
    HeroRecord& h = r.rig.hero;
    h.position.y = f(102.0011f);
    h.boots.pull_rate = f(0.0011f);
    h.ground_distance = f(0.5f);
    grind_state_move(h, r.rig.args());
    EXPECT_EQ(h.boots.pull_rate, ps2::kZero);
    EXPECT_EQ(h.position.y, f(102.0011f));
    // 150 away (off the rail): the held rail's point is still found.
    GstRig far;
    far.rig.hero.position.y = f(252.0f);
    far.rig.hero.grind_rail_frames = 3;
    far.rig.hero.boots.rail_point = {};
    grind_state_move(far.rig.hero, far.rig.args());
    EXPECT_EQ(far.rig.hero.boots.rail_point, (std::array<Ps2Float, 3>{f(100.5f), f(102.0f), f(10.0f)}));
    EXPECT_EQ(far.rig.hero.grind_rail_frames, 4);
}

TEST(GrindMove, TheGrindSoundStartsOnTheRailAndStopsInTheAir) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t voice;
        uint64_t mode;
        std::vector<HeroSoundCommand> queued;
        int32_t kind;  // of the command added (-1 none)
    };
    HeroSoundCommand slot0, slot1;
    slot0.kind = 0;
    slot0.slot = 0;
    slot1.kind = 0;
    slot1.slot = 1;
    const Case cases[] = {
        {"riding, silent", 40, -1, 0, {}, 0},
        {"riding, the hum queued", 40, -1, 0, {slot0}, -1},
        {"riding, another slot queued", 40, -1, 0, {slot1}, 0},
        {"riding, humming", 40, 5, 0, {}, -1},
        {"jumping, humming", 41, 5, 0, {}, 2},
        {"jumping, humming, other stop", 41, 5, 1, {}, 4},
        {"jumping, mode 2", 41, 5, 2, {}, 2},
        {"jumping, silent", 41, -1, 1, {}, -1},
    };
    for (const Case& c : cases) {
        GstRig r;
        HeroRecord& h = r.rig.hero;
        h.state = c.state;
        h.loop_voices[0] = c.voice;
        h.boots.sound_mode = c.mode;
        h.boots.sound_arg = 77;
        h.sound_commands = c.queued;
        grind_state_move(h, r.rig.args());
        ASSERT_EQ(h.sound_commands.size(), c.queued.size() + (c.kind >= 0 ? 1 : 0)) << c.what;
        if (c.kind < 0) continue;
        const HeroSoundCommand& added = h.sound_commands.back();
        EXPECT_EQ(added.kind, c.kind) << c.what;
        EXPECT_EQ(added.slot, 0u) << c.what;
        EXPECT_EQ(added.voice, c.kind == 0 ? -1 : 5) << c.what;
        EXPECT_EQ(added.owner, c.kind == 4 ? 77u : 0u) << c.what;
        EXPECT_EQ(h.loop_voices[0], c.state == 41 ? -1 : c.voice) << c.what;
    }
}

// The lean from the slope: steep uphill leans 0, a gentle one ends it,
// steep downhill leans 1; a downhill lean survives a gentle uphill.
TEST(GrindMove, TheSlopeSetsAndEndsTheLean) {
    struct Case {
        float slope;  // radians
        int32_t before, after;
    };
    const Case cases[] = {{0.3f, -1, 0}, {0.2f, 0, 0}, {0.1f, 0, -1}, {0.1f, 1, 1},
                          {-0.25f, -1, 1}, {-0.15f, 1, 1}, {-0.1f, 1, -1}, {-0.1f, 0, 0},
                          // A level rail counts as downhill: it ends a downhill
                          // lean and keeps an uphill one.
                          {0.0f, 0, 0}, {0.0f, 1, -1}};
    for (const Case& c : cases) {
        GstRig r;
        HeroRecord& h = r.rig.hero;
        const float rise = 200.0f * std::tan(c.slope);
        r.rig.rails = {gst_rail(102.0f, 10.0f)};
        r.rig.rails[0].points[1].z = f(10.0f + rise);
        const float z = 10.0f + rise * 100.5f / 200.0f;
        h.position.z = f(z);
        h.boots.rail_point = {f(100.5f), f(102.0f), f(z)};
        h.grind_switch_side = c.before;
        h.ground_distance = f(0.5f);
        grind_state_move(h, r.rig.args());
        EXPECT_EQ(h.grind_switch_side, c.after) << c.slope << " from " << c.before;
    }
}

TEST(GrindMove, OnALoopTheSlopeAheadRunsOnPastTheLastPoint) {
    // A closed rail whose last point (x 100.6) is 0.1 ahead of him: the
    // closing segment climbs 4 over 9.4 to the first point, so 0.3 ahead
    // lies 0.2 up it, a slope of 0.267 (uphill: the lean ends and the slope
    // part of the speed falls).
    GstRig r;
    HeroRecord& h = r.rig.hero;
    formats::GrindPath p;
    p.points = {Ps2Vec{f(110.0f), f(102.0f), f(14.0f), {}}, Ps2Vec{f(0.0f), f(102.0f), f(10.0f), {}},
                Ps2Vec{f(100.6f), f(102.0f), f(10.0f), {}}};
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    p.header = {bits(55.0f), bits(102.0f), bits(12.0f), bits(200.0f), 1};
    r.rig.rails = {p};
    h.grind_path_mode = 1;
    h.grind_path_position = {1, 100.5f};
    h.grind_switch_side = -1;
    h.ground_distance = f(0.5f);
    grind_state_move(h, r.rig.args());
    EXPECT_EQ(h.grind_switch_side, 0);
    EXPECT_LT(h.grind_slope_speed.to_host(), 0.0f);
}

TEST(CableSlide, TheGrabSoundsAtFrameElevenAndThePullDrawsHimUp) {
    HeroRig rig(Ps2Vec{f(20.0f), f(100.0f), f(10.0f), {}});
    rig.rails = {gst_rail(100.0f, 11.44f)};
    HeroRecord& h = rig.hero;
    h.state = 116;
    rig.anim.state.target_seq = 115;
    for (const float frame : {11.0f, 11.5f}) {
        h.sound_commands.clear();
        rig.anim.state.time = f(frame);
        rig.anim.state.time_delta = f(1.0f);
        const uint32_t seed = rig.seed;
        cable_slide_check(h, rig.args());
        ASSERT_EQ(h.sound_commands.size(), frame > 11.0f ? 1u : 0u) << frame;
        EXPECT_EQ(rig.seed != seed, frame > 11.0f) << frame << ": the sparks' draws";
        if (frame > 11.0f) {
            EXPECT_EQ(h.sound_commands[0].kind, 1);
            EXPECT_EQ(h.sound_commands[0].sound, 13u);
        }
    }
    // The grip point 0.1 under the cable and 0.05 beside it: drawn toward
    // it by 0.05 of the distance.
    rig.rails = {gst_rail(100.05f, 11.44f)};
    h.cable_path = 0;
    h.cable_path_position = {0, 20.3f};
    h.boots.catch_point = {f(20.3f), f(100.05f), f(11.44f)};
    cable_slide_move(h, rig.args());
    EXPECT_NEAR(h.position.y.to_host(), 100.0025f, 1e-5f);
    EXPECT_NEAR(h.position.z.to_host(), 10.005f, 1e-5f);
    EXPECT_NEAR(h.cable_follow_speed.to_host(), 0.05f * std::sqrt(0.0125f), 1e-6f);
}

// The grab's end starts the slide loop with a blend of 30; in the loop the
// hum is asked for once while slot 0 is silent, smoke rises every other
// tick, and the cable's own direction gives the heading (here west, against
// the world's x), the yaw turning toward it no faster than 0.10762864.
TEST(CableSlide, TheLoopHumsSmokesAndTurnsTheHeroAlongTheCable) {
    HeroRig rig(Ps2Vec{f(40.0f), f(100.0f), f(10.0f), {}});
    formats::GrindPath west;
    west.points = {Ps2Vec{f(60.3f), f(100.0f), f(11.34f), {}}, Ps2Vec{f(20.3f), f(100.0f), f(11.34f), {}}};
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    west.header = {bits(40.3f), bits(100.0f), bits(11.34f), bits(100.0f), 0};
    rig.rails = {west};
    HeroRecord& h = rig.hero;
    h.state = 116;
    rig.anim.state.target_seq = 115;
    rig.anim.state.flags = 2;
    rig.anim.state.time = f(5.0f);
    cable_slide_check(h, rig.args());
    EXPECT_EQ(rig.anim.state.target_seq, 102);
    EXPECT_EQ(rig.anim.state.rate, ps2::kOne / f(30.0f)) << "the loop's blend";

    h.cable_path = 0;
    h.cable_path_position = {0, 20.0f};
    h.cable_speed = ps2::kZero;
    h.boots.catch_point = {f(40.3f), f(100.0f), f(11.34f)};
    h.rotation.z = ps2::kZero;
    h.step_count = 1;
    cable_slide_move(h, rig.args());
    ASSERT_EQ(h.sound_commands.size(), 1u) << "the hum";
    EXPECT_EQ(h.sound_commands[0].kind, 0);
    EXPECT_EQ(h.sound_commands[0].sound, 0u);
    EXPECT_EQ(h.sound_commands[0].slot, 0u);
    EXPECT_EQ(h.effect_requests.size(), 1u) << "smoke on an odd tick";
    EXPECT_EQ(h.boots.slide_yaw, f(3.1415927f)) << "the cable runs west";
    h.step_count = 2;
    cable_slide_move(h, rig.args());
    EXPECT_EQ(h.sound_commands.size(), 1u) << "already asked for";
    EXPECT_EQ(h.effect_requests.size(), 1u) << "no smoke on an even tick";
    h.sound_commands.clear();
    h.loop_voices[0] = 3;
    h.step_count = 3;
    cable_slide_move(h, rig.args());
    EXPECT_TRUE(h.sound_commands.empty()) << "the hum plays";
    EXPECT_EQ(h.effect_requests.size(), 2u);
    float fastest = 0.0f;
    for (int t = 0; t < 40; ++t) {
        cable_slide_move(h, rig.args());
        fastest = std::max(fastest, std::fabs(h.yaw_speed.to_host()));
    }
    EXPECT_EQ(fastest, 0.10762864f) << "the turn's limit";
    EXPECT_NEAR(std::fabs(h.rotation.z.to_host()), 3.1415927f, 0.05f) << "turned to face west";
}

// The heading is the direction to the end of the grip's segment: on a
// closed cable's last segment that end is its first point; within a
// thousandth of an end that is not the cable's last the heading is kept.
TEST(CableSlide, TheHeadingLooksToTheSegmentsEnd) {
    struct Case {
        const char* what;
        std::vector<std::array<float, 2>> points;  // at z 11.34
        uint8_t closed;
        std::array<float, 2> grip;
        float yaw;
    };
    const Case cases[] = {
        {"the closing segment runs to the first point", {{20.3f, 100}, {30.3f, 100}, {30.3f, 110}, {20.3f, 110}}, 1,
         {20.3f, 105}, -1.5707964f},
        {"0.0015 short of a segment's end", {{20.3f, 100}, {60.3f, 100}, {60.3f, 140}}, 0, {60.2985f, 100}, 0.0f},
        {"0.0005 short of it: kept", {{20.3f, 100}, {60.3f, 100}, {60.3f, 140}}, 0, {60.2995f, 100}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(Ps2Vec{f(c.grip[0] - 0.3f), f(c.grip[1]), f(10.0f), {}});
        formats::GrindPath p;
        for (const auto& q : c.points) p.points.push_back(Ps2Vec{f(q[0]), f(q[1]), f(11.34f), {}});
        const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
        p.header = {bits(40.0f), bits(110.0f), bits(11.34f), bits(200.0f), c.closed};
        rig.rails = {p};
        HeroRecord& h = rig.hero;
        h.state = 116;
        h.cable_path = 0;
        h.cable_path_mode = c.closed;
        h.cable_speed = ps2::kZero;
        h.boots.slide_yaw = f(1.0f);
        cable_slide_move(h, rig.args());
        EXPECT_EQ(h.cable_end_frames, 0);
        EXPECT_NEAR(h.boots.slide_yaw.to_host(), c.yaw, 1e-6f);
    }
}

TEST(CableSlide, OnAHairpinCableTheWalkInEightUnitStepsPicksTheArm) {
    // Out along y 100 for 20, across 4, back along y 104. The hands 8 along
    // the first arm: its sample there is nearer than the other arm's at 32
    // and 40, so the hands stay on the first arm even when the second is a
    // little nearer (y 102.1).
    for (const float y : {101.9f, 102.1f}) {
        SCOPED_TRACE(y);
        HeroRig rig(Ps2Vec{f(28.0f), f(y), f(10.0f), {}});
        formats::GrindPath p;
        for (const auto& q : std::vector<std::array<float, 2>>{{20.3f, 100}, {40.3f, 100}, {40.3f, 104}, {20.3f, 104}})
            p.points.push_back(Ps2Vec{f(q[0]), f(q[1]), f(11.34f), {}});
        rig.rails = {p};
        HeroRecord& h = rig.hero;
        h.state = 116;
        h.cable_path = 0;
        h.cable_path_mode = 0;
        h.cable_speed = ps2::kZero;
        cable_slide_move(h, rig.args());
        EXPECT_NEAR(h.boots.catch_point[0].to_host(), 28.3f, 1e-4f);
        EXPECT_EQ(h.boots.catch_point[1], f(100.0f));
        EXPECT_EQ(h.cable_path_position.index, 0);
        EXPECT_NEAR(h.cable_path_position.distance, 8.0f, 1e-4f);
    }
}

// The Reradazozi wrench swing and hop return to standing at fixed frames.
TEST(BootsCheck, TheReradazoziSwingAndHopEndAtTheirLastFrames) {
    struct Case {
        uint32_t state;
        int32_t combo;
        float frame;
        uint32_t after;
    };
    const Case cases[] = {{112, 0, 31.0f, 112}, {112, 0, 31.5f, 0}, {112, 3, 91.0f, 112}, {112, 3, 91.5f, 0},
                          {112, 9, 23.0f, 112}, {112, 9, 23.5f, 0}, {113, 0, 25.0f, 113}, {113, 0, 25.5f, 0}};
    for (const Case& c : cases) {
        HeroRig rig;
        rig.hero.state = c.state;
        rig.hero.wrench_combo_step = c.combo;
        rig.anim.state.time = f(c.frame);
        EXPECT_TRUE(boots_state_move(rig.hero, rig.args())) << c.state << ": the ground move";
        boots_state_check(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, c.after) << c.state << " combo " << c.combo << " frame " << c.frame;
    }
}

// The jumps land back on a rail, the hurt returns to the ride, a second
// swing chains from frame 24, and the hurt slides on under gravity.
// Held to a magnetic surface he turns toward the stick with the grind's own
// rates; otherwise his yaw turns toward the rail ahead with them.
TEST(GrindMove, TheTurnFollowsTheStickOnAMagneticSurface) {
    GstRig r;
    HeroRecord& h = r.rig.hero;
    h.gravity_mode = 1;
    h.input_direction = {f(0.0f), f(1.0f), f(0.0f), {}};
    h.ground_distance = f(0.5f);
    HeroRecord want = h;
    hero_turn_to_input(want, f(0.015f), f(0.15f), f(0.10471976f));
    ASSERT_NE(want.yaw_speed, ps2::kZero);
    grind_state_move(h, r.rig.args());
    EXPECT_EQ(h.yaw_speed, want.yaw_speed);
    EXPECT_EQ(h.rotation.z, want.rotation.z);
}

// Past the open end of the held rail the switch probes from where his
// motion takes him in 48 ticks: rails beside that point (on either side,
// ending 4.85 past the end) are found, the ones beside the end itself are
// not.
TEST(GrindCheck, PastTheRailsEndTheSwitchProbesAheadOfHisMotion) {
    struct Case {
        float lead_end, lift;  // where the rails beside end; his motion's z
    };
    for (const auto [lead_end, lift] : {Case{54.85f, 0.0f}, Case{53.8f, 0.0f}, Case{54.85f, 0.03f}, Case{54.85f, 0.033f}}) {
        HeroRig rig;
        const auto rail = [](float x0, float x1, float y) {
            formats::GrindPath p;
            p.points = {Ps2Vec{f(x0), f(y), f(10.0f), {}}, Ps2Vec{f(x1), f(y), f(10.0f), {}}};
            const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
            p.header = {bits((x0 + x1) / 2), bits(y), bits(10.0f), bits(20.0f), 0};
            return p;
        };
        rig.rails = {rail(0.0f, 50.0f, 100.0f), rail(53.5f, lead_end, 102.0f), rail(53.5f, lead_end, 98.0f)};
        HeroRecord& h = rig.hero;
        h.state = 41;
        h.state_kind = 15;
        h.state_frames = 3;
        h.jump_hold_steps = 10;
        h.grind_path = 0;
        h.grind_path_position = {1, 0.0f};  // at the last point: past the end
        h.grind_direction = 1;
        h.position = {f(50.0f), f(100.0f), f(10.0f), {}};
        h.boots.rail_point = {f(50.0f), f(100.0f), f(10.0f)};
        h.frame_displacement = {f(0.1f), {}, f(lift), {}};
        h.velocity = {f(0.1f), {}, f(0.05f), {}};
        h.airborne_frames = 5;
        h.ground_distance = f(2.0f);
        h.stick = {f(0.9f), {}};
        h.stick_magnitude = f(0.9f);
        grind_state_check(h, rig.args());
        // 50 + 48 x 0.1 = 54.8: on the rails that reach 54.85, 1.0 past
        // the ones that end at 53.8 (the reach is 0.9); 48 x 0.03 = 1.44
        // above them is within the window of 1.5, 48 x 0.033 = 1.584 is not.
        const bool found = lead_end > 54.8f && lift < 0.031f;
        EXPECT_EQ(h.state, found ? 42u : 41u) << lead_end << " " << lift;
        EXPECT_EQ(h.boots.switching, found ? 1 : 0) << lead_end << " " << lift;
        if (found) {
            EXPECT_NE(h.grind_path, 0u) << lead_end << " " << lift;
        }
    }
}

TEST(GrindCheck, TheSwitchProbesAcrossARailAlongYAndTakesItsNearestPoint) {
    // Grinding along +y at x 100 with the stick to his side (-x); the rail
    // beside runs along y at x 97. Straight, or out along x 97 and back along
    // x 103.2 (a hairpin whose second arm, 3.2 away, is sampled right beside
    // him only by a walk of 3 steps): either way he takes x 97 level with him.
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    const auto path = [&](const std::vector<std::array<float, 2>>& points) {
        formats::GrindPath p;
        for (const auto& q : points) p.points.push_back(Ps2Vec{f(q[0]), f(q[1]), f(10.0f), {}});
        p.header = {bits(100.0f), bits(100.0f), bits(10.0f), bits(200.0f), 0};
        return p;
    };
    const std::vector<std::vector<std::array<float, 2>>> beside = {
        {{97.0f, 0.0f}, {97.0f, 200.0f}},
        {{97.0f, 96.0f}, {97.0f, 105.65f}, {103.2f, 105.65f}, {103.2f, 96.0f}},
    };
    for (const auto& points : beside) {
        SCOPED_TRACE(points.size());
        HeroRig rig;
        rig.rails = {path({{100.0f, 0.0f}, {100.0f, 200.0f}}), path(points)};
        HeroRecord& h = rig.hero;
        h.state = 41;
        h.state_kind = 15;
        h.state_frames = 3;
        h.jump_hold_steps = 10;
        h.grind_path = 0;
        h.grind_path_position = {0, 100.5f};
        h.grind_direction = 1;
        h.boots.grind_yaw = f(1.5707964f);
        h.position = {f(100.0f), f(100.5f), f(10.0f), {}};
        h.boots.rail_point = {f(100.0f), f(100.5f), f(10.0f)};
        h.frame_displacement = {{}, f(0.1f), {}, {}};
        h.velocity = {{}, f(0.1f), f(0.05f), {}};
        h.airborne_frames = 5;
        h.ground_distance = f(2.0f);
        h.stick = {f(0.0f), f(0.9f)};  // a heading of -pi with the rig's camera
        h.stick_magnitude = f(0.9f);
        grind_state_check(h, rig.args());
        ASSERT_EQ(h.state, 42u);
        EXPECT_EQ(h.grind_path, 1u);
        EXPECT_EQ(h.boots.rail_point[0], f(97.0f));
        EXPECT_NEAR(h.boots.rail_point[1].to_host(), 100.5f, 1e-4f);
    }
}

TEST(GrindCheck, LandingsReturnsAndChains) {
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t found;
        int32_t off_rail;
        float above, vz;
        uint32_t after;
    };
    const Case cases[] = {
        {"jump over a found rail, long off it", 41, 1, 6, 0.3f, 0.0f, 40},
        {"switch jump over a found rail", 42, 1, 6, 0.3f, 0.0f, 40},
        {"jump, too high over it", 41, 1, 6, 0.4f, 0.0f, 41},
        {"hurt, rising at the rail", 66, 0, 0, 0.0f, 0.1f, 66},
        {"hurt, falling at the rail", 66, 0, 0, 0.2f, -0.1f, 40},
        {"hurt, falling far above it", 66, 0, 0, 0.5f, -0.1f, 66},
    };
    for (const Case& c : cases) {
        GstRig r;
        HeroRecord& h = r.rig.hero;
        h.state = c.state;
        h.grind_request = c.found;
        h.grind_rail_frames = c.off_rail;
        h.position.z = f(10.0f + c.above);
        h.velocity = {f(0.1f), {}, f(c.vz), {}};
        h.jump_block = 1;
        grind_state_check(h, r.rig.args());
        EXPECT_EQ(h.state, c.after) << c.what;
    }
    // Exactly 0.35 over the rail is not yet on it.
    GstRig edge;
    edge.rig.hero.state = 41;
    edge.rig.hero.grind_request = 1;
    edge.rig.hero.grind_rail_frames = 6;
    edge.rig.hero.boots.rail_point[2] = f(0.0f);
    edge.rig.hero.position.z = f(0.35f);
    edge.rig.hero.jump_block = 1;
    grind_state_check(edge.rig.hero, edge.rig.args());
    EXPECT_EQ(edge.rig.hero.state, 41u);
    // After the jump's reference tick he is descending once his vertical
    // speed falls below 0.001.
    for (const float vz : {0.0015f, 0.0005f}) {
        GstRig apex;
        HeroRecord& a = apex.rig.hero;
        a.state = 41;
        a.jump_hold_steps = 10;
        a.state_frames = 11;
        a.jump_block = 1;
        a.airborne_frames = 5;
        a.ground_distance = f(2.0f);
        a.position.z = f(11.0f);
        a.velocity = {f(0.1f), {}, f(vz), {}};
        grind_state_check(a, apex.rig.args());
        EXPECT_EQ(a.boots.descending, vz < 0.001f ? 1 : 0) << vz;
    }
    GstRig chain;
    chain.rig.hero.state = 43;
    chain.rig.hero.state_frames = 10;
    chain.rig.anim.state.time = f(24.0f);
    press_in_history(chain.rig.pad, pad::kSquare, 0);
    grind_state_check(chain.rig.hero, chain.rig.args());
    EXPECT_EQ(chain.rig.hero.state, 43u);
    EXPECT_EQ(chain.rig.hero.state_frames, 0) << "the next swing began";
    GstRig hurt;
    hurt.rig.hero.state = 66;
    hurt.rig.hero.velocity.z = f(0.1f);
    hurt.rig.hero.ground_distance = f(0.5f);
    grind_state_move(hurt.rig.hero, hurt.rig.args());
    EXPECT_FLOAT_EQ(hurt.rig.hero.velocity.z.to_host(), 0.1f - 0.006388889f);
}

}  // namespace
}  // namespace qz::game::test
