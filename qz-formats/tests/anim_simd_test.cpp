#include "qz-formats/src/anim_simd.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qz::formats {
namespace {

// Operand pairs that stress the sum: exponents close together and far apart,
// zeros with and without stray fraction bits, cancellation, the largest
// exponents.
// With `extreme` the exponents reach both ends of the range.
uint32_t operand(std::mt19937_64& rng, uint32_t near_exponent, bool extreme) {
    const uint32_t sign = static_cast<uint32_t>(rng() & 1) << 31;
    const uint32_t fraction = static_cast<uint32_t>(rng()) & 0x7fffff;
    switch (rng() % 16) {
    case 0: return sign;                    // a zero
    case 1: return sign | (fraction | 1);   // a zero exponent with fraction bits
    case 2: return sign | (extreme ? 254u : 157u) << 23 | fraction;
    case 3: return sign | 1u << 23 | fraction;
    case 4: return sign | 0x3f800000u;
    default: {
        const int32_t e = static_cast<int32_t>(near_exponent) + static_cast<int32_t>(rng() % 61) - 30;
        const uint32_t clamped = static_cast<uint32_t>(std::clamp(e, 1, extreme ? 254 : 157));
        return sign | clamped << 23 | fraction;
    }
    }
}

TEST(PoseSimd, LaneOperationsMatchTheConsole) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937_64 rng(77);
    size_t checked = 0, declined = 0;
    for (int round = 0; round < 200000; ++round) {
        const bool extreme = round % 10 == 0;
        uint32_t a[8], b[8], sum[8], prod[8], root[8];
        for (int i = 0; i < 8; ++i) {
            const uint32_t e = 1 + static_cast<uint32_t>(rng() % (extreme ? 254 : 157));
            a[i] = operand(rng, e, extreme);
            b[i] = rng() % 4 == 0 ? a[i] ^ 0x80000000u ^ (static_cast<uint32_t>(rng()) & 0xff) : operand(rng, e, extreme);
        }
        for (int op = 0; op < 3; ++op) {
            uint32_t* out = op == 0 ? sum : op == 1 ? prod : root;
            const bool ok = op == 0 ? simd_lanes_add(a, b, out) : op == 1 ? simd_lanes_mul(a, b, out) : simd_lanes_rsqrt(a, out);
            bool big = false;
            for (int i = 0; i < 8; ++i) {
                const Ps2Float x{a[i]}, y{b[i]};
                const Ps2Float want = op == 0 ? ps2_add(x, y) : op == 1 ? ps2_mul(x, y) : ps2_rsqrt(ps2::kOne, x);
                big |= want.exponent() >= 190 || x.exponent() >= 190 || (op < 2 && y.exponent() >= 190);
                if (ok) {
                    ASSERT_EQ(out[i], want.bits) << "op " << op << std::hex << " a " << a[i] << " b " << b[i];
                }
            }
            // The fast road may only decline when an operand or a result
            // reached 2^63, and must not for the sums and products of moderate values.
            if (!ok) {
                EXPECT_TRUE(big) << "op " << op << " declined without cause";
                EXPECT_TRUE(extreme || op == 2) << "op " << op << " declined moderate values";
                ++declined;
            } else {
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, declined * 2);
}

TEST(PoseSimd, DeclinesLargeValues) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    uint32_t a[8] = {0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000, 0x7f800001};
    uint32_t out[8];
    EXPECT_FALSE(simd_lanes_add(a, a, out));
    a[7] = 0x5f000000;  // 2^63 as an operand
    EXPECT_FALSE(simd_lanes_mul(a, a, out));
    a[7] = 0x5e800000;  // 2^62 doubled reaches 2^63
    EXPECT_FALSE(simd_lanes_add(a, a, out));
    a[7] = 0x5e000000;
    EXPECT_TRUE(simd_lanes_add(a, a, out));
    EXPECT_EQ(out[7], 0x5e800000u);
}

}  // namespace
}  // namespace qz::formats
