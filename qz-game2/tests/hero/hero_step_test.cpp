/*
 * Drives the hero step on a test world and checks both the fields it leaves in the hero and the
 * animation calls it makes. Some tests run whole ticks through kep2_hero_step with a simulated
 * pad; others call one stage directly, such as kep2_hero_set_state, kep2_hero_try_jump or
 * kep2_hero_state_logic, after writing the fields that stage reads. Long runs are pinned by
 * digests, and branches by tables with values on both sides of a limit. Entering a state resets
 * counters, so the state-logic tables enter first and set their fields afterwards.
 */
#include "qz-game2/src/hero/hero_step.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game2/tests/support/kep2_hero_world.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace qz::game2 {
namespace {

using formats::Ps2Float;
using test::kHeroFloorZ;
namespace pad = game::pad;

// A hero on the test world's floor, the camera along +x, the animation a
// live recording fake over the hero class's sequences.
struct Kep2StepRig {
    game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    // Built from the two members above, so they must stay declared before it. The tests change
    // `pad` after construction and expect the next call to see it; a copied rig would go on
    // reading the first rig's pad.
    Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    game::test::CallLog log;
    game::test::RecordingHeroAnim anim{&log, test::kep2_hero_sequence_set()};
    Kep2Hero hero = kep2_hero_new({60, 50, kHeroFloorZ}, 0.0f);
    // Runs after the members are built, so the fake starts from a fresh animation state. Tests
    // then read anim.state.target_seq to see which sequence the step chose.
    Kep2StepRig() { anim.state = game::hero_anim_state_new(nullptr); }
    // Entries 2 and 3 hold x and y. A y of -1 is fully forward, +1 is back.
    void stick(float x, float y) {
        pad.game_sticks[2] = Ps2Float::from_host(x);
        pad.game_sticks[3] = Ps2Float::from_host(y);
    }
    // A press entered in the pad's history `age` ticks ago (0 newest).
    void pressed_ago(uint32_t mask, int age) {
        // ring_pos is the slot written next, so the newest entry is slot 9 and an age of 3 lands
        // in slot 6. The index does not wrap: `age` must be 0 to 9, since 10 would give -1 and a
        // huge size_t. 30 frames seen make all ten slots count as real history.
        pad.frames_seen = 30;
        pad.ring_pos = 10;
        // Or-ed in, so several presses can share one tick.
        pad.pressed_history[static_cast<size_t>(9 - age)] |= mask;
    }
};

// Folds a hero into one number, so that a test can show in a single comparison that a refused or
// frozen call changed nothing, or that a run still ends in the recorded state.
uint64_t kep2stp_digest(const Kep2Hero& h) {
    game::Digest d;
    d.add(h);
    return d.finish();
}

TEST(Kep2HeroStep, NeutralPadStandsStill) {
    Kep2StepRig rig;
    // Two minutes' worth is not needed: 120 ticks are enough to fill the 32-entry histories and
    // wrap them nearly four times. A return of 0 means the state was carried out.
    for (int tick = 0; tick < 120; ++tick) ASSERT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 0);
    EXPECT_EQ(rig.hero.state, 0u);
    EXPECT_EQ(rig.hero.position, (Kep2Vec3{60, 50, kHeroFloorZ}));
    EXPECT_EQ(rig.anim.state.target_seq, 0);
    // Equal to the number of ticks run, so the stand was not left and entered again on the way,
    // which would have set the counter back to 0.
    EXPECT_EQ(rig.hero.ticks_in_state, 120);
    EXPECT_EQ(rig.hero.position_count, 32u);
    EXPECT_EQ(rig.hero.yaw_count, 32u);
    // 120 % 32 is 24: the write position wraps while the counts above stay at their limit of 32.
    EXPECT_EQ(rig.hero.position_next, 120u % 32u) << "one entry a tick";
    EXPECT_EQ(rig.log.count("anim.start"), 0u);
}

TEST(Kep2HeroStep, FullStickFromRestRuns) {
    Kep2StepRig rig;
    rig.stick(0.0f, -1.0f);
    ASSERT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 0);
    EXPECT_EQ(rig.hero.state, 2u) << "the first tick with the stick above 0.22";
    EXPECT_EQ(rig.anim.state.target_seq, 3) << "the walk cycle";
    // Taken after the first tick, so the loop below compares each tick's speed with the one before
    // it.
    float speed = rig.hero.ground_speed;
    std::vector<uint64_t> digests;
    for (int tick = 0; tick < 60; ++tick) {
        ASSERT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 0);
        ASSERT_EQ(rig.hero.state, 2u) << tick;
        // Speed may grow by at most 0.005 a tick; the 1e-7 absorbs float rounding. From rest the
        // top speed of about 0.0992 therefore needs some 20 ticks, well inside the 60 run here.
        ASSERT_LE(rig.hero.ground_speed - speed, 0.005f + 1e-7f) << tick;
        speed = rig.hero.ground_speed;
        digests.push_back(kep2stp_digest(rig.hero));
    }
    // Speeds are in units per tick, so 5.95 units a second is divided by 60.
    EXPECT_FLOAT_EQ(rig.hero.ground_speed, 5.95f / 60.0f);
    EXPECT_EQ(rig.hero.sub_state, 1) << "the run cycle";
    EXPECT_EQ(rig.anim.state.target_seq, 4);
    // The hero starts at x = 60. Sixty ticks at full speed would cover 5.95 units, so a limit of
    // 64 leaves almost 2 units for the ticks spent gaining speed.
    EXPECT_GT(rig.hero.position[0], 64.0f);
    // Released: the stop.
    rig.stick(0.0f, 0.0f);
    kep2_hero_step(rig.hero, rig.in, rig.anim);
    EXPECT_EQ(rig.hero.state, 0u);
    // One tick with the stick released already brings the speed from about 0.099 down to 0.025 or
    // less.
    EXPECT_LE(rig.hero.ground_speed, 0.025f);
    // Pins the hero after the last running tick, before the release. A change in the arithmetic or
    // in the digested fields moves this number; the failure message prints the new one in hex.
    EXPECT_EQ(digests.back(), 0x213aa806ec938d8aull) << std::hex << digests.back();
}

TEST(Kep2HeroStep, UnportedStateFreezesAndSaysSoOnce) {
    Kep2StepRig rig;
    rig.hero.state = 0x93;
    rig.stick(0.0f, -1.0f);
    // The expected digest comes from a copy whose reported_states already holds the code. That
    // entry is the one change the step may make; without it here the comparison below would fail
    // on the record of the report itself.
    const uint64_t before = [&] {
        Kep2Hero h = rig.hero;
        h.reported_states = {0x93};
        return kep2stp_digest(h);
    }();
    ::testing::internal::CaptureStderr();
    // Here 1 means the state was not carried out. The second call proves that the report is made
    // once per state and not once per tick.
    EXPECT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 1);
    EXPECT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Compared whole, so a second copy of the message or any other output on stderr fails the test
    // too.
    EXPECT_EQ(err, "qz_game2::hero: state 0x93 is not ported; the hero stands still\n");
    EXPECT_EQ(kep2stp_digest(rig.hero), before) << "nothing moves, nothing counts";
    EXPECT_TRUE(rig.log.calls().empty()) << "not even the animation";
}

