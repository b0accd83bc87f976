/*
 * Runs the thruster pack's flame emitter for single frames and checks everything it leaves behind:
 * sparks, puffs, the random seed and the pack's private block. A rig sets up the hero state, the
 * pack's position and matrix and, if asked, a point kept in the block. The expected values are
 * worked out beside it in plain host floats and mostly compared for exact equality, so the order
 * of draws and of float operations in the helpers matters. The seed has to be read before the
 * emit, which advances it. The last test runs two equal rigs, one through the emitter and one
 * through the object's particle routine, and compares the results.
 */
#include "qz-game/src/particles/thruster_flame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float tfw(float v) { return Ps2Float::from_host(v); }
using FlameTestV3 = std::array<float, 3>;

constexpr uint64_t kFlameTestPack = 1;
constexpr FlameTestV3 kFlameTestP{2.0f, -1.0f, 5.0f};
// The rows are not a rotation: R2 has length one, but R0 is shorter and R1 and R2 are not at right
// angles (their product is 0.48). The expected values therefore hold only when each row is used in
// its own place.
constexpr FlameTestV3 kFlameTestR0{0.8f, 0.0f, -0.36f}, kFlameTestR1{0.0f, 1.0f, 0.0f},
    kFlameTestR2{0.36f, 0.48f, 0.8f};
// Mostly below the new point: the gap is nearly vertical.
constexpr FlameTestV3 kFlameTestKept{1.95f, -1.1f, 3.6f};

struct FlameTestRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    // The particle system starts fresh, so the tests can read the sparks from slot 0 on and the
    // puffs right after them.
    explicit FlameTestRig(uint32_t state, bool kept, bool system = true) {
        *level.particles = particle_system_new(std::nullopt, {});
        level.hero.state = state;
        MobyRecord& m = level.table.records[kFlameTestPack];
        m.position = {tfw(kFlameTestP[0]), tfw(kFlameTestP[1]), tfw(kFlameTestP[2]), tfw(1.0f)};
        // The rows start at words 0, 4 and 8; the fourth word of each is not written here.
        for (uint32_t c = 0; c < 3; ++c) {
            m.matrix[c] = tfw(kFlameTestR0[c]);
            m.matrix[4 + c] = tfw(kFlameTestR1[c]);
            m.matrix[8 + c] = tfw(kFlameTestR2[c]);
        }
        // Word 12 of the block flags that a point is kept, and its three lanes lie at 16, 20 and
        // 24. The fourth word, at 28, is left to the emitter.
        if (kept) {
            pvar_write_u32(level.table, kFlameTestPack, 12, 1);
            for (uint32_t c = 0; c < 3; ++c)
                pvar_write_f32(level.table, kFlameTestPack, 16 + 4 * c, tfw(kFlameTestKept[c]));
        }
        no_system = !system;
    }
    // Only the context's pointer is cleared when this is set. The level keeps its system, so a
    // test can still read from it that nothing was created.
    bool no_system = false;
    void emit(uint64_t frame) {
        ServicesContext ctx = level.context(frame);
        if (no_system) ctx.particles = nullptr;
        thruster_pack_flame_emit(ctx, kFlameTestPack);
    }
    const ParticleSystem& ps() const { return *level.particles; }
    const std::vector<test::RecordingParticles::Type23Spawn>& puffs() const { return level.rig->particles.type23; }
};

// The spark velocity and the seed after the emitter's three first draws,
// written plainly.
struct FlameTestDraws {
    FlameTestV3 velocity{};
    uint32_t seed = 0;
};
// The seed is taken by value, so the caller's stays as it was. The two angles are separate draws,
// one for the cosine along R0 and one for the sine along R1, and the third draw is the speed
// against R2. Swapping any of these calls changes the velocity.
FlameTestDraws flame_test_draws(uint32_t seed) {
    FlameTestDraws d;
    const float a1 = ps2_rand_angle(seed).to_host();
    const float a2 = ps2_rand_angle(seed).to_host();
    const float k = rand_float_host(seed, 0.01f, 0.03f);
    for (uint32_t c = 0; c < 3; ++c)
        d.velocity[c] =
            (kFlameTestR1[c] * (0.05f * host::sin_f32(a2)) + kFlameTestR0[c] * (0.05f * host::cos_f32(a1))) -
            kFlameTestR2[c] * k;
    d.seed = seed;
    return d;
}

// The point the puffs start from and the block keeps for the next emit: 0.3 back from the position
// along R2, here about (1.892, -1.144, 4.76).
FlameTestV3 flame_test_q() {
    return {kFlameTestP[0] - 0.3f * kFlameTestR2[0], kFlameTestP[1] - 0.3f * kFlameTestR2[1],
            kFlameTestP[2] - 0.3f * kFlameTestR2[2]};
}

