/*
 * Checks the inverse transform, half-sample prediction, two-way averaging and residual placement
 * against slow models written straight from the rules. Each test prepares an input, gives it to
 * the routine under test and to a model or a hand-worked value, and compares the integer results.
 * Random input comes from fixed seeds, so a failure repeats. The tests share helpers but no state,
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "qz-video/src/mpeg2_slice.hpp"
#include "qz-video/src/vlc.hpp"
#include "qz-video/tests/support/mpeg2_models.hpp"

namespace {

using namespace qz::video;

// The stream tests compare decoded blocks with this same model, so both test programs hold the
// decoder to one definition of the single-precision result.
Block plain_idct_float(const Block& in) { return qz::video::test::model_idct_float(in); }

// The same in double precision: the reference the single-precision result is
// held to.
Block plain_idct_double(const Block& in) {
    // Needs no initial value: the two outer loops assign all 64 entries before the return.
    Block out;
    const double pi = std::acos(-1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    // The scale is sqrt(1/8) for frequency 0 and 1/2 otherwise. A block with only
                    // in[0] set therefore gives in[0] / 8 in every sample, as sqrt(1/8) enters
                    // once per direction.
                    const double cu = u == 0 ? std::sqrt(0.125) : 0.5, cv = v == 0 ? std::sqrt(0.125) : 0.5;
                    s += cu * cv * in[v * 8 + u] * std::cos((2 * x + 1) * u * pi / 16) *
                         std::cos((2 * y + 1) * v * pi / 16);
                }
            // Halves round towards plus infinity: -1.5 becomes -1, where std::round would give -2.
            // The accuracy comparison counts equal samples, so the rounding rule has to match.
            out[y * 8 + x] = static_cast<int32_t>(std::floor(s + 0.5));
        }
    return out;
}

// Cycles through four kinds of block: full range, medium, small dense, and sparse. The seed alone
// fixes the sequence for a given standard library, so a failing block can be produced again.
std::vector<Block> random_blocks(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        Block b{};
        const int kind = i % 4;
        const int range = kind == 0 ? 2048 : kind == 1 ? 256 : 5;
        // The range is half open in effect: 2048 gives -2048 to 2047, the span of a 12-bit signed
        // coefficient.
        std::uniform_int_distribution<int> value(-range, range - 1);
        std::uniform_int_distribution<int> pos(0, 63);
        if (kind == 3) {
            // Sets at most three coefficients, from -500 to 400 in steps of 100. Positions may
            // coincide and a value may be 0, so some blocks hold fewer.
            for (int k = 0; k < 3; ++k) b[pos(rng)] = value(rng) * 100;  // sparse, rows left empty
        } else {
            for (auto& v : b) v = value(rng);
        }
        blocks.push_back(b);
    }
    return blocks;
}

TEST(VideoIdct, MatchesThePlainSinglePrecisionSumBitForBit) {
    for (const Block& in : random_blocks(2000, 7)) {
        Block got = in;
        // The transform works in place, hence the copy; the untouched input still goes to the
        // model.
        idct_8x8(got);
        ASSERT_EQ(got, plain_idct_float(in));
    }
}

// Accuracy rule: every sample within 1 of the double-precision transform
// rounded the same way, and at least 99 % of the samples equal to it.
// Sums beyond the 32-bit range saturate; lanes in range beside them keep
// their values.
TEST(VideoIdct, SaturatesBeyondTheIntegerRange) {
    for (int32_t extreme : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        Block in;
        in.fill(extreme);
        Block got = in;
        idct_8x8(got);
        EXPECT_EQ(got, plain_idct_float(in));
        // At sample 0 all cosines are positive, so the sum is about seven times the extreme value
        // and has to saturate to it.
        EXPECT_EQ(got[0], extreme);
        Block mixed{};
        mixed[0] = extreme;
        for (int u = 1; u < 8; ++u) mixed[u] = extreme;  // row 0 only: columns 0..7 differ in size
        mixed[8] = 12345;
        got = mixed;
        idct_8x8(got);
        EXPECT_EQ(got, plain_idct_float(mixed));
    }
}

TEST(VideoIdct, StaysWithinOneOfTheDoublePrecisionTransform) {
    int64_t samples = 0, equal = 0;
    for (const Block& in : random_blocks(2000, 11)) {
        Block got = in;
        idct_8x8(got);
        const Block ref = plain_idct_double(in);
        for (int i = 0; i < 64; ++i) {
            ASSERT_LE(std::abs(got[i] - ref[i]), 1) << i;
            ++samples;
            equal += got[i] == ref[i] ? 1 : 0;
        }
    }
    // Multiplying both sides keeps the 99 % rule in integers. With 2000 blocks there are 128000
    // samples, so at most 1280 may differ.
    EXPECT_GE(equal * 100, samples * 99);
}

TEST(VideoIdct, FlatAndEdgeBlocks) {
    Block dc{};
    dc[0] = 1032;  // DC 129 at precision 0
    idct_8x8(dc);
    for (int32_t v : dc) EXPECT_EQ(v, 129);
    Block zero{};
    idct_8x8(zero);
    for (int32_t v : zero) EXPECT_EQ(v, 0);
    Block negative{};
    // The most negative 12-bit value: -2048 / 8 = -256 in every sample. The transform itself does
    // not clamp to the sample range.
    negative[0] = -2048;
    idct_8x8(negative);
    for (int32_t v : negative) EXPECT_EQ(v, -256);
    // The basis: c(0) = sqrt(1/8), c(u) = 1/2 cos((2x + 1) u pi / 16).
    const auto& c = idct_basis();
    // The table is indexed frequency * 8 + position, so these three check the constant row, the
    // first cosine, and the last entry at u = 7, x = 7.
    EXPECT_FLOAT_EQ(c[0], 0.35355339f);
    EXPECT_FLOAT_EQ(c[1 * 8 + 0], 0.5f * std::cos(std::acos(-1.0f) / 16));
    EXPECT_FLOAT_EQ(c[7 * 8 + 7], 0.5f * static_cast<float>(std::cos(15 * 7 * std::acos(-1.0) / 16)));
}

// Half-sample prediction as the rule reads: clamp each coordinate to the
// plane, then average with rounding.
void plain_halfpel(uint8_t* dst, int ds, const uint8_t* src, int ss, int w, int h, int x, int y, int vx, int vy,
                   int bw, int bh) {
    // Clamping uses the width and height of the plane, while the row offset uses the stride. The
    // two differ when a field is read with doubled stride.
    auto at = [&](int px, int py) { return int{src[std::clamp(py, 0, h - 1) * ss + std::clamp(px, 0, w - 1)]}; };
    // Floor, not truncation, keeps negative vectors right: -1 starts at sample -1 and averages it
    // with sample 0. Truncation would start at 0.
    const int fx = x + static_cast<int>(std::floor(vx / 2.0)), fy = y + static_cast<int>(std::floor(vy / 2.0));
    // In C++ -1 % 2 is -1, so the test is for non-zero rather than for 1.
    const bool hx = (vx % 2) != 0, hy = (vy % 2) != 0;
    for (int i = 0; i < bh; ++i)
        for (int j = 0; j < bw; ++j) {
            const int a = at(fx + j, fy + i), b = at(fx + j + 1, fy + i), c = at(fx + j, fy + i + 1),
                      d = at(fx + j + 1, fy + i + 1);
            int v = a;
            if (hx && hy)
                v = (a + b + c + d + 2) / 4;
            else if (hx)
                v = (a + b + 1) / 2;
            else if (hy)
                v = (a + c + 1) / 2;
            dst[i * ds + j] = static_cast<uint8_t>(v);
        }
}

TEST(VideoPrediction, HalfSampleBlocksMatchTheClampedModelInsideAndAtTheEdges) {
    std::mt19937 rng(3);
    const int w = 48, h = 32;
    std::vector<uint8_t> plane(w * h);
    for (auto& v : plane) v = static_cast<uint8_t>(rng());
    std::uniform_int_distribution<int> vec(-70, 70);
    for (int trial = 0; trial < 3000; ++trial) {
        const int bw = trial % 2 == 0 ? 16 : 8, bh = trial % 3 == 0 ? 8 : (trial % 3 == 1 ? 16 : 4);
        const int x = (trial % 3) * 16, y = (trial % 2) * 16;
        // The first 400 trials walk all 25 small vectors from -2 to 2 in both directions; trial 7
        // gives (0, -1). Later ones reach 35 samples away, well over the edges of the 48 x 32
        // plane.
        const int vx = trial < 400 ? trial % 5 - 2 : vec(rng), vy = trial < 400 ? trial / 5 % 5 - 2 : vec(rng);
        // the whole plane, then its bottom field (every other line)
        for (int field = 0; field < 2; ++field) {
            const uint8_t* src = plane.data() + field * w;
            const int ss = field == 0 ? w : 2 * w, sh = field == 0 ? h : h / 2;
            // Both buffers start with the same filler and are compared whole, so a write outside
            // the bw x bh block fails as well.
            std::vector<uint8_t> got(16 * 16, 0xEE), want(16 * 16, 0xEE);
            predict_block_halfpel(got.data(), 16, src, ss, w, sh, x, y / (field + 1), vx, vy, bw, bh);
            plain_halfpel(want.data(), 16, src, ss, w, sh, x, y / (field + 1), vx, vy, bw, bh);
            ASSERT_EQ(got, want) << "trial " << trial << " field " << field << " v " << vx << "," << vy;
        }
    }
}

TEST(VideoPrediction, BothDirectionsAverageAndNoneIsGrey) {
    Picture a, b;
    for (Picture* p : {&a, &b}) {
        p->width = 16;
        p->height = 16;
    }
    a.y.assign(256, 10);
    a.cb.assign(64, 20);
    a.cr.assign(64, 30);
    b.y.assign(256, 13);
    b.cb.assign(64, 21);
    b.cr.assign(64, 40);
    // The planes are flat, so the expected values do not depend on the vectors, only on the chosen
    // directions.
    MotionData md;
    md.forward = md.backward = true;
    MacroblockBuffer buf{};
    predict_motion(buf, &a, &b, md, 0);
    EXPECT_EQ(buf[0], 12);     // (10 + 13 + 1) >> 1
    EXPECT_EQ(buf[256], 21);   // (20 + 21 + 1) >> 1
    // The last Cb, Cr boundary check: Cr fills 320 to 383, and (30 + 40 + 1) >> 1 = 35.
    EXPECT_EQ(buf[383], 35);
    md.backward = false;
    predict_motion(buf, &a, &b, md, 0);
    EXPECT_EQ(buf[0], 10);
    md.forward = false;
    md.backward = true;
    predict_motion(buf, &a, &b, md, 0);
    EXPECT_EQ(buf[320], 40);
    md.backward = false;
    predict_motion(buf, &a, &b, md, 0);
    for (uint8_t v : buf) EXPECT_EQ(v, 128);
}

TEST(VideoPutBlock, PlacesFrameAndFieldBlocksAndClamps) {
    Block ramp;
    for (int i = 0; i < 64; ++i) ramp[i] = i * 5 - 20;  // -20 .. 295
    for (bool field : {false, true}) {
        MacroblockBuffer buf{};
        for (int b = 0; b < 6; ++b) put_block(buf, b, ramp, field, true);
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) {
                    const int row = field ? 2 * i + b / 2 : 8 * (b / 2) + i;
                    const int col = 8 * (b % 2) + j;
                    ASSERT_EQ(buf[row * 16 + col], std::clamp(ramp[i * 8 + j], 0, 255)) << b << " " << field;
                }
        for (int k = 0; k < 64; ++k) {
            // The chroma blocks keep consecutive rows for both values of the field flag.
            EXPECT_EQ(buf[256 + k], std::clamp(ramp[k], 0, 255));
            EXPECT_EQ(buf[320 + k], std::clamp(ramp[k], 0, 255));
        }
    }
    MacroblockBuffer buf;
    buf.fill(250);
    Block plus{};
    plus.fill(-3);
    plus[1] = 10;
    // With the last argument false the block is added to what the buffer holds: 250 - 3 = 247.
    // Block 1 starts at column 8.
    put_block(buf, 1, plus, false, false);
    EXPECT_EQ(buf[8], 247);
    EXPECT_EQ(buf[9], 255);  // 260 clamped
    EXPECT_EQ(buf[0], 250);  // block 0 untouched
}

}  // namespace
