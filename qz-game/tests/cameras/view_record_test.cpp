#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace qz::game {
namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(ViewRecord, PositionScaledBy1024ByTheConsoleExponentRule) {
    struct Case {
        uint32_t in;
        uint32_t want;
    };
    const Case cases[] = {
        {bits(1.0f), bits(1024.0f)},
        {bits(-3.5f), bits(-3584.0f)},
        {0x00000000u, 0x00000000u},          // +0 stays +0
        {0x80000000u, 0x80000000u},          // -0 stays -0
        {0x00012345u, 0x00000000u},          // a denormal is a zero of its sign, never a denormal
        {0x80400000u, 0x80000000u},
        {0x7A800000u, 0x7F800000u},          // exponent 245: 255 is an ordinary console exponent
        {0x7B000000u, 0x7FFFFFFFu},          // exponent 246: the largest magnitude
        {bits(1.0e36f), 0x7FFFFFFFu},
        {bits(-1.0e36f), 0xFFFFFFFFu},
        {0x7F800000u, 0x7FFFFFFFu},          // a host infinity saturates too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ps2_mul_pow2(Ps2Float::from_bits(c.in), 10).bits, c.want) << std::hex << c.in;
        const ViewRecord r = view_frustum_record({std::bit_cast<float>(c.in), 0.0f, 0.0f}, {0, 1, 0}, {-1, 0, 0},
                                                 {0, 0, 1}, 0.63f, 0.48825f);
        EXPECT_EQ(r.position[0].bits, c.want) << std::hex << c.in;
    }
}

TEST(ViewRecord, TangentsAndTheirSecants) {
    struct Case {
        float tan;
    };
    const Case cases[] = {{0.0f}, {0.63f}, {0.48825f}, {1.0f}, {-2.5f}, {1.0e-20f}};
    for (const Case& c : cases) {
        const ViewRecord r = view_frustum_record({}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, c.tan, c.tan);
        const float plain = std::sqrt(c.tan * c.tan + 1.0f);  // single precision throughout
        EXPECT_EQ(bits(r.tan_x), bits(c.tan));
        EXPECT_EQ(bits(r.sec_x), bits(plain)) << c.tan;
        EXPECT_EQ(bits(r.sec_y), bits(plain)) << c.tan;
    }
    EXPECT_EQ(view_frustum_record({}, {}, {}, {}, 0.0f, 0.0f).sec_x, 1.0f) << "tan 0 gives exactly 1";
    // The tangents of the default projection, by their bit patterns.
    EXPECT_EQ(bits(0.63f), 0x3F2147AEu);
    EXPECT_EQ(bits(0.48825f), 0x3EF9FBE7u);
}

TEST(ViewRecord, RotationColumnsAreRightDownForward) {
    // A camera looking along game +y with z up: left is -x.
    const ViewRecord r = view_frustum_record({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.63f, 0.48825f);
    // Word 4 + 3r + c: component r of right (c 0), down (c 1), forward (c 2).
    const std::array<uint32_t, 9> want = {bits(1.0f),  0x80000000u, 0x00000000u,   // x of right, down, forward
                                          0x80000000u, 0x80000000u, bits(1.0f),    // y
                                          0x80000000u, bits(-1.0f), 0x00000000u};  // z
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(bits(r.rotation[i]), want[i]) << "word " << 4 + i;

    const std::array<uint8_t, 64> b = r.bytes();
    auto word = [&](size_t i) {
        return uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
               uint32_t(b[4 * i + 3]) << 24;
    };
    EXPECT_EQ(word(0), 0x3F2147AEu);
    EXPECT_EQ(word(1), 0x3EF9FBE7u);
    EXPECT_EQ(word(2), bits(r.sec_x));
    EXPECT_EQ(word(3), bits(r.sec_y));
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(word(4 + i), want[i]);
    EXPECT_EQ(word(13), bits(1024.0f));
    EXPECT_EQ(word(14), bits(2048.0f));
    EXPECT_EQ(word(15), bits(3072.0f));
}

// The quad-point transform: identity plus t moves every corner alone; the
// additions run x, y, z, then t (so 1e8 − 1e8 + 1 keeps its 1, where z
// first would lose it); random corners against a plain model.
TEST(TransformQuadPoints, IdentityTheAddOrderAndAPlainModel) {
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::array<std::array<float, 3>, 4> corners{{{0, 0, 0}, {1, 0, 0}, {0, -2, 0}, {4, 5, 6}}};
    const auto moved = transform_quad_points(corners, identity, {1, 2, 3});
    const std::array<std::array<float, 3>, 4> want{{{1, 2, 3}, {2, 2, 3}, {1, 0, 3}, {5, 7, 9}}};
    EXPECT_EQ(moved, want);

    const std::array<float, 9> ones{1, 1, 1, 1, 1, 1, 1, 1, 1};
    const auto ordered = transform_quad_points({{{1e8f, -1e8f, 1.0f}, {}, {}, {}}}, ones, {0, 0, 0});
    EXPECT_EQ(ordered[0], (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    const std::array<float, 12> flat{1e8f, -1e8f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto glue = transform_quad_points(flat, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}}});
    EXPECT_EQ(glue[0], 0.0f) << "the tick's order gives other bits";

    uint32_t s = 62;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return float(int32_t(s >> 8) % 20000) / 7.0f;
    };
    for (int round = 0; round < 50; ++round) {
        std::array<std::array<float, 3>, 4> p{};
        std::array<float, 9> b{};
        std::array<float, 3> t{};
        for (auto& q : p)
            for (float& v : q) v = next();
        for (float& v : b) v = next() / 1000.0f;
        for (float& v : t) v = next();
        const auto got = transform_quad_points(p, b, t);
        for (size_t k = 0; k < 4; ++k)
            for (size_t c = 0; c < 3; ++c) {
                float a = p[k][0] * b[c];
                float m = p[k][1] * b[3 + c];
                a = a + m;
                m = p[k][2] * b[6 + c];
                a = a + m;
                a = a + t[c];
                EXPECT_EQ(bits(got[k][c]), bits(a)) << round << " " << k << " " << c;
            }
    }
}

}  // namespace
}  // namespace qz::game
