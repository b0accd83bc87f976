// The level-16 small units: the grind goal (armed by grinding through its
// start cuboid, disarmed by the grind fall, flag 25 once in its goal
// cuboid), the glow marker (the ground within 1 unit, the shrink, its draws,
// its turn and glow), the sky spinner (1,440 ticks a turn), the spinner (its
// random start, the body and joint turning against each other), the rail
// switch (the grind-test delay, the hero on the right side of it, the hits,
// the pulse that keeps going once set), the removal at once of levels 3, 4
// and 16; and a headless run of them all, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vsut_h = creature_host;
namespace vsut_gg = vazida_grind_goal_pvar;
namespace vsut_gm = vazida_glow_marker_pvar;
namespace vsut_sp = vazida_spinner_pvar;
namespace vsut_rs = vazida_rail_switch_pvar;

// Each unit is put on its own row of a fresh rig, its update routine is called directly, and its
// record, its pvar block, the game state and the random seed are read back. Most units spend their
// first update on setup, so tests of the running behaviour call the routine once before they look.
// Expected values come from hand-worked numbers, a plain model or a second rig. The last part
// steps the units together for 600 ticks and compares digests of two runs with each other and with
// pinned values.
constexpr uint64_t kVsutGoal = 1, kVsutMarker = 2, kVsutSky = 3, kVsutSpinner = 4, kVsutSwitch = 5;
// The headless run reaches these three as kVsutGone482 + k, so they must stay consecutive and in
// the order of its class list: 482, 915, 484.
constexpr uint64_t kVsutGone482 = 6, kVsutGone915 = 7, kVsutGone484 = 8;
// The first value goes into the hero's state_kind, the other two into his state. The grind goal is
// armed by the kind, while the rail switch asks for the grind state and a side, so setting one
// does not stand in for the other.
constexpr uint32_t kVsutGrindKind = 15, kVsutFallState = 66, kVsutGrindState = 40;
constexpr float kVsutPi = 3.1415927f;

// A fixed seed makes the draws repeatable. The side of -1 keeps the hero from counting as grinding
// past a switch until grinder() gives him another one.
struct VsutRig : test::VazidaLevel {
    VsutRig() : VazidaLevel(9) {
        ctx.seed = 0x1357u;
        hero_at(150, 150, 8);
        ctx.hero.grind_switch_side = -1;
    }
    int32_t goal_run() { return vsut_h::pvar_i32(ctx.table, kVsutGoal, vsut_gg::kRun); }
    // The flag list can be shorter than the flag's index, so the size is tested first, and a short
    // list reads as not raised.
    bool flag() { return game().story_flags.size() > kVazidaGrindGoalFlag && game().story_flags[kVazidaGrindGoalFlag]; }
    float z(uint64_t row) { return vsut_h::f(moby(row).position.z); }
    float heading(uint64_t row) { return vsut_h::f(moby(row).rotation.z); }
    float pvar(uint64_t row, uint64_t at) { return vsut_h::pvar_f32(ctx.table, row, at); }
    void set_pvar(uint64_t row, uint64_t at, float v) { vsut_h::set_pvar_f32(ctx.table, row, at, v); }
    size_t events() { return game().moby_events.size(); }
    // The hero grinding at the point on the given side of the rail.
    void grinder(float x, float y, float z, int32_t side) {
        hero_at(x, y, z);
        // Sets the state but leaves state_kind alone: this is the hero the rail switch looks for,
        // not the one that arms the grind goal.
        ctx.hero.state = kVsutGrindState;
        ctx.hero.grind_switch_side = side;
    }
    // A hit on the row of the given hit kind and source kind.
    void strike(uint64_t row, int32_t hit_kind, uint64_t source_kind) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.hit_kind = hit_kind;
        h.strength = vsut_h::w(1.0f);
        // After this the row's damage_slot names its entry in the damage table, and the switch
        // finds the hit through that slot on its next update.
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

// ---- Grind goal ---------------------------------------------------------------------------

TEST(VazidaGrindGoal, ArmsOnAGrindThroughTheStartAndRaisesFlagTwentyFiveInTheGoal) {
    // Cuboid 1 (around (90, 90)) is the start, cuboid 0 (around (140, 140))
    // the goal. Each step puts the hero somewhere in a state.
    struct Step {
        float x, y;
        uint32_t state, kind;
    };
    // start and goal are cuboid indices, with -1 for none; run is the goal's run word after the
    // last step, 1 when armed.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int32_t start, goal;
        int32_t run;
        bool raised;
    };
    const Step start_grind{90, 90, 0, kVsutGrindKind}, start_walk{90, 90, 0, 0};
    const Step away_grind{115, 90, 0, kVsutGrindKind}, fall{115, 115, kVsutFallState, 0};
    // goal_fall carries the grind kind as well as the fall state, so it shows that the fall
    // disarms the goal even in the tick that reaches the goal cuboid.
    const Step goal_walk{140, 140, 0, 0}, goal_fall{140, 140, kVsutFallState, kVsutGrindKind};
    const Case cases[] = {
        {"grinds through the start and walks into the goal", {start_grind, away_grind, goal_walk}, 1, 0, 1, true},
        {"falls between", {start_grind, fall, goal_walk}, 1, 0, 0, false},
        {"falls in the goal", {start_grind, goal_fall}, 1, 0, 0, false},
        {"falls, then grinds through the start again", {start_grind, fall, start_grind, goal_walk}, 1, 0, 1, true},
        {"walks through the start", {start_walk, goal_walk}, 1, 0, 0, false},
        {"grinds outside the start", {away_grind, goal_walk}, 1, 0, 0, false},
        {"in the goal before the start", {goal_walk}, 1, 0, 0, false},
        {"no start cuboid", {start_grind, goal_walk}, -1, 0, 0, false},
        {"a start past the level's cuboids", {start_grind, goal_walk}, 99, 0, 0, false},
        {"no goal cuboid", {start_grind, goal_walk}, 1, -1, 1, false},
    };
    for (const Case& c : cases) {
        VsutRig r;
        r.grind_goal(kVsutGoal, c.start, c.goal);
        // One update follows each step, so the run word carries the history from step to step. In
        // the second row it goes 1, 0, 0: the fall clears it, and walking into the goal then
        // raises nothing.
        for (const Step& s : c.steps) {
            r.hero_at(s.x, s.y, 8);
            r.ctx.hero.state = s.state;
            r.ctx.hero.state_kind = s.kind;
            vazida_grind_goal(r.ctx, kVsutGoal);
        }
        EXPECT_EQ(r.goal_run(), c.run) << c.what;
        EXPECT_EQ(r.flag(), c.raised) << c.what;
    }
}