TEST(Kep2HeroStep, SetStateRefusalsAndHistory) {
    struct Case {
        const char* what;
        int32_t group;
        int32_t spare_jumps;
        uint32_t code;
        bool entered;
    };
    // Group 20 lets 97 through but not 0. With no spare jumps the refusals depend on both the
    // group and the code: in group 2 a jump is refused and a fall allowed, in group 7 code 2 is
    // refused and 95 allowed, and in group 0 the jump is still allowed.
    const Case cases[] = {
        {"group 20 refuses", 20, 8, 0, false},       {"group 20 takes 97", 20, 8, 97, true},
        {"no spare jumps, falling: no jump", 2, 0, 7, false}, {"no spare jumps, falling: a fall", 2, 0, 6, true},
        {"no spare jumps in group 7", 7, 0, 2, false}, {"no spare jumps on the ground", 0, 0, 7, true},
        {"spare jumps", 2, 1, 7, true},         {"no spare jumps in group 7: state 95", 7, 0, 95, true},
        {"no spare jumps in group 7: state 96", 7, 0, 96, false},
    };
    for (const Case& c : cases) {
        Kep2StepRig rig;
        // All the old values differ from each other, so a field copied from the wrong place shows
        // up in the checks below.
        rig.hero.state = 0x55;
        rig.hero.group = c.group;
        rig.hero.spare_jumps = c.spare_jumps;
        rig.hero.previous_state = 0x44;
        rig.hero.previous_group = 9;
        rig.hero.ticks_in_state = 33;
        rig.hero.sub_state = 1;
        // A refusal has to leave the whole hero alone, not just the state; the digest covers the
        // fields that are not named here.
        const uint64_t before = kep2stp_digest(rig.hero);
        EXPECT_EQ(kep2_hero_set_state(rig.hero, rig.anim, rig.in, c.code, false), c.entered) << c.what;
        if (!c.entered) {
            EXPECT_EQ(kep2stp_digest(rig.hero), before) << c.what;
            continue;
        }
        // Entry shifts a two-deep record: the current state 0x55 becomes previous_state and the
        // old previous 0x44 becomes state_before. The groups move the same way, and the 33 ticks
        // go to previous_state_ticks before the counter restarts at 0. The order matters, since
        // shifting the newer value first would lose 0x44.
        EXPECT_EQ(rig.hero.state, c.code) << c.what;
        EXPECT_EQ(rig.hero.previous_state, 0x55u) << c.what;
        EXPECT_EQ(rig.hero.previous_group, c.group) << c.what;
        EXPECT_EQ(rig.hero.state_before, 0x44u) << c.what;
        EXPECT_EQ(rig.hero.group_before, 9) << c.what;
        EXPECT_EQ(rig.hero.previous_state_ticks, 33) << c.what;
        EXPECT_EQ(rig.hero.ticks_in_state, 0) << c.what;
        // State 95 has no row of its own in this build; the others take their row's group.
        if (c.code != 95) {
            // Must be an ASSERT: the next line dereferences the optional.
            ASSERT_TRUE(kep2_state_row(c.code).has_value()) << c.what;
            EXPECT_EQ(rig.hero.group, kep2_state_row(c.code)->group) << c.what;
        }
    }
}

// Compares the full list of calls in order, so an extra query or a start in the wrong place fails.
// State 0x22 is accepted and entered but makes no animation call.
TEST(Kep2HeroStep, SetStateAnimations) {
    struct Case {
        const char* what;
        uint32_t code;
        bool play;
        std::vector<std::string> calls;
    };
    // A start is logged as blend, sequence, frame. The blend carries its bit pattern as well, so
    // 8.0 reads 8.0(0x41000000) and a value that only rounds to the same text would still differ.
    const Case cases[] = {
        {"stand", 0, true, {"anim.start(-1.0(0xbf800000), 0, 0)"}},
        {"stand without play", 0, false, {}},
        {"run", 2, true, {"anim.start(8.0(0x41000000), 3, 8)"}},
        {"stop", 3, true, {"anim.query()", "anim.start(9.0(0x41100000), 6, 4)"}},
        // The crouch starts even without play.
        {"crouch", 4, false, {"anim.query()", "anim.start(9.0(0x41100000), 13, 2)", "anim.set_loop(3, 18)"}},
        // Nothing under a new hero: the long fall.
        {"fall", 6, true, {"anim.start(12.0(0x41400000), 11, 0)"}},
        {"jump", 7, true, {"anim.start(5.0(0x40a00000), 7, 0)"}},
        {"long jump", 11, true, {"anim.start(5.0(0x40a00000), 30, 0)"}},
        {"second jump", 14, true, {"anim.start(7.0(0x40e00000), 22, 3)"}},
        {"not carried out", 0x22, true, {}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because a start made by one entry would otherwise change what
        // the next one finds in the animation and in the log.
        Kep2StepRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, c.code, c.play)) << c.what;
        EXPECT_EQ(rig.log.calls(), c.calls) << c.what;
    }
}

TEST(Kep2HeroStep, JumpEntryValues) {
    Kep2StepRig rig;
    // Set before the entry, which reads it to work out how much height the second jump has left.
    rig.hero.height_above_ground = 1.0f;
    ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 14, true));
    EXPECT_FLOAT_EQ(rig.hero.jump_min_height, 1.45f) << "(2.5 - 1) x 0.5 + 0.7";
    // With the height at 1 this equals 2.5 - 1 and stays just above the minimum of 1.45.
    EXPECT_FLOAT_EQ(rig.hero.jump_max_height, 1.5f);
    EXPECT_EQ(rig.hero.jump_hold_ticks, -1);
    EXPECT_EQ(rig.hero.anim_speed, 0.8f);
    EXPECT_EQ(rig.hero.jump_clock, 80);
    // A separate rig, so that nothing from the entry into 14 reaches the values of a plain jump.
    Kep2StepRig seven;
    ASSERT_TRUE(kep2_hero_set_state(seven.hero, seven.anim, seven.in, 7, true));
    // Compared exactly; the computed heights above use EXPECT_FLOAT_EQ, which allows a few units
    // in the last place.
    EXPECT_EQ(seven.hero.jump_gravity, 0.00825f);
    EXPECT_EQ(seven.hero.apex_gravity, 0.00965262f);
    EXPECT_EQ(seven.hero.jump_hold_ticks, 5);
    EXPECT_EQ(seven.hero.jump_max_height, 2.3f);
    // The hero stands on the floor, so the start height is the z it was created with.
    EXPECT_EQ(seven.hero.jump_start_height, kHeroFloorZ);
}

