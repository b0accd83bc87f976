// The console-float vector helpers: the figures they are known by, the order
// of their sums, the angle wrap with its stop for values the console steps
// cannot move, and the sanitising copies.
#include "qz-game/src/spline/vector_helpers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::ps2_add;
using formats::ps2_neg;
using formats::ps2_sub;

using formats::test::W;
using formats::test::f;
using formats::test::v4;
std::string hex(const Ps2Vec& v) {
    return fmt::format("({:#010x}, {:#010x}, {:#010x}, {:#010x})", v.x.bits, v.y.bits, v.z.bits, v.w.bits);
}

using formats::ps2::kPi;
constexpr Ps2Float kMinusPi{0xC0490FDBu};
// ((one + tiny) + tiny) + -tiny stays below 1.0 (0x3F7FFFFF); any other
// grouping of those terms gives 1.0 or above.
constexpr Ps2Float kOne{0x3F800000u}, kTiny{0x33800000u}, kMinusTiny{0xB3800000u};

TEST(VectorHelpers, ReflectOffPlane) {
    struct Case {
        const char* what;
        Ps2Vec v, n, want;
    };
    const Case cases[] = {
        {"into the plane: mirrored, w carried", v4(0, 0, -5, 1), v4(0, 0, 2), v4(0, 0, 5, 1)},
        {"away from the plane: unchanged", v4(0, 0, 5, 1), v4(0, 0, 2), v4(0, 0, 5, 1)},
        {"slanted hit, normal of length 4", v4(3, -4, 0, 7), v4(0, 4, 0), v4(3, 4, 0, 7)},
        {"along the plane, d = -0: unchanged to the bit", Ps2Vec{f(3), f(5), W(0x80000000), f(2)}, v4(0, 0, -2),
         Ps2Vec{f(3), f(5), W(0x80000000), f(2)}},
        // A zero normal: inv saturates, every u lane is a signed zero, so d
        // is a zero; here -0 (a negative lane times +0), so v comes back.
        {"zero normal", v4(-3, 0, 0, 1), v4(0, 0, 0), v4(-3, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        const Ps2Vec r = reflect_off_plane_ps2(c.v, c.n);
        for (int i = 0; i < 4; ++i) {
            // Zeros may come back with either sign; everything else exactly.
            if (c.want[i].is_zero()) {
                EXPECT_TRUE(r[i].is_zero()) << c.what << " lane " << i << " " << hex(r);
            } else {
                EXPECT_EQ(r[i], c.want[i]) << c.what << " lane " << i << " " << hex(r);
            }
        }
    }
    // Along the plane with d = +0: the formula runs and gives v back as values.
    const Ps2Vec r = reflect_off_plane_ps2(v4(3, 5, 0, 1), v4(0, 0, 2));
    EXPECT_EQ(r.x, f(3));
    EXPECT_EQ(r.y, f(5));
    // A normal of length 7 in all three lanes (2, 3, 6): straight in comes
    // straight back, a slanted hit against the plain mirror formula.
    struct Slanted {
        Ps2Vec v;
        std::array<float, 3> want;
    };
    for (const Slanted& c : {Slanted{v4(-2, -3, -6, 1), {2, 3, 6}},
                             Slanted{v4(-7, 0, 0, 1), {8.0f / 7 - 7, 12.0f / 7, 24.0f / 7}}}) {
        const Ps2Vec m = reflect_off_plane_ps2(c.v, v4(2, 3, 6));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i].to_host(), c.want[size_t(i)], 2e-5f) << i << " " << hex(m);
        EXPECT_EQ(m.w, f(1));
    }
}