TEST(VazidaGrindGoal, RaisesTheFlagOnceAndStaysArmed) {
    VsutRig r;
    r.grind_goal(kVsutGoal, 1, 0);
    r.hero_at(90, 90);
    r.ctx.hero.state_kind = kVsutGrindKind;
    vazida_grind_goal(r.ctx, kVsutGoal);
    r.hero_at(140, 140);
    r.ctx.hero.state_kind = 0;
    // The hero stays in the goal for 20 updates. The flag must be logged on the first one and not
    // again, although the run word stays 1.
    for (int k = 0; k < 20; ++k) vazida_grind_goal(r.ctx, kVsutGoal);
    EXPECT_TRUE(r.flag());
    EXPECT_EQ(r.game().change_log.size(), 1u);
    EXPECT_EQ(r.goal_run(), 1);
}

TEST(VazidaGrindGoal, AShortBlockOrAnotherRunStateDoesNothing) {
    struct Case {
        uint64_t size;
        int32_t run;
    };
    // One byte short of a full block, then two run words other than 0 and 1.
    const Case cases[] = {{vsut_gg::kBlock - 1, 0}, {vsut_gg::kBlock, 2}, {vsut_gg::kBlock, -1}};
    for (const Case& c : cases) {
        VsutRig r;
        r.grind_goal(kVsutGoal, 1, 0, c.size);
        // The run word is written only into a full block; the short one is left as it was made.
        if (c.size >= vsut_gg::kBlock) pvar_write_u32(r.ctx.table, kVsutGoal, vsut_gg::kRun, static_cast<uint32_t>(c.run));
        const std::vector<uint8_t> before = r.moby(kVsutGoal).pvars;
        for (const std::array<float, 2>& at : {std::array<float, 2>{90, 90}, std::array<float, 2>{140, 140}}) {
            r.hero_at(at[0], at[1]);
            // Fall state and grind kind together, in the start cuboid and then in the goal:
            // arming, disarming or raising the flag would each leave a mark.
            r.ctx.hero.state = kVsutFallState;
            r.ctx.hero.state_kind = kVsutGrindKind;
            vazida_grind_goal(r.ctx, kVsutGoal);
        }
        EXPECT_EQ(r.moby(kVsutGoal).pvars, before) << c.size << " " << c.run;
        EXPECT_FALSE(r.flag()) << c.size << " " << c.run;
    }
}

// ---- Glow marker --------------------------------------------------------------------------

TEST(VazidaGlowMarker, SettlesOnGroundWithinOneUnitAndKeepsItsHeightOtherwise) {
    // The floor lies at z 8 over x, y 80..160; there is nothing at x 60. The
    // probe starts half a unit above the marker.
    struct Case {
        float x, z;
        float settled;
    };
    // On the floor at 8 a marker settles at 8 + 0.9 = 8.9. From z 7.55 the probe starts at 8.05
    // and finds the floor; from 7.45 it starts at 7.95, already below it, and the height is kept.
    // At 9.0 the floor is exactly 1 away, which is no longer within reach. At x 60 the ground
    // counts as height 0, so 0.5 settles at 0.9.
    const Case cases[] = {
        {100, 8.5f, 8.9f},  {100, 8.0f, 8.9f},  {100, 7.6f, 8.9f},  {100, 8.99f, 8.9f},
        {100, 9.0f, 9.0f},  {100, 9.1f, 9.1f},  {100, 12.0f, 12.0f}, {100, 7.4f, 7.4f},
        {100, 7.45f, 7.45f}, {100, 7.55f, 8.9f},
        {100, 6.5f, 6.5f},  {60, 0.5f, 0.9f},   {60, -0.5f, 0.9f},  {60, 1.0f, 1.0f},
        {60, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        VsutRig r;
        r.glow_marker(kVsutMarker, c.x, 100, c.z);
        vazida_glow_marker(r.ctx, kVsutMarker);
        EXPECT_FLOAT_EQ(r.z(kVsutMarker), c.settled) << c.x << " " << c.z;
        // The marker moves on to state 1 whether or not it found ground.
        EXPECT_EQ(r.moby(kVsutMarker).state, 1);
    }
}

TEST(VazidaGlowMarker, StartsItsPulseRecordWithFourDrawsAndShrinks) {
    VsutRig r;
    r.glow_marker(kVsutMarker, 100, 100, 8.5f);
    // A size other than 1 shows that the shrink is a factor of 0.9, 2.0 to 1.8, and not a fixed
    // size.
    r.moby(kVsutMarker).scale = vsut_h::w(2.0f);
    const uint32_t seed = r.ctx.seed;
    vazida_glow_marker(r.ctx, kVsutMarker);
    // lcg_steps counts the generator steps from one seed to the other, so an extra or missing draw
    // shows even where the values drawn are not looked at.
    EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 4u);
    EXPECT_FLOAT_EQ(vsut_h::f(r.moby(kVsutMarker).scale), 1.8f);
    // The steps and sizes of its four lanes.
    const float steps[] = {-1.0f, -2.25f, 1.25f, 2.5f}, sizes[] = {3.5f, 4.2f, 4.2f, 3.5f};
    for (uint64_t k = 0; k < 4; ++k) {
        // The lanes are stored by field, not by lane: four floats of steps from byte 16 of the
        // pulse record and four of sizes from byte 48.
        EXPECT_EQ(r.pvar(kVsutMarker, vsut_gm::kPulse + 16 + 4 * k), steps[k]) << k;
        EXPECT_EQ(r.pvar(kVsutMarker, vsut_gm::kPulse + 48 + 4 * k), sizes[k]) << k;
    }
    // Turning and glowing draw nothing.
    const uint32_t turning = r.ctx.seed;
    for (int k = 0; k < 5; ++k) vazida_glow_marker(r.ctx, kVsutMarker);
    EXPECT_EQ(r.ctx.seed, turning);
    EXPECT_FLOAT_EQ(vsut_h::f(r.moby(kVsutMarker).scale), 1.8f) << "it shrinks once";
}

