/*
 * Checks the particle vector routines bit by bit against the same arithmetic spelled out with
 * ps2_add, ps2_sub and ps2_mul. WordDraw feeds the first three tests with words that lean towards
 * awkward exponents, and each of those tests starts its own draw from the same seed. Death tests
 * pin the first index past the end, and the last test holds hand-worked values for saturation,
 * zero exponents and conversions to and from integers.
 */
#include "qz-game/src/particles/vectors.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

Ps2Float pf(float v) { return Ps2Float::from_host(v); }

// Random words over the whole range, with zero exponents, the largest
// exponent and small integers mixed in.
struct WordDraw {
    uint32_t seed = 0x5eed;
    Ps2Float next() {
        const uint32_t r = rand_next(seed);
        // The low three bits choose the kind and also stay in the mantissa of cases 0, 1 and
        // default. Cases 0 to 2 take one value each, the default the other five.
        switch (r & 7) {
        case 0: return Ps2Float::from_bits(r & 0x807FFFFFu);           // zero exponent
        case 1: return Ps2Float::from_bits((r & 0x807FFFFFu) | 0x7F800000u);  // the largest exponent
        // r >> 20 is 0 to 4095, so this gives whole numbers from -2048 to 2047, all exact in a
        // float.
        case 2: return pf(static_cast<float>(static_cast<int32_t>(r >> 20) - 2048));
        // The exponent field lands in 96 to 159, since the bit 23 kept from r can only raise an
        // even value by one. Products of two such words neither vanish nor saturate.
        default: return Ps2Float::from_bits((r & 0x80FFFFFFu) | ((96u + ((r >> 24) & 63u)) << 23));
        }
    }
    // Braces evaluate left to right, so the lanes take consecutive draws in a fixed order.
    ParticleVec3 vec3() { return {next(), next(), next()}; }
    Ps2Vec vec4() { return {next(), next(), next(), next()}; }
};

uint32_t bits(Ps2Float v) { return v.bits; }

TEST(ParticleVectors, RecordRoutinesAgainstAPlainModel) {
    WordDraw d;
    for (int n = 0; n < 2000; ++n) {
        Particle p;
        for (uint32_t k = 0; k < 16; ++k) p.set_f32(4 * k, d.next());
        const ParticleVec3 a = d.vec3();
        const ParticleVec3 pv = particle_pos_plus_vel(p);
        const ParticleVec3 va = particle_vel_plus(p, a);
        for (uint32_t c = 0; c < 3; ++c) {
            ASSERT_EQ(bits(pv[c]), bits(ps2_add(p.f32(16 + 4 * c), p.f32(32 + 4 * c)))) << n << " " << c;
            ASSERT_EQ(bits(va[c]), bits(ps2_add(p.f32(32 + 4 * c), a[c]))) << n << " " << c;
        }
        // Offsets count from the base 8, giving bytes 8, 20, 12 and 48. They are out of order on
        // purpose of the check: lanes must follow the list, not the addresses.
        const auto four = particle_vec4_at(p, 8, {0, 12, 4, 40});
        ASSERT_EQ(bits(four[0]), p.u32(8));
        ASSERT_EQ(bits(four[1]), p.u32(20));
        ASSERT_EQ(bits(four[2]), p.u32(12));
        ASSERT_EQ(bits(four[3]), p.u32(48));
    }
    Particle p;
    // 48 + 16 is byte 64, just past the last word at 60; the other three offsets still fit.
    EXPECT_DEATH((void)particle_vec4_at(p, 48, {0, 4, 8, 16}), "index out of bounds");
}

TEST(ParticleVectors, PlainVectorRoutinesAgainstAPlainModel) {
    WordDraw d;
    for (int n = 0; n < 5000; ++n) {
        const ParticleVec3 v = d.vec3();
        const Ps2Float s = d.next();
        const ParticleVec3 sq = vec3_squares_ps2(v), sc = vec3_scale_ps2(v, s);
        for (uint32_t c = 0; c < 3; ++c) {
            // Squaring turns a zero exponent into the all-clear word whatever its sign or
            // mantissa, while scaling below is a bare ps2_mul.
            const Ps2Float want = v[c].exponent() == 0 ? Ps2Float{} : ps2_mul(v[c], v[c]);
            ASSERT_EQ(bits(sq[c]), bits(want)) << n;
            ASSERT_EQ(bits(sc[c]), bits(ps2_mul(v[c], s))) << n;
        }
        const Ps2Vec a = d.vec4(), b = d.vec4(), c = d.vec4(), e = d.vec4(), x = d.vec4();
        for (int k = 0; k < 4; ++k) {
            // Each addition rounds, so the sum must run in this order: x, y, z, then w.
            Ps2Float want = ps2_mul(a[k], x.x);
            want = ps2_add(want, ps2_mul(b[k], x.y));
            want = ps2_add(want, ps2_mul(c[k], x.z));
            want = ps2_add(want, ps2_mul(e[k], x.w));
            ASSERT_EQ(bits(matrix_row_dot(a, b, c, e, x, static_cast<uint32_t>(k))), bits(want)) << n << " " << k;
        }
    }
    EXPECT_DEATH((void)matrix_row_dot({}, {}, {}, {}, {}, 4), "index out of bounds");
}