TEST(VectorHelpers, Quaternions) {
    const Ps2Vec id = v4(0, 0, 0, 1), qx = v4(1, 0, 0, 0);
    const Ps2Vec b = v4(0.25f, -0.5f, 0.75f, 0.125f);
    EXPECT_EQ(hex(quat_mul_ps2(id, b)), hex(b));
    EXPECT_EQ(hex(quat_mul_ps2(qx, qx)), hex(v4(0, 0, 0, -1)));
    // i j = k, j i = -k.
    EXPECT_EQ(quat_mul_ps2(v4(1, 0, 0, 0), v4(0, 1, 0, 0)), v4(0, 0, 1, 0));
    EXPECT_EQ(quat_mul_ps2(v4(0, 1, 0, 0), v4(1, 0, 0, 0)).z, f(-1));

    const formats::Ps2Mat34 m = matrix_from_quat_ps2(id);
    EXPECT_EQ(m[0], v4(1, 0, 0, 0));
    EXPECT_EQ(m[1], v4(0, 1, 0, 0));
    EXPECT_EQ(m[2], v4(0, 0, 1, 0));
    // Half a turn about z: x and y flip.
    const formats::Ps2Mat34 rz = matrix_from_quat_ps2(v4(0, 0, 1, 0));
    EXPECT_EQ(rz[0], v4(-1, 0, 0, 0));
    EXPECT_EQ(rz[1], v4(0, -1, 0, 0));
    EXPECT_EQ(rz[2], v4(0, 0, 1, 0));
}

TEST(VectorHelpers, AxisAngleHalfAngleFormula) {
    struct Case {
        float angle;
        int axis;
        int lane;  // the lane that must carry the value
    };
    const Case cases[] = {{0.5f, 0, 0}, {0.5f, 1, 1}, {0.5f, 2, 2}, {0.5f, 7, 2},
                          {2.5f, 0, 0}, {-2.5f, 1, 1}, {3.0f, 2, 2}, {-0.25f, 0, 0}};
    for (const Case& c : cases) {
        const Ps2Vec q = quat_from_axis_angle_ps2(f(c.angle), c.axis);
        for (int i = 0; i < 3; ++i) {
            if (i == c.lane) continue;
            EXPECT_TRUE(q[i].is_zero()) << c.angle << " axis " << c.axis << " lane " << i;
        }
        // (lane, w) is (-sin(angle / 2), cos(angle / 2)) while cos(angle) is
        // not negative; past a quarter turn the other formula may give the
        // same rotation negated (it takes the sign of sin(angle / 2)).
        const double half = c.angle / 2.0;
        const double flip = std::cos(double(c.angle)) < 0 && std::sin(half) > 0 ? -1.0 : 1.0;
        EXPECT_NEAR(q[c.lane].to_host(), flip * -std::sin(half), 2e-6) << c.angle;
        EXPECT_NEAR(q.w.to_host(), flip * std::cos(half), 2e-6) << c.angle;
    }
}

