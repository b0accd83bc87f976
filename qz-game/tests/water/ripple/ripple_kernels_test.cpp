// The ripple step and blend on one grid, point by point and in lanes, word
// for word against a model written with the plain console operations. The
// grids are drawn from words that meet every rule of the console's sum and
// product: zeros of both signs and zeros with a stray fraction, exponents
// that saturate and that underflow, sums that cancel, operands too far apart
// to meet, and the guard bit's boundary.
#include "qz-game/src/water/ripple/ripple_kernels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/water/ripple/console_lanes.hpp"

namespace qz::game {
namespace {

using formats::ps2_add;
using formats::ps2_mul;
using formats::test::SplitMix;

using Grid = std::array<uint32_t, kWaterGridPoints>;

uint32_t pool_word(SplitMix& r) {
    static constexpr uint32_t kPool[] = {
        0x00000000, 0x80000000, 0x00000001, 0x807FFFFF,  // zeros, two with a fraction
        0x00800000, 0x80800001, 0x01000000, 0x01800000,  // exponents 1 to 3: a quarter is zero
        0x02000000, 0x02800003, 0x82800000,              // exponents 4 and 5: the sixteenth's edge
        0x3F800000, 0xBF800000, 0x3F800001, 0xBF7FFFFF,  // near one, both signs
        0x33000000, 0x33800000, 0xB3000001,              // 2^-25 and 2^-24 beside one
        0x7F7FFFFF, 0xFF7FFFFF, 0x7FFFFFFF, 0xFFFFFFFF,  // the largest magnitudes
        0x7F800000, 0xFF000000,                          // sums past the exponent 255
    };
    if (r.below(3) == 0) return r.u32();
    return kPool[r.below(sizeof kPool / sizeof kPool[0])];
}

uint32_t model_quarter(uint32_t h) { return ((h >> 23) & 0xFF) < 3 ? (h & 0x80000000u) : h - (2u << 23); }
uint32_t model_sixteenth(uint32_t h) { return ((h >> 23) & 0xFF) < 5 ? (h & 0x80000000u) : h - (4u << 23); }

Grid model_step(const Grid& newest, Grid out, uint32_t threshold) {
    constexpr int kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int r = 1; r <= 16; ++r)
        for (int c = 1; c <= 16; ++c) {
            Ps2Float sum{};
            for (int i = 0; i < 8; ++i) {
                const Ps2Float q{model_quarter(newest[19 * (r + kAround[i][0]) + c + kAround[i][1]])};
                sum = i == 0 ? q : ps2_add(sum, q);
            }
            uint32_t& o = out[19 * r + c];
            Ps2Float v = formats::ps2_sub(sum, formats::ps2_flush_zero(Ps2Float{o}));
            if ((v.bits & 0x7FFFFFFFu) >= threshold) v = formats::ps2_sub(v, Ps2Float{model_sixteenth(v.bits)});
            o = v.bits;
        }
    return out;
}

Grid random_grid(SplitMix& r) {
    Grid g{};
    for (uint32_t& x : g) x = pool_word(r);
    return g;
}

// Both forms; the lanes only where the host has them.
std::vector<bool> forms() {
    if (water_lanes::water_lanes_available()) return {false, true};
    return {false};
}

TEST(RippleStepGrid, BothFormsMatchThePlainModel) {
    constexpr uint32_t kThresholds[] = {0, 1, 0x3C23D70A, 0x3F800000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const bool lanes : forms())
        for (uint64_t trial = 0; trial < 60; ++trial) {
            SplitMix r{trial + 7};
            const uint32_t threshold = kThresholds[trial % 6];
            const Grid newest = random_grid(r), old = random_grid(r);
            Grid out = old;
            ripple_step_grid(newest, out, threshold, lanes);
            const Grid want = model_step(newest, old, threshold);
            for (size_t i = 0; i < kWaterGridPoints; ++i)
                ASSERT_EQ(out[i], want[i]) << "lanes " << lanes << " trial " << trial << " point " << i;
        }
}

TEST(RippleStepGrid, CancellingAndNegativeZeroSums) {
    // Every neighbour -0: the sum of negative zeros stays -0, and less a +0
    // old value it is -0 still; less a -0 it is +0. Equal and opposite
    // neighbours cancel to +0.
    struct Case {
        uint32_t even, odd, old;  // newest by the parity of row + column
    };
    for (const bool lanes : forms())
        for (const Case c : {Case{0x80000000, 0x80000000, 0}, Case{0x80000000, 0x80000000, 0x80000000},
                             Case{0x40000000, 0xC0000000, 0}, Case{0x80400000, 0x00400000, 0x80000001}}) {
            Grid newest{}, old{};
            for (size_t i = 0; i < kWaterGridPoints; ++i) {
                newest[i] = ((i / 19 + i % 19) % 2) == 0 ? c.even : c.odd;
                old[i] = c.old;
            }
            Grid out = old;
            ripple_step_grid(newest, out, 0, lanes);
            EXPECT_EQ(out, model_step(newest, old, 0)) << "lanes " << lanes << " even " << c.even;
        }
}

Grid model_blend(const Grid& previous, const Grid& newest, Ps2Float t, Ps2Float s) {
    Grid out{};
    for (size_t i = 0; i < kWaterGridPoints; ++i)
        out[i] = ps2_add(ps2_mul(t, Ps2Float{previous[i]}), ps2_mul(s, Ps2Float{newest[i]})).bits;
    return out;
}

TEST(RippleBlendGrid, BothFormsMatchThePlainModel) {
    // Weights of the tick (s from 0.2 up in tenths), zeros, a zero with a
    // fraction, and weights whose products saturate or underflow.
    constexpr uint32_t kWeights[] = {0x3E4CCCCD, 0x3F4CCCCE, 0x00000000, 0x80000000, 0x00000005,
                                     0x7F000000, 0xFF7FFFFF, 0x00800000, 0x3F800000, 0xBF800001};
    for (const bool lanes : forms())
        for (uint64_t trial = 0; trial < 40; ++trial) {
            SplitMix r{trial + 100};
            const Ps2Float t{kWeights[trial % 10]}, s{kWeights[(trial / 10 + trial) % 10]};
            const Grid previous = random_grid(r), newest = random_grid(r);
            Grid blend{};
            ripple_blend_grid(previous, newest, blend, t, s, lanes);
            const Grid want = model_blend(previous, newest, t, s);
            for (size_t i = 0; i < kWaterGridPoints; ++i)
                ASSERT_EQ(blend[i], want[i]) << "lanes " << lanes << " trial " << trial << " point " << i;
        }
}

}  // namespace
}  // namespace qz::game
