// Falls and jumps: the jump parameters and their figures, the refused jump,
// the vertical step against a plainly written model, the boost curves and
// the double jump's lift, the splash's draws, and the fall's landings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using formats::ps2_add;
using formats::ps2_sub;
using formats::ps2_mul;
using formats::ps2_div;

// Exercises the hero's falls and jumps at three scales: single calls on a bare record, whole falls
// in a test room, and a scripted run of 420 ticks. Air bundles a record with a pad, a seed and an
// animation fake that logs to a call list; tests that need geometry use HeroRig instead. A typical
// test lets hero_jump_enter fill in the jump's parameters, then overwrites the state, the frame
// counters and the speeds to reach one moment, and makes one call. The vertical step is also
// compared with model_vertical, a second implementation kept in this file.
struct Air {
    HeroTickContext ctx;
    PadState pad;
    CallLog log;
    // The log is declared before the animation because members are built in order of declaration,
    // and the animation takes the log's address.
    RecordingHeroAnim anim = live_hero_anim(&log);
    uint32_t seed = 7;
    HeroRecord hero;
    // The context points at this object's own pad. A copied Air would still read the buttons of
    // the one it was copied from, so the tests build a fresh one in place for each case.
    Air() { ctx.pad = &pad; }
    // The arguments hold addresses of members and must not outlive this object. The last one is
    // null, so code that needs the room has to be tested through HeroRig.
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

// ---- The jump parameters -----------------------------------------------------------

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kJumpRunGoldens[] = {
    {"HeroJumpHeadless.AJumpScript", 420, 0xdbf1c7d26652c61c,
     {0x8d4a069fc08af5fb, 0x99d5b6a807eeab19, 0x5b1419d3b4dda3c5, 0x67636dd517cde09b, 0xe6de9951fc6a9c45,
      0xb58aace0b0852188, 0x638048b071543cb6, 0x69faf2f0eb319877}},
};

TEST(HeroJumpEnter, TheRowsOfTheParameterTable) {
    struct Case {
        uint32_t state;
        float base, max;
        uint16_t steps;
        int32_t launch;
        float gravity;
        int16_t timeout;
    };
    // The height starts at the base and can grow to the maximum in `steps` equal parts while Cross
    // is held. For state 7 a part is (2.62 - 1.47) / 15 = 0.0766667. The launch column is the
    // frame at which the collected speed is handed to the hero; before it he sinks into his
    // crouch.
    const Case cases[] = {
        {7, 1.47f, 2.62f, 15, 5, 0.00825f, 80},     {9, 1.0f, 2.7f, 15, 5, 0.00825f, 80},
        {10, 1.9f, 1.95f, 14, 5, 0.0030555555f, 120}, {11, 3.2f, 3.25f, 14, 5, 0.00825f, 80},
        {13, 0.1f, 0.2f, 14, 9, 0.00825f, 120},    {15, 1.9f, 1.95f, 5, 9, 0.00825f, 130},
        {16, 0.4f, 0.9f, 1, 5, 0.0023611111f, 80},  {17, 3.3f, 3.35f, 12, 9, 0.0080555556f, 80},
        {28, 2.0f, 2.05f, 1, 10, 0.0069444445f, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Air a;
        a.hero.state = c.state;
        a.hero.water_depth = f(2.0f);
        ASSERT_EQ(hero_jump_enter(a.hero, a.args(), c.state, false, 0), EnterOutcome::Done);
        EXPECT_EQ(a.hero.state_kind, hero_kind::kJump);
        EXPECT_EQ(a.hero.jump_base_height, f(c.base));
        EXPECT_EQ(a.hero.jump_height, f(c.base));
        EXPECT_EQ(a.hero.jump_max_height, f(c.max));
        EXPECT_EQ(a.hero.jump_hold_steps, c.steps);
        EXPECT_EQ(a.hero.jump_low_capsule_frame, c.launch);
        EXPECT_EQ(a.hero.jump_gravity, f(c.gravity));
        EXPECT_EQ(a.hero.jump_fall_timeout, c.timeout);
        // An entry of -1 means that no part of a boost curve is running yet. The first boosted
        // frame steps to entry 0, so a stale index left here would start the next boost in the
        // middle of its curve.
        EXPECT_EQ(a.hero.pack_boost_entry, -1);
    }
    // The plain jump's descent gravity: 1.17 times the gravity.
    Air a;
    hero_jump_enter(a.hero, a.args(), 7, false, 0);
    EXPECT_EQ(a.hero.jump_descent_gravity.bits, f(0.0096524991f).bits);
    EXPECT_EQ(a.hero.double_jump_ok, 1);
    // A state without a row takes the flip's.
    Air b;
    hero_jump_enter(b.hero, b.args(), 60, false, 0);
    // 3.2 is the base height of state 11's row in the table above.
    EXPECT_EQ(b.hero.jump_base_height, f(3.2f));
}

TEST(HeroJumpEnter, TheFieldsEachJumpSetsBeyondItsRow) {
    // The defaults of the common entry and what each state changes.
    struct Case {
        uint32_t state;
        float fall_distance, air_speed;
        int16_t glide_after, check_frame;
        float anim_factor;
        int32_t boost_start, boost_end, boost_apex;  // 0: no boost
        int16_t regrab_block;
    };
    // A boost_start of 0 stands for no boost, so the window is compared for states 13 and 15
    // alone. The window is half open: 9 to 44 covers frames 9 to 43, which is 35 boosted frames,
    // and 35 to 71 covers 36. For both states the apex frame lies beyond the window's end.
    const Case cases[] = {
        {7, 2.5f, 0.095f, 0, 70, 0.5f, 0, 0, 0, 0},
        {9, 2.5f, 0.095f, 0, 70, 0.5f, 0, 0, 0, 0},
        {10, 2.5f, 0.095f, 70, 90, 0.5f, 0, 0, 0, 0},
        {11, 4.5f, 0.095f, 0, 50, 1.0f, 0, 0, 0, 0},
        {13, 4.5f, 0.031666666f, 0, 70, 0.5f, 9, 44, 45, 0},
        {14, 2.5f, 0.058333334f, 30, 70, 1.0f, 0, 0, 0, 0},
        {15, 4.5f, 0.055f, 85, 70, 0.5f, 35, 71, 86, 70},
        {16, 2.5f, 0.095f, 0, 70, 0.5f, 0, 0, 0, 0},
        {17, 2.5f, 0.095f, 0, 80, 0.5f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Air a;
        a.hero.state = c.state;
        a.hero.water_depth = f(2.0f);
        ASSERT_EQ(hero_jump_enter(a.hero, a.args(), c.state, false, 0), EnterOutcome::Done);
        EXPECT_EQ(a.hero.jump_fall_distance, f(c.fall_distance));
        EXPECT_EQ(a.hero.jump_air_speed, f(c.air_speed));
        EXPECT_EQ(a.hero.glide_after, c.glide_after);
        EXPECT_EQ(a.hero.jump_fall_check_frame, c.check_frame);
        EXPECT_EQ(a.hero.jump_anim_factor, f(c.anim_factor));
        EXPECT_EQ(a.hero.pack_boost_active, c.boost_start != 0 ? 1 : 0);
        if (c.boost_start != 0) {
            EXPECT_EQ(a.hero.pack_boost_start, c.boost_start);
            EXPECT_EQ(a.hero.pack_boost_end, c.boost_end);
            EXPECT_EQ(a.hero.pack_boost_apex_frame, c.boost_apex);
        }
        EXPECT_EQ(a.hero.ledge_regrab_block, c.regrab_block);
    }
    // The long jump's speed: slower when it starts more than 1.4 above the ground.
    struct Speed {
        float ground_distance, speed;
    };
    // 1.4 itself still gets the fast speed, so the comparison is strict. Above it the jump falls
    // back to 0.095, the same figure as the common air speed in the cases above.
    for (const Speed s : {Speed{1.0f, 0.19166666f}, Speed{1.4f, 0.19166666f}, Speed{1.5f, 0.095f}}) {
        Air a;
        a.hero.ground_distance = f(s.ground_distance);
        hero_jump_enter(a.hero, a.args(), 16, false, 0);
        EXPECT_EQ(a.hero.thruster_jump_speed, f(s.speed)) << s.ground_distance;
        EXPECT_EQ(a.hero.jump_speed_up, f(0.012222222f));
        EXPECT_EQ(a.hero.jump_speed_down, f(0.013888889f));
    }
}

TEST(HeroJumpLogic, TheGlideCheck) {
    // With the glide on, Cross held, past both frame counts and above the
    // state's glide height (1.0 for jumps 7 and 9, 1.5 for the double jump,
    // 0.6 otherwise) the hero glides (state 8).
    struct Case {
        const char* what;
        uint32_t state;
        float ground_distance;
        int32_t frames;
        bool glides;
    };
    // The 20 passed to the check is a frame count that must be exceeded: 20 frames are too early
    // and 30 are enough. The two double jump rows sit on either side of 1.5, and the long jump at
    // 0.7 would fail under the plain jump's limit of 1.0, which shows that the limit is chosen by
    // state.
    const Case cases[] = {
        {"a plain jump high enough", 7, 1.1f, 30, true},
        {"a plain jump too low", 7, 0.9f, 30, false},
        {"the double jump at 1.4", 14, 1.4f, 30, false},
        {"the double jump at 1.6", 14, 1.6f, 30, true},
        {"the long jump at 0.7", 10, 0.7f, 30, true},
        {"too early", 7, 1.1f, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        a.hero.state = c.state;
        a.hero.glide_enabled = 1;
        a.hero.glide_after = 0;
        a.hero.state_frames = c.frames;
        a.hero.ground_distance = f(c.ground_distance);
        a.pad.buttons = pad::kCross;
        hero_glide_check(a.hero, a.args(), 20);
        EXPECT_EQ(a.hero.state == 8, c.glides);
    }
}

TEST(HeroJumpEnter, TheDoubleJumpHeightByTheGroundBelow) {
    struct Case {
        float ground_distance;
        float height;
    };
    // Close to the ground the second jump is higher: 1.7 at 0.5 and 1.45 at 1.0. From 2.0 to 3.5
    // the height no longer changes and stays at 0.7. The maximum is 0.05 above the height in each
    // case.
    const Case cases[] = {{1.0f, 1.45f}, {2.0f, 0.7f}, {3.5f, 0.7f}, {0.5f, 1.7f}};
    for (const Case& c : cases) {
        Air a;
        a.hero.ground_distance = f(c.ground_distance);
        hero_jump_enter(a.hero, a.args(), 14, false, 0);
        // Console adds: at most one unit in the last place below the plain sum.
        EXPECT_NEAR(a.hero.jump_height.to_host(), c.height, 2e-7f) << c.ground_distance;
        EXPECT_NEAR(a.hero.jump_max_height.to_host(), c.height + 0.05f, 3e-7f) << c.ground_distance;
        // With a launch frame of -1 even frame 0 counts as launched, so the double jump has no
        // crouch in which the hero would sink.
        EXPECT_EQ(a.hero.jump_low_capsule_frame, -1);
    }
}

TEST(HeroJumpEnter, TheRunningJumpFollowsTheRunningCycle) {
    struct Case {
        uint8_t shown;
        float time;
        uint8_t sequence;
    };
    // While sequence 4 is shown, the take-off sequence depends on where the run cycle stands.
    // Times from 0 up to 2 and from 14 up to 24 give 9; times from 2 up to 14, and 24 itself, give
    // 8. The lower edges belong to the new band, as 2.0 and 14.0 show. With another sequence on
    // show the answer is 8, whatever the time.
    const Case cases[] = {{4, 0.0f, 9},  {4, 1.5f, 9},  {4, 2.0f, 8},  {4, 13.9f, 8},
                          {4, 14.0f, 9}, {4, 23.5f, 9}, {4, 24.0f, 8}, {2, 0.0f, 8}};
    for (const Case& c : cases) {
        Air a;
        a.anim.state.active_seq = c.shown;
        a.anim.state.target_seq = c.shown;
        a.anim.state.time = f(c.time);
        // The fourth argument asks the entry to start its own animation. Tests that pass false
        // rely on the log holding no start from the entry.
        hero_jump_enter(a.hero, a.args(), 9, true, 0);
        EXPECT_EQ(a.anim.anim_query().target_seq, c.sequence) << int(c.shown) << " at " << c.time;
    }
}

TEST(HeroJumpEnter, ARefusedJumpRestoresTheStateButKeepsTheShiftedHistory) {
    Air a;
    HeroRecord& h = a.hero;
    h.state = 2;
    h.state_kind = hero_kind::kWalk;
    h.state_phase = 1;
    h.state_frames = 9;
    h.prev_state = 0;
    h.prev_prev_state = 3;
    h.jump_block = 1;
    // The refusal is told by the return value alone. State, phase, kind and frames are back as
    // they were, but prev_state has gone from 0 to 2 and prev_prev_state from 3 to 0. Code that
    // reads the history after a refused jump therefore sees the current state as the previous one.
    EXPECT_FALSE(hero_set_state(h, a.args(), 7, true));
    EXPECT_EQ(h.state, 2u);
    EXPECT_EQ(h.state_frames, 9);
    EXPECT_EQ(h.state_phase, 1u);
    EXPECT_EQ(h.state_kind, hero_kind::kWalk);
    // The history moved on as for an accepted change.
    EXPECT_EQ(h.prev_state, 2u);
    EXPECT_EQ(h.prev_prev_state, 0u);
    EXPECT_EQ(h.prev_state_frames, 9);
    // Without the block the jump is entered.
    h.jump_block = 0;
    EXPECT_TRUE(hero_set_state(h, a.args(), 7, true));
    EXPECT_EQ(h.state, 7u);
    EXPECT_EQ(h.state_frames, 0);
}

TEST(HeroJumpEnter, TheFlipModeAndItsSequenceByTheStick) {
    // The stick relative to the facing (yaw 0, camera yaw 0): back, left,
    // right or ahead. Ahead is mode 2, played as mode 0; the stick mirror
    // swaps the side flips; from a jump the flip starts at frame 1.
    struct Case {
        const char* what;
        float x, y;
        uint8_t mirror;
        uint32_t prev_kind;
        uint8_t mode;
        uint8_t sequence;
        float blend;
        int32_t frame;
    };
    // A positive y is the stick pulled back and a negative x is left. The mirror leaves the mode
    // alone and swaps only the side sequences 28 and 29; the back flip's 31 stays. The row with x
    // = -0.3 and y = 1 is about 17 degrees off straight back and still counts as back, so the
    // choice goes by sectors and not by exact directions.
    const Case cases[] = {
        {"back", 0.0f, 1.0f, 0, hero_kind::kIdle, 3, 31, 5.0f, 0},
        {"back, mirrored", 0.0f, 1.0f, 1, hero_kind::kIdle, 3, 31, 5.0f, 0},
        {"left", -1.0f, 0.0f, 0, hero_kind::kIdle, 0, 28, 5.0f, 0},
        {"left, mirrored", -1.0f, 0.0f, 1, hero_kind::kIdle, 0, 29, 5.0f, 0},
        {"right", 1.0f, 0.0f, 0, hero_kind::kIdle, 1, 29, 5.0f, 0},
        {"right, mirrored", 1.0f, 0.0f, 1, hero_kind::kIdle, 1, 28, 5.0f, 0},
        {"ahead: played as the left flip", 0.0f, -1.0f, 0, hero_kind::kIdle, 0, 28, 5.0f, 0},
        {"back and a little left", -0.3f, 1.0f, 0, hero_kind::kIdle, 3, 31, 5.0f, 0},
        {"right, from a jump", 1.0f, 0.0f, 0, hero_kind::kJump, 1, 29, 4.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        a.ctx.mirror = c.mirror;
        a.hero.stick = {f(c.x), f(c.y)};
        a.hero.prev_state_kind = c.prev_kind;
        ASSERT_EQ(hero_jump_enter(a.hero, a.args(), 11, true, 0), EnterOutcome::Done);
        EXPECT_EQ(a.hero.jump_mode, c.mode);
        EXPECT_EQ(a.hero.jump_drift_heading, a.hero.target_heading);
        // A flip out of a jump has no crouch to play: animation and launch both move to frame 1,
        // where a flip from the ground launches at frame 5.
        EXPECT_EQ(a.hero.jump_low_capsule_frame, c.frame == 1 ? 1 : 5);
        ASSERT_EQ(a.log.count("anim.start"), 1u);
        EXPECT_EQ(a.log.calls().back(), call("anim.start", f(c.blend), c.sequence, c.frame));
    }
}

TEST(HeroJumpEnter, TheFlipHeadingIsTheYawOfUpToTenFramesAgo) {
    // The ring holds yaw k in slot k; the index is the next slot written.
    struct Case {
        int32_t index, count;
        size_t slot;
    };
    // The slot is the write index less ten, or less the number of yaws written if that is smaller,
    // wrapped over 32 slots. Index 3 gives 3 - 10 + 32 = 25; index 4 with four written gives slot
    // 0. Reading ten back without the limit would pick a slot that has not been filled.
    const Case cases[] = {
        {12, 32, 2},   // ten frames back
        {3, 32, 25},   // ten frames back, across the end of the ring
        {0, 32, 22},   // from the first slot
        {4, 4, 0},     // fewer than ten written: the oldest
        {31, 31, 21},  // the last slot about to be written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Air a;
        for (size_t k = 0; k < a.hero.yaw_history.size(); ++k)
            a.hero.yaw_history[k] = f(0.01f * static_cast<float>(k + 1));
        // Slot k holds 0.01 (k + 1), so no slot is zero and a heading left at its default cannot
        // pass for slot 0.
        a.hero.yaw_history_index = c.index;
        a.hero.yaw_history_count = c.count;
        hero_jump_enter(a.hero, a.args(), 11, false, 0);
        EXPECT_EQ(a.hero.jump_heading, a.hero.yaw_history[c.slot]);
    }
}

TEST(HeroJumpEnter, TheJumpOutOfTheWaterByTheDepth) {
    // Shallow: a plain jump launched at frame 15. Deep (1.25 and more): no
    // vertical speed, and the boost curve from frame 2 to 37.
    struct Case {
        float depth;
        bool deep;
    };
    // 1.2499999 and 1.25 stand on either side of the limit, and 1.25 itself is deep.
    for (const Case& c : {Case{0.5f, false}, Case{1.2499999f, false}, Case{1.25f, true}, Case{3.0f, true}}) {
        SCOPED_TRACE(c.depth);
        Air a;
        a.hero.state = 18;
        a.hero.water_depth = f(c.depth);
        a.hero.in_water = 1;
        a.hero.water_level = f(1.0f);
        // The upward motion made on the last frame tells the two branches apart. The shallow jump
        // takes it over as its starting speed, 0.05, while the deep one starts from zero and
        // leaves the rise to its boost curve.
        a.hero.effective_velocity.z = f(0.05f);
        ASSERT_EQ(hero_jump_enter(a.hero, a.args(), 18, false, 0), EnterOutcome::Done);
        EXPECT_EQ(a.hero.item_stowed, 1);
        // The jump out of the water throws no splash of its own at the entry.
        EXPECT_TRUE(a.hero.effect_requests.empty());
        if (c.deep) {
            EXPECT_EQ(a.hero.jump_low_capsule_frame, 2);
            EXPECT_EQ(a.hero.jump_base_height, f(0.1f));
            EXPECT_EQ(a.hero.jump_max_height, f(0.2f));
            EXPECT_EQ(a.hero.velocity.z, f(0.0f));
            EXPECT_EQ(a.hero.pack_boost_active, 1);
            EXPECT_EQ(a.hero.pack_boost_start, 2);
            // The boost begins on the launch frame and last acts on frame 36, because the end
            // frame is excluded. The low heights of 0.1 and 0.2 mean that the ordinary launch adds
            // little and the curve does the lifting.
            EXPECT_EQ(a.hero.pack_boost_end, 37);
            EXPECT_EQ(a.hero.pack_boost_apex_frame, 40);
        } else {
            EXPECT_EQ(a.hero.jump_low_capsule_frame, 15);
            EXPECT_EQ(a.hero.jump_base_height, f(1.95f));
            EXPECT_EQ(a.hero.jump_height, f(1.95f));
            EXPECT_EQ(a.hero.jump_max_height, f(1.98f));
            EXPECT_EQ(a.hero.velocity.z, f(0.05f));
            EXPECT_EQ(a.hero.pack_boost_active, 0);
        }
    }
    // Any other jump near the water splashes at its entry.
    Air j;
    j.hero.in_water = 1;
    j.hero.water_level = f(1.0f);
    hero_jump_enter(j.hero, j.args(), 7, false, 0);
    // Three rings of foam and sixteen drops, the same mix as the first case of the splash test
    // further down.
    EXPECT_EQ(j.hero.effect_requests.size(), 3u + 16u);
}

// ---- The vertical step --------------------------------------------------------------

// A jump of state 7 from the ground, Cross held for `held` frames.
HeroRecord plain_jump(int held, int frames) {
    Air a;
    hero_jump_enter(a.hero, a.args(), 7, false, 0);
    // Cross is held on frames 0 to held - 1. The motion made is set to the speed of the step
    // before, as if nothing had blocked the hero, so the limit of 0.1 below the motion made does
    // not interfere with these figures.
    for (int t = 0; t < frames; ++t) {
        a.pad.buttons = t < held ? pad::kCross : 0;
        a.hero.state_frames = t;
        a.hero.effective_velocity.z = a.hero.velocity.z;
        hero_jump_vertical(a.hero, a.ctx);
    }
    return a.hero;
}

TEST(HeroJumpVertical, TheHeightAndLaunchSpeedOfAPlainJump) {
    struct Case {
        const char* what;
        int held;
        float height;
    };
    // One growth step is 0.0766667. The first frame grows the height even without Cross, because
    // no speed has been given or collected yet, so 0 and 1 held frames both end at 1.47 +
    // 0.0766667. Three held frames give 1.47 + 0.23 = 1.7. Fifteen steps reach 2.62, and holding
    // on for longer adds nothing.
    const Case cases[] = {{"released at once", 0, 1.5466667f}, {"held one frame", 1, 1.5466667f},
                          {"held three frames", 3, 1.6999998f}, {"held through frame 15", 16, 2.62f},
                          {"held for ever", 40, 2.62f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeroRecord h = plain_jump(c.held, 30);
        EXPECT_NEAR(h.jump_height.to_host(), c.height, 2e-7f);
        EXPECT_EQ(h.jump_pending_speed, f(0.0f));
        // By the end the whole launch speed has been handed over, whether at the launch or in
        // later top-ups, and it equals sqrt(2 h g) for the final height. For 2.62 that is sqrt(2 x
        // 2.62 x 0.00825), about 0.2079.
        EXPECT_EQ(h.jump_given_speed,
                  formats::ps2_sqrt(ps2_mul(ps2_add(h.jump_height, h.jump_height), h.jump_gravity)));
    }
    EXPECT_NEAR(plain_jump(16, 30).jump_given_speed.to_host(), 0.2079f, 5e-5f);
}

TEST(HeroJumpVertical, BeforeTheLaunchTheHeroSinksWhateverTheGravity) {
    for (const float gravity : {0.00825f, 0.1f, 0.0f}) {
        Air a;
        hero_jump_enter(a.hero, a.args(), 7, false, 0);
        a.hero.jump_gravity = f(gravity);
        for (int t = 0; t < 5; ++t) {
            a.hero.state_frames = t;
            // The speed is put back to 0.3 before each step to show that the sinking speed
            // replaces it and is not added to it. Frames 0 to 4 all lie before the launch frame 5,
            // where gravity is not applied at all.
            a.hero.velocity.z = f(0.3f);
            hero_jump_vertical(a.hero, a.ctx);
            EXPECT_EQ(a.hero.velocity.z, f(-0.013333334f)) << t;
        }
    }
}

TEST(HeroJumpVertical, TheFallIsLimitedByTheMotionMadeAndTheTerminalSpeed) {
    struct Case {
        float vz, effective_z, gravity;
        float after;
    };
    // The first row is 0.05 - 0.01. In the second, gravity alone would give -0.45, but the motion
    // made less 0.1 is -0.3, and the higher value wins. In the third, -0.8 - 0.1 = -0.9 passes
    // that limit of -1.0 and is then raised to the terminal speed.
    const Case cases[] = {
        {0.05f, 0.05f, 0.01f, 0.04f},        // plain gravity
        {0.05f, -0.2f, 0.5f, -0.3f},         // never more than 0.1 below the motion made
        {-0.8f, -0.9f, 0.1f, -0.8333334f},   // the terminal speed
    };
    for (const Case& c : cases) {
        Air a;
        a.hero.state = 6 + 1;
        a.hero.jump_low_capsule_frame = 0;
        a.hero.state_frames = 20;
        a.hero.velocity.z = f(c.vz);
        a.hero.effective_velocity.z = f(c.effective_z);
        a.hero.jump_gravity = f(c.gravity);
        // With the height already at its maximum nothing more is collected for the launch, so
        // gravity and the two limits are the only things that act on the speed.
        a.hero.jump_height = a.hero.jump_max_height = f(1.0f);
        hero_jump_vertical(a.hero, a.ctx);
        EXPECT_NEAR(a.hero.velocity.z.to_host(), c.after, 1e-7f) << c.vz;
    }
}

TEST(HeroJumpVertical, TheDoubleJumpLift) {
    struct Case {
        const char* what;
        bool thruster, glide;
        float dz;
        float lift;
    };
    // The height above the launch point picks one of three bands, and a ready thruster multiplies
    // the result by 1.25: 0.11666667 becomes 0.14583333. With the glide on as well, the band edges
    // move from 1.7 and 2.1 up to 2.1 and 2.7. That is why 2.5 is still in the middle band there,
    // with 0.081666663 x 1.25 = 0.10208333.
    const Case cases[] = {
        {"low", false, false, 1.0f, 0.11666667f},     {"between", false, false, 1.9f, 0.081666663f},
        {"high", false, false, 2.2f, 0.0525f},        {"low, thruster", true, false, 1.0f, 0.14583333f},
        {"high, thruster", true, false, 2.2f, 0.065624997f},
        {"glide and thruster, between", true, true, 2.5f, 0.10208333f},
        {"glide and thruster, high", true, true, 2.8f, 0.068541661f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        if (c.thruster) {
            h.pack_channel_state = 2;
            h.pack_item = 3;
        }
        h.glide_enabled = c.glide ? 1 : 0;
        EXPECT_NEAR(double_jump_lift(h, f(c.dz)).to_host(), c.lift, 1e-8f);
    }
    // The edges of the bands belong to the middle one, bit for bit.
    struct Edge {
        bool thruster, glide;
        Ps2Float dz;
        Ps2Float lift;
    };
    // For positive floats the neighbouring bit pattern is the neighbouring value. One step over an
    // edge therefore catches a comparison that should be strict and is not.
    const auto next_up = [](float v) { return Ps2Float::from_bits(f(v).bits + 1); };
    const auto next_down = [](float v) { return Ps2Float::from_bits(f(v).bits - 1); };
    const Ps2Float thrust = f(1.25f);
    const Edge edges[] = {
        {false, false, f(2.0999999f), f(0.081666663f)},
        {false, false, next_up(2.0999999f), f(0.0525f)},
        {false, false, f(1.7000002f), f(0.081666663f)},
        {false, false, next_down(1.7000002f), f(0.11666667f)},
        {true, true, f(2.7f), f(0.081666663f) * thrust},
        {true, true, next_up(2.7f), f(0.05483333f) * thrust},
        {true, true, f(2.1000001f), f(0.081666663f) * thrust},
        {true, true, next_down(2.1000001f), f(0.11666667f) * thrust},
    };
    for (const Edge& e : edges) {
        HeroRecord h;
        if (e.thruster) {
            h.pack_channel_state = 2;
            h.pack_item = 3;
        }
        h.glide_enabled = e.glide ? 1 : 0;
        EXPECT_EQ(double_jump_lift(h, e.dz), e.lift) << e.dz.to_host() << (e.glide ? " gliding" : "");
    }
    // At most 1/24 more per frame, during the first 8 frames only.
    Air a;
    a.hero.state = 14;
    a.hero.jump_low_capsule_frame = -1;
    a.hero.jump_gravity = f(0.0f);
    a.hero.jump_launch_point.z = a.hero.position.z = f(10.0f);
    // A motion of -1 puts the lower limit at -1.1, well away from the small speeds tested here.
    // With gravity at zero as well, what is left in the vertical speed is the lift alone.
    a.hero.effective_velocity.z = f(-1.0f);
    a.hero.state_frames = 0;
    hero_jump_vertical(a.hero, a.ctx);
    EXPECT_EQ(a.hero.velocity.z, f(0.041666664f));
    // The target is 0.11666667. Frame 0 adds 0.0416667, frame 1 the same, and frame 2 the
    // remaining 0.0333333; after that the gap is zero and the speed holds. From frame 8 the lift
    // is off, so a hero who has lost his speed by then gets none back.
    for (int t = 1; t < 8; ++t) {
        a.hero.state_frames = t;
        hero_jump_vertical(a.hero, a.ctx);
    }
    EXPECT_EQ(a.hero.velocity.z, f(0.11666667f));
    a.hero.velocity.z = f(0.0f);
    a.hero.state_frames = 8;
    hero_jump_vertical(a.hero, a.ctx);
    EXPECT_EQ(a.hero.velocity.z, f(0.0f));
}

TEST(HeroJumpVertical, TheHighJumpBoostCurve) {
    Air a;
    HeroRecord& h = a.hero;
    h.state = 13;
    h.pack_boost_active = 1;
    h.pack_boost_start = 9;
    // The window is stretched to 200 so that the whole third entry can be seen. A jump entered
    // normally ends its boost at frame 44, after 35 boosted frames, which is only three frames
    // into that entry.
    h.pack_boost_end = 200;
    h.pack_boost_entry = -1;
    h.jump_low_capsule_frame = 0;
    h.jump_gravity = f(0.0f);
    std::vector<float> gains;
    for (int t = 9; t < 9 + 5 + 27 + 8; ++t) {
        h.state_frames = t;
        // The speed is cleared before each step and gravity is zero, so the speed after the step
        // is the boost's acceleration itself. Multiplied by 3600 it reads in the units of the
        // curve's table.
        h.velocity.z = f(0.0f);
        h.effective_velocity.z = f(-1.0f);
        hero_jump_vertical(h, a.ctx);
        gains.push_back(h.velocity.z.to_host() * 3600.0f);
    }
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(gains[i], 151.0f, 1e-3f) << i;
    for (int i = 5; i < 32; ++i) EXPECT_NEAR(gains[i], 0.0f, 1e-3f) << i;
    // Then 22, growing by 2 each frame.
    for (int i = 32; i < 38; ++i) EXPECT_NEAR(gains[i], 22.0f + 2.0f * static_cast<float>(i - 32), 2e-3f) << i;
    // The rise of the climb is not pulled down during its first 10 frames.
    Air c;
    c.hero.state = 28;
    c.hero.jump_low_capsule_frame = 10;
    // Frame 4 lies before the launch frame 10, so without the exception the speed would be
    // replaced by the sinking speed. The climb's step ends ahead of both the sinking and gravity,
    // and 0.02 comes through unchanged.
    c.hero.state_frames = 4;
    c.hero.velocity.z = f(0.02f);
    hero_jump_vertical(c.hero, c.ctx);
    EXPECT_EQ(c.hero.velocity.z, f(0.02f));
}

// The vertical step as written, step by step.
void model_vertical(HeroRecord& h, bool cross) {
    const uint32_t st = h.state;
    const int32_t fr = h.state_frames;
    const int32_t launch = h.jump_low_capsule_frame;
    Ps2Float& vz = h.velocity.z;
    if (st == 14) {
        const Ps2Float dz = ps2_sub(h.position.z, h.jump_launch_point.z);
        const bool ready = h.pack_channel_state == 2 && h.pack_item == 3 && h.pack_busy == 0;
        float upper = 2.0999999f, lower = 1.7000002f, top = 0.0525f;
        if (ready && h.glide_enabled != 0) {
            upper = 2.7f;
            lower = 2.1000001f;
            top = 0.05483333f;
        }
        // Both comparisons are strict and start from the middle value, so a height exactly on an
        // edge keeps the middle lift.
        float t = 0.081666663f;
        if (dz.to_host() > upper) t = top;
        if (dz.to_host() < lower) t = 0.11666667f;
        Ps2Float target = f(t);
        if (ready) target = ps2_mul(target, f(1.25f));
        if (fr < 8 && vz.to_host() < target.to_host()) {
            Ps2Float add = ps2_sub(target, vz);
            if (add.to_host() > 0.041666664f) add = f(0.041666664f);
            vz = ps2_add(vz, add);
        }
    } else {
        const bool pending_zero = h.jump_pending_speed.to_host() == 0.0f;
        bool grow;
        // Without Cross the height may still grow while no speed has been given, which is what
        // gives a tapped jump its first step. Once speed is waiting to be handed over, that
        // exception is gone and only Cross or state 18 lets the height grow.
        if (pending_zero) {
            grow = cross || st == 18 || h.jump_given_speed.to_host() == 0.0f;
        } else {
            grow = cross || st == 18;
        }
        if (grow && h.jump_height.to_host() < h.jump_max_height.to_host() && fr <= 15) {
            // One part is the span from base to maximum over the number of steps, for example 1.15
            // / 15 for state 7. The last part can overshoot by rounding, hence the cap below.
            // Growth also stops after frame 15, even if the maximum has not been reached.
            Ps2Float height = ps2_add(h.jump_height, ps2_div(ps2_sub(h.jump_max_height, h.jump_base_height),
                                                             formats::ps2_int_to_float(h.jump_hold_steps)));
            if (height.to_host() > h.jump_max_height.to_host()) height = h.jump_max_height;
            h.jump_height = height;
            const Ps2Float s = formats::ps2_sqrt(ps2_mul(ps2_add(height, height), h.jump_gravity));
            const Ps2Float p = h.jump_pending_speed;
            // In exact arithmetic this is just s less the speed already given. The detour through
            // p rounds differently, and the test compares bits, so the sums must stay in this
            // order.
            h.jump_pending_speed = ps2_add(p, ps2_sub(ps2_sub(s, h.jump_given_speed), p));
        }
        // Before the launch the wanted speed only collects here. On the launch frame it is added
        // in one go, and on later held frames just the difference for the grown height follows.
        // Moving it to the given speed keeps it from being added twice.
        if (fr >= launch && h.jump_pending_speed.to_host() > 0.0f) {
            vz = ps2_add(vz, h.jump_pending_speed);
            h.jump_given_speed = ps2_add(h.jump_given_speed, h.jump_pending_speed);
            h.jump_pending_speed = f(0.0f);
        }
        if (h.pack_boost_active != 0 && h.pack_boost_start <= fr && fr < h.pack_boost_end) {
            struct E {
                float start, change;
                int32_t frames;
            };
            std::vector<E> curve;
            if (st == 13) {
                // Each entry is a starting acceleration, a change per frame and a length in
                // frames, in units of 1/3600. The start -999999 is a marker for keeping the
                // acceleration as it stands. The third entry runs 22, 24 up to 32, so the fourth
                // begins at 32 and then falls by 3 a frame.
                curve = {{151, 0, 5}, {0, 0, 27}, {22, 2, 6}, {-999999, -3, 6}, {0, 2, 99}};
            } else if (st == 15) {
                curve = {{48, 0, 1000}};
            } else {
                curve = {{-27, 0, 9}, {40, 0, 1}, {55, 0, 1}, {75, 0, 1}, {90.5f, 0, 9}, {75, 0, 4}, {40, 0, 3},
                         {0, 0, 100}};
            }
            const int32_t n = static_cast<int32_t>(curve.size());
            const int32_t old = h.pack_boost_entry_frames;
            h.pack_boost_entry_frames = old + 1;
            int32_t i = h.pack_boost_entry;
            // The boost is computed in host floats, with a conversion on the way in and a flush of
            // the result on the way out, unlike the ps2_ arithmetic around it. Using one kind of
            // arithmetic for both parts could change the last bit.
            auto native = [](float v) { return formats::ps2_flush_zero(Ps2Float::from_host(v)); };
            auto read = [](Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); };
            // An entry lasts while the counter stays below its length: a length of 5 uses counts 0
            // to 4. The last entry has no successor, so it goes on for as long as the window is
            // open. The frame that enters an entry uses its start, and the change is applied from
            // the next frame on.
            if (i >= 0 && (old + 1 < curve[static_cast<size_t>(i)].frames || i == n - 1)) {
                h.pack_boost_accel =
                    native(read(h.pack_boost_accel) + curve[static_cast<size_t>(i)].change * (1.0f / 3600.0f));
            } else {
                // Entries of zero length would be passed over here, except the last. The curves
                // above have none, so one round is enough for them.
                for (;;) {
                    i = i + 1;
                    h.pack_boost_entry = i;
                    h.pack_boost_entry_frames = 0;
                    const E& e = curve[static_cast<size_t>(i)];
                    if (e.start != -999999.0f) h.pack_boost_accel = native(e.start / 3600.0f);
                    if (!(e.frames <= 0 && i != n - 1)) break;
                }
            }
            vz = native(read(vz) + read(h.pack_boost_accel));
        }
    }
    if ((st == 28 || st == 76) && fr < 10) return;
    if (fr < launch) {
        vz = f(-0.013333334f);
        return;
    }
    Ps2Float v = ps2_sub(vz, h.jump_gravity);
    // The limit comes from the motion really made, not from the wanted speed. A hero held up by
    // something therefore cannot build up a great fall speed unseen. The terminal speed is applied
    // last and overrides this limit.
    const Ps2Float floor_v = ps2_sub(h.effective_velocity.z, f(0.1f));
    if (v.to_host() < floor_v.to_host()) v = floor_v;
    if (v.to_host() < -0.8333334f) v = f(-0.8333334f);
    vz = v;
}

TEST(HeroJumpVertical, AgreesWithThePlainModelBitForBit) {
    // The fixed seed repeats the same sequence of cases, so the case number in a failure message
    // is enough to find that case again.
    std::mt19937 rng(2024);
    auto uni = [&](float a, float b) { return f(std::uniform_real_distribution<float>(a, b)(rng)); };
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    const uint32_t states[] = {7, 9, 10, 11, 13, 14, 15, 16, 18, 28, 76};
    int boosted = 0, launched = 0;
    for (int n = 0; n < 20000; ++n) {
        HeroRecord h;
        h.state = states[pick(0, 10)];
        h.state_frames = pick(0, 60);
        h.jump_low_capsule_frame = pick(-1, 12);
        h.jump_base_height = uni(0.0f, 3.0f);
        h.jump_max_height = ps2_add(h.jump_base_height, uni(0.0f, 1.0f));
        // Half of the cases start from the base height, as a new jump does. The others take a
        // height up to 4, which may lie above the maximum, where the growth must stay off.
        h.jump_height = pick(0, 1) ? h.jump_base_height : uni(0.0f, 4.0f);
        h.jump_hold_steps = static_cast<uint16_t>(pick(1, 15));
        h.jump_gravity = uni(0.001f, 0.02f);
        h.jump_pending_speed = pick(0, 2) == 0 ? f(0.0f) : uni(-0.05f, 0.2f);
        h.jump_given_speed = pick(0, 2) == 0 ? f(0.0f) : uni(0.0f, 0.3f);
        h.velocity.z = uni(-0.9f, 0.3f);
        h.effective_velocity.z = uni(-0.9f, 0.3f);
        h.position.z = uni(0.0f, 20.0f);
        h.jump_launch_point.z = ps2_sub(h.position.z, uni(-1.0f, 3.5f));
        h.pack_channel_state = static_cast<uint32_t>(pick(0, 1) * 2);
        h.pack_item = static_cast<uint32_t>(pick(2, 3));
        h.glide_enabled = static_cast<uint8_t>(pick(0, 1));
        h.pack_boost_active = static_cast<uint16_t>(pick(0, 1));
        h.pack_boost_start = pick(0, 20);
        h.pack_boost_end = h.pack_boost_start + pick(0, 40);
        // These are the lengths of the three curves. The starting entry stops at the last but one,
        // so that moving on by one stays inside the curve. State 15 has a single entry, which
        // leaves -1 as the only possible start.
        const int32_t entries = h.state == 13 ? 5 : h.state == 15 ? 1 : 8;
        h.pack_boost_entry = pick(-1, entries - 2);
        h.pack_boost_entry_frames = pick(0, 30);
        h.pack_boost_accel = uni(-0.01f, 0.04f);
        const bool cross = pick(0, 1) == 1;
        HeroTickContext ctx;
        PadState pad;
        pad.buttons = cross ? pad::kCross : 0;
        ctx.pad = &pad;
        // The model runs on a copy taken before the real step, because both functions write to the
        // record they are given.
        HeroRecord expect = h;
        model_vertical(expect, cross);
        hero_jump_vertical(h, ctx);
        ASSERT_EQ(h.velocity.z.bits, expect.velocity.z.bits) << "case " << n;
        ASSERT_EQ(h.jump_height.bits, expect.jump_height.bits) << "case " << n;
        ASSERT_EQ(h.jump_pending_speed.bits, expect.jump_pending_speed.bits) << "case " << n;
        ASSERT_EQ(h.jump_given_speed.bits, expect.jump_given_speed.bits) << "case " << n;
        ASSERT_EQ(h.pack_boost_accel.bits, expect.pack_boost_accel.bits) << "case " << n;
        ASSERT_EQ(h.pack_boost_entry, expect.pack_boost_entry) << "case " << n;
        ASSERT_EQ(h.pack_boost_entry_frames, expect.pack_boost_entry_frames) << "case " << n;
        if (h.pack_boost_entry_frames == 0 && h.pack_boost_active != 0) ++boosted;
        if (h.jump_given_speed != expect.jump_given_speed || h.jump_given_speed.to_host() > 0.0f) ++launched;
    }
    // These two floors watch the inputs, not the results. If the ranges above were changed so that
    // entry counters of zero with the boost on, or positive given speeds, became rare, the test
    // would fail even though each case agreed.
    EXPECT_GT(boosted, 500);
    EXPECT_GT(launched, 2000);
}

// ---- The splash ----------------------------------------------------------------------

TEST(HeroSplash, TheDrawsPerRingFoamAndDrop) {
    struct Case {
        int32_t foam, drops;
        bool ring;
        uint32_t steps;
    };
    // The ring costs one random draw, each piece of foam 7 and each drop 8, so the first case
    // takes 21 + 128 = 149. A negative count is treated as zero: 2 foam and -3 drops take 14. The
    // count matters because the seed is shared, and an extra draw would shift the random values
    // that come after it.
    const Case cases[] = {{3, 16, false, 3 * 7 + 16 * 8}, {3, 24, true, 1 + 3 * 7 + 24 * 8},
                          {3, 0, true, 1 + 21},          {0, 0, false, 0},
                          {2, -3, false, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.foam << " foam, " << c.drops << " drops, ring " << c.ring);
        HeroRecord h;
        h.position = {f(100.0f), f(102.0f), f(9.5f), f(1.0f)};
        // The water stands half a unit above the hero's feet, so the checks below can tell rings
        // placed at the water level, 10, from rings placed at his own height, 9.5.
        h.water_level = f(10.0f);
        uint32_t seed = 4242;
        hero_splash(h, seed, c.foam, c.drops, c.ring);
        EXPECT_EQ(lcg_steps(4242, seed), c.steps);
        EXPECT_EQ(h.engine_events.size(), c.ring ? 1u : 0u);
        size_t rings = 0, drops = 0;
        for (const EffectRequest& r : h.effect_requests) {
            if (const auto* ring = r.as<RippleRingRequest>()) {
                ++rings;
                EXPECT_EQ(r.kind, 6u);
                EXPECT_EQ(ring->rate, f(5250.0f));
                EXPECT_EQ(ring->point.z, f(10.0f));
                EXPECT_GE(ring->size.to_host(), 0.3f);
                EXPECT_LT(ring->size.to_host(), 0.6f);
            }
            if (const auto* drop = r.as<WakeDropRequest>()) {
                ++drops;
                EXPECT_EQ(r.kind, 8u);
                EXPECT_LE(drop->variant, 1u);
                EXPECT_GE(drop->life, 90u);
                EXPECT_LE(drop->life, 120u);
                EXPECT_LE(drop->start.z.to_host(), 10.0f);
                EXPECT_GE(drop->velocity.z.to_host(), 0.05f);
            }
        }
        EXPECT_EQ(rings, static_cast<size_t>(std::max(c.foam, 0)));
        EXPECT_EQ(drops, static_cast<size_t>(std::max(c.drops, 0)));
    }
}

TEST(HeroSplash, TheRingHeadingAndTheFirstFoamFromTheSeed) {
    HeroRecord h;
    h.position = {f(100.0f), f(102.0f), f(9.5f), f(1.0f)};
    h.water_level = f(10.0f);
    uint32_t seed = 99;
    hero_splash(h, seed, 1, 0, true);
    // A second seed replays the draws from the same start. The order is part of what is tested:
    // the heading of the ring first, then the two offsets, then the size. Swapping two draws would
    // keep the ranges right and still change the values.
    uint32_t s = 99;
    const Ps2Float heading = ps2_rand_angle(s);
    EXPECT_EQ(h.engine_events[0].values[0], f(2.25f));
    EXPECT_EQ(h.engine_events[0].values[1], heading);
    EXPECT_EQ(h.engine_events[0].values[4], f(10.0f));
    const Ps2Float dx = ps2_rand_float(s, f(-0.3f), f(0.3f));
    const Ps2Float dy = ps2_rand_float(s, f(-0.3f), f(0.3f));
    const Ps2Float size = ps2_rand_float(s, f(0.3f), f(0.6f));
    const RippleRingRequest* ring = h.effect_requests.at(0).as<RippleRingRequest>();
    ASSERT_NE(ring, nullptr);
    // The foam's word is the seed as it stands after the size draw, not a separate random number.
    EXPECT_EQ(ring->word, s);
    EXPECT_EQ(ring->size, size);
    EXPECT_EQ(ring->point.x, ps2_add(f(100.0f), dx));
    EXPECT_EQ(ring->point.y, ps2_add(f(102.0f), dy));
}

TEST(HeroSplash, TheTreadEntryThrowsDropsByTheFallSpeed) {
    struct Case {
        float dz;
        size_t drops;
    };
    // A faster fall throws more drops: 40 at 0.2 a frame, 15 at 0.05, and none when the hero is
    // hardly moving. The speed is read from the displacement of the last frame, so the test sets
    // that and not the velocity.
    const Case cases[] = {{-0.2f, 40}, {-0.05f, 15}, {-0.001f, 0}};
    for (const Case& c : cases) {
        Air a;
        a.hero.state = 6;
        a.hero.state_kind = hero_kind::kFall;
        a.hero.frame_displacement.z = f(c.dz);
        a.hero.water_level = f(10.0f);
        ASSERT_TRUE(hero_set_state(a.hero, a.args(), 55, false));
        size_t drops = 0;
        // Drops are told apart by their kind, 8, which keeps the foam of the same splash out of
        // the count.
        for (const EffectRequest& r : a.hero.effect_requests) drops += r.kind == 8 ? 1 : 0;
        EXPECT_EQ(drops, c.drops) << c.dz;
    }
}

TEST(HeroFallMotion, TheTargetSpeedOfTheStickAndTheWadesLeastSpeed) {
    struct Case {
        const char* what;
        uint32_t state;
        float stick;
        Ps2Float target;
    };
    // Half a stick gives 0.015 and a full one 0.095, so the speed does not grow in proportion. The
    // wade has a least speed of 1/24, about 0.0417, which hides the lower stick values. The full
    // stick gets 0.095 x 0.8 = 0.076, which is above it.
    const Case cases[] = {
        {"a fall, the stick at rest", 6, 0.0f, f(0.0f)},
        {"a fall, the stick half way", 6, 0.5f, f(0.015f)},
        {"a fall, the stick pushed", 6, 1.0f, f(0.095f)},
        {"a wade, the stick at rest", 115, 0.0f, f(1.0f / 24.0f)},
        {"a wade, the stick half way", 115, 0.5f, f(1.0f / 24.0f)},
        {"a wade, the stick pushed", 115, 1.0f, ps2_mul(f(0.095f), f(0.8f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        a.hero.state = c.state;
        a.hero.stick = {f(c.stick), f(0.0f)};
        a.hero.ground_input_lock = 1;  // no air steering: the speed is left as the stick sets it
        a.hero.fall_gravity = f(0.006666667f);
        EXPECT_TRUE(hero_fall_motion(a.hero, a.args()));
        EXPECT_EQ(a.hero.target_speed, c.target);
        EXPECT_EQ(a.hero.velocity.z, f(-0.006666667f));
    }
}

TEST(HeroFallLogic, TheLandingByTheFallsLengthPhaseAndStick) {
    struct Case {
        const char* what;
        uint32_t state, phase;
        int32_t frames;
        int32_t hit_kind;  // 0 level ground
        float stick, along;
        int32_t lock_before;
        uint32_t after;
        int32_t lock_after;
        LandingDust dust;  // ticks 0: none written
    };
    const LandingDust none{};
    const LandingDust long_fall{f(0.022f), f(0.004f), 10, 4, 0};
    const LandingDust high{f(0.019f), f(0.002f), 10, 2, 0};
    const auto drop = [](int32_t ticks) { return LandingDust{f(0.016f), f(0.002f), ticks, 2, 0}; };
    // With phase 1, 90 frames lock the input for 22 frames, 51 for 18 and 50 for 7, so the middle
    // limit lies between 50 and 51. Landing on a moby lowers the lock (none at 90 frames, 7 at 60)
    // but leaves the dust as it is. In phase 0 a stick above 0.5 goes to state 2 even when the
    // hero moves fast enough to skid, and an input lock makes the stick count as released.
    const Case cases[] = {
        {"a long fall on level ground", 6, 1, 90, 0, 0.0f, 0.0f, 0, 0, 22, long_fall},
        {"a long fall onto a moby: no lock", 6, 1, 90, 1, 0.0f, 0.0f, 0, 0, 0, long_fall},
        {"a high fall of 51 frames on level ground", 6, 1, 51, 0, 0.0f, 0.0f, 0, 0, 18, high},
        {"a high fall of 50 frames", 6, 1, 50, 0, 0.0f, 0.0f, 0, 0, 7, high},
        {"a high fall onto a moby", 6, 1, 60, 1, 0.0f, 0.0f, 0, 0, 7, high},
        {"the fall after a swing", 45, 1, 40, 0, 0.0f, 0.0f, 0, 0, 10, high},
        {"a short drop, still moving: the skid", 6, 0, 10, 0, 0.0f, 0.06f, 0, 3, 0, none},
        {"a short drop, standing", 6, 0, 10, 0, 0.0f, 0.03f, 0, 0, 0, drop(5)},
        {"a short drop, the stick at 0.50000006", 6, 0, 10, 0, 0.50000006f, 0.06f, 0, 2, 0, drop(7)},
        {"a short drop, the stick just below", 6, 0, 10, 0, 0.5f, 0.03f, 0, 0, 0, drop(5)},
        {"a short drop, the stick pushed but locked", 6, 0, 10, 0, 0.8f, 0.03f, 3, 0, 3, drop(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = c.state;
        h.state_kind = hero_kind::kFall;
        h.state_phase = c.phase;
        h.state_frames = c.frames;
        // Zero airborne frames put the call on its landing path; the tests of the exits in the air
        // use 5.
        h.airborne_frames = 0;
        h.health = 3;
        h.ground_hit_kind = c.hit_kind;
        h.stick_magnitude = f(c.stick);
        h.along_speed_xy = f(c.along);
        // This motion is 0.5 long, far above the skid's limit. Scaled down to 0.12833333 it
        // becomes about (0.077, 0.1027), which keeps the ratio of 0.75 checked below.
        h.effective_velocity_xy = {f(0.3f), f(0.4f), f(0.0f), {}};
        h.ground_input_lock = c.lock_before;
        h.velocity.z = f(0.2f);
        // The preset flag shows whether the dust was written. A new record brings flags of 0,
        // while an untouched one still has the 1 from here.
        h.landing_dust.flags = 1;
        hero_fall_logic(h, a.args());
        EXPECT_EQ(h.state, c.after);
        EXPECT_EQ(h.ground_input_lock, c.lock_after);
        EXPECT_EQ(h.velocity.z, f(-0.15f));  // lowered to -0.15 on landing
        if (c.dust.ticks_left != 0) {
            EXPECT_EQ(h.landing_dust, c.dust);
        } else {
            EXPECT_EQ(h.landing_dust.ticks_left, 0);
            EXPECT_EQ(h.landing_dust.flags, 1);
        }
        if (c.after == 3) {
            // The skid keeps the landing's motion, at most 0.12833333 long.
            const float x = h.push_velocity.x.to_host(), y = h.push_velocity.y.to_host();
            EXPECT_NEAR(std::sqrt(x * x + y * y), 0.12833333f, 1e-7f);
            EXPECT_NEAR(x / y, 0.75f, 1e-5f);
        }
    }
    // Landing dead.
    Air d;
    // With no health left, the landing goes to state 61 and not to any of the landings in the
    // table.
    d.hero.state = 6;
    d.hero.state_kind = hero_kind::kFall;
    d.hero.health = 0;
    hero_fall_logic(d.hero, d.args());
    EXPECT_EQ(d.hero.state, 61u);
}

TEST(HeroFallLogic, TheExitsInTheAirAndTheLongFallPhase) {
    struct Case {
        const char* what;
        bool cross;
        uint8_t glide;
        uint32_t pack_item;
        int32_t lock;
        float ground;
        uint8_t ledge, grind, cable;
        int32_t health;
        uint32_t after;
    };
    // At exactly 0.6 the hero keeps falling, so the height must be above it. Cross alone is not
    // enough either: the glide must be on, the input free and the worn item not 4. A ledge is
    // taken before a rail when both are found. The last row has everything needed for a glide and
    // a ledge, and no health, and it stays in the fall.
    const Case cases[] = {
        {"Cross held high enough: the glide", true, 1, 2, 0, 0.7f, 0, 0, 0, 3, 8},
        {"too low for the glide", true, 1, 2, 0, 0.6f, 0, 0, 0, 3, 6},
        {"no glide", true, 0, 2, 0, 0.7f, 0, 0, 0, 3, 6},
        {"the Doviv-Oviv worn", true, 1, 4, 0, 0.7f, 0, 0, 0, 3, 6},
        {"the ground input locked", true, 1, 2, 1, 0.7f, 0, 0, 0, 3, 6},
        {"a ledge", false, 0, 2, 0, 0.7f, 1, 0, 0, 3, 24},
        {"a rail", false, 0, 2, 0, 0.7f, 0, 1, 0, 3, 40},
        {"a cable, any value", false, 0, 2, 0, 0.7f, 0, 0, 2, 3, 116},
        {"the ledge before the rail", false, 0, 2, 0, 0.7f, 1, 1, 0, 3, 24},
        {"no health: nothing", true, 1, 2, 0, 0.7f, 1, 0, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = 6;
        h.state_kind = hero_kind::kFall;
        h.state_phase = 1;
        h.state_frames = 5;
        h.airborne_frames = 5;
        h.health = c.health;
        a.pad.buttons = c.cross ? pad::kCross : 0;
        h.glide_enabled = c.glide;
        h.pack_channel_state = 2;
        h.pack_item = c.pack_item;
        h.ground_input_lock = c.lock;
        h.ground_distance = f(c.ground);
        h.ledge_found = c.ledge;
        h.grind_request = c.grind;
        h.cable_request = c.cable;
        hero_fall_logic(h, a.args());
        EXPECT_EQ(h.state, c.after);
    }
    // The long fall's phase: from frame 18, or more than 1.75 above the ground.
    struct Phase {
        int32_t frames;
        float ground;
        uint32_t phase;
    };
    // 17 frames and 1.75 are the last values that stay in phase 0. Passing either limit is enough,
    // since 18 frames at 0.5 and 3 frames at 1.76 both switch.
    for (const Phase& p : {Phase{17, 1.75f, 0}, Phase{18, 0.5f, 1}, Phase{3, 1.76f, 1}}) {
        SCOPED_TRACE(testing::Message() << p.frames << " frames, " << p.ground << " up");
        Air a;
        HeroRecord& h = a.hero;
        h.state = 6;
        h.state_kind = hero_kind::kFall;
        h.state_frames = p.frames;
        h.ground_distance = f(p.ground);
        h.airborne_frames = 5;
        h.health = 3;
        hero_fall_logic(h, a.args());
        EXPECT_EQ(h.state_phase, p.phase);
        // The number of starts equals the phase: one when the long fall begins, none while the
        // fall is still short.
        EXPECT_EQ(a.log.count("anim.start"), p.phase);
        if (p.phase == 1) {
            EXPECT_EQ(a.log.calls().back(), call("anim.start", f(16.0f), uint8_t{11}, int32_t{0}));
        }
    }
}

// ---- Falls in the room ------------------------------------------------------------------

TEST(HeroFall, AFallingHeroIntegratesCollidesAndLands) {
    struct Case {
        const char* what;
        float height;  // above the floor
        uint32_t landed_state;
        int32_t lock;
    };
    const Case cases[] = {{"a short drop", 0.6f, 0, 0}, {"a long fall", 32.0f, 0, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        rig.hero.position.z = f(static_cast<float>(room::kFloor) + c.height);
        rig.hero.ground_distance = f(c.height);
        HeroFrameArgs args = rig.args();
        ASSERT_TRUE(hero_set_state(rig.hero, args, 6, true));
        int ticks = 0;
        // The limit of 200 ticks turns a hero who never lands into a failed check instead of an
        // endless loop.
        while (rig.hero.state == 6 && ticks < 200) {
            ASSERT_EQ(rig.step(PadFrame{}).kind, 0u);
            ++ticks;
            // A fast fall may end up to one frame's fall speed in the floor.
            EXPECT_GE(rig.hero.position.z.to_host(), static_cast<float>(room::kFloor) - 0.45f) << ticks;
        }
        EXPECT_EQ(rig.hero.state, c.landed_state);
        EXPECT_EQ(rig.hero.ground_input_lock, c.lock);
        // A lock of 22 belongs to a fall of 90 frames in the landing table, so the number of ticks
        // must agree with it. Without this check a wrong frame counter could give the right lock.
        if (c.lock == 22) {
            EXPECT_GT(ticks, 89);
        }
        // The ground probe then stands him on the floor.
        for (int t = 0; t < 20; ++t) rig.step(PadFrame{});
        EXPECT_NEAR(rig.hero.position.z.to_host(), static_cast<float>(room::kFloor), 0.02f);
        EXPECT_EQ(rig.hero.state, 0u);
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// Jumps in the room: a plain jump, a jump with a double jump, a flip from
// the crouch-free stand (R1 held, a sideways press with Cross), then a walk
// onto the pit floor.
PadFrame jump_script(uint64_t t) {
    if (t == 20 || t == 80 || t == 100) return pad_stick(0.0f, 0.0f, pad::kCross);
    if (t >= 79 && t < 100) return pad_stick(0.0f, 0.0f);
    if (t >= 160 && t < 164) return pad_stick(0.0f, 0.0f, pad::kR1);
    if (t == 164) return pad_frame_press(pad_stick(-1.0f, 0.0f, pad::kR1), pad::kCross | pad::kLeft);
    if (t > 164 && t < 200) return pad_stick(-1.0f, 0.0f, pad::kR1);
    if (t >= 260) return pad_stick(-1.0f, 0.0f);
    return PadFrame{};
}

// Each run asks for a new rig with the same place and the same seed, so nothing carries over from
// one run to the next.
std::unique_ptr<HeroRig> jump_rig() {
    return std::make_unique<HeroRig>(Ps2Vec{f(117.0f), f(101.0f), f(static_cast<float>(room::kUpper)), {}}, 77);
}

TEST(HeroJumpHeadless, AJumpScriptRunsTheSameTwice) {
    auto tick = [](std::unique_ptr<HeroRig>& rig, uint64_t t) { rig->step(jump_script(t)); };
    auto digest = [](Digest& d, const std::unique_ptr<HeroRig>& rig) { d.add(*rig); };
    // The two checks catch different things. Comparing two runs finds results that depend on
    // something other than the script and the seed, while the pinned digests find behaviour that
    // has changed but is still repeatable.
    const auto pinned = run_headless(jump_rig, tick, digest, 420);
    EXPECT_TRUE(same_digests(pinned, run_headless(jump_rig, tick, digest, 420)));
    EXPECT_TRUE(test::matches_golden(kJumpRunGoldens, "HeroJumpHeadless.AJumpScript", pinned));
}

TEST(HeroJumpHeadless, TheScriptJumpsDoubleJumpsAndLands) {
    auto rig = jump_rig();
    std::vector<uint32_t> order;
    float top = 0.0f;
    for (uint64_t t = 0; t < 420; ++t) {
        ASSERT_EQ(rig->step(jump_script(t)).kind, 0u) << t;
        // A state is noted only when it differs from the last one. The list therefore holds
        // changes and not ticks, and the element before 14 is the state that the double jump came
        // from.
        if (order.empty() || order.back() != rig->hero.state) order.push_back(rig->hero.state);
        // The top is taken before tick 70, because the jump at 80 and its double jump would rise
        // above the one being measured.
        if (t < 70) top = std::max(top, rig->hero.position.z.to_host());
    }
    // The plain jump, released at once (height 1.5466667): the launch speed
    // is added to the crouch's sinking speed, and gravity takes its share of
    // every frame, so the top stays below the height.
    const float rise = top - static_cast<float>(room::kUpper);
    EXPECT_GT(rise, 1.1f);
    EXPECT_LT(rise, 1.5466667f);
    const auto seen = [&](uint32_t s) { return std::find(order.begin(), order.end(), s) != order.end(); };
    for (uint32_t s : {7u, 14u, 121u}) EXPECT_TRUE(seen(s)) << "state " << s;
    // The double jump follows a jump.
    const auto dj = std::find(order.begin(), order.end(), 14u);
    ASSERT_NE(dj, order.end());
    EXPECT_EQ(*(dj - 1), 7u);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

TEST(HeroJumpLand, TheStateAfterTheLanding) {
    struct Case {
        const char* what;
        uint32_t held;
        float stick, forward;
        int32_t landed;
        uint8_t slippery;
        float along;
        uint32_t after;
        uint8_t sequence;
    };
    // Two landed frames are enough for the crouch, the run and the slide, but the skid waits for
    // the fourth and plain standing is seen at the thirteenth. A sequence of 255 means that the
    // row does not check the animation. The stick must be above 0.3; at exactly 0.3 it counts as
    // released.
    const Case cases[] = {
        {"R1 held: the crouch", pad::kR1, 0.0f, 0.0f, 2, 0, 0.0f, 4, 13},
        {"the stick pushed: running on", 0, 0.8f, 0.0f, 2, 0, 0.0f, 2, 4},
        {"the stick at 0.3 exactly does not count", 0, 0.3f, 0.0f, 13, 0, 0.0f, 0, 255},
        {"moving on: the skid", 0, 0.0f, 0.08f, 4, 0, 0.0f, 3, 5},
        {"moving on too early: still landing", 0, 0.0f, 0.08f, 3, 0, 0.0f, 7, 255},
        {"standing after 13 frames", 0, 0.0f, 0.0f, 13, 0, 0.0f, 0, 255},
        {"sliding on a slippery floor", 0, 0.0f, 0.0f, 2, 1, 0.02f, 47, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = 7;
        h.state_kind = hero_kind::kJump;
        h.jump_landed_frames = c.landed;
        h.stick_magnitude = f(c.stick);
        h.forward_speed = f(c.forward);
        h.on_slippery_floor = c.slippery;
        h.along_speed_xy = f(c.along);
        h.health = 3;
        a.pad.buttons = c.held;
        // No row expects 255 as a real sequence, so a target that was left alone cannot be
        // mistaken for the right one.
        a.anim.state.target_seq = 255;
        hero_jump_land(h, a.args());
        EXPECT_EQ(h.state, c.after);
        if (c.sequence != 255) {
            EXPECT_EQ(a.anim.anim_query().target_seq, c.sequence);
        }
        if (c.after == 2) {
            EXPECT_EQ(h.state_phase, 1u);
            EXPECT_EQ(h.landing_anim, 1);
        }
    }
}

TEST(HeroJumpLand, WithR1HeldTheCrouchLoopsOverFrames3To18) {
    Air a;
    HeroRecord& h = a.hero;
    h.state = 7;
    h.state_kind = hero_kind::kJump;
    h.jump_landed_frames = 2;
    h.health = 3;
    // R2 leads to the same crouch, state 4, as R1 does in the table above.
    a.pad.buttons = pad::kR2;
    hero_jump_land(h, a.args());
    EXPECT_EQ(h.state, 4u);
    // Entered without its own animation: only the landing's start and loop.
    ASSERT_EQ(a.log.calls().size(), 2u);
    EXPECT_EQ(a.log.calls()[0], call("anim.start", f(-2.0f), uint8_t{13}, int32_t{2}));
    // The loop is set after the start, so it applies to the sequence that has just begun: playback
    // enters at frame 2 and then repeats frames 3 to 18.
    EXPECT_EQ(a.log.calls()[1], call("anim.set_loop", int32_t{3}, int32_t{18}));
    EXPECT_EQ(a.anim.state.loop_active, 1);
    EXPECT_EQ(a.anim.state.loop_start, 3u);
    EXPECT_EQ(a.anim.state.loop_end, 18);
}

TEST(HeroJumpDescent, ARunningJumpThatLosesItsRunGoesOnAsAPlainJump) {
    struct Case {
        const char* what;
        uint8_t shown, target;
        float time, target_speed, along, anim_speed;
        bool plain;
        float blend;
    };
    // The blends fit 9 divided by the animation speed, with a cap of 10: speed 1 gives 9, speed 3
    // gives 3, and speed 0.5 would give 18 and is cut to 10. Each row after those breaks one
    // condition: the speed along the motion, the stick, the distance to the landing pose, or the
    // need for both shown and target sequence to be a take-off sequence.
    const Case cases[] = {
        {"stick released, slowed down", 9, 9, 11.0f, 0.0f, 0.03f, 1.0f, true, 9.0f},
        {"the other take-off sequence", 8, 8, 11.0f, 0.009f, 0.0f, 1.0f, true, 9.0f},
        {"a slow animation: the blend is capped", 9, 9, 11.0f, 0.0f, 0.03f, 0.5f, true, 10.0f},
        {"a fast animation: a short blend", 9, 9, 11.0f, 0.0f, 0.03f, 3.0f, true, 3.0f},
        {"still fast enough", 9, 9, 11.0f, 0.0f, 0.041666668f, 1.0f, false, 0.0f},
        {"the stick still pushed", 9, 9, 11.0f, 0.0095f, 0.03f, 1.0f, false, 0.0f},
        {"close to the landing pose", 9, 9, 23.5f, 0.0f, 0.03f, 1.0f, false, 0.0f},
        {"blending into another sequence", 9, 8, 11.0f, 0.0f, 0.03f, 1.0f, false, 0.0f},
        {"not a take-off sequence", 7, 7, 11.0f, 0.0f, 0.03f, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), 9, false, 0);
        h.state = 9;
        h.state_frames = 30;
        h.prev_state = 2;
        h.jump_land_anim_frame = f(0.0f);  // the landing pose lies behind: no speed timing
        h.target_speed = f(c.target_speed);
        h.along_speed_xy = f(c.along);
        h.anim_speed = f(c.anim_speed);
        a.anim.state.active_seq = c.shown;
        a.anim.state.target_seq = c.target;
        a.anim.state.time = f(c.time);
        hero_jump_descent_timing(h, a.args(), false);
        EXPECT_EQ(h.state, c.plain ? 7u : 9u);
        // No enter action: the kind, the counters and the history stay.
        EXPECT_EQ(h.state_kind, hero_kind::kJump);
        EXPECT_EQ(h.state_frames, 30);
        EXPECT_EQ(h.prev_state, 2u);
        if (c.plain) {
            // The entry above was made without an animation, so the one start in the log comes
            // from the change to the plain jump, which goes on at frame 7 of sequence 7.
            ASSERT_EQ(a.log.count("anim.start"), 1u);
            EXPECT_THAT(a.log.calls(), ::testing::Contains(call("anim.start", f(c.blend), uint8_t{7}, int32_t{7})));
        } else {
            EXPECT_EQ(a.log.count("anim.start"), 0u);
        }
    }
    // More than six frames before the landing pose: exactly six is too close.
    for (const bool one_step_earlier : {false, true}) {
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), 9, false, 0);
        h.state = 9;
        h.jump_land_anim_frame = f(0.0f);
        h.target_speed = f(0.0f);
        h.along_speed_xy = f(0.03f);
        h.anim_speed = f(1.0f);
        a.anim.state.active_seq = a.anim.state.target_seq = 9;
        const Ps2Float six_before = h.jump_land_anim_time - f(6.0f);
        // Makes sure that the subtraction was exact. If six_before had been rounded, the distance
        // would not be six and the next two cases would not stand on either side of the limit.
        ASSERT_EQ(h.jump_land_anim_time - six_before, f(6.0f));
        // One bit less is the next smaller time, which makes the distance to the landing pose the
        // smallest one above six.
        a.anim.state.time = one_step_earlier ? Ps2Float::from_bits(six_before.bits - 1) : six_before;
        hero_jump_descent_timing(h, a.args(), false);
        EXPECT_EQ(h.state, one_step_earlier ? 7u : 9u) << one_step_earlier;
    }
}

TEST(HeroJumpLogic, APackLongJumpBlockedByAWallRebounds) {
    struct Case {
        const char* what;
        uint32_t state;
        float speed, advance, wall, ground;
        uint8_t collided, ledge;
        uint32_t after;
    };
    // The first row meets all the conditions and each refusal changes one of them. The limits are
    // strict: a speed of 0.11666667 is still too slow, and an advance of 0.075, half of the 0.15
    // asked for, still counts as getting ahead. A ledge wins over the rebound.
    const Case cases[] = {
        {"blocked by a wall", 10, 0.15f, 0.05f, 0.5f, 1.0f, 1, 0, 122},
        {"the thruster's long jump too", 16, 0.15f, 0.05f, 0.5f, 1.0f, 1, 0, 122},
        {"too slow", 10, 0.11666667f, 0.0f, 0.5f, 1.0f, 1, 0, 10},
        {"still advancing", 10, 0.15f, 0.075f, 0.5f, 1.0f, 1, 0, 10},
        {"the wall too far", 10, 0.15f, 0.05f, 0.9f, 1.0f, 1, 0, 10},
        {"no collision", 10, 0.15f, 0.05f, 0.5f, 1.0f, 0, 0, 10},
        {"too high above the ground", 10, 0.15f, 0.05f, 0.5f, 2.0f, 1, 0, 10},
        {"a ledge to grab instead", 10, 0.15f, 0.05f, 0.5f, 1.0f, 1, 1, 24},
        {"not a long jump", 7, 0.15f, 0.05f, 0.5f, 1.0f, 1, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), c.state, false, 0);
        h.state = c.state;
        h.state_frames = 20;
        h.airborne_frames = 10;
        h.velocity = {f(c.speed), f(0.0f), f(0.0f), {}};
        h.frame_displacement = {f(c.advance), f(0.0f), f(0.0f), {}};
        h.wall_ahead_distance = f(c.wall);
        h.ground_distance = f(c.ground);
        h.collided = c.collided;
        h.ledge_found = c.ledge;
        h.rotation.z = f(0.5f);
        hero_jump_logic(h, a.args());
        EXPECT_EQ(h.state, c.after);
        if (c.after == 122) {
            EXPECT_EQ(h.ground_speed, f(0.15f));
            // The hero turns right round: 0.5 + pi is more than pi, so a full turn is taken off,
            // which leaves about -2.64. Doing the sum in this order with the same arithmetic lets
            // the test compare it exactly.
            EXPECT_EQ(h.rebound_heading, ps2_sub(ps2_add(f(0.5f), ps2::kPi), ps2::kTwoPi));
        }
    }
}

TEST(HeroJumpLogic, TheDoubleJumpAndTheFallTimeout) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames;
        bool cross;
        uint8_t double_ok;
        uint32_t after;
    };
    // 14 frames are too early for the double jump and 20 are enough. State 7 has a fall timeout of
    // 80, so frame 81 is the first past it and the jump turns into a fall, state 6.
    const Case cases[] = {
        {"Cross in the air: the double jump", 7, 20, true, 1, 14},
        {"too early for it", 7, 14, true, 1, 7},
        {"not after a double jump", 14, 20, true, 0, 14},
        {"no Cross", 7, 20, false, 1, 7},
        {"past the fall timeout", 7, 81, false, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), c.state, false, 0);
        h.state = c.state;
        h.state_frames = c.frames;
        h.double_jump_ok = c.double_ok;
        h.airborne_frames = 10;
        h.ground_distance = f(2.0f);
        h.velocity.z = f(0.1f);
        a.pad.frames_seen = 30;
        a.pad.ring_pos = 1;
        // The press is written to the pad's history, and the held buttons stay clear: the double
        // jump needs a fresh press, not a held Cross.
        if (c.cross) a.pad.pressed_history[0] = pad::kCross;
        hero_jump_logic(h, a.args());
        EXPECT_EQ(h.state, c.after);
    }
}

TEST(HeroJumpLogic, TheWallJumpTakesACrossPressedSinceTheJumpBegan) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames, landed, age;
        uint8_t window;
        bool jumps;
    };
    // A press counts if it is no older than the window and younger than the jump. With a window of
    // 6, age 6 passes and 7 does not. At frame 3 an age of 3 falls on the press that began the
    // jump itself and must not count again, while an age of 2 does. From a wall jump the next one
    // is possible only from frame 26.
    const Case cases[] = {
        {"pressed now", 7, 10, 0, 0, 6, true},
        {"pressed 6 frames back", 7, 10, 0, 6, 6, true},
        {"pressed 7 frames back", 7, 10, 0, 7, 6, false},
        {"pressed before the jump began", 7, 3, 0, 3, 6, false},
        {"pressed just after it began", 7, 3, 0, 2, 6, true},
        {"from a running jump", 9, 10, 0, 0, 6, true},
        {"no wall in reach", 7, 10, 0, 0, 0, false},
        {"landed", 7, 10, 1, 0, 6, false},
        {"a wall jump before its 26th frame", 17, 25, 0, 0, 7, false},
        {"a wall jump from its 26th frame", 17, 26, 0, 0, 7, true},
        {"not from a double jump", 14, 20, 0, 0, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = c.state;
        h.state_kind = hero_kind::kJump;
        h.state_frames = c.frames;
        h.jump_landed_frames = c.landed;
        h.wall_jump_window = c.window;
        press_in_history(a.pad, pad::kCross, c.age);
        EXPECT_EQ(hero_wall_jump_check(h, a.args()), c.jumps);
        EXPECT_EQ(h.state, c.jumps ? 17u : c.state);
    }
}

TEST(HeroJumpLogic, ThePackLongJumpAtTheTakeOff) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames;
        uint32_t pack_item;
        uint8_t glide;
        uint16_t busy;
        int32_t crouch;
        float forward;
        int age;
        uint32_t after;
    };
    // R1 may be pressed on this frame or the one before, up to frame 6 of the jump. The forward
    // speed must be above 0.015; the next row up is just over it and passes. Item 2 needs the
    // glide and leads to state 10. Item 3 leads to state 16 and is refused while the pack is busy
    // or a crouch is still counting down.
    const Case cases[] = {
        {"the Rozu-Rore", 7, 6, 2, 1, 0, 0, 0.05f, 0, 10},
        {"the Rozu-Rore, R1 the frame before", 7, 6, 2, 1, 0, 0, 0.05f, 1, 10},
        {"R1 two frames back", 7, 6, 2, 1, 0, 0, 0.05f, 2, 7},
        {"past the take-off", 7, 7, 2, 1, 0, 0, 0.05f, 0, 7},
        {"too slow", 7, 6, 2, 1, 0, 0, 0.015f, 0, 7},
        {"just fast enough", 7, 6, 2, 1, 0, 0, 0.0150000006f, 0, 10},
        {"the Rozu-Rore without its glide", 7, 6, 2, 0, 0, 0, 0.05f, 0, 7},
        {"the Radiveza-Vava", 9, 6, 3, 0, 0, 0, 0.05f, 0, 16},
        {"the Radiveza-Vava out of a crouch", 9, 6, 3, 0, 0, 2, 0.05f, 0, 9},
        {"the Radiveza-Vava busy", 9, 6, 3, 0, 1, 0, 0.05f, 0, 9},
        {"not from a double jump", 14, 6, 2, 1, 0, 0, 0.05f, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = c.state;
        h.state_kind = hero_kind::kJump;
        h.state_frames = c.frames;
        h.pack_channel_state = 2;
        h.pack_item = c.pack_item;
        h.glide_enabled = c.glide;
        h.pack_busy = c.busy;
        h.crouch_countdown = c.crouch;
        h.forward_speed = f(c.forward);
        press_in_history(a.pad, pad::kR1, c.age);
        hero_pack_long_jump(h, a.args());
        EXPECT_EQ(h.state, c.after);
    }
}

TEST(HeroJumpLogic, TheRejumpAtTheLandingRunsOnWhenFastAndAhead) {
    struct Case {
        const char* what;
        float target, along, yaw, heading;
        uint32_t after;
    };
    // All three conditions are needed for the running jump, state 9; otherwise a plain one, state
    // 7, follows. A target of 0.82000005 passes, but a speed of exactly 0.080749996 does not.
    // Sixty degrees off is already too far. In the last row, 3.0 and -3.0 differ by 6.0 as plain
    // numbers but by only 0.28 across the wrap, so the heading counts as ahead.
    const Case cases[] = {
        {"fast and ahead", 0.82000005f, 0.081f, 0.0f, 0.0f, 9},
        {"the stick below 0.82000005", 0.82f, 0.081f, 0.0f, 0.0f, 7},
        {"moving at 0.080749996", 0.9f, 0.080749996f, 0.0f, 0.0f, 7},
        {"turned 60 degrees", 0.9f, 0.081f, 0.0f, 1.0471976f, 7},
        {"turned a little less the other way", 0.9f, 0.081f, 0.0f, -1.04f, 9},
        {"ahead across the wrap", 0.9f, 0.081f, 3.0f, -3.0f, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        h.state = 7;
        h.state_kind = hero_kind::kJump;
        h.target_speed = f(c.target);
        h.along_speed_xy = f(c.along);
        h.rotation.z = f(c.yaw);
        h.target_heading = f(c.heading);
        hero_jump_rejump(h, a.args());
        EXPECT_EQ(h.state, c.after);
        // The new jump starts its frame count at 0 even when its state number is the same as
        // before.
        EXPECT_EQ(h.state_frames, 0);
    }
}

TEST(HeroThrusterJumpHits, TheKnockHoldsTheTablesByReference) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.state = 16;
    h.state_frames = 20;
    h.frame_displacement = {f(0.1f), f(0.0f), f(0.0f), f(1.0f)};
    // The lift (class 600) is in reach but of a class the knock ignores.
    h.position = {f(118.0f), f(107.5f), f(static_cast<float>(room::kUpper)), {}};
    hero_thruster_jump_hits(h, rig.context(), f(10.0f));
    EXPECT_TRUE(h.moby_requests.empty());
    // The moby stays where it was and only its class changes, so the first, empty answer was due
    // to the class and not to the distance.
    rig.mobys.records[1].class_id = 520;
    hero_thruster_jump_hits(h, rig.context(), f(10.0f));
    ASSERT_EQ(h.moby_requests.size(), 1u);
    const MobyRequest& r = h.moby_requests[0];
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.word_a, 1u);
    EXPECT_EQ(r.word_b, 1u);
    ASSERT_TRUE(r.knock.has_value());
    EXPECT_EQ(r.knock->world, rig.context().world);
    EXPECT_EQ(r.knock->mobys, rig.context().mobys);
    EXPECT_NEAR(r.knock->push.x.to_host(), 0.7f, 1e-6f);
    EXPECT_EQ(r.knock->push.w, f(1.0f));
    EXPECT_EQ(r.knock->value, 65536u);
    // Late in the animation, or early in the state: nothing.
    h.moby_requests.clear();
    // An animation time of 28 is too late where 10 was accepted, and below, a state frame of 8 is
    // too early where 20 was accepted. Each call changes one of the two and leaves the rest in
    // place.
    hero_thruster_jump_hits(h, rig.context(), f(28.0f));
    h.state_frames = 8;
    hero_thruster_jump_hits(h, rig.context(), f(10.0f));
    EXPECT_TRUE(h.moby_requests.empty());
    // The query's centre is 0.8 ahead and 0.3 up along the hero's rows: 0.5
    // above the plate it lies 0.8 over it, within the 0.9 reach; 0.65 above,
    // 0.95 over it, out of reach.
    h.state_frames = 20;
    for (const float above : {0.5f, 0.65f}) {
        h.moby_requests.clear();
        h.position.z = f(static_cast<float>(room::kUpper) + above);
        hero_thruster_jump_hits(h, rig.context(), f(10.0f));
        EXPECT_EQ(h.moby_requests.size(), above < 0.6f ? 1u : 0u) << above;
    }
    h.moby_requests.clear();
    h.position.z = f(static_cast<float>(room::kUpper));
    // A slot that holds no live moby answers "none": no knock.
    h.state_frames = 20;
    // Class, place and timing would still give a knock here, so the empty list comes from the
    // slot's state alone.
    rig.mobys.records[1].state = moby_state::kFree;
    hero_thruster_jump_hits(h, rig.context(), f(10.0f));
    EXPECT_TRUE(h.moby_requests.empty());
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// ---- The jump motion and its air motions --------------------------------------------

TEST(HeroJumpMotion, TheRunningJumpIsPushedAlongTheBaseYawBeforeLaunchPlus4) {
    // Standing still in the open room: only the take-off push moves him, so
    // the velocity is k x (cos b, sin b) with b = 0, k = frames x 0.0044444446.
    // The hero faces elsewhere (yaw 0.7) to show which yaw the push takes.
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames, landed;
        bool pushed;
    };
    // The launch frame is 5, so the push ends before frame 9. It grows with the frame number:
    // frame 4 gives 4 x 0.0044444446, about 0.0178. Frame 8 shows that a hero who has already
    // landed is still pushed.
    const Case cases[] = {
        {"frame 0: no push", 9, 0, 0, true},
        {"frame 1", 9, 1, 0, true},
        {"frame 4, the last before the launch", 9, 4, 0, true},
        {"frame 8, landed again", 9, 8, 2, true},
        {"frame 9, launch + 4", 9, 9, 2, false},
        {"a plain jump", 7, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroFrameArgs args = rig.args();
        HeroRecord& h = rig.hero;
        ASSERT_EQ(hero_jump_enter(h, args, c.state, false, 0), EnterOutcome::Done);
        h.state = c.state;
        h.state_frames = c.frames;
        h.jump_landed_frames = c.landed;
        h.rotation.z = f(0.7f);
        h.base_angles.z = f(0.0f);
        // With no ground speed and no velocity, nothing but the push can move the hero.
        h.ground_speed = f(0.0f);
        h.velocity = {};
        ASSERT_TRUE(hero_jump_motion(h, args, f(0.0f)));
        const Ps2Float k =
            c.pushed ? ps2_mul(formats::ps2_int_to_float(c.frames), f(0.0044444446f)) : f(0.0f);
        EXPECT_EQ(h.velocity.x, k);
        // Compared as a host float, where minus zero equals zero, so the sign of a zero product
        // does not matter.
        EXPECT_EQ(h.velocity.y.to_host(), 0.0f);
    }
}

TEST(HeroJumpMotion, TheGroundPhaseSpeedAndTheLandingPush) {
    // Facing +x on level ground: the velocity is the ground speed along x
    // (0.4 of it on the landed frames after the first), then the ground
    // speed steps toward the stick's speed; on the landed frames the push
    // velocity loses `jump_speed_down` of its length and is added.
    const Ps2Float up = f(0.0055555557f), down = f(0.0030555555f);
    struct Case {
        const char* what;
        int32_t frames, landed;
        float stick;  // pushed ahead, along the facing
        uint8_t gravity_request, special, no_direction;
        Ps2Vec push;
        Ps2Float vx, speed_after;
        Ps2Vec push_after;
    };
    const Ps2Float v = f(0.05f), lowered = ps2_mul(f(0.05f), f(0.4f));
    // The push (0.02, 0) set to its length less the step, as the length
    // routines write it: L = sqrt(x^2 + y^2), then x (L - step) / sqrt(x^2 + y^2).
    const Ps2Float root = formats::ps2_sqrt(ps2_add(ps2_mul(f(0.02f), f(0.02f)), ps2_mul(f(0.0f), f(0.0f))));
    const Ps2Float decayed = ps2_mul(f(0.02f), ps2_div(ps2_sub(root, down), root));
    // The velocity is taken from the ground speed before that speed is updated. That is why the
    // gravity request leaves vx at 0.05 on this frame although the speed after it is 0. On the
    // second landed frame 0.05 x 0.4 = 0.02 is used for the motion, while the stored speed steps
    // down from the full 0.05. A push of 0.02 loses 0.0030556, and the remaining 0.0169444 is
    // added, giving about 0.0369. The push's height is cleared.
    const Case cases[] = {
        {"crouching before the launch", 2, 0, 0.0f, 0, 0, 0, {}, v, ps2_sub(v, down), {}},
        {"the stick pushed: speeding up", 2, 0, 1.0f, 0, 0, 0, {}, v, ps2_add(v, up), {}},
        {"the landing frame keeps the speed", 20, 1, 0.0f, 0, 0, 0, {}, v, v, {}},
        {"landed: slowed to 0.4 for the motion", 20, 2, 0.0f, 0, 0, 0, {}, lowered, ps2_sub(v, down), {}},
        {"a gravity mode request stops him", 2, 0, 0.0f, 1, 0, 0, {}, v, f(0.0f), {}},
        {"landed on special ground, no direction", 20, 2, 0.0f, 0, 1, 1, {}, lowered, f(0.0f), {}},
        {"landed: the push decays and is added", 20, 2, 0.0f, 0, 0, 0, {f(0.02f), f(0.0f), f(0.5f), {}},
         ps2_add(lowered, decayed), ps2_sub(v, down), {decayed, f(0.0f), f(0.0f), {}}},
        {"landed: a push below 0.0010000002 is dropped", 20, 2, 0.0f, 0, 0, 0, {f(0.001f), f(0.0f), f(0.0f), {}},
         lowered, ps2_sub(v, down), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), 7, false, 0);
        h.state = 7;
        h.state_frames = c.frames;
        h.jump_landed_frames = c.landed;
        // Ahead is a negative y on the stick, hence the sign.
        h.stick = {f(0.0f), f(-c.stick)};
        h.ground_speed = v;
        h.gravity_mode_request = c.gravity_request;
        h.special_ground = c.special;
        a.pad.no_direction = c.no_direction;
        h.push_velocity = c.push;
        hero_jump_motion(h, a.args(), f(0.0f));
        EXPECT_EQ(h.velocity.x, c.vx);
        EXPECT_EQ(h.ground_speed, c.speed_after);
        EXPECT_EQ(h.push_velocity.x, c.push_after.x);
        EXPECT_EQ(h.push_velocity.z, c.push_after.z);
    }
}

TEST(HeroJumpMotion, TheSlipperyTakeOffOfTheRozuRoreLongJump) {
    // Taking off from a slippery floor the speed follows the slide, and the
    // Rozu-Rore long jump gets 0.011666667 along the facing while slow, up to
    // frame 9 of the ground phase.
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames, landed;
        float forward;
        bool pushed;
    };
    // Frame 9 is the last with a push, and a forward speed of exactly 0.11666667 is already fast
    // enough to lose it. State 7 gets none even while slow.
    const Case cases[] = {
        {"before the launch", 10, 4, 0, 0.1f, true},
        {"landed, frame 9", 10, 9, 2, 0.1f, true},
        {"landed, frame 10", 10, 10, 2, 0.1f, false},
        {"fast already", 10, 4, 0, 0.11666667f, false},
        {"a plain jump", 7, 4, 0, 0.1f, false},
    };
    // From rest too, where the push alone is the velocity.
    for (const bool from_rest : {false, true})
        for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(from_rest ? "from rest" : "sliding");
        Air a;
        HeroRecord& h = a.hero;
        // The floor has to be marked slippery before the entry, which keeps the fact in
        // slippery_jump for the rest of the jump.
        h.on_slippery_floor = 1;
        hero_jump_enter(h, a.args(), c.state, false, 0);
        ASSERT_EQ(h.slippery_jump, 1);
        h.state = c.state;
        h.state_frames = c.frames;
        h.jump_landed_frames = c.landed;
        h.forward_speed = f(c.forward);
        h.ground_speed = f(0.07f);
        const Ps2Float yaw = from_rest ? f(0.0f) : f(0.3f);  // from rest along x: the push itself
        h.rotation.z = yaw;
        // While sliding at yaw 0.3 the push adds 0.011666667 x cos 0.3, about 0.0111, to x and
        // about 0.0034 to y. The ground speed of 0.07 plays no part in the result, because on this
        // floor the slide's own velocity is used.
        const Ps2Float vx = from_rest ? f(0.0f) : f(0.1f), vy = from_rest ? f(0.0f) : f(0.2f);
        h.velocity = {vx, vy, f(0.0f), {}};
        // Already sliding at that velocity: the slippery motion keeps it.
        h.effective_velocity_xy = h.velocity;
        hero_jump_motion(h, a.args(), f(0.0f));
        // The slide takes its wished speed from the stick, at rest here.
        EXPECT_EQ(h.target_speed, f(0.0f));
        const formats::Ps2SinCos sc = formats::ps2_sincos(yaw);
        const Ps2Float k = f(0.011666667f);
        const Ps2Float x = c.pushed ? ps2_add(vx, ps2_mul(k, sc.cos)) : vx;
        const Ps2Float y = c.pushed ? ps2_add(vy, ps2_mul(k, sc.sin)) : vy;
        EXPECT_EQ(h.velocity.x, x);
        EXPECT_EQ(h.velocity.y, y);
        if (c.pushed) {
            // The push goes into the motion made as well, so a slide that continues from that
            // value keeps it.
            EXPECT_EQ(h.effective_velocity_xy.x, x);
            EXPECT_EQ(h.effective_velocity_xy.y, y);
        }
    }
}

TEST(HeroJumpMotion, TheTopOfTheJumpSwitchesToTheDescentGravity) {
    // Past the launch frame, rising slower than 0.001 and past any boost:
    // the descent begins, with the row's descent gravity when it has one.
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames;
        float vz;
        bool descending;
        float gravity;
    };
    // The descent needs a frame after the launch frame, which is 5 for state 7, a rise slower than
    // 0.001, and for state 13 a boost window that has closed at frame 44. State 7 then changes to
    // its stronger gravity. States 9 and 13 have no descent gravity of their own and keep 0.00825,
    // though the flag for the descent is still set.
    const Case cases[] = {
        {"a plain jump at its top", 7, 6, 0.0005f, true, 0.0096524991f},
        {"on the launch frame", 7, 5, 0.0005f, false, 0.00825f},
        {"still rising at 0.001", 7, 6, 0.001f, false, 0.00825f},
        {"a running jump keeps its gravity", 9, 10, 0.0f, true, 0.00825f},
        {"within the high jump's boost", 13, 30, 0.0f, false, 0.00825f},
        {"past the high jump's boost", 13, 45, 0.0f, true, 0.00825f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), c.state, false, 0);
        h.state = c.state;
        h.state_frames = c.frames;
        h.velocity.z = f(c.vz);
        h.effective_velocity.z = f(c.vz);
        hero_jump_motion(h, a.args(), f(0.0f));
        EXPECT_EQ(h.jump_capsule_hold, c.descending ? 1 : 0);
        EXPECT_EQ(h.jump_gravity, f(c.gravity));
    }
    // The reference height climbs toward the ground by 0.1 a frame, never
    // past it, and never stays above the hero.
    struct Ref {
        float before, z, after;
    };
    // The ground is at 5. From 4.0 the reference moves to 4.1; from 4.95 a full step would give
    // 5.05, so it stops at 5. A reference of 6 is already above the ground and is left alone. In
    // the last row the hero is at 3, and the reference drops to him.
    for (const Ref& r : {Ref{4.0f, 10.0f, ps2_add(f(4.0f), f(0.1f)).to_host()}, Ref{4.95f, 10.0f, 5.0f},
                         Ref{6.0f, 10.0f, 6.0f}, Ref{4.0f, 3.0f, 3.0f}}) {
        SCOPED_TRACE(r.before);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), 7, false, 0);
        h.state = 7;
        h.state_frames = 20;
        h.position.z = f(r.z);
        h.ground_height = f(5.0f);
        h.jump_ref_height = f(r.before);
        hero_jump_motion(h, a.args(), f(0.0f));
        EXPECT_EQ(h.jump_ref_height, f(r.after));
    }
}

TEST(HeroJumpMotion, TheThrusterLongJumpFliesAlongItsTakeOff) {
    struct Case {
        int32_t frames;
        float gravity_after, target;
    };
    // Before frame 55 the take-off speed; from 55 on the gravity grows toward
    // 1/120 by at most 0.0019444445 a frame and the speed aims at 0.058333334.
    const Case cases[] = {{54, 0.0023611111f, 0.19166666f}, {55, 0.0043055555f, 0.058333334f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Air a;
        HeroRecord& h = a.hero;
        hero_jump_enter(h, a.args(), 16, false, 0);
        h.state = 16;
        h.state_frames = c.frames;
        h.ground_speed = f(0.1f);
        h.base_angles.z = f(0.0f);
        // The hero faces 1.0 but took off along 0. The result has no y part, so turning in flight
        // does not bend the path. The old x and y speeds of 0.3 are replaced, while the vertical
        // speed is left to the vertical step.
        h.rotation.z = f(1.0f);
        h.velocity = {f(0.3f), f(0.3f), f(0.02f), {}};
        hero_pack_long_jump_motion(h, a.args());
        EXPECT_EQ(h.target_speed, f(c.target));
        EXPECT_NEAR(h.jump_gravity.to_host(), c.gravity_after, 1e-9f);
        // Below its target the speed rises by the entry's jump_speed_up, from 0.1 to 0.1122. In
        // the late phase it falls by 0.0125 to 0.0875, and that step differs from the entry's
        // jump_speed_down.
        const Ps2Float speed = c.frames < 55 ? ps2_add(f(0.1f), f(0.012222222f)) : ps2_sub(f(0.1f), f(0.0125f));
        EXPECT_EQ(h.ground_speed, speed);
        EXPECT_EQ(h.velocity.x, speed);
        EXPECT_EQ(h.velocity.y.to_host(), 0.0f);
        EXPECT_EQ(h.velocity.z, f(0.02f));
    }
    // The Rozu-Rore long jump is not steered: the push follows the external
    // displacement and the ground speed the speed along the motion.
    Air r;
    HeroRecord& h = r.hero;
    hero_jump_enter(h, r.args(), 10, false, 0);
    h.state = 10;
    h.along_speed_xy = f(0.07f);
    h.velocity = {f(0.3f), f(0.2f), f(0.02f), {}};
    hero_pack_long_jump_motion(h, r.args());
    EXPECT_EQ(h.ground_speed, f(0.07f));
    EXPECT_EQ(h.push_velocity, h.external_displacement);
    EXPECT_EQ(h.velocity.x, f(0.3f));
    EXPECT_EQ(h.velocity.y, f(0.2f));
}

TEST(HeroJumpMotion, TheZinkoClimbPushRisesThenDiesAway) {
    struct Case {
        float time, before, after;
    };
    // Both upper edges belong to the earlier phase: at 15.0 the push still rises and at 18.0 it
    // still falls. Steps of 0.0022222 reach 1/30 from rest in 15 frames. Near either end the step
    // is cut short: 0.032 stops at 1/30, and 0.001 stops at 0 instead of turning into a backward
    // push.
    const Case cases[] = {
        {4.9f, 0.01f, 0.01f},                                                // not yet
        {5.0f, 0.01f, ps2_add(f(0.01f), f(0.0022222223f)).to_host()},       // toward 1/30
        {15.0f, 0.032f, 0.033333335f},                                       // at most to 1/30
        {15.5f, 0.01f, ps2_sub(f(0.01f), f(0.0022222223f)).to_host()},      // toward 0
        {18.0f, 0.001f, 0.0f},                                               // down to 0
        {18.5f, 0.01f, 0.01f},                                               // held after the climb
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        HeroRecord h;
        h.climb_push_speed = f(c.before);
        h.rotation.z = f(0.0f);
        h.velocity = {f(0.5f), f(0.5f), f(0.1f), {}};
        zinko_climb_motion(h, f(c.time));
        EXPECT_EQ(h.climb_push_speed, f(c.after));
        // The horizontal velocity is set to the push along the yaw, so the 0.5 put in before is
        // gone, and the vertical speed is kept.
        EXPECT_EQ(h.velocity.x, f(c.after));
        EXPECT_EQ(h.velocity.y.to_host(), 0.0f);
        EXPECT_EQ(h.velocity.z, f(0.1f));
    }
}

// The Zinko lean targets as written, in plain floats.
struct LeanModel {
    float spring[3][3] = {};
    // Marks the slots that the model has set. The test uses the marks to check that the real step
    // leaves the others alone, which a plain zero could not show.
    bool written[3][3] = {};
    void put(int s, int axis, float v) {
        spring[s][axis] = v;
        written[s][axis] = true;
    }
};

float model_clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

LeanModel model_zinko_lean(uint32_t state, uint32_t kind, float a, float s) {
    LeanModel m;
    const auto mag = [](float v) { return v < 0.0f ? -v : v; };
    if (state == 79) {
        // With a = 0.5, c is 0.8. Then -0.52 c = -0.416 is held at -0.28 and 1.7 c = 1.36 at 0.7,
        // while 0.58 c = 0.464 passes. The two slots that use the size of c lean the same way for
        // both turning directions.
        const float c = model_clamp(1.6f * a, -1.25f, 1.25f);
        m.put(2, 0, model_clamp(-0.52f * c, -0.28f, 0.28f));
        m.put(1, 2, model_clamp(1.7f * c, -0.7f, 0.7f));
        m.put(0, 2, 0.58f * c);
        m.put(1, 1, std::min(0.2f * mag(c), 0.2f));
        m.put(1, 0, 0.16f * mag(c));
    } else if (state == 68) {
        float c = model_clamp(0.5f * a, -0.7f, 0.7f);
        // Squares c but keeps its sign, so small turns lean very little: a = 1 gives 0.5, then
        // 0.3125. The slot scaled by k also depends on the speed and reaches its full value at
        // 0.050000004.
        c = mag(c) * c * 1.25f;
        m.put(0, 2, c);
        const float k = model_clamp(s / 0.050000004f, 0.0f, 1.0f);
        m.put(2, 0, -0.3f * c * k);
        m.put(0, 0, -0.35f * c);
        m.put(1, 1, 0.25f * mag(c));
        m.put(1, 2, 1.35f * c);
    } else if (kind == 4 || kind == 2) {
        const float c = model_clamp(a, -1.4f, 1.4f);
        m.put(0, 2, 0.29f * c);
        m.put(1, 2, 0.87f * c);
    }
    return m;
}

TEST(HeroJumpMotion, TheZinkoLeanAgreesWithThePlainModel) {
    std::mt19937 rng(77);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto value = [&]() -> Ps2Float {
        switch (pick(0, 5)) {
            // An exponent of 255 is an ordinary large number on the console, but infinity or no
            // number at all in IEEE floats. These inputs check that the step converts its values
            // before it clamps them.
            case 0: return formats::test::W(0x7F800000u);  // the largest: exponent 255
            case 1: return formats::test::W(0xFF800001u);
            case 2: return f(0.0f);
            default: return f(std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng));
        }
    };
    const uint32_t states[] = {79, 68, 7, 6, 2};
    const uint32_t kinds[] = {0, 0, 4, 2, 1};
    // Lies well outside what a lean can write, whose values stay below 1.25 in size, so an
    // untouched slot cannot be confused with a written one.
    const Ps2Float untouched = f(9.0f);
    for (int n = 0; n < 3000; ++n) {
        // One index picks both state and kind, so the two lists are read as pairs. The last pair,
        // state 2 with kind 1, gets no lean.
        const int i = pick(0, 4);
        HeroRecord h;
        h.state = states[i];
        h.state_kind = kinds[i];
        h.turn_remaining = value();
        h.along_speed_xy = value();
        for (auto& spring : h.body_spring_bank)
            for (auto& axis : spring.angle_impulse) axis = untouched;
        const float a = formats::ps2_to_ieee(h.turn_remaining).to_host();
        const float s = formats::ps2_to_ieee(h.along_speed_xy).to_host();
        const LeanModel m = model_zinko_lean(h.state, h.state_kind, a, s);
        zinko_lean_step(h);
        for (int sp = 0; sp < 3; ++sp) {
            for (int axis = 0; axis < 3; ++axis) {
                // The model's host result goes through the same flush of tiny values as the stored
                // one, because the comparison is by bits.
                const Ps2Float want = m.written[sp][axis]
                                          ? formats::ps2_flush_zero(Ps2Float::from_host(m.spring[sp][axis]))
                                          : untouched;
                ASSERT_EQ(h.body_spring_bank[static_cast<size_t>(sp)].angle_impulse[static_cast<size_t>(axis)].bits,
                          want.bits)
                    << "case " << n << " state " << h.state << " spring " << sp << " axis " << axis;
            }
        }
    }
}

TEST(HeroJumpMotion, TheWaterJumpPrestepSplashesOnFrame20AndDripsEarly) {
    struct Case {
        int32_t frames;
        float time;
        bool splash;
        size_t bubbles;
    };
    // The splash belongs to frame 20 alone, and 19 and 21 give none. The seven bubbles depend on
    // the animation time, from 4.0 to 7.0 with both ends included. The two conditions are
    // independent, as the last row shows by meeting both.
    const Case cases[] = {{19, 3.9f, false, 0}, {20, 3.9f, true, 0}, {21, 4.0f, false, 7},
                          {21, 7.0f, false, 7},  {21, 7.1f, false, 0}, {20, 5.0f, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " at " << c.time);
        Air a;
        HeroRecord& h = a.hero;
        h.state = 18;
        h.state_frames = c.frames;
        h.position = {f(3.0f), f(4.0f), f(0.5f), {}};
        h.water_level = f(1.0f);
        a.anim.state.time = f(c.time);
        const uint32_t seed = a.seed;
        hero_water_jump_prestep(h, a.args());
        size_t bubbles = 0, splash = 0;
        for (const EffectRequest& r : h.effect_requests) {
            if (r.as<BubbleRequest>() != nullptr) {
                ++bubbles;
            } else {
                ++splash;
            }
        }
        EXPECT_EQ(bubbles, c.bubbles);
        EXPECT_EQ(splash, c.splash ? 3u + 16u : 0u);
        EXPECT_EQ(h.engine_events.size(), c.splash ? 1u : 0u);  // the splash's ring
        if (c.splash) {
            // The splash also leaves two command records, and their order is checked: kind 1
            // first, then the one that carries the hero's x and y.
            ASSERT_EQ(h.command_records.size(), 2u);
            EXPECT_EQ(h.command_records[0].kind, 1);
            EXPECT_EQ(h.command_records[0].flag, 1);
            EXPECT_EQ(h.command_records[0].sound, 3);
            EXPECT_EQ(h.command_records[0].count, 16);
            EXPECT_EQ(h.command_records[1].kind, 0);
            EXPECT_EQ(h.command_records[1].values[0], f(3.0f));
            EXPECT_EQ(h.command_records[1].values[1], f(4.0f));
            EXPECT_EQ(h.command_records[1].values[2], f(0.4f));
            EXPECT_EQ(h.command_records[1].values[3], f(0.35f));
        } else {
            EXPECT_TRUE(h.command_records.empty());
        }
        if (!c.splash && c.bubbles == 0) {
            // A frame with neither effect must draw no random number, since a draw here would
            // shift those that come after it.
            EXPECT_EQ(a.seed, seed);
        }
    }
}

}  // namespace
}  // namespace qz::game::test
