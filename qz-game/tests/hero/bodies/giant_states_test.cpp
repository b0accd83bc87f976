#include "qz-game/src/hero/bodies/giant/giant_states.hpp"

#include <gtest/gtest.h>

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
        uint32_t model = before;
        const float r = ps2_rand_float(model, ps2::kZero, ps2::kOne).to_host();
        if (c.body == 1) zinko_step(h, run.rig.args());
        if (c.body == 2) giant_step(h, run.rig.args());
        if (c.body == 3) zuvovuzaz_step(h, run.rig.args());
        EXPECT_EQ(run.rig.seed, rand_steps(before, c.draws)) << c.what;
        uint8_t expected = c.sequence;
        if (c.ended && c.sequence != 0) expected = 0;
        if (c.draws == 1 && c.body == 1 && r < 0.5f) expected = 1;
        if (c.draws == 1 && c.body == 2) expected = r < 0.1f ? 1 : r < 0.5f ? 2 : 0;
        if (c.draws == 1 && c.body == 3 && r < 0.5f) expected = 5;
        EXPECT_EQ(a.target_seq, expected) << c.what << " r " << r;
    }
}

}  // namespace
}  // namespace qz::game::test
