// The missiles' smoke puff: its draws with and without a particle system,
// the two smokes' places, lifetimes and bytes, and the spark turned about
// the moby's first row against a plainly written rotation.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using MsV3 = std::array<float, 3>;
// The missile's slot in the arena's moby table. The rig, the puff and the spark test all reach it
// through this one constant.
constexpr uint64_t kMstMissile = 1;
// Two of these fields show in the tests below: 40 comes back as the first smoke's 16-bit word at
// byte 60 and 7 as the second's. Change them here and those expectations must change too.
const MissileSmokeStyle kMstStyle{0x00505050u, 40, 7, 25000.0f, 15, 50};

// Reads three neighbouring floats starting at byte o of the particle record. The tests pass 16 for
// the place and 32 for the velocity.
MsV3 mst_vec(const Particle& p, uint32_t o) { return {p.f32(o).to_host(), p.f32(o + 4).to_host(), p.f32(o + 8).to_host()}; }

// The missile at (100, 100, 10) with its rows: first (0, 1, 0), third
// (0, 0.6, 0.8), not square to the first.
struct SmokeRig : test::ArenaRig {
    // Owned by the rig but not attached to the context. A test that wants particles must point
    // ctx.particles at it before the puff, as the first test deliberately does not.
    ParticleSystem particles;
    SmokeRig() : ArenaRig(2) {
        MobyRecord& m = moby(kMstMissile);
        m.position = test::vec(100, 100, 10);
        // The matrix is a flat array of four floats a row, so after clearing it index 1 is the
        // first row's y, 9 and 10 are the third row's y and z, and 15 is the last corner.
        m.matrix = {};
        m.matrix[1] = ps2::kOne;
        m.matrix[9] = Ps2Float::from_host(0.6f);
        m.matrix[10] = Ps2Float::from_host(0.8f);
        m.matrix[15] = ps2::kOne;
    }
    void puff(const MsV3& d, float spread) { missile_smoke_puff_at(ctx, kMstMissile, d, spread, kMstStyle); }
    // Gives the used slots in rising order. The tests take entry 0 as the first smoke, 1 as the
    // second and 2 as the spark, which holds only while a fresh system hands out slots upwards in
    // that order. Slot 10, for example, is bit 2 of byte 1.
    std::vector<uint32_t> live() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < particles.particles.size(); ++i)
            if ((particles.in_use[i / 8] >> (i % 8) & 1) != 0) out.push_back(i);
        return out;
    }
};

// The seed must move on even when nothing can be drawn: seven steps here against eleven with a
// system attached. Later draws from the same seed depend on that count.
TEST(MissileSmoke, WithoutAParticleSystemItTakesSevenSteps) {
    SmokeRig r;
    const uint32_t before = r.ctx.seed;
    r.puff({1, 0, 0}, 0.2f);
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 7);
}