TEST(VazidaGlowMarker, TurnsFourDegreesATickAndGlowsYellowJustAboveItself) {
    VsutRig r;
    ParticleSystem pool;
    r.ctx.particles = &pool;
    r.hero_at(96, 96, 9);
    r.glow_marker(kVsutMarker, 100, 100, 8.5f);
    vazida_glow_marker(r.ctx, kVsutMarker);
    EXPECT_TRUE(r.run.particles.glows.empty()) << "no glow on its first tick";
    // Placed just below pi, so that the next turn of 4 degrees has to wrap.
    r.moby(kVsutMarker).rotation.z = vsut_h::w(3.1f);
    // The glow a pulsing moby gives at (x, y, z + 0.1), from a copy.
    VsutRig model;
    ParticleSystem model_pool;
    model.ctx.particles = &model_pool;
    model.hero_at(96, 96, 9);
    // The table and seed are copied after the setup tick and before the tick under test. Taken
    // later, the model's pulse record would be one step ahead and the glows would differ.
    model.ctx.table = r.ctx.table;
    model.ctx.seed = r.ctx.seed;
    vazida_glow_marker(r.ctx, kVsutMarker);
    // The setup tick settled the marker at 8.9, hence the height here.
    pulse_glow_emit(model.ctx, kVsutMarker, vsut_gm::kPulse, {100.0f, 100.0f, 8.9f + 0.1f}, 1.0f, true, 0x4040FFFFu,
                    0x1040FFFFu);
    EXPECT_EQ(r.run.particles.glows.size(), 4u);
    EXPECT_EQ(r.run.particles.glows, model.run.particles.glows);
    EXPECT_EQ(r.moby(kVsutMarker).pvars, model.moby(kVsutMarker).pvars);
    // 3.1 + 4 degrees passes pi and wraps.
    EXPECT_FLOAT_EQ(r.heading(kVsutMarker), 3.1f + 0.06981318f - 2.0f * kVsutPi);
    vazida_glow_marker(r.ctx, kVsutMarker);
    EXPECT_NEAR(r.heading(kVsutMarker), 3.1f + 2.0f * 0.06981318f - 2.0f * kVsutPi, 1e-5f);
    // Four glows a tick, so the second glowing tick brings the total to 8.
    EXPECT_EQ(r.run.particles.glows.size(), 8u);
}

TEST(VazidaGlowMarker, AShortBlockOrALaterStateIsInert) {
    struct Case {
        uint64_t size;
        uint8_t state;
    };
    // The short block is tried in both working states, since setup and running each need the full
    // block; the full block is tried in a state past them.
    const Case cases[] = {{vsut_gm::kBlock - 1, 0}, {vsut_gm::kBlock - 1, 1}, {vsut_gm::kBlock, 2}};
    for (const Case& c : cases) {
        VsutRig r;
        ParticleSystem pool;
        r.ctx.particles = &pool;
        r.glow_marker(kVsutMarker, 100, 100, 8.5f, c.size);
        r.moby(kVsutMarker).state = c.state;
        const MobyRecord before = r.moby(kVsutMarker);
        const uint32_t seed = r.ctx.seed;
        vazida_glow_marker(r.ctx, kVsutMarker);
        // The whole record is compared, so a change of height, scale, heading or state would show.
        EXPECT_EQ(r.moby(kVsutMarker), before) << c.size;
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_TRUE(r.run.particles.glows.empty());
    }
}

// ---- Sky spinner --------------------------------------------------------------------------

TEST(VazidaSkySpinner, RisesToOneHundredSixtyFourTimesItsSizeAndTurnsOnceIn1440Ticks) {
    VsutRig r;
    r.sky_spinner(kVsutSky, 120, 120, 20);
    // A size other than 1 tells a factor of 4 from a fixed size: 0.75 becomes 3.0. The height does
    // not depend on the start: 20 goes straight to 160.
    r.moby(kVsutSky).scale = vsut_h::w(0.75f);
    vazida_sky_spinner(r.ctx, kVsutSky);
    const MobyRecord& m = r.moby(kVsutSky);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(static_cast<int16_t>(m.spawn_mark), 512);
    EXPECT_FLOAT_EQ(vsut_h::f(m.scale), 3.0f);
    EXPECT_FLOAT_EQ(r.z(kVsutSky), 160.0f);
    EXPECT_EQ(r.heading(kVsutSky), 0.0f) << "no turn on its first tick";
    float last = 0.0f;
    int wraps = 0;
    // The heading falls by 0.25 degrees a tick, so 360 / 0.25 = 1440 ticks make a turn. It runs
    // from 0 down to -pi at about tick 720, jumps to just under pi and falls back to 0.
    for (int k = 1; k <= 1440; ++k) {
        vazida_sky_spinner(r.ctx, kVsutSky);
        const float now = r.heading(kVsutSky);
        ASSERT_GE(now, -kVsutPi) << k;
        ASSERT_LT(now, kVsutPi) << k;
        // The heading falls on every tick but the wrap, so a rise marks the wrap. Rounding added
        // up over 720 steps may move it by a tick, hence the tolerance of 1.
        if (now > last) {
            ++wraps;
            EXPECT_NEAR(k, 720, 1) << "half a turn";
        } else {
            EXPECT_NEAR(last - now, 0.0043633236f, 1e-6f) << k;
        }
        // One step of 0.00436 is still to go here, so a turn that closed a tick early would fail.
        if (k == 1439) { EXPECT_GT(now, 0.003f) << "not quite round"; }
        last = now;
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_NEAR(r.heading(kVsutSky), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.z(kVsutSky), 160.0f);
    EXPECT_FLOAT_EQ(vsut_h::f(r.moby(kVsutSky).scale), 3.0f) << "it grows once";
}

TEST(VazidaSkySpinner, OtherStatesHoldStill) {
    VsutRig r;
    r.sky_spinner(kVsutSky, 120, 120, 20);
    // State 2 lies past setup and turning, so the record must come through unchanged.
    r.moby(kVsutSky).state = 2;
    const MobyRecord before = r.moby(kVsutSky);
    vazida_sky_spinner(r.ctx, kVsutSky);
    EXPECT_EQ(r.moby(kVsutSky), before);
}

// ---- Spinner ------------------------------------------------------------------------------

TEST(VazidaSpinner, StartsItsJointAtARandomPhase) {
    // The seeds include the smallest nonzero one, one with just the top bit set and one with all
    // bits set, so the draw is also tried at the ends of the seed's range.
    for (uint32_t seed : {0x1u, 0x1357u, 0x80000000u, 0xFFFFFFFFu}) {
        VsutRig r;
        r.ctx.seed = seed;
        r.spinner(kVsutSpinner, 110, 110, 8);
        vazida_spinner_update(r.ctx, kVsutSpinner);
        const MobyRecord& m = r.moby(kVsutSpinner);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.template_width_a, 32);
        ASSERT_EQ(m.pvars.size(), vsut_sp::kBlock);
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u);
        // The model draws from its own copy of the seed, and the angles are compared bit for bit.
        // The joint angle is thus the raw draw: the setup tick does not turn it yet.
        uint32_t model = seed;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kVsutSpinner, vsut_sp::kJointAngle), ps2_rand_angle(model).bits) << seed;
        // The manipulator of joint 1 in its record at 0.
        EXPECT_EQ(m.pvars[vsut_sp::kManip], 1);
        EXPECT_EQ(m.pvars[vsut_sp::kManip + 1], 1);
        EXPECT_EQ(r.heading(kVsutSpinner), 0.0f);
    }
}