// A jump needs a recent Cross: 2 ticks old is accepted, 8 is not. It becomes the long jump when
// the stick is back, R1 is held and a direction press lies near the Cross. Ages 3 and 2 are 1
// apart and pass; 15 and 3 are 12 apart, so the plain jump is taken instead. With back required, a
// missing condition gives no jump at all.
TEST(Kep2HeroStep, TryJumpTable) {
    struct Case {
        const char* what;
        float stick_y;
        bool r1;
        int direction_age;  // -1 none
        int cross_age;
        bool require_back;
        bool jumped;
        uint32_t state;
    };
    const Case cases[] = {
        {"no Cross", -1.0f, false, -1, -1, false, false, 0},
        {"Cross long ago", -1.0f, false, -1, 8, false, false, 0},
        {"Cross: the jump", -1.0f, false, -1, 2, false, true, 7},
        {"Cross, back, R1, a d-pad press near it: the long jump", 1.0f, true, 3, 2, false, true, 11},
        {"back and R1 without the press: the jump", 1.0f, true, -1, 2, false, true, 7},
        {"back and R1 without the press, back required", 1.0f, true, -1, 2, true, false, 0},
        {"forward, back required", -1.0f, true, 3, 2, true, false, 0},
        {"the press 12 apart is too far", 1.0f, true, 15, 3, false, true, 7},
    };
    for (const Case& c : cases) {
        Kep2StepRig rig;
        // Written into the hero and not the pad, because kep2_hero_movement_step is what copies
        // the stick across and it is not run here.
        rig.hero.stick_y = c.stick_y;
        rig.hero.stick_magnitude = 1.0f;
        if (c.r1) rig.pad.buttons = pad::kR1;
        rig.pad.frames_seen = 30;
        // The newest entry is slot 19, which leaves room for the oldest press in the table: age 15
        // is slot 4. An age of -1 stands for no press and must not reach the index.
        rig.pad.ring_pos = 20;
        if (c.cross_age >= 0) rig.pad.pressed_history[static_cast<size_t>(19 - c.cross_age)] |= pad::kCross;
        if (c.direction_age >= 0) rig.pad.pressed_history[static_cast<size_t>(19 - c.direction_age)] |= pad::kDown;
        EXPECT_EQ(kep2_hero_try_jump(rig.hero, rig.anim, rig.in, 7, c.require_back), c.jumped) << c.what;
        EXPECT_EQ(rig.hero.state, c.state) << c.what;
        if (c.state == 11) {
            // Long jump sequences start at 28 and are offset by the direction; 3 is backward,
            // which gives 31. The hero with a neutral stick in SetStateAnimations gets 30.
            EXPECT_EQ(rig.anim.state.target_seq, 28 + 3) << c.what << ": the backward long jump";
        }
    }
}