TEST(ThrusterFlame, SparksPuffsAndTheKeptPoint) {
    struct Case {
        const char* what;
        uint32_t state;
        bool kept;
        uint64_t frame;
        int sparks;
        size_t puffs;
        float size_high, rise;
        uint32_t colour;
    };
    // States 0 and 8 throw sparks on frame 7, which is no multiple of three; state 129 does so on
    // 9 and 3 but not on 10. A kept point adds the second spark and the puffs between, except that
    // state 129 never gets puffs between.
    const Case cases[] = {
        {"on foot, nothing kept", 0, false, 7, 1, 1, 1.075f, 0.025f, 0x808080},
        {"on foot, a kept point: two sparks, three puffs between", 0, true, 7, 2, 4, 1.075f, 0.025f, 0x808080},
        {"gliding: one puff between", 8, true, 7, 2, 2, 1.0165f, -0.05833333f, 0xA0A0A0},
        {"hovering on a third frame: sparks, no puffs between", 129, true, 9, 2, 1, 1.037f, -0.025f, 0xA0A0A0},
        {"hovering on another frame: no sparks", 129, true, 10, 0, 1, 1.037f, -0.025f, 0xA0A0A0},
        {"hovering, nothing kept", 129, false, 3, 1, 1, 1.037f, -0.025f, 0xA0A0A0},
    };
    for (const Case& c : cases) {
        FlameTestRig flame(c.state, c.kept);
        // Taken before the emit, while the level still holds the starting seed.
        const FlameTestDraws d = flame_test_draws(flame.level.seed);
        flame.emit(c.frame);
        const ParticleSystem& ps = flame.ps();
        EXPECT_EQ(ps.created_count, uint64_t(c.sparks) + c.puffs) << c.what;
        uint32_t seed = d.seed;
        for (int s = 0; s < c.sparks; ++s) {
            const Particle& p = ps.particles[uint32_t(s)];
            EXPECT_EQ(p.type(), 21) << c.what;
            // Each spark takes one more draw and uses its low byte as angle; the velocity is drawn
            // once and shared by both.
            EXPECT_EQ(p.angle(), rand_next(seed) & 0xFF) << c.what << " spark " << s;
            EXPECT_EQ(p.size(), tfw(10000.0f)) << c.what;
            EXPECT_EQ(p.frames(), 10) << c.what;
            EXPECT_EQ(p.u32(48), 0x4F007FFFu) << c.what;
            EXPECT_EQ(p.u32(52), 0x1FFFFFFFu) << c.what;
            EXPECT_EQ(p.u16(58), 1) << c.what;
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(p.f32(32 + 4 * k), tfw(d.velocity[k])) << c.what << " velocity " << k;
                // The second spark lies halfway between the pack's position and the kept point, at
                // about (1.975, -1.05, 4.3). It is measured from the position itself, not from the
                // set-back point of the puffs.
                const float at = s == 0 ? kFlameTestP[k] : (kFlameTestP[k] + kFlameTestKept[k]) * 0.5f;
                EXPECT_EQ(p.f32(16 + 4 * k), tfw(at)) << c.what << " spark " << s << " lane " << k;
            }
            EXPECT_EQ(p.f32(28), tfw(1.0f)) << c.what;
            EXPECT_EQ(p.f32(44), ps2::kZero) << c.what;
        }
        // The last draw comes after the sparks' angles and is made even on a frame without sparks.
        // It advances the local seed, which the next check then compares with the level's.
        const uint32_t count = rand_field15(rand_next(seed)) % 10;
        EXPECT_EQ(flame.level.seed, seed) << c.what << ": the draws in order";
        EXPECT_EQ(pvar_read_u32(flame.level.table, kFlameTestPack, 0), count) << c.what;

        ASSERT_EQ(flame.puffs().size(), c.puffs) << c.what;
        const FlameTestV3 q = flame_test_q();
        for (size_t k = 0; k < c.puffs; ++k) {
            const auto& puff = flame.puffs()[k];
            EXPECT_EQ(puff.words, (Type23Words{tfw(0.05f), tfw(1.01f), tfw(c.size_high), tfw(30000.0f)}))
                << c.what;
            EXPECT_EQ(puff.a, 6) << c.what;
            EXPECT_EQ(puff.b, c.colour) << c.what;
            // The first two lanes follow R2, while the third depends on the state and so comes
            // from the table.
            EXPECT_EQ(puff.q,
                      (Ps2Vec{tfw(-0.075f * kFlameTestR2[0]), tfw(-0.075f * kFlameTestR2[1]), tfw(c.rise), ps2::kZero}))
                << c.what;
            FlameTestV3 at = q;
            if (k > 0) {
                const FlameTestV3 dd{kFlameTestKept[0] - q[0], kFlameTestKept[1] - q[1], kFlameTestKept[2] - q[2]};
                const float len = host::sqrt_f32((dd[0] * dd[0] + dd[1] * dd[1]) + dd[2] * dd[2]);
                // Steps of a sixth of the gap, counted from the new point: on foot the puffs lie
                // at about 1/6, 2/6 and 3/6, so the first is near z 4.76 - 1.16 / 6 = 4.567.
                // Multiplying by the length and dividing it out again can round, and the
                // comparison below is exact, so the expression must not be shortened.
                const float t = float(k) * 0.16667f * len / len;
                for (uint32_t j = 0; j < 3; ++j) at[j] = q[j] + dd[j] * t;
            }
            EXPECT_EQ(puff.p, (Ps2Vec{tfw(at[0]), tfw(at[1]), tfw(at[2]), tfw(1.0f)})) << c.what << " puff " << k;
            EXPECT_EQ(ps.particles[uint32_t(c.sparks) + uint32_t(k)].blend(), 68) << c.what;
        }
        // The new point is kept in every case, also when none was kept before or no sparks were
        // thrown.
        EXPECT_EQ(pvar_read_u32(flame.level.table, kFlameTestPack, 12), 1u) << c.what;
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(pvar_read_word(flame.level.table, kFlameTestPack, 16 + 4 * j), tfw(q[j])) << c.what;
        EXPECT_EQ(pvar_read_word(flame.level.table, kFlameTestPack, 28), tfw(1.0f)) << c.what;
    }
}