TEST(VazidaSpinner, TurnsItsBodyOneWayAndItsJointTwiceAsFastTheOther) {
    VsutRig r;
    r.spinner(kVsutSpinner, 110, 110, 8);
    vazida_spinner_update(r.ctx, kVsutSpinner);
    // The phase is random, so it is read after setup and the model counts from there.
    const float start = r.pvar(kVsutSpinner, vsut_sp::kJointAngle);
    const uint32_t seed = r.ctx.seed;
    // At 0.75 degrees a tick, 480 ticks turn the body once and the joint twice, so both angles
    // pass their wrap.
    for (int k = 1; k <= 480; ++k) {
        vazida_spinner_update(r.ctx, kVsutSpinner);
        // Plain model: 0.75 degrees and -1.5 degrees a tick, in [-pi, pi).
        const double turned = std::remainder(k * 0.013089969389957472, 2.0 * M_PI);
        const double joint = std::remainder(start - k * 0.026179938779914945, 2.0 * M_PI);
        const float heading = r.heading(kVsutSpinner), angle = r.pvar(kVsutSpinner, vsut_sp::kJointAngle);
        ASSERT_GE(heading, -kVsutPi) << k;
        ASSERT_LT(heading, kVsutPi) << k;
        ASSERT_GE(angle, -kVsutPi) << k;
        ASSERT_LT(angle, kVsutPi) << k;
        // The difference is itself reduced by whole turns. An angle just under pi and a model just
        // over -pi are then close, not 2 pi apart.
        ASSERT_NEAR(std::remainder(heading - turned, 2.0 * M_PI), 0.0, 2e-4) << k;
        ASSERT_NEAR(std::remainder(angle - joint, 2.0 * M_PI), 0.0, 2e-4) << k;
        // The joint's rotation about z by the angle, a unit quaternion; within
        // a quarter turn of rest (0, 0, -sin(a/2), cos(a/2)).
        const float q[4] = {r.pvar(kVsutSpinner, 16), r.pvar(kVsutSpinner, 20), r.pvar(kVsutSpinner, 24),
                            r.pvar(kVsutSpinner, 28)};
        EXPECT_EQ(q[0], 0.0f) << k;
        EXPECT_EQ(q[1], 0.0f) << k;
        ASSERT_NEAR(q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f) << k;
        // Further round, only the unit length and the zero x and y parts are checked, since this
        // plain form is expected just within a quarter turn, about 1.57; 1.5 keeps clear of the
        // edge.
        if (std::fabs(angle) < 1.5f) {
            ASSERT_NEAR(q[2], -std::sin(angle / 2), 1e-5f) << k;
            ASSERT_NEAR(q[3], std::cos(angle / 2), 1e-5f) << k;
        }
    }
    EXPECT_EQ(r.ctx.seed, seed) << "turning draws nothing";
}

TEST(VazidaSpinner, GrowsItsBlockTo128BytesAndKeepsALongerOne) {
    struct Case {
        uint64_t size;
        uint8_t state;
        uint64_t after;
    };
    // State 2 does no setup, so the first three rows show that the block is grown whatever the
    // state. The last row shows that setup does not cut a longer block down.
    const Case cases[] = {{0, 2, 128}, {40, 2, 128}, {200, 2, 200}, {200, 0, 200}};
    for (const Case& c : cases) {
        VsutRig r;
        r.spinner(kVsutSpinner, 110, 110, 8);
        // The old bytes are filled with 7, so the bytes added behind them can be told apart by
        // being 0.
        r.moby(kVsutSpinner).pvars.assign(c.size, 7);
        r.moby(kVsutSpinner).state = c.state;
        vazida_spinner_update(r.ctx, kVsutSpinner);
        const std::vector<uint8_t>& b = r.moby(kVsutSpinner).pvars;
        ASSERT_EQ(b.size(), c.after) << c.size;
        for (uint64_t k = c.size; k < b.size(); ++k) EXPECT_EQ(b[k], 0) << k;
        if (c.state == 2) { EXPECT_EQ(r.moby(kVsutSpinner).state, 2); }
    }
}

// ---- Rail switch --------------------------------------------------------------------------

TEST(VazidaRailSwitch, SetsUpWithOneDrawAndPulsesAtOnce) {
    VsutRig r;
    r.rail_switch(kVsutSwitch, 100, 100, 8, 0);
    // The model copies the seed before the update, so it makes the same draw as the setup.
    uint32_t model = r.ctx.seed;
    const float phase = vsut_h::f(ps2_rand_angle(model));
    const uint32_t seed = r.ctx.seed;
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u);
    EXPECT_EQ(r.moby(kVsutSwitch).state, 1);
    // The setup tick also takes the first pulse step of 12 degrees, so the stored value is the
    // drawn phase plus one step.
    float expected = phase + 0.20943953f;
    // Pi is taken off twice instead of 2 pi once, because the comparison below is exact and the
    // two ways can round differently.
    if (expected >= kVsutPi) expected = (expected - kVsutPi) - kVsutPi;
    EXPECT_EQ(r.pvar(kVsutSwitch, vsut_rs::kPulse), expected);
    EXPECT_EQ(r.moby(kVsutSwitch).scene_state, 0);
    EXPECT_EQ(r.events(), 0u);
}