// The magnitude is the mean of the stick's length and its larger part, capped at 1. For (0.6,
// -0.8) that is (1.0 + 0.8) / 2 = 0.9; for the d-pad's (1, -1) it would be about 1.21 and becomes
// 1. A short stick gives way to the d-pad, where opposite directions cancel.
TEST(Kep2HeroStep, MovementStepReadsThePad) {
    struct Case {
        const char* what;
        float x, y;
        uint32_t raw;
        float stick_x, stick_y, magnitude;
    };
    // An infinite stick is brought down to the largest finite float, so that no infinity is stored
    // in the hero.
    const float big = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"the stick", 0.6f, -0.8f, 0, 0.6f, -0.8f, 0.9f},
        {"short: the d-pad", 0.1f, 0.1f, pad::kRight | pad::kUp, 1.0f, -1.0f, 1.0f},
        {"short, no d-pad", 0.1f, 0.1f, 0, 0.0f, 0.0f, 0.0f},
        {"both ways on the d-pad", 0.0f, 0.0f, pad::kLeft | pad::kRight | pad::kDown, 0.0f, 1.0f, 1.0f},
        {"infinite", std::numeric_limits<float>::infinity(), 0.0f, 0, big, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Kep2StepRig rig;
        rig.hero.state = 0x55;  // not handled: only the stick is read
        // The old stick must be turned into previous_stick_magnitude before the new one overwrites
        // it: (0.3, 0.4) has length 0.5, hence 0.45 in each case below.
        rig.hero.stick_x = 0.3f;
        rig.hero.stick_y = 0.4f;
        rig.stick(c.x, c.y);
        // The d-pad fallback is read from `raw`, so setting `buttons` here would have no effect on
        // the expected values.
        rig.pad.raw = c.raw;
        // 0 means the state is not handled by the movement step, and 1 further down means it is.
        // This is the reverse of kep2_hero_step, where 0 is the normal result.
        EXPECT_EQ(kep2_hero_movement_step(rig.hero, rig.in, rig.anim), 0) << c.what;
        EXPECT_EQ(rig.hero.stick_x, c.stick_x) << c.what;
        EXPECT_EQ(rig.hero.stick_y, c.stick_y) << c.what;
        EXPECT_FLOAT_EQ(rig.hero.stick_magnitude, c.magnitude) << c.what;
        EXPECT_FLOAT_EQ(rig.hero.previous_stick_magnitude, 0.45f) << c.what << ": (0.5 + 0.4) / 2";
        // A new hero already holds one history entry, so 1 means none was added.
        EXPECT_EQ(rig.hero.position_count, 1u) << c.what << ": no history";
    }
    // Handled: the histories wrap, the rows follow the yaw, the counters run.
    Kep2StepRig rig;
    // Yaw and target are equal, so no turn changes the rows. At a quarter turn row 0 is (cos, sin)
    // = (0, 1) and row 1 is (-sin, cos) = (-1, 0), which the checks below allow to be off by 1e-6.
    rig.hero.yaw = 1.5707964f;
    rig.hero.target_yaw = 1.5707964f;
    rig.hero.landing_ticks = 254;
    rig.hero.input_lock = 1;
    // 40 is chosen to pass the 32 history entries once, leaving the write position at 8, and to
    // run both landing_ticks and input_lock past their ends.
    for (int tick = 0; tick < 40; ++tick) ASSERT_EQ(kep2_hero_movement_step(rig.hero, rig.in, rig.anim), 1);
    EXPECT_EQ(rig.hero.yaw_count, 32u);
    EXPECT_EQ(rig.hero.yaw_next, 40u % 32u);
    EXPECT_EQ(rig.hero.position_next, 40u % 32u);
    EXPECT_NEAR(rig.hero.rows[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(rig.hero.rows[1][0], -1.0f, 1e-6);
    EXPECT_EQ(rig.hero.rows[2], (Kep2Vec3{0, 0, 1}));
    EXPECT_EQ(rig.hero.ticks_in_state, 40);
    EXPECT_EQ(rig.hero.ticks_in_group, 40);
    EXPECT_EQ(rig.hero.landing_ticks, 255) << "stops at 255";
    // Counts down from 1 and then rests at 0; without the stop it would be -39 after 40 ticks.
    EXPECT_EQ(rig.hero.input_lock, 0);
}


// One pad tick as the pad update leaves it: held, pressed and the history.
void kep2stp_pad_tick(game::PadState& p, uint32_t held) {
    // Has to come before `buttons` is overwritten, since it compares with last tick's buttons.
    // Cross held for three ticks is a press on the first and nothing on the next two; in the other
    // order no press would ever be seen.
    p.pressed = held & ~p.buttons;
    p.buttons = held;
    p.raw = held;
    // Written even when nothing was pressed: each slot stands for one tick, and the assignment
    // clears the press left there from the previous time round.
    p.pressed_history[static_cast<size_t>(p.ring_pos)] = p.pressed;
    p.ring_pos = static_cast<int16_t>((p.ring_pos + 1) % pad::kHistory);
    // Stops at kHistory, the most ticks the ring can hold.
    p.frames_seen = std::min<uint32_t>(p.frames_seen + 1, pad::kHistory);
}

// What a scripted run leaves for its test to look at. `top` is the highest world z, not a height
// above the floor, and first_jump_tick stays -1 if no jump happened.
struct Kep2JumpTrace {
    // Begins with the state before the first tick, so index 1 is the first change. A state entered
    // again directly from itself adds nothing.
    std::vector<uint32_t> states;  // each state entered, in order
    float top = 0.0f;
    int first_jump_tick = -1;
    uint64_t digest = 0;
    Kep2Hero hero;
};

// Cross held over [press, release) and again over [press2, release2); the
// stick fully forward from `run` on.
Kep2JumpTrace kep2stp_jumps(int ticks, int press, int release, int press2, int release2, int run) {
    Kep2StepRig rig;
    Kep2JumpTrace t;
    game::Digest all;
    t.states.push_back(rig.hero.state);
    for (int tick = 0; tick < ticks; ++tick) {
        // The ranges are half open: 10 and 40 hold Cross on ticks 10 to 39. A start at or beyond
        // `ticks`, such as the 1000 the tests pass, means that press never comes.
        const bool cross = (tick >= press && tick < release) || (tick >= press2 && tick < release2);
        // The pad goes first, so the step sees a press on the tick it is made; that is what lets
        // first_jump_tick equal `press`.
        kep2stp_pad_tick(rig.pad, cross ? pad::kCross : 0);
        rig.stick(0.0f, tick >= run ? -1.0f : 0.0f);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does
        // not compile in a function that returns a trace.
        EXPECT_EQ(kep2_hero_step(rig.hero, rig.in, rig.anim), 0) << tick;
        if (rig.hero.state != t.states.back()) t.states.push_back(rig.hero.state);
        const auto row = kep2_state_row(rig.hero.state);
        // Asks the state's row for its kind, so a jump by whatever code counts. A state without a
        // row is skipped.
        if (t.first_jump_tick < 0 && row && row->kind == Kep2StateKind::Jump) t.first_jump_tick = tick;
        t.top = std::max(t.top, rig.hero.position[2]);
        // Adds the hero after each tick, so two runs that differ in mid-air and land alike still
        // get different digests.
        all.add(rig.hero);
    }
    t.digest = all.finish();
    t.hero = rig.hero;
    return t;
}

TEST(Kep2HeroStep, JumpFromStandingAndLand) {
    // Cross is held for 30 ticks, and neither a second press nor the stick comes within the run's
    // 150.
    const Kep2JumpTrace t = kep2stp_jumps(150, 10, 40, 1000, 1000, 1000);
    EXPECT_EQ(t.first_jump_tick, 10);
    ASSERT_GE(t.states.size(), 3u);
    EXPECT_EQ(t.states[1], 7u);
    EXPECT_EQ(t.states.back(), 0u) << "landed and stood";
    // The band lies around the jump's own limits: JumpEntryValues shows a maximum of 2.3 above the
    // start.
    EXPECT_GT(t.top, kHeroFloorZ + 1.2f);
    EXPECT_LT(t.top, kHeroFloorZ + 2.4f);
    EXPECT_EQ(t.hero.position[2], kHeroFloorZ);
    EXPECT_EQ(t.hero.airborne_ticks, 0);
    // The same script is run twice before the recorded number is checked. If this comparison
    // fails, the step is not repeatable; if just the one below does, its behaviour has changed.
    const Kep2JumpTrace again = kep2stp_jumps(150, 10, 40, 1000, 1000, 1000);
    EXPECT_EQ(again.digest, t.digest);
    EXPECT_EQ(t.digest, 0x82cfb3dd618768d5ull) << std::hex << t.digest;
}

TEST(Kep2HeroStep, SecondJumpInTheAir) {
    const Kep2JumpTrace t = kep2stp_jumps(200, 10, 30, 35, 45, 1000);
    EXPECT_THAT(t.states, ::testing::Contains(14u)) << "Cross again in the air";
    EXPECT_EQ(t.states.back(), 0u);
    // The first press is identical, so the difference in height comes from the second jump alone.
    const Kep2JumpTrace once = kep2stp_jumps(200, 10, 30, 1000, 1000, 1000);
    EXPECT_GT(t.top, once.top);
    EXPECT_EQ(t.digest, 0xc3464a45559856a0ull) << std::hex << t.digest;
}

TEST(Kep2HeroStep, RunningJumpAtFullStick) {
    // The stick is forward from tick 0 and Cross comes at 60, by which time the run has reached
    // its top speed.
    const Kep2JumpTrace t = kep2stp_jumps(200, 60, 80, 1000, 1000, 0);
    EXPECT_EQ(t.first_jump_tick, 60);
    ASSERT_GE(t.states.size(), 3u);
    EXPECT_EQ(t.states[1], 2u);
    // The same Cross that gives state 7 from a stand gives 9 here.
    EXPECT_EQ(t.states[2], 9u) << "full stick: the long jump's sequence";
    EXPECT_GT(t.top, kHeroFloorZ + 1.0f);
    EXPECT_EQ(t.hero.state, 2u) << "landed running";
    EXPECT_EQ(t.hero.position[2], kHeroFloorZ);
    EXPECT_EQ(t.digest, 0x278a6f0e41b1058bull) << std::hex << t.digest;
}


TEST(Kep2HeroStep, FallLandingTable) {
    struct Case {
        const char* what;
        int32_t sub_state;
        int32_t ticks;
        uint32_t before_fall;
        float stick;
        float horizontal_speed;
        int32_t spare_jumps;
        uint32_t state;
        int16_t input_lock;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"a short fall, stick released, slow", 0, 10, 0, 0.0f, 0.03f, 8, 0, 0, {"anim.start(-1.0(0xbf800000), 0, 0)"}},
        {"a short fall, released, sliding", 0, 10, 0, 0.0f, 0.08f, 8, 3, 0, {"anim.start(12.0(0x41400000), 6, 0)"}},
        {"a short fall, stick pushed", 0, 10, 0, 0.9f, 0.08f, 8, 2, 0, {"anim.start(8.0(0x41000000), 3, 8)"}},
        {"a long fall", 1, 30, 0, 0.9f, 0.08f, 8, 0, 7, {"anim.start(-1.0(0xbf800000), 12, 9)"}},
        {"a long fall after state 44", 1, 30, 44, 0.9f, 0.08f, 8, 0, 10, {"anim.start(-1.0(0xbf800000), 12, 9)"}},
        {"a fall of 51 ticks", 1, 51, 44, 0.9f, 0.08f, 8, 0, 18, {"anim.start(-1.0(0xbf800000), 12, 9)"}},
        {"a fall of 90 ticks", 1, 90, 0, 0.9f, 0.08f, 8, 0, 22, {"anim.start(6.0(0x40c00000), 12, 4)"}},
        {"no spare jumps", 0, 10, 0, 0.9f, 0.08f, 0, 57, 0, {}},
        {"a short fall, the stick at 0.5", 0, 10, 0, 0.5f, 0.08f, 8, 3, 0, {"anim.start(12.0(0x41400000), 6, 0)"}},
    };
    for (const Case& c : cases) {
        Kep2StepRig rig;
        // Entered without play, and before the fields are set: the entry resets ticks_in_state and
        // rewrites previous_state, so values written earlier would be lost.
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 6, false));
        rig.hero.previous_state = c.before_fall;
        rig.hero.sub_state = c.sub_state;
        rig.hero.ticks_in_state = c.ticks;
        // No airborne ticks and no height over the ground are what make this tick a landing.
        rig.hero.airborne_ticks = 0;
        rig.hero.height_above_ground = 0.0f;
        rig.hero.stick_magnitude = c.stick;
        rig.hero.stick_y = -c.stick;
        rig.hero.horizontal_speed = c.horizontal_speed;
        rig.hero.spare_jumps = c.spare_jumps;
        rig.hero.velocity = {0.08f, 0, -0.5f};
        rig.hero.last_move = {0.08f, 0, -0.5f};
        rig.hero.move_velocity = {0.08f, 0, -0.4f};
        // Drops the calls made by the entry, so that the starts below come from the landing.
        rig.log.clear();
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.state, c.state) << c.what;
        EXPECT_EQ(rig.hero.input_lock, c.input_lock) << c.what;
        std::vector<std::string> starts;
        for (const std::string& call : rig.log.calls())
            if (call.starts_with("anim.start")) starts.push_back(call);
        EXPECT_EQ(starts, c.starts) << c.what;
        // The fall's -0.5 is cut to -0.15 in each case, whichever state follows.
        EXPECT_EQ(rig.hero.last_move[2], -0.15f) << c.what << ": the landing raised";
        // The locked landings keep no vertical slide; the table's 90-tick fall is left out of this
        // check.
        if (c.sub_state == 1 && c.ticks < 90) {
            EXPECT_EQ(rig.hero.slide_velocity[2], 0.0f) << c.what;
        }
    }
    // Still airborne: only the long-fall animation after 17 ticks.
    Kep2StepRig air;
    ASSERT_TRUE(kep2_hero_set_state(air.hero, air.anim, air.in, 6, false));
    air.hero.height_above_ground = 1.0f;
    air.hero.sub_state = 0;
    // 18 is the first count past 17. The hero stays in state 6 while sub_state goes to 1, which
    // marks the long fall.
    air.hero.ticks_in_state = 18;
    air.hero.airborne_ticks = 5;
    air.log.clear();
    kep2_hero_state_logic(air.hero, air.in, air.anim);
    EXPECT_EQ(air.hero.state, 6u);
    EXPECT_EQ(air.hero.sub_state, 1);
    EXPECT_THAT(air.log.calls(), ::testing::ElementsAre("anim.start(16.0(0x41800000), 11, 0)"));
}

