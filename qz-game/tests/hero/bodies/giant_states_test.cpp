#include "qz-game/src/hero/bodies/giant/giant_states.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/hero/hero_steps.hpp"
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
    for (int i = 0; i < 5; ++i) {
        hero_set_state(run.rig.hero, run.rig.args(), 96, true);
        punches.push_back(run.rig.hero.wrench_combo_step);
    }
    EXPECT_EQ(punches, (std::vector<int32_t>{0, 1, 2, 0, 1}));
    // After a short other state the cycle goes on; after a long one it restarts.
    run.rig.hero.state_frames = 3;
    hero_set_state(run.rig.hero, run.rig.args(), 90, true);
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
    far.position = {Ps2Float::from_bits(0x7F7FFFFFu), giant_fl(0.0f), giant_fl(0.0f), giant_fl(1.0f)};
    giant_sweep_hits(far, giant_fl(2.2f));
    for (const BodyHitRequest& r : far.body_hits) EXPECT_NE(r.as<BodyStrike>()->centre[0].exponent(), 255u);
}

TEST(GiantZinkoStates, AFallLandingWithoutEnergyEntersDeath) {
    for (const auto& [energy, expected] : {std::pair{0, 98u}, {1, 90u}}) {
        BodyRunRig run(2, 90, body_class::kGiant);
        run.rig.step(pad_stick(0.0f, 0.0f));
        hero_set_state(run.rig.hero, run.rig.args(), 92, true);
        run.rig.hero.giant_energy = energy;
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
        ASSERT_TRUE(hero_set_state(h, run.rig.args(), 94, true));
        h.state_frames = 30;
        h.airborne_frames = 6;
        h.jump_capsule_hold = 1;
        h.jump_landed_frames = 0;
        h.velocity.z = giant_fl(-0.1f);
        h.jump_variant = -7;
        h.anim_speed = giant_fl(1.25f);
        HeroAnimState& a = run.rig.anim.state;
        a.active_seq = a.target_seq = 4;
        a.to_frame = c.to_frame;
        a.time = giant_fl(c.time);
        giant_step(h, run.rig.args());
        EXPECT_EQ(h.jump_variant != -7, c.paced) << int{c.to_frame};
        if (c.held) {
            EXPECT_EQ(h.anim_speed, giant_fl(0.0f)) << int{c.to_frame};
        } else if (c.paced) {
            EXPECT_GE(h.anim_speed.to_host(), 0.2f) << int{c.to_frame};
            EXPECT_LE(h.anim_speed.to_host(), 2.7f) << int{c.to_frame};
        } else {
            EXPECT_EQ(h.anim_speed, giant_fl(1.25f)) << int{c.to_frame};
        }
        EXPECT_EQ(h.state, 94u) << int{c.to_frame};
    }
}

}  // namespace
}  // namespace qz::game::test