TEST(VazidaRailSwitch, IsSetByTheHeroGrindingPastItOnTheRightSide) {
    // The switch at (100, 100, 8) with identity rows: its point is
    // (100, 99, 9). The hero's rows are identity unless turned.
    struct Case {
        const char* what;
        float x, y, z;
        int32_t side;
        uint32_t state;
        // The hero's rows: 0 identity, 1 turned half round, 2 an infinite
        // entry in row 1, 3 row 1 up (0, 0, 1), 4 row 1 (0, 0.1, 0).
        int hero_rows;
        // The switch's rows: 0 identity, 1 turned a quarter, 2 tipped back
        // (rows (1, 0, 0), (0, 0, 1), (0, -1, 0)), 3 on its side (rows
        // (0, 0, -1), (0, 1, 0), (1, 0, 0)).
        int switch_rows;
        bool set;
    };
    // The switch's point is its position minus its row 1 plus its row 2: (100, 100, 8) - (0, 1, 0)
    // + (0, 0, 1) = (100, 99, 9). The offset from hero to point along his row 1 must be under 0.1,
    // and along his row 0 it must be positive for side 3 and negative for side 2. The reach of 4
    // is flat and measured from the switch's position, not its point: from (96.2, 99) it is 3.93,
    // from (96.1, 99) it is 4.03.
    const Case cases[] = {
        {"side 3 before the point", 99, 99, 9, 3, kVsutGrindState, 0, 0, true},
        {"side 3 past the point", 101, 99, 9, 3, kVsutGrindState, 0, 0, false},
        {"side 2 past the point", 101, 99, 9, 2, kVsutGrindState, 0, 0, true},
        {"side 2 before the point", 99, 99, 9, 2, kVsutGrindState, 0, 0, false},
        {"level with the point", 100, 99, 9, 3, kVsutGrindState, 0, 0, false},
        {"level with the point, side 2", 100, 99, 9, 2, kVsutGrindState, 0, 0, false},
        {"just within the line", 99, 99.09f, 9, 3, kVsutGrindState, 0, 0, true},
        {"just off the line", 99, 99.11f, 9, 3, kVsutGrindState, 0, 0, false},
        {"off the line the other way", 99, 98.89f, 9, 3, kVsutGrindState, 0, 0, false},
        {"height does not count", 99, 99, 30, 3, kVsutGrindState, 0, 0, true},
        {"within 4 across", 96.2f, 99, 9, 3, kVsutGrindState, 0, 0, true},
        {"4 across or more", 96.1f, 99, 9, 3, kVsutGrindState, 0, 0, false},
        {"not grinding", 99, 99, 9, -1, kVsutGrindState, 0, 0, false},
        {"another side word", 99, 99, 9, 0, kVsutGrindState, 0, 0, false},
        {"another side word past it", 101, 99, 9, 1, kVsutGrindState, 0, 0, false},
        {"another state", 99, 99, 9, 3, kVsutGrindState + 1, 0, 0, false},
        {"turned half round, side 3 past it", 101, 99, 9, 3, kVsutGrindState, 1, 0, true},
        {"turned half round, side 3 before it", 99, 99, 9, 3, kVsutGrindState, 1, 0, false},
        {"an infinite entry is the largest float", 99, 99, 9, 3, kVsutGrindState, 2, 0, true},
        {"a turned switch: its point (99, 100, 9)", 98, 100, 9, 3, kVsutGrindState, 0, 1, true},
        {"a turned switch, side 2", 98, 100, 9, 2, kVsutGrindState, 0, 1, false},
        {"a turned switch, side 2 past its point", 100, 100, 9, 2, kVsutGrindState, 0, 1, true},
        {"a turned switch, off its line", 99, 99, 9, 3, kVsutGrindState, 0, 1, false},
        {"a turned switch, 4 across exactly", 96, 100, 9, 3, kVsutGrindState, 0, 1, false},
        {"a switch tipped back: its point (100, 99, 7)", 99, 99, 9, 3, kVsutGrindState, 0, 2, true},
        {"a switch on its side: its point (101, 99, 8)", 100.5f, 99, 9, 3, kVsutGrindState, 0, 3, true},
        {"a switch on its side, side 2", 100.5f, 99, 9, 2, kVsutGrindState, 0, 3, false},
        {"his side axis up", 99, 100, 9, 3, kVsutGrindState, 3, 0, true},
        {"his side axis up, above the point", 99, 100, 9.2f, 3, kVsutGrindState, 3, 0, false},
        {"his side axis up, a switch tipped back", 99, 100, 7, 3, kVsutGrindState, 3, 2, true},
        {"a short side axis: 0.1 off the line", 99, 98, 9, 3, kVsutGrindState, 4, 0, false},
        {"a short side axis: 0.099 off the line", 99, 98.01f, 9, 3, kVsutGrindState, 4, 0, true},
    };
    for (const Case& c : cases) {
        VsutRig r;
        r.rail_switch(kVsutSwitch, 100, 100, 8, 0);
        if (c.switch_rows != 0) {
            const std::array<std::array<float, 9>, 3> turned = {{
                {0, -1, 0, 1, 0, 0, 0, 0, 1},
                {1, 0, 0, 0, 0, 1, 0, -1, 0},
                {0, 0, -1, 0, 1, 0, 1, 0, 0},
            }};
            std::array<Ps2Float, 16>& m = r.moby(kVsutSwitch).matrix;
            // Spreads a 3 by 3 table over rows four wide: k = 5 is row 1, column 2 and lands at
            // index 6. The fourth entry of each row is left alone.
            for (size_t k = 0; k < 9; ++k) m[(k / 3) * 4 + k % 3] = vsut_h::w(turned[c.switch_rows - 1][k]);
        }
        // This tick only sets the switch up. The hero is placed after it, and the next update is
        // the one that tests him.
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        r.grinder(c.x, c.y, c.z, c.side);
        // grinder() has just written the grind state, so the case's own state must come after it.
        r.ctx.hero.state = c.state;
        if (c.hero_rows == 1) {
            // A half turn about z negates the x and y axes, so what lay ahead of the hero now lies
            // behind him and the two sides swap.
            r.ctx.hero.rotation_matrix[0].x = vsut_h::w(-1.0f);
            r.ctx.hero.rotation_matrix[1].y = vsut_h::w(-1.0f);
        } else if (c.hero_rows == 2) {
            // Times the zero height difference: 0 as the largest float, NaN
            // as an infinity.
            r.ctx.hero.rotation_matrix[1].z = vsut_h::w(std::numeric_limits<float>::infinity());
        } else if (c.hero_rows == 3) {
            r.ctx.hero.rotation_matrix[1] = vsut_h::point(0, 0, 1);
            // Row 2 is turned along with row 1, so the three rows stay at right angles to each
            // other.
            r.ctx.hero.rotation_matrix[2] = vsut_h::point(0, -1, 0);
        } else if (c.hero_rows == 4) {
            r.ctx.hero.rotation_matrix[1].y = vsut_h::w(0.1f);
        }
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_EQ(r.moby(kVsutSwitch).state, c.set ? 2 : 1) << c.what;
        EXPECT_EQ(r.moby(kVsutSwitch).scene_state, c.set ? 1 : 0) << c.what;
        // Fatal, so that the first event is read only when there is one.
        ASSERT_EQ(r.events(), c.set ? 1u : 0u) << c.what;
        if (c.set) {
            EXPECT_EQ(r.game().moby_events[0].slot, kVsutSwitch);
            EXPECT_EQ(r.game().moby_events[0].sound, 1) << "a grind sets it with kind 1";
            EXPECT_EQ(r.game().moby_events[0].kind, 0u);
        }
    }
}