// Ways out of the stop (3) and the crouch (4), paired around their limits. Letting go of R1 ends
// the crouch at 12 ticks and not at 11; Cross leaves it at 7 and not at 6. Being airborne is not
// enough to fall: with 9 airborne ticks a height of 0.5 falls and 0.3 does not. An input lock
// keeps the stop from jumping.
TEST(Kep2HeroStep, StopAndCrouchTable) {
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t held, pressed;
        int cross_age;
        float stick, ground_speed;
        int32_t ticks;
        int16_t airborne;
        float height;
        int16_t lock;
        uint32_t after;
    };
    const Case cases[] = {
        {"stop: Cross", 3, 0, pad::kCross, -1, 0, 0.05f, 3, 0, 0, 0, 7},
        {"stop: Cross in a lock", 3, 0, pad::kCross, -1, 0, 0.05f, 3, 0, 0, 4, 3},
        {"stop: R1", 3, pad::kR1, 0, -1, 0, 0.05f, 3, 0, 0, 0, 4},
        {"stop: falling", 3, 0, 0, -1, 0, 0.05f, 3, 9, 0.5f, 0, 6},
        {"stop: airborne but low", 3, 0, 0, -1, 0, 0.05f, 3, 9, 0.3f, 0, 3},
        {"stop: stick, stopped", 3, 0, 0, -1, 0.6f, 0.0f, 3, 0, 0, 0, 0},
        {"stop: stick, moving", 3, 0, 0, -1, 0.6f, 0.05f, 3, 0, 0, 0, 2},
        {"stop: a little stick, moving", 3, 0, 0, -1, 0.4f, 0.05f, 3, 0, 0, 0, 3},
        {"crouch: R1 let go late", 4, 0, 0, -1, 0, 0, 12, 0, 0, 0, 0},
        {"crouch: R1 let go early", 4, 0, 0, -1, 0, 0, 11, 0, 0, 0, 4},
        {"crouch: Cross", 4, pad::kR1, 0, 3, 0, 0, 7, 0, 0, 0, 7},
        {"crouch: Cross too soon", 4, pad::kR1, 0, 3, 0, 0, 6, 0, 0, 0, 4},
        {"crouch: falling", 4, pad::kR1, 0, -1, 0, 0, 6, 9, 1.0f, 0, 6},
    };
    for (const Case& c : cases) {
        Kep2StepRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, c.state, false));
        rig.pad.buttons = c.held;
        rig.pad.pressed = c.pressed;
        // The crouch cases give Cross through the history, 3 ticks old, while the stop cases give
        // it as pressed on this very tick.
        if (c.cross_age >= 0) rig.pressed_ago(pad::kCross, c.cross_age);
        rig.hero.stick_magnitude = c.stick;
        rig.hero.stick_y = -c.stick;
        rig.hero.ground_speed = c.ground_speed;
        rig.hero.ticks_in_state = c.ticks;
        rig.hero.airborne_ticks = c.airborne;
        rig.hero.height_above_ground = c.height;
        rig.hero.input_lock = c.lock;
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.state, c.after) << c.what;
    }
    // Standing, R1 crouches only once the hero has been on the ground a tick.
    for (const uint32_t ground_ticks : {0u, 1u}) {
        // The two runs differ in ground_ticks alone, so the crouch at 1 and the stand at 0 come
        // from that check.
        Kep2StepRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 0, false));
        rig.pad.buttons = pad::kR1;
        rig.hero.ticks_in_state = 3;
        rig.hero.ground_ticks = ground_ticks;
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.state, ground_ticks > 0 ? 4u : 0u) << ground_ticks;
    }
}


// A hero over the test floor with a scripted animation answer.
struct Kep2ScriptedRig {
    game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    // Tied to this rig's own world and pad, which must be declared above it.
    Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    game::test::CallLog log;
    // Here a test sets `answer` by hand, and the state code gets that back when it asks about the
    // animation. This reaches exact frames and flags without playing a sequence up to them.
    game::test::RecordingHeroAnim anim{log};
    Kep2Hero hero = kep2_hero_new({60, 50, kHeroFloorZ}, 0.0f);
    // Keeps the starts in order and drops queries and loop settings, so the tables need not list
    // how often the code asks.
    std::vector<std::string> starts() const {
        std::vector<std::string> out;
        for (const std::string& call : log.calls())
            if (call.starts_with("anim.start")) out.push_back(call);
        return out;
    }
};

