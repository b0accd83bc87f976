// The flame tongue, type 40: its spawn's draws, its split, its segment
// records and its crawl after a hit.
#include <gtest/gtest.h>

#include <cstdint>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type40.hpp"
#include "qz-game/src/rng/rng.hpp"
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

TEST(Flame40, GameCodesFlameLaysSegmentsThenSplitsOnItsEighteenthUpdate) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 9;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 33).first);
    for (int u = 1; u <= 17; ++u) {
        particles_update(ps, seed);
        ASSERT_EQ(ps.live_count, 1) << u;
    }
    EXPECT_EQ(ps.flame_segments.size(), 17u);
    const auto& seg = ps.flame_segments.front();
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
    EXPECT_EQ(ps.flame_segments.size(), 17u) << "the split lays no segment";
    ASSERT_EQ(ps.created_count, 2u);
    EXPECT_EQ(ps.particles[0].u8(flame40::kFlags) & 0x88, 0x88);
    EXPECT_EQ(ps.particles[1].u8(flame40::kFlags), 136);
}

TEST(Flame40, AfterTheSplitBothShrinkAndGo) {
    ParticleSystem ps = fl_system();
    uint32_t seed = 9;
    ASSERT_TRUE(particle_type40_spawn(ps, seed, kFlAt, kFlVel, 64, 0).first);
    int updates = 0;
    while (ps.live_count > 0 && updates < 500) {
        particles_update(ps, seed);
        ++updates;
    }
    EXPECT_LT(updates, 500);
    EXPECT_EQ(ps.killed_count, ps.created_count);
    EXPECT_EQ(ps.flame_segments.size(), 17u);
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