TEST(VazidaRailSwitch, IgnoresTheGrindingHeroWhileItsDelayRuns) {
    struct Case {
        uint32_t delay;
        int ticks;  // armed ticks until it is set
    };
    // The delay is counted down before the hero is tested in the same tick, so delays of 0 and 1
    // both set the switch on the first armed tick, and 30 sets it on the 30th. 0x80000000 is a
    // long delay and not a negative one that has run out: after 40 ticks it stands 40 lower and
    // the switch is still not set.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {30, 30}, {0x80000000u, -1}};
    for (const Case& c : cases) {
        VsutRig r;
        r.rail_switch(kVsutSwitch, 100, 100, 8, c.delay);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kVsutSwitch, vsut_rs::kDelay), c.delay) << "the setup tick counts nothing";
        r.grinder(99, 99, 9, 3);
        int set_on = -1;
        // The loop stops at the tick that sets the switch; after 40 ticks without that, set_on
        // keeps its -1, which is what the last row expects.
        for (int k = 1; k <= 40 && set_on < 0; ++k) {
            vazida_rail_switch_update(r.ctx, kVsutSwitch);
            if (r.moby(kVsutSwitch).state == 2) set_on = k;
        }
        EXPECT_EQ(set_on, c.ticks) << c.delay;
        if (c.ticks > 0) EXPECT_EQ(pvar_read_u32(r.ctx.table, kVsutSwitch, vsut_rs::kDelay), 0u) << c.delay;
        else EXPECT_EQ(pvar_read_u32(r.ctx.table, kVsutSwitch, vsut_rs::kDelay), c.delay - 40) << c.delay;
    }
}

TEST(VazidaRailSwitch, AHitWithTheRightKindSetsItTheOthersAreClearedOrLeft) {
    struct Case {
        const char* what;
        int32_t hit_kind;
        uint64_t source_kind;
        bool set;
        bool cleared;
    };
    // The source kind and the bits decide together. Kinds 0 and 1 with a right bit set the switch
    // and clear the hit. Without a right bit the hit is cleared and nothing else happens. A hit of
    // source kind 2 that has the bit is left in its slot.
    const Case cases[] = {
        {"a hit of kind 0x10000", 0x10000, 1, true, true},
        {"of kind 0x20000 from class code", 0x20000, 0, true, true},
        {"of kind 0x200000", 0x200000, 1, true, true},
        {"of kind 0x100000 among others", 0x1C0001, 1, true, true},
        {"without the bits", 0x40000, 1, false, true},
        {"without the bits, kind 2", 0x0C0000, 2, false, true},
        {"with the bits, kind 2", 0x10000, 2, false, false},
    };
    for (const Case& c : cases) {
        VsutRig r;
        r.rail_switch(kVsutSwitch, 100, 100, 8, 0);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        r.strike(kVsutSwitch, c.hit_kind, c.source_kind);
        const uint8_t slot = r.moby(kVsutSwitch).damage_slot;
        // 255 stands for no hit. Without this check, a strike that did not land would look like
        // one that had been cleared.
        ASSERT_NE(slot, 255);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_EQ(r.moby(kVsutSwitch).state, c.set ? 2 : 1) << c.what;
        EXPECT_EQ(r.moby(kVsutSwitch).damage_slot, c.cleared ? 255 : slot) << c.what;
        ASSERT_EQ(r.events(), c.set ? 1u : 0u) << c.what;
        if (c.set) { EXPECT_EQ(r.game().moby_events[0].sound, 0) << "a hit sets it with kind 0"; }
    }
    // A slot naming another moby's entry is no hit.
    VsutRig r;
    r.rail_switch(kVsutSwitch, 100, 100, 8, 0);
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    r.strike(kVsutMarker, 0x10000, 1);
    // The switch's slot now names the entry made for the marker's row. The slot must be left alone
    // too, since the entry is not the switch's to clear.
    r.moby(kVsutSwitch).damage_slot = r.moby(kVsutMarker).damage_slot;
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    EXPECT_EQ(r.moby(kVsutSwitch).state, 1);
    EXPECT_EQ(r.moby(kVsutSwitch).damage_slot, r.moby(kVsutMarker).damage_slot);
}

TEST(VazidaRailSwitch, OnceSetItKeepsPulsingGreenAndCannotBeSetAgain) {
    VsutRig r;
    r.rail_switch(kVsutSwitch, 100, 100, 8, 0);
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    r.grinder(99, 99, 9, 3);
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    ASSERT_EQ(r.moby(kVsutSwitch).state, 2);
    // The pulse restarts at -3.1415925 and steps 12 degrees at once.
    EXPECT_EQ(r.pvar(kVsutSwitch, vsut_rs::kPulse), -3.1415925f + 0.20943953f);
    float last = r.pvar(kVsutSwitch, vsut_rs::kPulse);
    for (int k = 0; k < 60; ++k) {
        // Struck anew before each update with a kind that would set an armed switch, so a second
        // setting would show in the event count below.
        r.strike(kVsutSwitch, 0x10000, 1);
        const uint8_t slot = r.moby(kVsutSwitch).damage_slot;
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_EQ(r.moby(kVsutSwitch).state, 2);
        EXPECT_EQ(r.moby(kVsutSwitch).damage_slot, slot) << "a set switch leaves its hits";
        const float now = r.pvar(kVsutSwitch, vsut_rs::kPulse);
        // Across the wrap the new value is lower, so a whole turn is added back. 60 ticks of 12
        // degrees are two turns, so this branch is taken.
        const float step = now > last ? now - last : now - last + 2.0f * kVsutPi;
        EXPECT_NEAR(step, 0.20943953f, 1e-5f) << k;
        last = now;
    }
    EXPECT_EQ(r.events(), 1u);
    EXPECT_EQ(r.moby(kVsutSwitch).scene_state, 1);
}