// The sequence depends on the frame of the run cycle at which the entry comes. Jump 9 goes by the
// whole frame: 2 to 13 and 24 take sequence 8, 1 and 14 to 23 take 9, so 13.9 still counts as 13.
// The stop compares the fraction too: 3.0 gives sequence 6 but 3.5 gives 5, up to just below 16.
TEST(Kep2HeroStep, EntrySequencesByTheAnswer) {
    struct Case {
        const char* what;
        uint32_t code;
        uint8_t source;
        float frame;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"jump 9 out of a stand", 9, 0, 1.0f, 8},    {"jump 9 out of the run, frame 1", 9, 4, 1.9f, 9},
        {"jump 9, run frame 2", 9, 4, 2.0f, 8},       {"jump 9, run frame 13", 9, 4, 13.9f, 8},
        {"jump 9, run frame 14", 9, 4, 14.0f, 9},     {"jump 9, run frame 23", 9, 4, 23.5f, 9},
        {"jump 9, run frame 24", 9, 4, 24.0f, 8},     {"stop out of a stand", 3, 0, 8.0f, 6},
        {"stop out of the run, frame 3", 3, 4, 3.0f, 6}, {"stop, run frame 3.5", 3, 4, 3.5f, 5},
        {"stop, run frame 15.9", 3, 4, 15.9f, 5},    {"stop, run frame 16", 3, 4, 16.0f, 6},
    };
    for (const Case& c : cases) {
        Kep2ScriptedRig rig;
        rig.anim.answer.active_seq = c.source;
        rig.anim.answer.time = Ps2Float::from_host(c.frame);
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, c.code, true));
        // Has to be fatal, as the next line reads the first start.
        ASSERT_EQ(rig.starts().size(), 1u) << c.what;
        // The bracket closes the blend's bit pattern, so the number found after it is the
        // sequence. Blend and start frame are left unchecked here.
        EXPECT_NE(rig.starts()[0].find(fmt::format("), {}, ", c.sequence)), std::string::npos)
            << c.what << ": " << rig.starts()[0];
    }
}

TEST(Kep2HeroStep, LongJumpRecordsTheYawTenTicksBack) {
    Kep2ScriptedRig rig;
    // Each slot holds its own value, 0.01 times its index, so the result tells which entry was
    // read.
    for (size_t k = 0; k < kKep2HeroHistory; ++k) rig.hero.yaw_history[k] = 0.01f * static_cast<float>(k);
    rig.hero.yaw_next = 15;
    rig.hero.yaw_count = 32;
    rig.hero.stick_y = 1.0f;
    // Fast enough to be kept as the launch speed. The hero without speed at the end of the test
    // gets 0 instead.
    rig.hero.horizontal_speed = 0.08f;
    ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 11, true));
    EXPECT_EQ(rig.hero.yaw_before_jump, rig.hero.yaw_history[5]) << "10 entries back from entry 15";
    // A short history reaches back only as far as it goes: one entry, or the yaw itself.
    for (const uint64_t count : {0u, 1u}) {
        Kep2ScriptedRig fresh;
        fresh.hero.yaw = 0.0f;
        fresh.hero.yaw_history[0] = 0.3f;
        fresh.hero.yaw_next = 1;
        fresh.hero.yaw_count = count;
        ASSERT_TRUE(kep2_hero_set_state(fresh.hero, fresh.anim, fresh.in, 11, true));
        EXPECT_EQ(fresh.hero.yaw_before_jump, count == 1 ? 0.3f : 0.0f) << count;
    }
    // Follows from the stick pulled back at y = 1.
    EXPECT_EQ(rig.hero.long_jump_direction, 3u);
    EXPECT_EQ(rig.hero.launch_speed, 0.08f);
    // Fewer entries than 10: the oldest.
    Kep2ScriptedRig young;
    // With three entries the reach is cut from 10 to 3, so slot 4 - 3 = 1 is read. Going the full
    // 10 back would land on a slot that was never filled.
    young.hero.yaw_history[1] = 0.7f;
    young.hero.yaw_next = 4;
    young.hero.yaw_count = 3;
    ASSERT_TRUE(kep2_hero_set_state(young.hero, young.anim, young.in, 11, true));
    EXPECT_EQ(young.hero.yaw_before_jump, 0.7f);
    EXPECT_EQ(young.hero.launch_speed, 0.0f) << "too slow";
}

// Each limit is met from both sides. A stand falls at 5 airborne ticks with height 0.5, but not at
// 4 ticks or at height 0.4. The stick must be above 0.22 to run, since exactly 0.22 stays. After
// state 29 even a full stick waits until tick 24.
TEST(Kep2HeroStep, StateLogicThresholds) {
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t previous;
        int32_t ticks;
        int16_t airborne;
        float height, stick;
        uint8_t flags;
        uint32_t after;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"stop: the animation settled", 3, 0, 3, 0, 0, 0, 2, 0, {"anim.start(-1.0(0xbf800000), 0, 0)"}},
        {"stop: flag bit 0 only", 3, 0, 3, 0, 0, 0, 1, 3, {}},
        {"stop: stick at 0.2", 3, 0, 3, 0, 0, 0.2f, 0, 3, {}},
        {"stand: airborne 5, high", 0, 0, 3, 5, 0.5f, 0, 0, 6, {"anim.start(10.0(0x41200000), 10, 0)"}},
        {"stand: airborne 4", 0, 0, 3, 4, 0.5f, 0, 0, 0, {}},
        {"stand: airborne 5, low", 0, 0, 3, 5, 0.4f, 0, 0, 0, {}},
        {"stand: within 14 ticks after state 8", 0, 8, 13, 5, 0.5f, 0, 0, 0, {}},
        {"stand: after a stumble, 23 ticks", 0, 29, 23, 0, 0, 1.0f, 0, 0, {}},
        {"stand: after a stumble, 24 ticks", 0, 29, 24, 0, 0, 1.0f, 0, 2, {"anim.start(8.0(0x41000000), 3, 8)"}},
        {"stand: the stick at 0.22", 0, 0, 3, 0, 0, 0.22f, 0, 0, {}},
        {"crouch: R1 let go", 4, 0, 12, 0, 0, 0, 0, 0, {"anim.start(-2.0(0xc0000000), 0, 0)"}},
    };
    for (const Case& c : cases) {
        Kep2ScriptedRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, c.state, false));
        // These go after the entry, which would have replaced the previous state and zeroed the
        // ticks.
        rig.hero.previous_state = c.previous;
        rig.hero.ticks_in_state = c.ticks;
        rig.hero.airborne_ticks = c.airborne;
        rig.hero.height_above_ground = c.height;
        rig.hero.stick_magnitude = c.stick;
        rig.hero.stick_y = -c.stick;
        // Keeps the hero moving, so the stop does not end for lack of speed and the flag decides
        // the case.
        rig.hero.ground_speed = 0.05f;
        // Bit 1 (value 2) says the animation has settled; bit 0 alone must not end the stop.
        rig.anim.answer.flags = c.flags;
        rig.log.clear();
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.state, c.after) << c.what;
        EXPECT_EQ(rig.starts(), c.starts) << c.what;
    }
}

