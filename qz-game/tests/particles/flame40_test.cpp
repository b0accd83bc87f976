// The flame tongue, type 40: its spawn's draws, its split, its segment
// records and its crawl after a hit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type40.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

Ps2Float flf(float v) { return Ps2Float::from_host(v); }

ParticleSystem fl_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

const Ps2Vec kFlAt{flf(100.0f), flf(100.0f), flf(20.0f), flf(0.5f)};
const Ps2Vec kFlVel{flf(0.1f), flf(0.0f), flf(0.02f), flf(0.25f)};

TEST(Flame40, TheSpawnByMode) {
    struct Case {
        uint8_t mode;
        int draws;
    };
    for (const Case c : {Case{64, 2}, Case{136, 2}, Case{4, 4}, Case{0, 4}}) {
        ParticleSystem ps = fl_system();
        uint32_t seed = 1234;
        const auto [ok, slot] = particle_type40_spawn(ps, seed, kFlAt, kFlVel, c.mode, -7);
        ASSERT_TRUE(ok);
        EXPECT_EQ(test::steps_between(1234, seed), c.draws) << int{c.mode};
        uint32_t copy = 1234;
        const float turn = ps2_rand_angle(copy).to_host();
        const Particle& p = ps.particles[slot];
        EXPECT_EQ(p.f32(flame40::kTurn).to_host(), turn);
        EXPECT_EQ(p.u8(8), static_cast<uint8_t>(static_cast<int32_t>(turn * 256.0f)));
        EXPECT_EQ(p.u32(4), 0x14B2B2B2u);
        EXPECT_EQ(p.u8(flame40::kFlags), c.mode);
        EXPECT_EQ(p.i32(flame40::kOwner), -7);
        EXPECT_EQ(p.f32(28).to_host(), 0.5f);
        EXPECT_EQ(p.f32(flame40::kVelocity + 12).to_host(), 0.25f);
        if (c.mode > 4) {
            EXPECT_EQ(p.frames(), 18);
            EXPECT_EQ(p.f32(12).to_host(), 10000.0f);
        } else {
            EXPECT_GE(p.f32(12).to_host(), 7000.0f);
            EXPECT_LE(p.frames(), 18);
            EXPECT_GT(p.frames(), 18 - 15);
        }
    }
}

// The flame's texture is a frame of texture index 12, chosen by the seed it
// was spawned with: frame (seed - 2) mod 8. Index 12 starts at slot byte
// 120 of a table whose bytes hold their own positions.
TEST(Flame40, TheSeedPicksItsFrame) {
    formats::FxTextureSlots table;
    table.base = 0x4000;
    for (uint32_t i = 0; i <= 12; ++i) table.addresses.push_back(0x4000 + 10 * i);
    for (uint32_t j = 0; j < 200; ++j) table.slots.push_back(static_cast<uint8_t>(j));
    for (const uint32_t seed0 : {1237u, 1234u, 1u, 0u}) {
        ParticleSystem ps = particle_system_new(table, {});
        uint32_t seed = seed0;
        const auto [ok, slot] = particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 0);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ps.particles[slot].u8(2), 120 + ((seed0 - 2u) & 7u)) << seed0;
    }
}