TEST(VazidaRailSwitch, GlowsBetweenRedOrGreenAndDarkGreyByThePulse) {
    struct Case {
        float pulse;  // before the tick's step
        uint8_t state;
        uint32_t colour;
    };
    // At pulse 0 (sin 0) halfway: each byte (a + 0x20) / 2.
    const Case cases[] = {
        {-0.20943953f, 1, 0x80202050u},
        {-0.20943953f, 2, 0x80205020u},
        {-0.20943953f, 3, 0x80202050u},
    };
    for (const Case& c : cases) {
        VsutRig r;
        r.rail_switch(kVsutSwitch, 100, 100, 8, 5);
        r.moby(kVsutSwitch).state = c.state;
        // The scene state is set to match, as the switch's own setting would leave it.
        r.moby(kVsutSwitch).scene_state = c.state == 2 ? 1 : 0;
        r.set_pvar(kVsutSwitch, vsut_rs::kPulse, c.pulse);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_EQ(r.pvar(kVsutSwitch, vsut_rs::kPulse), 0.0f);
        EXPECT_EQ(r.moby(kVsutSwitch).colour_override, c.colour) << int(c.state);
    }
    // Near the ends of its swing it is nearly the lit colour or the grey.
    for (bool set : {false, true}) {
        VsutRig r;
        r.rail_switch(kVsutSwitch, 100, 100, 8, 5);
        r.moby(kVsutSwitch).state = set ? 2 : 1;
        r.moby(kVsutSwitch).scene_state = set ? 1 : 0;
        const uint8_t lit_byte = set ? 1 : 0;  // the byte that is 0x80 in the lit colour
        // One step short of -pi / 2, where the sine is -1 and the colour is at its lit end. The
        // second half goes to pi / 2 and the grey end. The bounds leave room for rounding: 0x7E of
        // 0x80 and 0x21 of 0x20.
        r.set_pvar(kVsutSwitch, vsut_rs::kPulse, -1.5707964f - 0.20943953f);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_GE((r.moby(kVsutSwitch).colour_override >> (8 * lit_byte)) & 0xFF, 0x7Eu) << set;
        r.set_pvar(kVsutSwitch, vsut_rs::kPulse, 1.5707964f - 0.20943953f);
        vazida_rail_switch_update(r.ctx, kVsutSwitch);
        EXPECT_LE((r.moby(kVsutSwitch).colour_override >> (8 * lit_byte)) & 0xFF, 0x21u) << set;
    }
    // Past pi it wraps.
    VsutRig r;
    r.rail_switch(kVsutSwitch, 100, 100, 8, 5);
    r.moby(kVsutSwitch).state = 1;
    r.set_pvar(kVsutSwitch, vsut_rs::kPulse, 3.0f);
    vazida_rail_switch_update(r.ctx, kVsutSwitch);
    // 3.0 + 0.2094 = 3.2094 wraps to about -3.0738. The same two subtractions as in the setup test
    // keep the comparison exact.
    EXPECT_EQ(r.pvar(kVsutSwitch, vsut_rs::kPulse), ((3.0f + 0.20943953f) - kVsutPi) - kVsutPi);
}