TEST(Kep2HeroStep, JumpLogicEdges) {
    // A long jump before touchdown stays itself: no second entry.
    Kep2ScriptedRig rig;
    ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 11, true));
    rig.hero.ticks_in_state = 3;
    rig.hero.ground_ticks = 1;
    rig.hero.stick_y = 1.0f;
    rig.pad.buttons = pad::kR1;
    rig.pad.frames_seen = 30;
    rig.pad.ring_pos = 5;
    // The newest slot, as ring_pos is 5. No Cross is in the history: stick, R1 and this press
    // suffice to turn a jump into the long jump, as the second rig shows.
    rig.pad.pressed_history[4] = pad::kDown;
    kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
    EXPECT_EQ(rig.hero.state, 11u);
    // The state alone could not tell a second entry into 11 from none; a new entry would have
    // reset this to 0.
    EXPECT_EQ(rig.hero.ticks_in_state, 3);
    // A jump there switches to the long jump.
    Kep2ScriptedRig jump;
    ASSERT_TRUE(kep2_hero_set_state(jump.hero, jump.anim, jump.in, 7, true));
    jump.hero.ticks_in_state = 3;
    jump.hero.ground_ticks = 1;
    jump.hero.stick_y = 1.0f;
    // Copies the values into this rig's own pad, which its input reads.
    jump.pad = rig.pad;
    kep2_hero_state_logic(jump.hero, jump.in, jump.anim);
    EXPECT_EQ(jump.hero.state, 11u);
    // Landed: Cross again within 8 ticks jumps, unless airborne 4 ticks.
    for (const int16_t airborne : {3, 4}) {
        Kep2ScriptedRig land;
        ASSERT_TRUE(kep2_hero_set_state(land.hero, land.anim, land.in, 7, true));
        land.hero.ticks_in_state = 30;
        land.hero.landing_ticks = 2;
        land.hero.airborne_ticks = airborne;
        land.hero.stick_magnitude = 1.0f;
        land.hero.stick_y = -1.0f;
        land.pad.frames_seen = 30;
        land.pad.ring_pos = 5;
        // Two ticks old, with the newest entry in slot 4.
        land.pad.pressed_history[2] = pad::kCross;
        kep2_hero_state_logic(land.hero, land.in, land.anim);
        EXPECT_EQ(land.hero.state, airborne < 4 ? 7u : 2u) << airborne;
        // The hero was in state 7 before the call, so for airborne 3 it is the counter falling
        // from 30 to 0 that proves a new jump.
        EXPECT_EQ(land.hero.ticks_in_state, 0) << airborne;
    }
}


// Random pads, sticks of any bit pattern among them: the hero stays finite
// and in the carried-out states.
TEST(Kep2HeroStep, RandomPadsStayFinite) {
    // Each seed starts a new hero and a new sequence. A failure prints seed and tick, which is
    // enough to find the run again.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        Kep2StepRig rig;
        uint32_t s = seed * 2654435761u;
        auto next = [&s] {
            // Unsigned arithmetic wraps by definition, so the numbers depend on the seed alone.
            s = s * 1664525u + 1013904223u;
            return s;
        };
        for (int tick = 0; tick < 300; ++tick) {
            const uint32_t r = next();
            uint32_t held = 0;
            // Different bits of one number drive the buttons: Cross is held on about 1 tick in 8,
            // R1 on 1 in 4, and on 1 in 8 one of four further bits, picked by bits 12 and 13.
            if ((r & 7) == 0) held |= pad::kCross;
            if ((r & 0x30) == 0) held |= pad::kR1;
            if ((r & 0x700) == 0) held |= 0x1000u << ((r >> 12) & 3);
            kep2stp_pad_tick(rig.pad, held);
            if ((r >> 20) % 5 == 0) {
                // On about one tick in five the sticks get raw bits and not a converted float,
                // which reaches values that the division below cannot make.
                rig.pad.game_sticks[2] = Ps2Float{next()};
                rig.pad.game_sticks[3] = Ps2Float{next()};
            } else {
                // 2001 steps of 0.001 cover -1 to 1 with both ends: 0 gives -1 and 2000 gives 1.
                rig.stick(static_cast<float>(next() % 2001) / 1000.0f - 1.0f,
                          static_cast<float>(next() % 2001) / 1000.0f - 1.0f);
            }
            // The result is not checked, because a run may end in state 57, which the step reports
            // as not carried out.
            kep2_hero_step(rig.hero, rig.in, rig.anim);
            for (size_t k = 0; k < 3; ++k) {
                ASSERT_TRUE(std::isfinite(rig.hero.position[k])) << seed << " tick " << tick;
                ASSERT_TRUE(std::isfinite(rig.hero.velocity[k])) << seed << " tick " << tick;
            }
            ASSERT_TRUE(std::isfinite(rig.hero.yaw) && std::isfinite(rig.hero.anim_speed)) << seed << " " << tick;
            // 57 is what a landing without spare jumps leads to, as FallLandingTable shows. A
            // report of any other state, or of a second one, fails.
            ASSERT_TRUE(rig.hero.reported_states.empty() || rig.hero.reported_states == std::vector<uint32_t>{57})
                << seed << " tick " << tick;
        }
    }
}


// The blend into the run depends on where the hero came from, up to two states back. The plain
// entry takes 8; 34 or 131 in either place takes 15. State 19 gives 13, but a 6 before it wins
// with 18. After a jump two back, 6 landing ticks give 13 and 5 give 18.
TEST(Kep2HeroStep, RunEntryBlends) {
    struct Case {
        const char* what;
        uint32_t previous, before;
        int32_t group_before;
        uint8_t landing;
        const char* start;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, "anim.start(8.0(0x41000000), 3, 8)"},
        {"after 34", 0x22, 0, 0, 0, "anim.start(15.0(0x41700000), 3, 8)"},
        {"after 131 two back", 0, 0x83, 0, 0, "anim.start(15.0(0x41700000), 3, 8)"},
        {"after 34 two back", 0, 0x22, 0, 0, "anim.start(15.0(0x41700000), 3, 8)"},
        {"after 131", 0x83, 0, 0, 0, "anim.start(15.0(0x41700000), 3, 8)"},
        {"after 19", 0x13, 0, 0, 0, "anim.start(13.0(0x41500000), 3, 8)"},
        {"6 two back", 0x13, 6, 0, 0, "anim.start(18.0(0x41900000), 3, 8)"},
        {"a jump two back, landed 6 ticks", 0, 44, 4, 6, "anim.start(13.0(0x41500000), 3, 8)"},
        {"a jump two back, landed 5 ticks", 0, 44, 4, 5, "anim.start(18.0(0x41900000), 3, 8)"},
    };
    for (const Case& c : cases) {
        Kep2ScriptedRig rig;
        // Set one step early: the entry moves `state` to previous_state and previous_state to
        // state_before. `before` is therefore the state two back once the run has been entered,
        // and the group moves with it.
        rig.hero.state = c.previous;
        rig.hero.previous_state = c.before;
        rig.hero.previous_group = c.group_before;
        rig.hero.landing_ticks = c.landing;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 2, true));
        EXPECT_THAT(rig.starts(), ::testing::ElementsAre(c.start)) << c.what;
    }
}