TEST(Flame40, GameCodesFlameLaysSegmentsThenSplitsOnItsEighteenthUpdate) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 9;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 33).first);
    // Each pass holds the segment it laid, the last pass's gone.
    std::array<uint8_t, 52> seg{};
    for (int u = 1; u <= 17; ++u) {
        particles_update(ps, seed);
        ASSERT_EQ(ps.live_count, 1) << u;
        ASSERT_EQ(ps.flame_segments.size(), 1u) << u;
        if (u == 1) seg = ps.flame_segments.front();
    }
    EXPECT_NE(ps.flame_segments.front(), seg) << "the seventeenth pass's segment is its own";
    auto word = [&](uint32_t i) {
        return uint32_t{seg[4 * i]} | uint32_t{seg[4 * i + 1]} << 8 | uint32_t{seg[4 * i + 2]} << 16 |
               uint32_t{seg[4 * i + 3]} << 24;
    };
    EXPECT_EQ(word(0), kFlAt.x.bits);
    EXPECT_EQ(word(3), kFlAt.w.bits);
    EXPECT_EQ(std::bit_cast<float>(word(4)), 100.0f + 0.1f);
    EXPECT_EQ(std::bit_cast<float>(word(7)), 0.5f + 0.25f);
    for (uint32_t i = 8; i < 12; ++i) EXPECT_EQ(word(i), 0u) << "mode 64: no velocity in the records";
    EXPECT_EQ(static_cast<int32_t>(word(12)), 33);
    // The eighteenth update splits it: both are marked hit and split.
    particles_update(ps, seed);
    EXPECT_TRUE(ps.flame_segments.empty()) << "the split lays no segment";
    ASSERT_EQ(ps.created_count, 2u);
    EXPECT_EQ(ps.particles[0].u8(flame40::kFlags) & 0x88, 0x88);
    EXPECT_EQ(ps.particles[1].u8(flame40::kFlags), 136);
}

TEST(Flame40, AfterTheSplitBothShrinkAndGo) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 9;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 0).first);
    int updates = 0, laid = 0;
    while (ps.live_count > 0 && updates < 500) {
        particles_update(ps, seed);
        laid += static_cast<int>(ps.flame_segments.size());
        ++updates;
    }
    EXPECT_LT(updates, 500);
    EXPECT_EQ(ps.killed_count, ps.created_count);
    EXPECT_EQ(laid, 17) << "one segment on each of its first seventeen updates";
}

TEST(Flame40, AChildNoBiggerThanOneShrinkStepGoesOnItsFirstUpdate) {
    const float step = 260000.0f / 18.0f * 1.0f * 1.25f;
    for (const auto& [size, lives] : {std::pair<float, bool>{step, false}, {step * 2.0f, true}}) {
        ParticleSystem ps = fl_system();
        uint32_t seed = 4;
        const auto [ok, slot] = particle_type40_spawn(ps, seed, kFlAt, kFlVel, 136, 0);
        ASSERT_TRUE(ok);
        ps.particles[slot].set_f32(12, flf(size));
        particles_update(ps, seed);
        EXPECT_EQ(particle_slot_live(ps, slot), lives) << size;
        EXPECT_TRUE(ps.flame_segments.empty());
    }
}