TEST(VectorHelpers, NlerpHemisphereAndOrder) {
    const Ps2Vec q0 = v4(0.6f, 0, 0, 0.8f);
    const Ps2Vec minus_q0 = v4(-0.6f, 0, 0, -0.8f);
    // Opposite hemispheres: the weighted pair is subtracted, giving q0 back.
    const Ps2Vec r = quat_nlerp_ps2(f(0.5f), q0, minus_q0);
    EXPECT_NEAR(r.x.to_host(), 0.6f, 1e-6);
    EXPECT_NEAR(r.w.to_host(), 0.8f, 1e-6);
    EXPECT_TRUE(r.y.is_zero() && r.z.is_zero());
    // The hemisphere is judged on the weighted pair: at t = 2 the weight of q0
    // is -1, so equal quaternions count as opposite.
    const Ps2Vec flipped = quat_nlerp_ps2(f(2.0f), v4(1, 0, 0, 0), v4(1, 0, 0, 0));
    EXPECT_NEAR(flipped.x.to_host(), -1.0f, 1e-6) << hex(flipped);
    // The weighted products are 2^-24, 1, -1 and -2^-25 for x, y, z, w:
    // ((y + x) + z) + w is -2^-25 (the subtracting branch, leaving mostly z),
    // while (y + z) + x first would give +2^-25 (adding, leaving mostly y).
    const float e11 = 0x1p-11f, e12 = 0x1p-12f;
    const Ps2Vec order = quat_nlerp_ps2(f(0.5f), v4(e11, 2, 2, e11), v4(e11, 2, -2, -e12));
    EXPECT_NEAR(order.z.to_host(), 1.0f, 1e-6) << hex(order);
    EXPECT_TRUE(order.x.is_zero() && order.y.is_zero()) << hex(order);
    // Every lane of the sum counts in its length: (0.5, 0.3, 0.4, 0.1) comes
    // back at length 1.
    const Ps2Vec all = quat_nlerp_ps2(f(0.5f), v4(1, 0, 0, 0.2f), v4(0, 0.6f, 0.8f, 0));
    const float n = std::sqrt(0.25f + 0.09f + 0.16f + 0.01f);
    const float want[4] = {0.5f / n, 0.3f / n, 0.4f / n, 0.1f / n};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(all[i].to_host(), want[i], 1e-6f) << i << " " << hex(all);
    // Same hemisphere: halfway between x and w quaternions.
    const Ps2Vec h = quat_nlerp_ps2(f(0.5f), v4(1, 0, 0, 0), v4(0, 0, 0, 1));
    EXPECT_NEAR(h.x.to_host(), 0.70710678f, 1e-6);
    EXPECT_NEAR(h.w.to_host(), 0.70710678f, 1e-6);
}

// ---- The angle wrap --------------------------------------------------------

// The console loop as the console ran it, with a cap: nothing when it would
// not have ended.
std::optional<Ps2Float> console_wrap(Ps2Float x, int64_t cap) {
    for (; int32_t(x.bits) >= int32_t(kPi.bits); --cap) {
        if (cap == 0) return std::nullopt;
        x = ps2_sub(ps2_sub(x, kPi), kPi);
    }
    for (; x.negative() && (x.bits & 0x7FFFFFFFu) >= 0x40490FDCu; --cap) {
        if (cap == 0) return std::nullopt;
        x = ps2_add(ps2_add(x, kPi), kPi);
    }
    return x;
}

bool in_range(Ps2Float r) {
    return r.negative() ? (r.bits & 0x7FFFFFFFu) <= kPi.bits : int32_t(r.bits) < int32_t(kPi.bits);
}

TEST(VectorHelpers, WrapAngleFigures) {
    EXPECT_EQ(wrap_angle_pi(f(3.0f)), f(3.0f));
    EXPECT_EQ(wrap_angle_pi(kMinusPi), kMinusPi);
    EXPECT_EQ(wrap_angle_pi(kPi), kMinusPi);
    EXPECT_EQ(wrap_angle_pi(f(7.0f)), ps2_sub(ps2_sub(f(7.0f), kPi), kPi));
    EXPECT_EQ(wrap_angle_pi(f(-7.0f)), ps2_add(ps2_add(f(-7.0f), kPi), kPi));
    EXPECT_EQ(wrap_angle_pi(W(0x80000000)), W(0x80000000));
    // One above pi on the negative side takes one step up.
    EXPECT_EQ(wrap_angle_pi(W(0xC0490FDC)), ps2_add(ps2_add(W(0xC0490FDC), kPi), kPi));
}

TEST(VectorHelpers, WrapAngleKeepsEveryEndingConsoleResult) {
    // Patterns across the exponents up to 2^13, both signs, and a few up to
    // just below 2^26, which take millions of console steps and still end.
    std::vector<uint32_t> inputs;
    for (uint32_t e = 0; e < 140; ++e)
        for (uint32_t f : {0u, 1u, 0x490FDBu, 0x490FDCu, 0x2AAAAAu, 0x7FFFFFu})
            for (uint32_t s : {0u, 0x80000000u}) inputs.push_back(s | e << 23 | f);
    for (uint32_t b = 0x40000000u; b < 0x44000000u; b += 0x1F3u) inputs.push_back(b), inputs.push_back(b | 0x80000000u);
    for (uint32_t b : {0x4A000000u, 0x4C7FFFFFu, 0xCC7FFFFFu}) inputs.push_back(b);
    for (uint32_t b : inputs) {
        const std::optional<Ps2Float> want = console_wrap(W(b), 20'000'000);
        ASSERT_TRUE(want.has_value()) << std::hex << b;
        const Ps2Float got = wrap_angle_pi(W(b));
        ASSERT_EQ(got, *want) << std::hex << b;
        ASSERT_TRUE(in_range(got)) << std::hex << b;
    }
}