TEST(MissileSmoke, TwoSmokesAndASparkBehindTheMissile) {
    for (const uint32_t seed : {1u, 0x1234u, 0xCAFEF00Du}) {
        SmokeRig r;
        r.ctx.particles = &r.particles;
        r.ctx.seed = seed;
        // The model of the drift's draws.
        uint32_t m = seed;
        // Each declarator is finished before the next begins, so x, y and z surely take the first,
        // second and third draw. Arguments of one call would not promise that order.
        const float rx = rand_float_host(m, -1, 1), ry = rand_float_host(m, -1, 1), rz = rand_float_host(m, -1, 1);
        const float len = rand_float_host(m, 0.1f, 0.2f) / 60.0f;
        const float k = rand_float_host(m, 0.0016666668f, 0.016666668f);
        // The 0.5 is the spread handed to the puff below, so the first smoke lies between x = 100
        // and x = 100.5.
        const float along = rand_float_host(m, 0.0f, 1.0f) * 0.5f;
        const float rl = std::sqrt(rx * rx + ry * ry + rz * rz);
        // The random vector is brought to length len, then the recoil k is taken off along the
        // unit direction. For (2, 0, 0) that is (1, 0, 0), so only x loses anything.
        const MsV3 drift{rx / rl * len - k, ry / rl * len, rz / rl * len};
        // Fifteen bits of the draw modulo 255 give 0 to 254, so 255 never comes out.
        const uint8_t first_angle = static_cast<uint8_t>(((rand_next(m) >> 16) & 0x7fffu) % 255u);
        const uint8_t second_angle = static_cast<uint8_t>(((rand_next(m) >> 16) & 0x7fffu) % 255u);
        const uint32_t spark = rand_next(m);

        r.puff({2, 0, 0}, 0.5f);
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 11) << seed;
        const std::vector<uint32_t> live = r.live();
        // An assert, not an expect, because the three indexed reads below need all three entries.
        ASSERT_EQ(live.size(), 3u);
        const Particle& a = r.particles.particles[live[0]];
        const Particle& b = r.particles.particles[live[1]];
        const Particle& s = r.particles.particles[live[2]];
        EXPECT_EQ(a.u8(3), 'D');
        EXPECT_EQ(a.u8(8), first_angle);
        EXPECT_EQ(b.u8(8), second_angle);
        // The model stops after nine of the eleven draws, so the spark's byte is compared with the
        // seed as the puff leaves it.
        EXPECT_EQ(s.u8(8), r.ctx.seed & 0xFFu);
        EXPECT_NEAR(a.f32(16).to_host(), 100.0f + along, 1e-4f);
        EXPECT_EQ(b.f32(16).to_host(), 100.0f) << "the second at the missile";
        EXPECT_EQ(a.i16(60), 40);
        EXPECT_EQ(b.i16(60), 7);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(mst_vec(a, 32)[i], drift[i], 1e-6f) << i;
        // The spark: the third row x 0.02 turned by the drawn angle about
        // the first row, by Rodrigues' formula written out.
        const float angle = static_cast<float>(static_cast<int32_t>((spark >> 16) & 0xfffu) - 2048) *
                            3.14159265f / 2048.0f;
        const MsV3 axis{0, 1, 0};
        // The third row (0, 0.6, 0.8) times 0.02.
        const MsV3 base{0, 0.012f, 0.016f};
        const float dot = axis[1] * base[1];
        // With the axis along y the cross product is (0.016, 0, 0), so the turned spark is (0.016
        // sin, 0.012, 0.016 cos). A quarter turn gives about (0.016, 0.012, 0).
        const MsV3 cross{axis[1] * base[2], 0.0f, -axis[1] * base[0]};
        const MsV3 v = mst_vec(s, 32);
        for (size_t i = 0; i < 3; ++i) {
            const float want = base[i] * std::cos(angle) + cross[i] * std::sin(angle) +
                               axis[i] * dot * (1 - std::cos(angle));
            EXPECT_NEAR(v[i], want, 1e-5f) << seed << " " << i;
        }
    }
}

// A missile turned every way: its first row (0.48, 0.6, 0.64), its third
// (0.3, -0.2, 0.9), not square to the first, so that every term of the turn
// shows in the spark's velocity.
TEST(MissileSmoke, TheSparkTurnsAboutAnyFirstRow) {
    for (const uint32_t seed : {7u, 0x2468u, 0xBADC0DEu, 0x13579BDu}) {
        SmokeRig r;
        MobyRecord& m = r.moby(kMstMissile);
        // The first row has length 1 and the two rows' dot product is 0.144 - 0.12 + 0.576 = 0.6,
        // so the part of the formula along the axis does not vanish.
        const float rows[2][3] = {{0.48f, 0.6f, 0.64f}, {0.3f, -0.2f, 0.9f}};
        for (size_t i = 0; i < 3; ++i) {
            m.matrix[i] = Ps2Float::from_host(rows[0][i]);
            m.matrix[8 + i] = Ps2Float::from_host(rows[1][i]);
        }
        r.ctx.particles = &r.particles;
        r.ctx.seed = seed;
        uint32_t model = seed;
        for (int k = 0; k < 8; ++k) rand_next(model);  // the drift, recoil, place and the two smokes' bytes
        const uint32_t spark = rand_next(model);
        r.puff({0.0f, 1.0f, 0.0f}, 0.5f);
        const std::vector<uint32_t> live = r.live();
        ASSERT_EQ(live.size(), 3u);
        // Twelve bits of the draw, 0 to 4095, are centred on zero and scaled to the range from -pi
        // to just under pi. A value of 3072 gives 1024 steps, a quarter turn.
        const float angle = static_cast<float>(static_cast<int32_t>((spark >> 16) & 0xfffu) - 2048) *
                            3.14159265f / 2048.0f;
        const float n = std::sqrt(rows[0][0] * rows[0][0] + rows[0][1] * rows[0][1] + rows[0][2] * rows[0][2]);
        const MsV3 axis{rows[0][0] / n, rows[0][1] / n, rows[0][2] / n};
        const MsV3 base{rows[1][0] * 0.02f, rows[1][1] * 0.02f, rows[1][2] * 0.02f};
        const float dot = axis[0] * base[0] + axis[1] * base[1] + axis[2] * base[2];
        const MsV3 cross{axis[1] * base[2] - axis[2] * base[1], axis[2] * base[0] - axis[0] * base[2],
                         axis[0] * base[1] - axis[1] * base[0]};
        const MsV3 v = mst_vec(r.particles.particles[live[2]], 32);
        for (size_t i = 0; i < 3; ++i) {
            const float want = base[i] * std::cos(angle) + cross[i] * std::sin(angle) +
                               axis[i] * dot * (1 - std::cos(angle));
            EXPECT_NEAR(v[i], want, 1e-6f) << seed << " " << i;
        }
    }
}