TEST(Flame40, ItRisesAndTurnsWithinOneTurn) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 21;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 0).first);
    float vz = 0.02f;
    for (int u = 0; u < 10; ++u) {
        particles_update(ps, seed);
        vz += 0.008f;
        EXPECT_EQ(ps.particles[0].f32(flame40::kVelocity + 8).to_host(), vz) << u;
        EXPECT_EQ(ps.particles[0].u8(7), 20) << u;
        EXPECT_EQ(ps.particles[0].f32(12).to_host() > 10000.0f, true) << "it grows";
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The split's child against its rule: position jittered by up to size /
// 900000, velocity k1 x v plus a jitter of up to a fifth of each component
// (z only downward), the fourth words carried (position) and scaled (velocity).
TEST(Flame40, TheSplitsChildFollowsItsRule) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 9;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 33).first);
    for (int u = 0; u < 17; ++u) particles_update(ps, seed);
    const Particle before = ps.particles[0];
    const float size = before.f32(12).to_host();
    const float v[4] = {before.f32(32).to_host(), before.f32(36).to_host(), before.f32(40).to_host(),
                        before.f32(44).to_host()};
    const float at[3] = {before.f32(16).to_host(), before.f32(20).to_host(), before.f32(24).to_host()};
    uint32_t copy = seed;
    auto draw = [&copy](float a, float b) { return ps2_rand_float(copy, flf(a), flf(b)).to_host(); };
    const float o = size / 900000.0f;
    const float k1 = draw(0.5f, 0.7f);
    const float ox = draw(-o, o), oy = draw(-o, o), oz = draw(-o, o);
    const float hx = draw(v[0] * -0.2f, v[0] * 0.2f), hy = draw(v[1] * -0.2f, v[1] * 0.2f),
                hz = draw(v[2] * -0.2f, 0.0f);
    particles_update(ps, seed);
    ASSERT_EQ(ps.created_count, 2u);
    const Particle& child = ps.particles[1];
    EXPECT_EQ(child.f32(16).to_host(), at[0] + ox);
    EXPECT_EQ(child.f32(20).to_host(), at[1] + oy);
    EXPECT_EQ(child.f32(24).to_host(), at[2] + oz);
    EXPECT_EQ(child.u32(28), before.u32(28)) << "the position's fourth word";
    EXPECT_EQ(child.f32(32).to_host(), k1 * v[0] + hx);
    EXPECT_EQ(child.f32(36).to_host(), k1 * v[1] + hy);
    EXPECT_EQ(child.f32(40).to_host(), k1 * v[2] + hz);
    EXPECT_EQ(child.f32(44).to_host(), k1 * v[3]);
    EXPECT_EQ(child.f32(12).to_host(), size * 0.8f) << "the parent's shrunk size";
    EXPECT_EQ(child.frames(), 2);
    EXPECT_EQ(child.i32(flame40::kOwner), 33);
    // The parent after the child's own two steps: slowed by k2, jittered
    // by a fifth (z only downward), put off by up to o.
    ps2_rand_angle(copy);
    rand_next(copy);
    const float k2 = draw(0.5f, 0.7f);
    float n[3] = {v[0] * k2, v[1] * k2, v[2] * k2};
    n[0] = n[0] + draw(n[0] * -0.2f, n[0] * 0.2f);
    n[1] = n[1] + draw(n[1] * -0.2f, n[1] * 0.2f);
    n[2] = n[2] + draw(n[2] * -0.2f, 0.0f);
    float q[3];
    for (int k = 0; k < 3; ++k) q[k] = at[k] + draw(-o, o);
    // Then the rest of its update moves it by its new velocity.
    const Particle& parent = ps.particles[0];
    EXPECT_EQ(parent.f32(16).to_host(), q[0] + n[0]);
    EXPECT_EQ(parent.f32(20).to_host(), q[1] + n[1]);
    EXPECT_EQ(parent.f32(24).to_host(), q[2] + n[2]);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A flame that meets a floor on its first update: it bounces off it at a
// fiftieth of its speed, slows by 0.95 across, rises twice, and fades to
// 0.08 / (1 / 7 + 1) of full.
TEST(Flame40, TheFirstHitBouncesSlowsAndFades) {
    ParticleSystem ps = fl_system();
    ps.collision_world =
        std::make_shared<const formats::LevelCollision>(test::LevelBuilder().floor(24, 26, 24, 26, 20.0, 0).build());
    uint32_t seed = 9;
    const Ps2Vec at{flf(100.0f), flf(100.0f), flf(20.5f), flf(0.0f)};
    const Ps2Vec down{flf(0.1f), flf(0.05f), flf(-0.6f), flf(0.0f)};
    ASSERT_TRUE(particle_type40_spawn(ps, seed, at, down, 64, 0).first);
    particles_update(ps, seed);
    ASSERT_TRUE(particle_slot_live(ps, 0));
    const Particle& p = ps.particles[0];
    EXPECT_NE(p.u8(flame40::kFlags) & flame40::kHasHit, 0);
    EXPECT_NEAR(p.f32(flame40::kVelocity).to_host(), 0.1f * 0.02f * 0.95f, 1e-6f);
    EXPECT_NEAR(p.f32(flame40::kVelocity + 4).to_host(), 0.05f * 0.02f * 0.95f, 1e-6f);
    EXPECT_NEAR(p.f32(flame40::kVelocity + 8).to_host(), 0.6f * 0.02f + 0.016f, 1e-6f);
    EXPECT_EQ(p.u8(7), 17) << "0.08 / (1 / 7 + 1) x 256";
    EXPECT_EQ(p.i16(flame40::kImpacts), 1);
    EXPECT_NEAR(p.f32(24).to_host(), 20.055f, 1e-3f) << "put off the floor along its normal";
}

}  // namespace
}  // namespace qz::game