TEST(ParticleVectors, ViewRoutinesAgainstAPlainModel) {
    WordDraw d;
    for (int n = 0; n < 3000; ++n) {
        ViewRecordWords r{};
        // Multiples of 1/64 from -512 up to just under 512, all exact in a float.
        for (Ps2Float& w : r) w = pf(static_cast<float>(static_cast<int32_t>(rand_next(d.seed) >> 16) - 32768) / 64.0f);
        const ParticleVec3 v = d.vec3();
        const std::array<float, 3> h{v[0].to_host(), v[1].to_host(), v[2].to_host()};
        const ParticleVec3 off = view_point_offset_ps2(v, r), rows = view_rows_apply_ps2(r, v);
        // The host versions get the same inputs but are held to host arithmetic below, not to the
        // console results, because the two can round differently.
        const std::array<float, 3> hoff = view_point_offset(h, r), hrows = view_rows_apply(r, h);
        for (uint32_t c = 0; c < 3; ++c) {
            ASSERT_EQ(bits(off[c]), bits(ps2_sub(v[c], r[13 + c]))) << n;
            const Ps2Float xy = ps2_add(ps2_mul(v[0], r[4 + c]), ps2_mul(v[1], r[7 + c]));
            ASSERT_EQ(bits(rows[c]), bits(ps2_add(xy, ps2_mul(v[2], r[10 + c])))) << n;
            const float want_off = h[c] - r[13 + c].to_host();
            const float hxy = r[4 + c].to_host() * h[0] + r[7 + c].to_host() * h[1];
            const float want_rows = hxy + r[10 + c].to_host() * h[2];
            ASSERT_EQ(std::bit_cast<uint32_t>(hoff[c]), std::bit_cast<uint32_t>(want_off)) << n;
            ASSERT_EQ(std::bit_cast<uint32_t>(hrows[c]), std::bit_cast<uint32_t>(want_rows)) << n;
        }
    }
    // Row c is made of words 4 + c, 7 + c and 10 + c: a unit x picks column words 4..6.
    ViewRecordWords r{};
    for (uint32_t w = 0; w < 16; ++w) r[w] = pf(static_cast<float>(w));
    const ParticleVec3 x = view_rows_apply_ps2(r, {pf(1), pf(0), pf(0)});
    EXPECT_EQ(x, (ParticleVec3{pf(4), pf(5), pf(6)}));
    const ParticleVec3 z = view_rows_apply_ps2(r, {pf(0), pf(0), pf(1)});
    EXPECT_EQ(z, (ParticleVec3{pf(10), pf(11), pf(12)}));
    // Words 13 to 15 hold 13, 14 and 15, so 20 minus each gives 7, 6 and 5.
    EXPECT_EQ(view_point_offset({20, 20, 20}, r), (std::array<float, 3>{7, 6, 5}));
}

TEST(ParticleVectors, TheEdgeCases) {
    // A square beyond the IEEE range is still a console float; one beyond the
    // console's range saturates to its largest float.
    const ParticleVec3 sq = vec3_squares_ps2({pf(3.0e19f), pf(-3.0f), Ps2Float::from_bits(0x00400000u)});
    EXPECT_EQ(sq[0].bits, 0x7FFFFFFFu);
    // 2.0e19 squared is about 4e38, above the IEEE maximum of 3.4e38 yet below the console's
    // 6.8e38, so it keeps exponent 255 without saturating.
    EXPECT_EQ(vec3_squares_ps2({pf(2.0e19f), pf(0), pf(0)})[0].exponent(), 255u);
    EXPECT_EQ(sq[1], pf(9.0f));
    EXPECT_EQ(sq[2].bits, 0u) << "a zero exponent squares to 0";
    const ParticleVec3 unit = ints_to_unit_ps2({65535, 0, 32768});
    EXPECT_EQ(unit[0], pf(1.0f));
    EXPECT_EQ(unit[1], pf(0.0f));
    EXPECT_EQ(unit[2], pf(0.50000763f));
    // The scale is 255 with truncation: 0.5 gives 127.5 and so 127. Nothing is clamped to a byte,
    // hence 510 for 2.0.
    EXPECT_EQ(unit_to_bytes_ps2({pf(1.0f), pf(0.5f), pf(0.0f), pf(2.0f)}), (std::array<int32_t, 4>{255, 127, 0, 510}));
    // Truncation goes towards zero, so -127.5 becomes -127 and not -128; values too large for an
    // int32_t stop at its limits.
    EXPECT_EQ(unit_to_bytes_ps2({pf(0.003f), pf(-0.5f), pf(1.0e30f), pf(-1.0e30f)}),
              (std::array<int32_t, 4>{0, -127, INT32_MAX, INT32_MIN}));
    EXPECT_EQ(ints_to_unit_ps2({-65535, 131070, 1})[0], pf(-1.0f));
    EXPECT_EQ(ints_to_unit_ps2({-65535, 131070, 1})[1], pf(2.0f));
}

}  // namespace
}  // namespace qz::game