// Along a direction with every lane: the recoil is against it, the first
// smoke and the spark a drawn part of the spread ahead along it.
TEST(MissileSmoke, TheRecoilAndThePlaceFollowTheWholeDirection) {
    // Length 5, so its unit vector is (0, 0.6, 0.8), the factors written out below. The puff must
    // normalise it: using it raw would make recoil and place five times too large.
    const MsV3 d{0.0f, 3.0f, 4.0f};
    for (const uint32_t seed : {3u, 0x5555u, 0xFEEDu}) {
        SmokeRig r;
        r.ctx.particles = &r.particles;
        r.ctx.seed = seed;
        uint32_t m = seed;
        const float rx = rand_float_host(m, -1, 1), ry = rand_float_host(m, -1, 1), rz = rand_float_host(m, -1, 1);
        const float len = rand_float_host(m, 0.1f, 0.2f) / 60.0f;
        const float k = rand_float_host(m, 0.0016666668f, 0.016666668f);
        const float along = rand_float_host(m, 0.0f, 1.0f) * 0.5f;
        const float rl = std::sqrt(rx * rx + ry * ry + rz * rz);
        const MsV3 drift{rx / rl * len, ry / rl * len - 0.6f * k, rz / rl * len - 0.8f * k};
        // With along = 0.25 the smoke belongs at (100, 100.15, 10.2).
        const MsV3 at{100.0f, 100.0f + 0.6f * along, 10.0f + 0.8f * along};
        r.puff(d, 0.5f);
        const std::vector<uint32_t> live = r.live();
        ASSERT_EQ(live.size(), 3u);
        const Particle& first = r.particles.particles[live[0]];
        const Particle& spark = r.particles.particles[live[2]];
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(mst_vec(first, 32)[i], drift[i], 1e-6f) << seed << " " << i;
            EXPECT_NEAR(mst_vec(first, 16)[i], at[i], 1e-4f) << seed << " " << i;
            // Compared exactly, since the spark shares the first smoke's place instead of drawing
            // one of its own.
            EXPECT_EQ(mst_vec(spark, 16)[i], mst_vec(first, 16)[i]) << "the spark at the first smoke " << i;
        }
    }
}

// The enemy routines' puff is the missiles' own, along the velocity given.
TEST(MissileSmoke, TheEnemyRoutinesPuffIsTheMissilesOwn) {
    SmokeRig routine, own;
    for (SmokeRig* r : {&routine, &own}) r->ctx.particles = &r->particles;
    GameEnemyRoutines routines;
    // The fourth lane, 7, has no counterpart in the direct call below, so equal results show that
    // it plays no part.
    routines.missile_smoke_puff(routine.ctx, kMstMissile, {2.0f, 3.0f, 5.0f, 7.0f}, 0.5f, kMstStyle);
    own.puff({2.0f, 3.0f, 5.0f}, 0.5f);
    ASSERT_EQ(routine.live().size(), 3u);
    // Whole particle records are compared, and the seed after them, so a draw too many or in
    // another order shows up as well.
    EXPECT_EQ(routine.particles.particles, own.particles.particles);
    EXPECT_EQ(routine.ctx.seed, own.ctx.seed);
}

}  // namespace
}  // namespace qz::game
