// Falls and jumps: the jump parameters and their figures, the refused jump,
// the vertical step against a plainly written model, the boost curves and
// the double jump's lift, the splash's draws, and the fall's landings.
#include <gtest/gtest.h>

#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_states.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/rng/rng.hpp"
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

struct Air {
    HeroTickContext ctx;
    PadState pad;
    HeroAnimFake anim;
    uint32_t seed = 7;
    HeroRecord hero;
    Air() { ctx.pad = &pad; }
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

// ---- The jump parameters -----------------------------------------------------------

TEST(HeroJumpEnter, TheRowsOfTheParameterTable) {
    struct Case {
        uint32_t state;
        float base, max;
        uint16_t steps;
        int32_t launch;
        float gravity;
        int16_t timeout;
    };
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
    EXPECT_EQ(b.hero.jump_base_height, f(3.2f));
}

TEST(HeroJumpEnter, TheDoubleJumpHeightByTheGroundBelow) {
    struct Case {
        float ground_distance;
        float height;
    };
    const Case cases[] = {{1.0f, 1.45f}, {2.0f, 0.7f}, {3.5f, 0.7f}, {0.5f, 1.7f}};
    for (const Case& c : cases) {
        Air a;
        a.hero.ground_distance = f(c.ground_distance);
        hero_jump_enter(a.hero, a.args(), 14, false, 0);
        // Console adds: at most one unit in the last place below the plain sum.
        EXPECT_NEAR(a.hero.jump_height.to_host(), c.height, 2e-7f) << c.ground_distance;
        EXPECT_NEAR(a.hero.jump_max_height.to_host(), c.height + 0.05f, 3e-7f) << c.ground_distance;
        EXPECT_EQ(a.hero.jump_low_capsule_frame, -1);
    }
}

TEST(HeroJumpEnter, TheRunningJumpFollowsTheRunningCycle) {
    struct Case {
        uint8_t shown;
        float time;
        uint8_t sequence;
    };
    const Case cases[] = {{4, 0.0f, 9},  {4, 1.5f, 9},  {4, 2.0f, 8},  {4, 13.9f, 8},
                          {4, 14.0f, 9}, {4, 23.5f, 9}, {4, 24.0f, 8}, {2, 0.0f, 8}};
    for (const Case& c : cases) {
        Air a;
        a.anim.state.active_seq = c.shown;
        a.anim.state.target_seq = c.shown;
        a.anim.state.time = f(c.time);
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

// ---- The vertical step --------------------------------------------------------------

// A jump of state 7 from the ground, Cross held for `held` frames.
HeroRecord plain_jump(int held, int frames) {
    Air a;
    hero_jump_enter(a.hero, a.args(), 7, false, 0);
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
    const Case cases[] = {{"released at once", 0, 1.5466667f}, {"held one frame", 1, 1.5466667f},
                          {"held three frames", 3, 1.6999998f}, {"held through frame 15", 16, 2.62f},
                          {"held for ever", 40, 2.62f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeroRecord h = plain_jump(c.held, 30);
        EXPECT_NEAR(h.jump_height.to_host(), c.height, 2e-7f);
        EXPECT_EQ(h.jump_pending_speed, f(0.0f));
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
    // At most 1/24 more per frame, during the first 8 frames only.
    Air a;
    a.hero.state = 14;
    a.hero.jump_low_capsule_frame = -1;
    a.hero.jump_gravity = f(0.0f);
    a.hero.jump_launch_point.z = a.hero.position.z = f(10.0f);
    a.hero.effective_velocity.z = f(-1.0f);
    a.hero.state_frames = 0;
    hero_jump_vertical(a.hero, a.ctx);
    EXPECT_EQ(a.hero.velocity.z, f(0.041666664f));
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
    h.pack_boost_end = 200;
    h.pack_boost_entry = -1;
    h.jump_low_capsule_frame = 0;
    h.jump_gravity = f(0.0f);
    std::vector<float> gains;
    for (int t = 9; t < 9 + 5 + 27 + 8; ++t) {
        h.state_frames = t;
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
        if (pending_zero) {
            grow = cross || st == 18 || h.jump_given_speed.to_host() == 0.0f;
        } else {
            grow = cross || st == 18;
        }
        if (grow && h.jump_height.to_host() < h.jump_max_height.to_host() && fr <= 15) {
            Ps2Float height = ps2_add(h.jump_height, ps2_div(ps2_sub(h.jump_max_height, h.jump_base_height),
                                                             formats::ps2_int_to_float(h.jump_hold_steps)));
            if (height.to_host() > h.jump_max_height.to_host()) height = h.jump_max_height;
            h.jump_height = height;
            const Ps2Float s = formats::ps2_sqrt(ps2_mul(ps2_add(height, height), h.jump_gravity));
            const Ps2Float p = h.jump_pending_speed;
            h.jump_pending_speed = ps2_add(p, ps2_sub(ps2_sub(s, h.jump_given_speed), p));
        }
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
            auto native = [](float v) { return formats::ps2_flush_zero(Ps2Float::from_host(v)); };
            auto read = [](Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); };
            if (i >= 0 && (old + 1 < curve[static_cast<size_t>(i)].frames || i == n - 1)) {
                h.pack_boost_accel =
                    native(read(h.pack_boost_accel) + curve[static_cast<size_t>(i)].change * (1.0f / 3600.0f));
            } else {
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
    const Ps2Float floor_v = ps2_sub(h.effective_velocity.z, f(0.1f));
    if (v.to_host() < floor_v.to_host()) v = floor_v;
    if (v.to_host() < -0.8333334f) v = f(-0.8333334f);
    vz = v;
}

TEST(HeroJumpVertical, AgreesWithThePlainModelBitForBit) {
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
        const int32_t entries = h.state == 13 ? 5 : h.state == 15 ? 1 : 8;
        h.pack_boost_entry = pick(-1, entries - 2);
        h.pack_boost_entry_frames = pick(0, 30);
        h.pack_boost_accel = uni(-0.01f, 0.04f);
        const bool cross = pick(0, 1) == 1;
        HeroTickContext ctx;
        PadState pad;
        pad.buttons = cross ? pad::kCross : 0;
        ctx.pad = &pad;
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
    const Case cases[] = {{3, 16, false, 3 * 7 + 16 * 8}, {3, 24, true, 1 + 3 * 7 + 24 * 8},
                          {3, 0, true, 1 + 21},          {0, 0, false, 0},
                          {2, -3, false, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.foam << " foam, " << c.drops << " drops, ring " << c.ring);
        HeroRecord h;
        h.position = {f(100.0f), f(102.0f), f(9.5f), f(1.0f)};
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
    const Case cases[] = {{-0.2f, 40}, {-0.05f, 15}, {-0.001f, 0}};
    for (const Case& c : cases) {
        Air a;
        a.hero.state = 6;
        a.hero.state_kind = hero_kind::kFall;
        a.hero.frame_displacement.z = f(c.dz);
        a.hero.water_level = f(10.0f);
        ASSERT_TRUE(hero_set_state(a.hero, a.args(), 55, false));
        size_t drops = 0;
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
        while (rig.hero.state == 6 && ticks < 200) {
            ASSERT_EQ(rig.step(PadFrame{}).kind, 0u);
            ++ticks;
            // A fast fall may end up to one frame's fall speed in the floor.
            EXPECT_GE(rig.hero.position.z.to_host(), static_cast<float>(room::kFloor) - 0.45f) << ticks;
        }
        EXPECT_EQ(rig.hero.state, c.landed_state);
        EXPECT_EQ(rig.hero.ground_input_lock, c.lock);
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

std::unique_ptr<HeroRig> jump_rig() {
    return std::make_unique<HeroRig>(Ps2Vec{f(117.0f), f(101.0f), f(static_cast<float>(room::kUpper)), {}}, 77);
}

TEST(HeroJumpHeadless, AJumpScriptRunsTheSameTwice) {
    auto tick = [](std::unique_ptr<HeroRig>& rig, uint64_t t) { rig->step(jump_script(t)); };
    auto digest = [](Digest& d, const std::unique_ptr<HeroRig>& rig) { d.add(*rig); };
    EXPECT_TRUE(runs_repeatably(jump_rig, tick, digest, 420));
}

TEST(HeroJumpHeadless, TheScriptJumpsDoubleJumpsAndLands) {
    auto rig = jump_rig();
    std::vector<uint32_t> order;
    float top = 0.0f;
    for (uint64_t t = 0; t < 420; ++t) {
        ASSERT_EQ(rig->step(jump_script(t)).kind, 0u) << t;
        if (order.empty() || order.back() != rig->hero.state) order.push_back(rig->hero.state);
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

TEST(HeroJumpLogic, TheDoubleJumpAndTheFallTimeout) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t frames;
        bool cross;
        uint8_t double_ok;
        uint32_t after;
    };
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
        if (c.cross) a.pad.pressed_history[0] = pad::kCross;
        hero_jump_logic(h, a.args());
        EXPECT_EQ(h.state, c.after);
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
    hero_thruster_jump_hits(h, rig.context(), f(28.0f));
    h.state_frames = 8;
    hero_thruster_jump_hits(h, rig.context(), f(10.0f));
    EXPECT_TRUE(h.moby_requests.empty());
}

}  // namespace
}  // namespace qz::game::test