TEST(Kep2HeroStep, EntryLimitsAndTheChainedLongJump) {
    // The crouch keeps a slide of at most 0.11666667.
    Kep2ScriptedRig crouch;
    crouch.hero.move_velocity = {0.3f, 0.0f, 0.0f};
    crouch.hero.horizontal_speed = 0.3f;
    ASSERT_TRUE(kep2_hero_set_state(crouch.hero, crouch.anim, crouch.in, 4, false));
    // The slide of 0.3 is cut to 7/60 a tick, and the ground speed is taken from the limited
    // value.
    EXPECT_FLOAT_EQ(crouch.hero.slide_velocity[0], 0.11666667f);
    EXPECT_EQ(crouch.hero.ground_speed, 0.116666675f);
    // A long jump out of a jump goes on from the first frame, its hold 1.
    Kep2ScriptedRig chained;
    // Group 4 marks the hero as already jumping. An entry into 11 from elsewhere starts at frame 0
    // with a blend of 5, as in SetStateAnimations.
    chained.hero.group = 4;
    chained.hero.state = 7;
    ASSERT_TRUE(kep2_hero_set_state(chained.hero, chained.anim, chained.in, 11, true));
    EXPECT_THAT(chained.starts(), ::testing::ElementsAre("anim.start(4.0(0x40800000), 30, 1)"));
    EXPECT_EQ(chained.hero.jump_hold_ticks, 1);
    Kep2ScriptedRig quiet;
    quiet.hero.group = 4;
    ASSERT_TRUE(kep2_hero_set_state(quiet.hero, quiet.anim, quiet.in, 11, false));
    // Without play the hold is 5 even out of group 4, so the hold of 1 belongs to the chained
    // start and not to the group alone.
    EXPECT_EQ(quiet.hero.jump_hold_ticks, 5);
}

// The switch has a dead band: the walk turns into the run at 2.5 / 60 and the run into the walk at
// 1.5 / 60, while 2.0 / 60 keeps whichever cycle is playing. At least 5 ticks in the cycle are
// needed, so the two cannot alternate each tick.
TEST(Kep2HeroStep, RunCycleSwitches) {
    struct Case {
        const char* what;
        int32_t sub_state;
        float ground_speed;
        int32_t sub_ticks;
        int32_t after;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"walking fast: the run", 0, 2.5f / 60.0f, 5, 1, {"anim.start(8.0(0x41000000), 4, 7)"}},
        {"running slowly: the walk", 1, 1.5f / 60.0f, 5, 0, {"anim.start(8.0(0x41000000), 3, 17)"}},
        {"walking within the band", 0, 2.0f / 60.0f, 5, 0, {}},
        {"running within the band", 1, 2.0f / 60.0f, 5, 1, {}},
        {"too soon", 0, 2.5f / 60.0f, 4, 0, {}},
    };
    for (const Case& c : cases) {
        Kep2ScriptedRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 2, false));
        rig.hero.sub_state = c.sub_state;
        rig.hero.ground_speed = c.ground_speed;
        rig.hero.ticks_in_sub_state = c.sub_ticks;
        rig.hero.stick_magnitude = 1.0f;
        // Sequence 3 is the walk and 4 the run, so the answer has to agree with the sub_state set
        // above.
        rig.anim.answer.target_seq = static_cast<uint8_t>(3 + c.sub_state);
        rig.anim.answer.to_frame = 9;
        // The start frames 7 and 17 in the table were taken with frame 9 and these two lengths;
        // changing any of them means working the table out again.
        rig.anim.frame_counts = {{3, 24}, {4, 18}};
        rig.log.clear();
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.sub_state, c.after) << c.what;
        EXPECT_EQ(rig.starts(), c.starts) << c.what;
        // Goes by the cycle after the switch, so the new rate applies on the same tick. Slowing to
        // the walk gives 0.025 x 157 = 3.925, inside the range; the walk at 2.0 / 60 gives 5.23
        // and is cut to 4, and the run there gives 0.47 and is raised to 0.6.
        const float speed = c.after == 0 ? std::clamp(c.ground_speed * 157.0f, 0.6f, 4.0f)
                                         : std::clamp(c.ground_speed * 14.0f, 0.6f, 2.2f);
        EXPECT_EQ(rig.hero.anim_speed, speed) << c.what;
    }
}

TEST(Kep2HeroStep, LandingAndHighJumpEnds) {
    // R1 on landing: the crouch with its own start.
    Kep2ScriptedRig crouch;
    ASSERT_TRUE(kep2_hero_set_state(crouch.hero, crouch.anim, crouch.in, 7, true));
    crouch.hero.ticks_in_state = 30;
    crouch.hero.landing_ticks = 2;
    crouch.pad.buttons = pad::kR1;
    crouch.log.clear();
    kep2_hero_state_logic(crouch.hero, crouch.in, crouch.anim);
    EXPECT_EQ(crouch.hero.state, 4u);
    // Differs from the plain crouch entry, which blends with 9 in SetStateAnimations.
    EXPECT_EQ(crouch.starts().back(), "anim.start(-2.0(0xc0000000), 13, 2)");
    // Touching down with the stick let go or pushed: the landing's ends.
    struct Touchdown {
        const char* what;
        uint8_t landing;
        float stick;
        uint8_t flags;
        uint32_t after;
        std::vector<std::string> starts;
    };
    // With the stick released the jump ends once bit 1 of the flags is set. With it pushed the
    // hero goes straight into the run cycle at frame 16, blending over 8 up to 5 landing ticks and
    // over 14 from 6.
    const Touchdown touchdowns[] = {
        {"released, the animation settled", 4, 0.0f, 2, 0, {"anim.start(-2.0(0xc0000000), 0, 0)"}},
        {"released, flag bit 0 only", 4, 0.0f, 1, 7, {}},
        {"pushed, 5 landing ticks", 5, 0.9f, 0, 2, {"anim.start(8.0(0x41000000), 4, 16)"}},
        {"pushed, 6 landing ticks", 6, 0.9f, 0, 2, {"anim.start(14.0(0x41600000), 4, 16)"}},
    };
    for (const Touchdown& c : touchdowns) {
        // Both groups of cases start from a jump 30 ticks old, so that the landing count, stick
        // and flags decide the outcome.
        Kep2ScriptedRig rig;
        ASSERT_TRUE(kep2_hero_set_state(rig.hero, rig.anim, rig.in, 7, true));
        rig.hero.ticks_in_state = 30;
        rig.hero.landing_ticks = c.landing;
        rig.hero.stick_magnitude = c.stick;
        rig.hero.stick_y = -c.stick;
        rig.hero.forward_speed = 0.0f;
        rig.anim.answer.flags = c.flags;
        rig.log.clear();
        kep2_hero_state_logic(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.state, c.after) << c.what;
        EXPECT_EQ(rig.starts(), c.starts) << c.what;
    }
    // Past the apex high over the ground after the hold length: the fall.
    for (const uint8_t landing : {0, 1, 2}) {
        // The three runs differ in landing_ticks alone: 0 and 1 still allow the fall, 2 means the
        // landing has begun and the jump keeps its state.
        Kep2ScriptedRig high;
        ASSERT_TRUE(kep2_hero_set_state(high.hero, high.anim, high.in, 7, true));
        high.hero.ticks_in_state = 70;
        high.hero.past_apex = 1;
        high.hero.landing_ticks = landing;
        high.hero.airborne_ticks = 20;
        high.hero.height_above_ground = 3.0f;
        kep2_hero_state_logic(high.hero, high.in, high.anim);
        // int{} makes the message print a number; a uint8_t would be written as a character.
        EXPECT_EQ(high.hero.state, landing < 2 ? 6u : 7u) << int{landing};
    }
}

}  // namespace
}  // namespace qz::game2
