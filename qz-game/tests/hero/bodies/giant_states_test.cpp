/*
 * Drives the states of the Giant and Zuvovuzaz bodies, and the idle picks of Zinko beside them. A
 * typical test builds a rig with a body number, a start state and a class, and runs one step with
 * the stick at rest. It then enters a state or overwrites hero and animation fields, and calls the
 * body's step or motion once. The fields are written after that first step and after the state
 * entry, because both can change them. Random picks are checked by advancing a copy of the rig's
 * seed beside the real one.
 */
#include "qz-game/src/hero/bodies/giant/giant_states.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/hero/bodies/zinko/zinko_states.hpp"
#include "qz-game/src/hero/bodies/zuvovuzaz_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/body_fakes.hpp"

namespace qz::game::test {
namespace {

Ps2Float giant_fl(float v) { return Ps2Float::from_host(v); }

TEST(GiantZinkoStates, IdleButtonsInOrderAndTheBeamCooldown) {
    struct Case {
        uint32_t buttons;
        int16_t cooldown;
        uint32_t expected;
    };
    // From the idle 90 the results are 94 for the jump, 95 for the missiles, 96 for the punches
    // and 97 for the beam. A beam on cooldown does not use up the press: the other buttons are
    // still tried, and with none of them held the state stays 90. Square wins over circle.
    const Case cases[] = {
        {pad::kTriangle, 0, 97},
        {pad::kTriangle, 5, 90},                  // the beam waits for its cooldown
        {pad::kTriangle | pad::kCircle, 5, 95},   // the missiles still act
        {pad::kTriangle | pad::kSquare, 5, 96},   // so do the punches
        {pad::kCross | pad::kSquare, 0, 94},      // the jump comes first
        {pad::kSquare | pad::kCircle, 0, 96},
    };
    for (const Case& c : cases) {
        BodyRunRig run(2, 90, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        run.rig.hero.giant_beam_cooldown = c.cooldown;
        press_in_history(run.rig.pad, c.buttons, 1);
        giant_step(run.rig.hero, run.rig.args());
        EXPECT_EQ(run.rig.hero.state, c.expected) << "buttons " << c.buttons << " cooldown " << c.cooldown;
    }
}

TEST(GiantZinkoStates, APunchFollowingAPunchCyclesThroughThree) {
    BodyRunRig run(2, 90, body_class::kGiant);
    std::vector<int32_t> punches;
    // Entering 96 again from 96 moves the punch index on by one and wraps after 2.
    for (int i = 0; i < 5; ++i) {
        hero_set_state(run.rig.hero, run.rig.args(), 96, true);
        punches.push_back(run.rig.hero.wrench_combo_step);
    }
    EXPECT_EQ(punches, (std::vector<int32_t>{0, 1, 2, 0, 1}));
    // After a short other state the cycle goes on; after a long one it restarts.
    run.rig.hero.state_frames = 3;
    hero_set_state(run.rig.hero, run.rig.args(), 90, true);
    // The frames spent in the state being left decide. After 9 frames of idle the punch goes on
    // from 1 to 2, while after 10 it starts again at 0.
    run.rig.hero.state_frames = 9;
    hero_set_state(run.rig.hero, run.rig.args(), 96, true);
    EXPECT_EQ(run.rig.hero.wrench_combo_step, 2);
    hero_set_state(run.rig.hero, run.rig.args(), 90, true);
    run.rig.hero.state_frames = 10;
    hero_set_state(run.rig.hero, run.rig.args(), 96, true);
    EXPECT_EQ(run.rig.hero.wrench_combo_step, 0);
}

TEST(GiantZinkoStates, TheSweepStrikesThreePointsInFront) {
    HeroRecord h;
    h.position = {giant_fl(10.0f), giant_fl(20.0f), giant_fl(5.0f), giant_fl(1.0f)};
    giant_sweep_hits(h, giant_fl(2.2f));
    ASSERT_EQ(h.body_hits.size(), 3u);
    // Offsets at a distance of 1.8 from the hero, 45 degrees to one side, straight ahead and 45
    // degrees to the other: 1.8 * cos 45 is 1.2727922. The order of the strikes is checked too.
    const float expected[3][2] = {{1.2727922f, -1.2727922f}, {1.8f, 0.0f}, {1.2727922f, 1.2727922f}};
    for (size_t i = 0; i < 3; ++i) {
        const BodyStrike* s = h.body_hits[i].as<BodyStrike>();
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->centre[0].to_host(), 10.0f + expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(s->centre[1].to_host(), 20.0f + expected[i][1], 1e-5f) << i;
        EXPECT_EQ(s->centre[2], giant_fl(5.0f) + giant_fl(1.4f));
        EXPECT_EQ(s->radius, giant_fl(2.2f));
        EXPECT_EQ(s->amount, giant_fl(40.0f));
        EXPECT_EQ(s->damage_word, 0x30000u);
        EXPECT_EQ(s->option_b, 1);
    }
    // A position near the largest float gives the largest float, never an infinity.
    HeroRecord far;
    // These bits are the largest finite single. An exponent field of 255 would read as an infinity
    // or a NaN on the host.
    far.position = {Ps2Float::from_bits(0x7F7FFFFFu), giant_fl(0.0f), giant_fl(0.0f), giant_fl(1.0f)};
    giant_sweep_hits(far, giant_fl(2.2f));
    for (const BodyHitRequest& r : far.body_hits) EXPECT_NE(r.as<BodyStrike>()->centre[0].exponent(), 255u);
}

TEST(GiantZinkoStates, AFallLandingWithoutEnergyEntersDeath) {
    // The same landing with energy 0 and 1: only the empty one goes to 98, the other returns to
    // the idle 90.
    for (const auto& [energy, expected] : {std::pair{0, 98u}, {1, 90u}}) {
        BodyRunRig run(2, 90, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        hero_set_state(run.rig.hero, run.rig.args(), 92, true);
        run.rig.hero.giant_energy = energy;
        // Zero airborne frames in the fall state 92 make this step the landing. The fall speed of
        // -0.4 is then raised to -0.15.
        run.rig.hero.airborne_frames = 0;
        run.rig.hero.velocity.z = giant_fl(-0.4f);
        giant_step(run.rig.hero, run.rig.args());
        EXPECT_EQ(run.rig.hero.state, expected) << energy;
        EXPECT_EQ(run.rig.hero.velocity.z, giant_fl(-0.15f));  // the landing floor
    }
}

// The walk plays at eight times the frame speed (a console multiply, which
// stops at the largest magnitude), never below 0.75.
TEST(GiantZinkoStates, TheWalkAnimationSpeed) {
    struct Case {
        uint32_t frame_speed, anim_speed;
    };
    // The last input is 2 to the power 126. Eight times that is 2 to the power 129, beyond the
    // range, so the result stops at 0x7FFFFFFF.
    const Case cases[] = {
        {0x3E4CCCCDu, 0x3FCCCCCDu},  // 0.2 gives 1.6
        {0x3D4CCCCDu, 0x3F400000u},  // 0.05 gives 0.4, raised to 0.75
        {0x00000123u, 0x3F400000u},  // a denormal is a zero
        {0x7E800000u, 0x7FFFFFFFu},  // too large: the largest magnitude, not a sign flip
    };
    for (const Case& c : cases) {
        BodyRunRig run(2, 91, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        run.rig.hero.state_frames = 5;
        run.rig.hero.frame_speed = Ps2Float::from_bits(c.frame_speed);
        giant_step(run.rig.hero, run.rig.args());
        // Compared as bits, since 0x7FFFFFFF would be a NaN as a host float and equal to nothing.
        EXPECT_EQ(run.rig.hero.anim_speed.bits, c.anim_speed) << std::hex << c.frame_speed;
    }
}

// Coming down from a jump the animation is paced toward the landing time
// (22) and held there; the landing frame (40) only moves the landing start
// and the skip ahead.
TEST(GiantZinkoStates, TheJumpIsPacedTowardTheLandingTime) {
    struct Case {
        uint8_t to_frame;
        float time;
        bool paced;
        bool held;
    };
    const Case cases[] = {
        {10, 10.0f, true, false},  // still before the landing time: paced
        {21, 22.0f, true, true},   // at the landing time: held still
        {30, 30.0f, false, false}, // past it (but before the landing frame): left alone
    };
    for (const Case& c : cases) {
        BodyRunRig run(2, 90, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        HeroRecord& h = run.rig.hero;
        // The entry sets the landing time 22 and the landing frame 40 that the pacing works with,
        // so it has to come before the fields written below.
        ASSERT_TRUE(hero_set_state(h, run.rig.args(), 94, true));
        h.state_frames = 30;
        h.airborne_frames = 6;
        h.jump_capsule_hold = 1;
        h.jump_landed_frames = 0;
        // A negative vertical speed with airborne frames puts the hero on the way down.
        h.velocity.z = giant_fl(-0.1f);
        // A marker value: pacing overwrites it, so finding -7 afterwards means that the pacing was
        // skipped. The 1.25 below does the same for the animation speed.
        h.jump_variant = -7;
        h.anim_speed = giant_fl(1.25f);
        HeroAnimState& a = run.rig.anim.state;
        // Sequence 4 is the one the jump entry starts. Making it active as well as target means
        // the frame and time below belong to the jump.
        a.active_seq = a.target_seq = 4;
        a.to_frame = c.to_frame;
        a.time = giant_fl(c.time);
        giant_step(h, run.rig.args());
        EXPECT_EQ(h.jump_variant != -7, c.paced) << int{c.to_frame};
        if (c.held) {
            EXPECT_EQ(h.anim_speed, giant_fl(0.0f)) << int{c.to_frame};
        } else if (c.paced) {
            // Short of the landing time the exact pace is not checked, only that it stays within
            // 0.2 to 2.7.
            EXPECT_GE(h.anim_speed.to_host(), 0.2f) << int{c.to_frame};
            EXPECT_LE(h.anim_speed.to_host(), 2.7f) << int{c.to_frame};
        } else {
            EXPECT_EQ(h.anim_speed, giant_fl(1.25f)) << int{c.to_frame};
        }
        EXPECT_EQ(h.state, 94u) << int{c.to_frame};
    }
}

// A Giant in the room, in `state` (entered with its animation) and `frames`
// frames into it.
struct GiantIn {
    // The run member is built before this body executes, although it is declared below. The frame
    // count is written last so that the state entry cannot replace it.
    GiantIn(uint32_t state, int32_t frames = 0) {
        run.rig.step(pad_stick(0.0f, 0.0f));
        hero_set_state(run.rig.hero, run.rig.args(), state, true);
        run.rig.hero.state_frames = frames;
    }
    BodyRunRig run{2, 90, body_class::kGiant};
};

TEST(GiantZinkoStates, TheEntriesStartTheirAnimationsAndTheJumpsFigures) {
    struct Case {
        uint32_t state;
        float ground_distance;
        uint8_t sequence;
        float blend;
    };
    // The fall chooses its animation by height. At 2.6 above the ground it plays sequence 5, while
    // 2.5 is not high enough and gives sequence 0 with a longer blend.
    const Case cases[] = {{92, 2.6f, 5, 8.0f}, {92, 2.5f, 0, 11.0f}, {94, 0.0f, 4, 8.0f}};
    for (const Case& c : cases) {
        BodyRunRig run(2, 90, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        run.rig.hero.ground_distance = giant_fl(c.ground_distance);
        ASSERT_TRUE(hero_set_state(run.rig.hero, run.rig.args(), c.state, true));
        EXPECT_EQ(run.rig.anim.state.target_seq, c.sequence) << c.state << " " << c.ground_distance;
        // The blend is stored as a rate per frame, one over its length: 8 frames give 0.125.
        EXPECT_EQ(run.rig.anim.state.rate, formats::ps2::kOne / giant_fl(c.blend)) << c.state;
    }
    // The figures below are written by the entry into 94 itself, as no further step runs before
    // they are read.
    GiantIn jump(94);
    const HeroRecord& h = jump.run.rig.hero;
    EXPECT_EQ(h.jump_height, giant_fl(4.2f));
    EXPECT_EQ(h.jump_base_height, giant_fl(4.2f));
    EXPECT_EQ(h.jump_max_height, giant_fl(4.3f));
    EXPECT_EQ(h.jump_low_capsule_frame, 19);
    EXPECT_EQ(h.jump_low_capsule_bottom, giant_fl(0.6f));
    EXPECT_EQ(h.jump_apex_anim_time, giant_fl(17.0f));
    EXPECT_EQ(h.jump_land_anim_time, giant_fl(22.0f));
    EXPECT_EQ(h.jump_land_anim_frame, giant_fl(40.0f));
    EXPECT_EQ(h.jump_hold_steps, 15);
    EXPECT_EQ(h.jump_gravity, giant_fl(0.008333333f));
    EXPECT_EQ(h.air_turn_max, giant_fl(0.072722055f));
    EXPECT_EQ(h.jump_descent_gravity, giant_fl(0.013888889f));
    EXPECT_EQ(h.jump_air_speed, giant_fl(0.06666667f));
    EXPECT_EQ(h.jump_anim_factor, formats::ps2::kTwo);
}

TEST(GiantZinkoStates, AHitHalvesThenCapsTheMotionAndFallsOnlyHighInTheAir) {
    BodyRunRig run(2, 90, body_class::kGiant);
    run.rig.step(pad_stick(0.0f, 0.0f));
    // The entry takes its motion from the effective velocity and writes the result to the
    // velocity. Half of 0.5 is 0.25, still above the cap of 0.11666667.
    run.rig.hero.effective_velocity = {giant_fl(0.5f), {}, {}, {}};
    ASSERT_TRUE(hero_set_state(run.rig.hero, run.rig.args(), 93, true));
    EXPECT_EQ(run.rig.hero.velocity.x, giant_fl(0.11666667f)) << "0.25 shortened to the cap";
    EXPECT_EQ(run.rig.hero.hurt_countdown, 77);
    struct Case {
        int32_t frames;
        int16_t airborne;
        float ground_distance;
        uint32_t after;
    };
    // The first case meets the three conditions for falling: 32 frames in the state, airborne, and
    // more than 1.5 above the ground. The other three break one condition each and stay in 93.
    const Case cases[] = {{32, 2, 1.6f, 92}, {31, 2, 1.6f, 93}, {32, 0, 1.6f, 93}, {32, 2, 1.5f, 93}};
    for (const Case& c : cases) {
        GiantIn g(93, c.frames);
        HeroRecord& h = g.run.rig.hero;
        h.airborne_frames = c.airborne;
        h.ground_distance = giant_fl(c.ground_distance);
        giant_step(h, g.run.rig.args());
        EXPECT_EQ(h.state, c.after) << c.frames << " " << c.airborne << " " << c.ground_distance;
    }
}

TEST(GiantZinkoStates, ThePunchesStrikeWithTheirFistsInTheirWindows) {
    // Punches 1 and 2 strike with one fist past time 7 and before 14; the
    // third with both past 14 and before 21.
    struct Case {
        int32_t punch;
        float time;
        size_t fists;
    };
    // The times sit on and just inside the window edges. Both edges are excluded, so 7.0 and 14.0
    // give no fist for the first punch, and 14.0 and 21.0 none for the third.
    const Case cases[] = {{0, 7.0f, 0},  {0, 7.5f, 1},  {1, 13.5f, 1}, {0, 14.0f, 0},
                          {2, 14.0f, 0}, {2, 14.5f, 2}, {2, 20.5f, 2}, {2, 21.0f, 0}};
    for (const Case& c : cases) {
        GiantIn g(96, 3);
        HeroRecord& h = g.run.rig.hero;
        h.wrench_combo_step = c.punch;
        HeroAnimState& a = g.run.rig.anim.state;
        // Makes the punch's sequence the active one, so the time set next is a time within the
        // punch.
        a.active_seq = a.target_seq;
        a.time = giant_fl(c.time);
        // Drops hits left by the setup, so the count below holds only what this one motion call
        // adds.
        h.body_hits.clear();
        giant_motion(h, g.run.rig.args());
        size_t fists = 0;
        // A request of another kind gives null here and is not counted as a fist.
        for (const auto& hit : h.body_hits) fists += hit.as<BodyDirectedHit>() != nullptr ? 1 : 0;
        EXPECT_EQ(fists, c.fists) << "punch " << c.punch << " at " << c.time;
    }
}

TEST(GiantZinkoStates, TheStandingStatesTurnAtTheirOwnRates) {
    // Against the turn with each state's figures: rate, damping and the
    // largest step.
    struct Case {
        uint32_t state;
        float rate, damping, max;
    };
    for (const Case c : {Case{95, 0.01f, 0.2f, 0.020362174f}, Case{96, 0.02f, 0.2f, 0.031997703f}}) {
        GiantIn g(c.state, 3);
        HeroRecord& h = g.run.rig.hero;
        h.rotation.z = giant_fl(0.0f);
        // A starting speed other than zero lets the damping affect the result.
        h.yaw_speed = giant_fl(0.005f);
        h.stick = {giant_fl(0.7f), giant_fl(0.7f)};
        // The start values are copied before the motion changes them. The plain turn then runs on
        // the copies and must end on the same angle and speed.
        Ps2Float angle = h.rotation.z, speed = h.yaw_speed;
        giant_motion(h, g.run.rig.args());
        // Read after the motion, which works it out from the stick. The check below guards against
        // a heading near zero, where different rates could hardly be told apart.
        const Ps2Float target = h.target_heading;  // from the stick
        ASSERT_GT(std::fabs(target.to_host()), 0.5f) << "the stick asks for a turn";
        formats::ps2_turn_toward(target, giant_fl(c.rate), giant_fl(c.damping), giant_fl(c.max), angle, speed, 0);
        EXPECT_EQ(h.rotation.z, angle) << c.state;
        EXPECT_EQ(h.yaw_speed, speed) << c.state;
    }
}

TEST(GiantZinkoStates, TheWalkSetsItsSprings) {
    GiantIn g(91, 5);
    HeroRecord& h = g.run.rig.hero;
    giant_motion(h, g.run.rig.args());
    const std::array<JointSpring, 7>& bank = h.body_spring_bank;
    struct Row {
        size_t spring;
        float stiffness, damping;
    };
    // Three springs of the bank of seven are checked, with equal damping and different stiffness.
    for (const Row r : {Row{3, 0.015f, 0.3f}, Row{4, 0.02f, 0.3f}, Row{5, 0.01f, 0.3f}}) {
        EXPECT_EQ(bank[r.spring].stiffness, giant_fl(r.stiffness)) << r.spring;
        EXPECT_EQ(bank[r.spring].damping, giant_fl(r.damping)) << r.spring;
    }
}

TEST(ZuvovuzazStates, TheEntriesStartTheirSequences) {
    struct Case {
        uint32_t state;
        uint8_t sequence;
        float blend;
    };
    for (const Case c : {Case{87, 3, 12.0f}, Case{88, 6, 12.0f}, Case{89, 4, 7.0f}}) {
        BodyRunRig run(3, 83, body_class::kZuvovuzaz);
        run.rig.step(pad_stick(0.0f, 0.0f));
        // A marker value that shows whether the entry resets the kind. Only for state 89 is it
        // expected to become 0.
        run.rig.hero.state_kind = 5;
        ASSERT_TRUE(hero_set_state(run.rig.hero, run.rig.args(), c.state, true));
        EXPECT_EQ(run.rig.anim.state.target_seq, c.sequence) << c.state;
        EXPECT_EQ(run.rig.anim.state.rate, formats::ps2::kOne / giant_fl(c.blend)) << c.state;
        if (c.state == 89) {
            EXPECT_EQ(run.rig.hero.state_kind, 0u);
        }
    }
}

TEST(ZuvovuzazStates, TheIdleGoesBackToItsFirstSequenceWhenAnotherEnds) {
    BodyRunRig run(3, 83, body_class::kZuvovuzaz);
    run.rig.step(pad_stick(0.0f, 0.0f));
    ASSERT_EQ(run.rig.hero.state, 83u);
    HeroAnimState& a = run.rig.anim.state;
    // Sequence 5 is the fidget. Once it is flagged as ended, the idle must blend back to sequence
    // 0 over 12 frames, without leaving state 83.
    a.active_seq = a.target_seq = 5;
    a.flags = anim_flag::kEnded;
    zuvovuzaz_step(run.rig.hero, run.rig.args());
    EXPECT_EQ(a.target_seq, 0);
    EXPECT_EQ(a.rate, formats::ps2::kOne / giant_fl(12.0f));
}

// At the end of the first sequence a draw below one half plays sequence 5;
// a draw of exactly one half keeps the first.
TEST(ZuvovuzazStates, TheIdleFidgetsOnADrawBelowOneHalf) {
    struct Case {
        uint32_t seed;  // the next draw's 15-bit field
        uint8_t sequence;
    };
    // The 15-bit field is a fraction of 0x8000: 0x3FFF gives just under 0.5 and plays the fidget,
    // while 0x4000 is exactly 0.5 and does not. The pair pins the comparison as strictly less.
    for (const Case c : {Case{0x5112A683u, 5}, Case{0x3C77A683u, 0}}) {  // 0x3FFF, 0x4000
        BodyRunRig run(3, 83, body_class::kZuvovuzaz);
        run.rig.step(pad_stick(0.0f, 0.0f));
        ASSERT_EQ(run.rig.hero.state, 83u);
        HeroAnimState& a = run.rig.anim.state;
        a.active_seq = a.target_seq = 0;
        a.flags = anim_flag::kEnded;
        // Kept so that the losing draw can be shown to leave the blend rate alone, which a restart
        // of the sequence could change.
        const Ps2Float rate = a.rate;
        // Set after the settling step, so that the draw under test is the first one made from this
        // seed.
        run.rig.seed = c.seed;
        zuvovuzaz_step(run.rig.hero, run.rig.args());
        EXPECT_EQ(run.rig.seed, rand_step(c.seed)) << "one draw";
        EXPECT_EQ(a.target_seq, c.sequence) << std::hex << c.seed;
        EXPECT_EQ(a.rate, c.sequence == 5 ? formats::ps2::kOne / giant_fl(8.0f) : rate) << std::hex << c.seed;
    }
}

TEST(ZuvovuzazStates, APitFallEndsWhenThePitIsLeft) {
    struct Case {
        uint8_t pit;
        int16_t airborne;
        uint32_t after;
    };
    // While the pit floor is set the fall 88 goes on. Once it is cleared, the hero goes to the
    // idle 83 when on the ground and to 85 when still airborne.
    for (const Case c : {Case{1, 0, 88}, Case{0, 0, 83}, Case{0, 3, 85}}) {
        BodyRunRig run(3, 83, body_class::kZuvovuzaz);
        run.rig.step(pad_stick(0.0f, 0.0f));
        HeroRecord& h = run.rig.hero;
        ASSERT_TRUE(hero_set_state(h, run.rig.args(), 88, true));
        h.state_frames = 10;
        h.pit_floor = c.pit;
        h.airborne_frames = c.airborne;
        zuvovuzaz_step(h, run.rig.args());
        EXPECT_EQ(h.state, c.after) << int{c.pit} << " " << c.airborne;
    }
}

// The idle picks of the three bodies draw once, and only when their
// sequence has ended on the plain idle: Zinko without a flash, the Giant
// after 50 frames. Another sequence goes back to the idle without a draw.
TEST(BodyIdlePicks, DrawOnlyWhenTheIdleSequenceEnded) {
    struct Case {
        const char* what;
        uint8_t body;
        uint32_t state;
        uint16_t class_id;
        bool ended;
        uint8_t sequence;
        int32_t frames;
        int16_t flash;
        int draws;
    };
    // Rows for the same body differ in the one condition that blocks the draw. For the Giant, 51
    // frames draw and 50 do not, so the limit itself is still too early.
    const Case cases[] = {
        {"Zinko, idle ended", 1, 67, body_class::kZinko, true, 0, 5, 0, 1},
        {"Zinko, idle playing", 1, 67, body_class::kZinko, false, 0, 5, 0, 0},
        {"Zinko, another sequence ended", 1, 67, body_class::kZinko, true, 5, 5, 0, 0},
        {"Zinko, during a flash", 1, 67, body_class::kZinko, true, 0, 5, 10, 0},
        {"Giant, idle ended after 50 frames", 2, 90, body_class::kGiant, true, 0, 51, 0, 1},
        {"Giant, idle ended at 50 frames", 2, 90, body_class::kGiant, true, 0, 50, 0, 0},
        {"Giant, another sequence ended", 2, 90, body_class::kGiant, true, 3, 51, 0, 0},
        {"Zuvovuzaz, idle ended", 3, 83, body_class::kZuvovuzaz, true, 0, 5, 0, 1},
        {"Zuvovuzaz, idle playing", 3, 83, body_class::kZuvovuzaz, false, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        BodyRunRig run(c.body, c.state, c.class_id);
        run.rig.step(pad_stick(0.0f, 0.0f));
        HeroRecord& h = run.rig.hero;
        ASSERT_EQ(h.state, c.state) << c.what;
        h.state_frames = c.frames;
        h.zinko_flash_frames = c.flash;
        HeroAnimState& a = run.rig.anim.state;
        a.active_seq = a.target_seq = c.sequence;
        a.flags = c.ended ? 2 : 0;
        const uint32_t before = run.rig.seed;
        // The model seed is advanced on its own, so the value of the coming draw is known without
        // touching the rig's seed.
        uint32_t model = before;
        const float r = ps2_rand_float(model, ps2::kZero, ps2::kOne).to_host();
        if (c.body == 1) zinko_step(h, run.rig.args());
        if (c.body == 2) giant_step(h, run.rig.args());
        if (c.body == 3) zuvovuzaz_step(h, run.rig.args());
        // Checks the number of draws, not only the pick. An extra draw would shift the random
        // values that follow, even where the chosen sequence is right.
        EXPECT_EQ(run.rig.seed, rand_steps(before, c.draws)) << c.what;
        uint8_t expected = c.sequence;
        // Another sequence that ended goes back to 0, with no draw behind it. Rows that are still
        // playing keep the sequence they had.
        if (c.ended && c.sequence != 0) expected = 0;
        if (c.draws == 1 && c.body == 1 && r < 0.5f) expected = 1;
        // The Giant splits one draw three ways: 0.05 gives sequence 1, 0.3 gives 2, and 0.5 or
        // more stays on 0. Zinko and Zuvovuzaz split theirs once, at one half.
        if (c.draws == 1 && c.body == 2) expected = r < 0.1f ? 1 : r < 0.5f ? 2 : 0;
        if (c.draws == 1 && c.body == 3 && r < 0.5f) expected = 5;
        EXPECT_EQ(a.target_seq, expected) << c.what << " r " << r;
    }
}

}  // namespace
}  // namespace qz::game::test