TEST(ThrusterFlame, AKeptPointOnTheNewOneGivesPuffsThere) {
    FlameTestRig flame(0, true);
    const FlameTestV3 q = flame_test_q();
    // The kept point now equals the new one, so the gap has length zero and a division by it would
    // give no number. The three puffs between must still appear, all at the new point.
    for (uint32_t c = 0; c < 3; ++c) pvar_write_f32(flame.level.table, kFlameTestPack, 16 + 4 * c, tfw(q[c]));
    flame.emit(1);
    ASSERT_EQ(flame.puffs().size(), 4u);
    for (const auto& puff : flame.puffs()) EXPECT_EQ(puff.p, (Ps2Vec{tfw(q[0]), tfw(q[1]), tfw(q[2]), tfw(1.0f)}));
}

TEST(ThrusterFlame, WithoutAParticleSystemOnlyTheDrawsAndTheBlock) {
    FlameTestRig flame(0, true, false);
    const FlameTestDraws d = flame_test_draws(flame.level.seed);
    flame.emit(3);
    uint32_t seed = d.seed;
    EXPECT_EQ(pvar_read_u32(flame.level.table, kFlameTestPack, 0), rand_field15(rand_next(seed)) % 10);
    // Three draws for the velocity and one for the count; without a system the sparks' own angle
    // draws are not made, though a kept point would otherwise give two.
    EXPECT_EQ(flame.level.seed, seed) << "four draws";
    EXPECT_TRUE(flame.puffs().empty());
    EXPECT_EQ(flame.ps().created_count, 0u);
    EXPECT_EQ(pvar_read_word(flame.level.table, kFlameTestPack, 16), tfw(flame_test_q()[0]));
}

// The thruster effect object's particles, as the game's particle routines
// run them: the pack's flame laid at the object, the same draws, spawns and
// block as the flame itself, for each state that changes it, with and
// without a kept point, with and without a particle system.
TEST(ThrusterEffectObject, ItsParticlesAreThePacksFlameAtTheObject) {
    for (uint32_t state : {0u, kThrusterGlideState, kThrusterHoverState}) {
        for (bool kept : {false, true}) {
            for (bool system : {true, false}) {
                // Two rigs, because an emit changes the seed and the block; a second run on the
                // same rig would start from the point the first one kept.
                FlameTestRig flame(state, kept, system), effect(state, kept, system);
                // Nine is a multiple of three, a frame on which the hovering case above throws its
                // sparks too.
                flame.emit(9);
                ServicesContext ctx = effect.level.context(9);
                if (!system) ctx.particles = nullptr;
                GameParticleRoutines game;
                game.infobot_effect(ctx, kFlameTestPack);
                effect.level.seed = ctx.seed;
                const std::string what = std::to_string(state) + (kept ? " kept" : "") + (system ? "" : " no system");
                EXPECT_EQ(ctx.seed, flame.level.seed) << what;
                // Compares the whole block, so the count, the flag and the kept point must all
                // agree.
                EXPECT_EQ(effect.level.table.records[kFlameTestPack].pvars, flame.level.table.records[kFlameTestPack].pvars)
                    << what;
                EXPECT_EQ(effect.ps().live_count, flame.ps().live_count) << what;
                EXPECT_EQ(effect.puffs().size(), flame.puffs().size()) << what;
                EXPECT_EQ(pvar_read_u32(effect.level.table, kFlameTestPack, 12), 1u) << what << ": effect started";
                EXPECT_EQ(pvar_read_word(effect.level.table, kFlameTestPack, 28), tfw(1.0f)) << what;
                EXPECT_LT(pvar_read_u32(effect.level.table, kFlameTestPack, 0), 10u) << what;
                if (system && state != kThrusterHoverState) {
                    EXPECT_GT(effect.ps().live_count, 0) << what;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qz::game