TEST(VectorHelpers, WrapAngleEndsWhereTheConsoleLoopCannot) {
    // 2^26 and beyond, and the exponent 255: the console steps give the
    // value back unchanged. The call still ends, in [-pi, pi), a whole number
    // of turns of the console's pi away from the input.
    for (uint32_t b : {0x4C800000u, 0x4C800001u, 0xCC800000u, 0x5F000000u, 0x7F000000u, 0x7F800000u, 0x7FFFFFFFu,
                       0xFF800000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        ASSERT_FALSE(console_wrap(W(b), 10).has_value()) << std::hex << b;
        const Ps2Float r = wrap_angle_pi(W(b));
        EXPECT_TRUE(in_range(r)) << std::hex << b << " gives " << r.bits;
        // The input's exact value and r lie a whole number of turns apart,
        // to within the rounding of r.
        const long double x = std::ldexp((long double)((b & 0x7FFFFFu) | 0x800000u), int((b >> 23) & 0xFF) - 150);
        const long double two_pi = 2.0L * (long double)kPi.to_host();
        const long double rem = std::fmod((b & 0x80000000u) ? -x : x, two_pi);  // exact
        long double off = two_pi;
        for (int k = -1; k <= 1; ++k) off = std::fmin(off, std::fabs(rem - (long double)r.to_host() + k * two_pi));
        EXPECT_LT(off, 1e-6L) << std::hex << b;
    }
}

// ---- Lane-wise, row products, sanitising -----------------------------------

TEST(VectorHelpers, LaneWiseSquares) {
    const Ps2Vec v{f(-3), f(0.5f), W(0x80400000), W(0xE0000000)};
    EXPECT_EQ(hex(vec4_square_ps2(v)), hex(Ps2Vec{f(9), f(0.25f), W(0), W(0x7FFFFFFF)}));
}

TEST(VectorHelpers, RowProductsReadTheirRowsInOrder) {
    // Row 3 holds values that would show in any lane if it were read.
    const Ps2Mat4 m{Ps2Vec{kOne, f(2), f(0), f(1)}, Ps2Vec{kTiny, f(3), f(0), f(1)},
                    Ps2Vec{kMinusTiny, f(4), f(1), f(1)}, Ps2Vec{f(1000), f(1000), f(1000), f(1000)}};
    const Ps2Vec list[] = {v4(1, 1, 1, 5), v4(2, 0, 0, 0)};
    Mat3RowsApplyIter it = mat3_rows_apply_iter(list, m);
    const Ps2Vec r0 = it.next().value();
    EXPECT_EQ(r0.x.bits, 0x3F7FFFFFu);  // ((x M00 + y M10) + z M20), left to right
    EXPECT_EQ(r0.y, f(9));
    EXPECT_EQ(r0.z, f(1));
    EXPECT_EQ(r0.w, f(3));
    EXPECT_EQ(it.next().value(), v4(2, 4, 0, 2));
    EXPECT_FALSE(it.next().has_value());
    EXPECT_FALSE(it.next().has_value());

    const Ps2Mat4 m4{Ps2Vec{kOne, f(1), f(0), f(0)}, Ps2Vec{kTiny, f(0), f(0), f(0)},
                     Ps2Vec{kTiny, f(0), f(0), f(0)}, Ps2Vec{kMinusTiny, f(2), f(0), f(0)}};
    const Ps2Vec list4[] = {v4(1, 1, 1, 1), v4(2, 0, 0, 0)};
    Mat4ApplyIter it4 = mat4_apply_iter(list4, m4);
    const Ps2Vec s0 = it4.next().value();
    EXPECT_EQ(s0.x.bits, 0x3F7FFFFFu);  // (((x M00 + y M10) + z M20) + w M30)
    EXPECT_EQ(s0.y, f(3));
    EXPECT_EQ(it4.next().value().x, f(2));
    EXPECT_FALSE(it4.next().has_value());

    const Ps2Vec3 pts[] = {{f(1), f(-2), f(3)}, {W(0x00400000), f(4), W(0x7F000000)}};
    ScalePointIter sp = scale_point_iter(pts, f(4));
    EXPECT_EQ(sp.next().value(), (Ps2Vec3{f(4), f(-8), f(12)}));
    const Ps2Vec3 p1 = sp.next().value();
    EXPECT_EQ(p1.x, W(0));            // a zero exponent stays zero
    EXPECT_EQ(p1.z, W(0x7FFFFFFF));   // saturates
    EXPECT_FALSE(sp.next().has_value());
    static_assert(sizeof(Ps2Vec3) == 12);
}

TEST(VectorHelpers, SanitisingCopies) {
    const Ps2Vec v{W(0x7F800000), W(0xFF800000), W(0x00000001), W(0x7F7FFFFF)};
    const std::array<float, 4> s = vec4_sanitize_ps2(v);
    const uint32_t want[4] = {0x7F7FFFFF, 0xFF7FFFFF, 0x00000001, 0x7F7FFFFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(s[size_t(i)]), want[i]) << i;

    Ps2Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[size_t(r)][c] = W(uint32_t(0x3F800000 + r * 4 + c));
    m[2][3] = W(0xFFC00000);
    const std::array<float, 16> sm = sanitize_mat4_ps2(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(sm[size_t(i)]), i == 11 ? 0xFF7FFFFFu : uint32_t(0x3F800000 + i)) << i;

    // The fourth row is not read.
    const std::array<float, 9> st = sanitize_transform_ps2(m);
    const int from[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(st[size_t(i)]), uint32_t(0x3F800000 + from[i])) << i;
    const std::array<Ps2Vec, 3> three{m[0], m[1], m[2]};
    EXPECT_EQ(sanitize_transform_ps2(three), st);
}

TEST(VectorHelpersDeathTest, TransformNeedsThreeRows) {
    const std::array<Ps2Vec, 2> two{};
    EXPECT_DEATH((void)sanitize_transform_ps2(two), "index out of bounds");
}

TEST(VectorHelpers, HostHelpers) {
    // A case where the product rounded before the add (0x3F0D0344) and a
    // fused multiply-add (0x3F0D0343) differ.
    const std::array<float, 4> r = vec4_lerp({-0x1.3be76cp-1f, 0, 10, -2}, {0x1.c5a1cap-1f, 4, 20, 2}, 0x1.8dd2f2p-1f);
    EXPECT_EQ(std::bit_cast<uint32_t>(r[0]), 0x3F0D0344u);
    const std::array<float, 4> half = vec4_lerp({0, 0, 10, -2}, {1, 4, 20, 2}, 0.5f);
    EXPECT_EQ(half, (std::array<float, 4>{0.5f, 2, 15, 0}));

    const Ps2Vec v{W(1), W(2), W(3), W(4)};
    const std::vector<Ps2Vec> copies = vec4_repeat(v, 3);
    ASSERT_EQ(copies.size(), 3u);
    for (const Ps2Vec& c : copies) EXPECT_EQ(c, v);
    EXPECT_TRUE(vec4_repeat(v, 0).empty());
    const std::vector<Ps2Vec> zeros = vec4_repeat(Ps2Vec{}, 5);
    ASSERT_EQ(zeros.size(), 5u);
    EXPECT_EQ(zeros[4], Ps2Vec{});
}

}  // namespace
}  // namespace qz::game