TEST(VazidaRailSwitch, AShortBlockDoesNothing) {
    VsutRig r;
    r.rail_switch(kVsutSwitch, 100, 100, 8, 0, vsut_rs::kBlock - 1);
    // The hero stands where a full block would let him set the switch, so the unchanged record is
    // due to the block's size.
    r.grinder(99, 99, 9, 3);
    const MobyRecord before = r.moby(kVsutSwitch);
    const uint32_t seed = r.ctx.seed;
    for (int k = 0; k < 3; ++k) vazida_rail_switch_update(r.ctx, kVsutSwitch);
    EXPECT_EQ(r.moby(kVsutSwitch), before);
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- Removal at once and the registry -----------------------------------------------------

TEST(VazidaSmallUnits, TheRemovalRowsTakeTheirMobyOnItsFirstUpdate) {
    struct Case {
        uint32_t index;
        uint64_t row;
        uint16_t cls;
    };
    const Case cases[] = {{15, kVsutGone482, 482}, {26, kVsutGone915, 915}, {178, kVsutGone484, 484}};
    for (const Case& c : cases) {
        VsutRig r;
        r.removed_record(c.row, c.cls);
        const uint32_t seed = r.ctx.seed;
        // Goes through the dispatcher by registry index instead of calling the routine, so it also
        // proves that these three rows lead to the removal.
        moby_update_dispatch(unit_code(c.index), r.ctx, c.row);
        EXPECT_TRUE(r.gone(c.row)) << c.index;
        EXPECT_EQ(r.ctx.seed, seed);
        // The other rows must stay, so a removal that took the wrong row would be caught.
        for (uint64_t other = 1; other <= kVsutGone484; ++other)
            if (other != c.row) { EXPECT_FALSE(r.gone(other)) << c.index << " " << other; }
    }
}

TEST(VazidaSmallUnits, TheRegistryRowsRunThem) {
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    // Three rows share one removal routine; they are told apart by name, not by routine.
    const Case cases[] = {{"U565 1561", &vazida_grind_goal},        {"U505 470", &vazida_glow_marker},
                          {"U569 1891", &vazida_sky_spinner},       {"U514 1143", &vazida_spinner_update},
                          {"U561 1442", &vazida_rail_switch_update}, {"U493", &unit_remove_at_once},
                          {"U139", &unit_remove_at_once},           {"U158 484", &unit_remove_at_once}};
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
}

// ---- Headless -----------------------------------------------------------------------------

// 600 ticks: the hero grinds through the start cuboid on ticks 20..39, falls
// on tick 60, walks into the goal on ticks 80..99 (no flag), grinds through
// the start again on ticks 120..139 and walks into the goal on ticks
// 200..219 (the flag); he grinds by the rail switch (delay 30) off its line
// on ticks 250..279 and past it on ticks 300..319; a second switch is hit on
// tick 400.
// Markers on the floor and high above it, the sky spinner and the spinner
// run throughout; the three removal rows go on the first tick.
struct VsutRun {
    VsutRig rig;
    ParticleSystem pool;
    static constexpr uint64_t kSecondSwitch = 9;
    VsutRun() {
        // The context points at the pool inside this same object. A moved or copied run would
        // still point at the old pool, so runs are built in place behind a unique_ptr and handed
        // round by reference.
        rig.ctx.particles = &pool;
        rig.grind_goal(kVsutGoal, 1, 0);
        rig.glow_marker(kVsutMarker, 100, 100, 8.4f);
        rig.sky_spinner(kVsutSky, 120, 90, 30);
        rig.spinner(kVsutSpinner, 110, 110, 8);
        rig.rail_switch(kVsutSwitch, 100, 100, 8, 30);
        // No delay here, and the hero does not come near it while grinding: the hit alone is to
        // set it.
        rig.rail_switch(kSecondSwitch, 130, 100, 8, 0);
        const uint16_t classes[] = {482, 915, 484};
        for (uint64_t k = 0; k < 3; ++k) {
            MobyRecord& m = rig.moby(kVsutGone482 + k);
            m.class_id = classes[k];
            m.state = 1;
        }
    }
    void hero(uint64_t t) {
        HeroRecord& h = rig.ctx.hero;
        // Everything is put back first, so a phase lasts just for its own ticks. The resting place
        // (115, 115) lies outside both cuboids and out of reach of both switches.
        h.state = 0;
        h.state_kind = 0;
        h.grind_switch_side = -1;
        rig.hero_at(115, 115, 8);
        if (t >= 20 && t < 40) {
            // He moves from 89.0 to 90.9 over the 20 ticks, through the middle of the start
            // cuboid.
            rig.hero_at(89.0f + 0.1f * static_cast<float>(t - 20), 90, 8);
            h.state_kind = kVsutGrindKind;
        } else if (t == 60) {
            h.state = kVsutFallState;
        } else if (t >= 80 && t < 100) {
            rig.hero_at(140, 140, 8);
        } else if (t >= 120 && t < 140) {
            rig.hero_at(90, 90, 8);
            h.state_kind = kVsutGrindKind;
        } else if (t >= 200 && t < 220) {
            rig.hero_at(141, 139, 8);
        } else if (t >= 250 && t < 280) {
            // The switch's point has y 99, so at 98.5 he is 0.5 off the line, where 0.1 is the
            // limit. He comes close enough and on the right side, so the line alone holds the
            // switch back.
            rig.grinder(98.0f + 0.02f * static_cast<float>(t - 250), 98.5f, 9, 3);
        } else if (t >= 300 && t < 320) {
            // On the line now, and the delay of 30 has run down by this time, so the first tick
            // here sets the switch: x 98 is before the point at 100, as side 3 asks.
            rig.grinder(98.0f + 0.02f * static_cast<float>(t - 300), 99.0f, 9, 3);
        }
    }
    void tick(uint64_t t) {
        ++rig.ctx.frame;
        // The hero is placed before the units run, and the strike below comes before the switches,
        // so both take effect in the same tick.
        hero(t);
        if (t == 400) rig.strike(kSecondSwitch, 0x10000, 1);
        vazida_grind_goal(rig.ctx, kVsutGoal);
        vazida_glow_marker(rig.ctx, kVsutMarker);
        vazida_sky_spinner(rig.ctx, kVsutSky);
        vazida_spinner_update(rig.ctx, kVsutSpinner);
        vazida_rail_switch_update(rig.ctx, kVsutSwitch);
        vazida_rail_switch_update(rig.ctx, kSecondSwitch);
        // The removal is called just once per row; afterwards the row is gone and must not be
        // updated again.
        for (uint64_t k = 0; k < 3; ++k)
            if (!rig.gone(kVsutGone482 + k)) unit_remove_at_once(rig.ctx, kVsutGone482 + k);
    }
};

void vsut_digest(Digest& d, const std::unique_ptr<VsutRun>& r) {
    // Removed rows are included, so what the removal leaves behind is pinned as well.
    for (uint64_t s = 1; s <= VsutRun::kSecondSwitch; ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.scale, m.colour_override, m.scene_state, m.activation_distance,
              m.spawn_mark, m.template_width_a, m.damage_slot, m.pvars);
    }
    // The seed gives away a change in the number of draws even when no field above shows it. Of
    // the events and glows only the counts go in, not their contents.
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()), r->rig.game().story_flags, r->rig.ctx.seed,
          static_cast<uint64_t>(r->rig.run.particles.glows.size()));
}

// These values hold for one order of updates, one list of digested fields and one hero path.
// Changing any of those in the run above changes them, just as a change in a unit's behaviour
// does.
const test::GoldenDigests kVsutGoldens[] = {
    {"VazidaSmallUnits", 600, 0x368378a976d46bd8,
     {0xcb2806290cdcfe3e, 0xe7a6655873f8ff13, 0xb10cb51a717773dc, 0xb222e5568f3055a7, 0x05d641297b985076,
      0x5ef5a20403fd8e1d, 0xf396c4c712880b69, 0x18c9cdf733029607, 0xe45996126ccd4345, 0xc50718026e757049,
      0x31f7d8fdef8ae340}},
};

TEST(VazidaSmallUnitsHeadless, TheSmallUnitsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VsutRun>(); };
    const auto tick = [](std::unique_ptr<VsutRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vsut_digest, 600);
    // The second run is built from scratch, so state carried over from one run to the next would
    // show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vsut_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVsutGoldens, "VazidaSmallUnits", digests));
    // Nearly every tick must give a new digest. A run that stood still would repeat itself just as
    // well, so repeatability alone is not enough.
    EXPECT_GT(test::distinct_digests(digests), 590u);
    VsutRun run;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // He has spent ticks 80 to 99 in the goal by now, so a flag would already be up if the
        // fall on tick 60 had not counted.
        if (t == 100) { EXPECT_FALSE(run.rig.flag()) << "the fall disarmed it"; }
        if (t == 220) { EXPECT_TRUE(run.rig.flag()); }
        if (t == 299) { EXPECT_EQ(run.rig.moby(kVsutSwitch).state, 1) << "off its line"; }
        // Checked on the very first tick on the line, which also shows that no delay is left over.
        if (t == 300) { EXPECT_EQ(run.rig.moby(kVsutSwitch).state, 2); }
    }
    EXPECT_TRUE(run.rig.flag());
    EXPECT_EQ(run.rig.moby(kVsutSwitch).state, 2);
    EXPECT_EQ(run.rig.moby(VsutRun::kSecondSwitch).state, 2);
    // One event for each switch, from the grind on tick 300 and the hit on tick 400; a switch set
    // twice would add a third.
    EXPECT_EQ(run.rig.game().moby_events.size(), 2u);
    // Started at 8.4, within 1 of the floor at 8, so it settled at 8.9 and stayed there.
    EXPECT_FLOAT_EQ(run.rig.z(kVsutMarker), 8.9f);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_TRUE(run.rig.gone(kVsutGone482 + k));
}

}  // namespace
}  // namespace qz::game
