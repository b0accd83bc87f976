#include "qz-formats/src/numerics/ps2_vec.hpp"

#include "qz-formats/src/numerics/ps2_euler.hpp"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::f;
using test::SplitMix;
using test::v4;
using test::W;

std::string hex(Ps2Float v) { return fmt::format("{:#010x}", v.bits); }
std::string hex(const Ps2Vec& v) {
    return fmt::format("({:#010x}, {:#010x}, {:#010x}, {:#010x})", v.x.bits, v.y.bits, v.z.bits,
                       v.w.bits);
}

// Order probes. With one = 1.0 and tiny = 2^-24 (half a unit in the last place
// of 1.0), ((one + tiny) + tiny) + -tiny keeps the sum below 1.0 at
// 0x3F7FFFFF, while every other grouping or order of the same terms gives 1.0
// or 0x3F800001. Three terms: (one + tiny) + -tiny, likewise.
constexpr Ps2Float kOne{0x3F800000};
constexpr Ps2Float kTiny{0x33800000};
constexpr Ps2Float kMinusTiny{0xB3800000};
constexpr uint32_t kProbeSum = 0x3F7FFFFF;

static_assert(ps2_add(ps2_add(kOne, kTiny), kMinusTiny).bits == kProbeSum);
static_assert(ps2_add(ps2_add(kOne, kMinusTiny), kTiny).bits == 0x3F800000);
static_assert(ps2_add(kOne, ps2_add(kTiny, kMinusTiny)).bits == 0x3F800000);
static_assert(ps2_add(ps2_add(ps2_add(kOne, kTiny), kTiny), kMinusTiny).bits == kProbeSum);
static_assert(ps2_add(ps2_add(kOne, ps2_add(kTiny, kTiny)), kMinusTiny).bits == 0x3F800000);

Ps2Mat4 ones4() {
    Ps2Vec r{kOne, kOne, kOne, kOne};
    return {r, r, r, r};
}

TEST(Ps2Vector, LaneFormulas) {
    const Ps2Vec a = v4(1, 2, 3, 7), b = v4(4, 5, 6, 9);
    EXPECT_EQ(ps2_vec3_mul(a, b), v4(4, 10, 18, 7));
    EXPECT_EQ(ps2_cross(a, b), v4(-3, 6, -3, 7));
    EXPECT_EQ(ps2_cross(b, a), v4(3, -6, 3, 9));
    EXPECT_EQ(ps2_dot3(a, b), f(32));
    EXPECT_EQ(vec3_add(a, b), v4(5, 7, 9, 7));
    EXPECT_EQ(vec3_sub(a, b), v4(-3, -3, -3, 7));
    EXPECT_EQ(ps2_vec_scale(a, f(-2)), v4(-2, -4, -6, 7));
    EXPECT_EQ(vec3_scale_ps2(a, f(0.5f)), v4(0.5f, 1, 1.5f, 7));
    EXPECT_EQ(vec4_scale_ps2(a, f(-2)), v4(-2, -4, -6, -14));
    EXPECT_EQ(vec2_length(f(3), f(-4)), f(5));
    EXPECT_EQ(vec3_length(v4(2, -3, 6)), f(7));
    EXPECT_EQ(vec_distance_xy(v4(4, 6, 100), v4(1, 2, -50)), f(5));
}

TEST(Ps2Vector, LaneIndexIsChecked) {
    Ps2Vec v = v4(1, 2, 3, 4);
    v[3] = f(5);
    EXPECT_EQ(std::as_const(v)[3], f(5));
    EXPECT_EQ(v[0], f(1));
    EXPECT_DEATH(v[4] = f(0), "^index out of bounds: the len is 4 but the index is 4\n$");
    EXPECT_DEATH(v[-1] = f(0), "^index out of bounds: the len is 4 but the index is 18446744073709551615\n$");
}

TEST(Ps2Vector, SquaresAreNeverNegative) {
    // A zero exponent squares to +0 whatever its sign; underflow gives +0;
    // beyond the largest exponent the square saturates.
    const Ps2Vec v{W(0x80400000), W(0x9F800000), W(0xE0000000), W(0xC0000000)};
    EXPECT_EQ(hex(vec3_square_ps2(v)), hex(Ps2Vec{W(0), W(0), W(0x7FFFFFFF), W(0xC0000000)}));
    EXPECT_EQ(vec3_square_ps2(v4(-3, 0.5f, 0)), v4(9, 0.25f, 0));
    // 2^64 squared is 2^128, exponent 255: still an ordinary value.
    EXPECT_EQ(vec3_square_ps2(Ps2Vec{W(0x5F800000), W(0), W(0), W(0)}).x, W(0x7F800000));
}

TEST(Ps2Vector, SumsAreFormedLeftToRight) {
    EXPECT_EQ(hex(ps2_dot3(Ps2Vec{kOne, kTiny, kMinusTiny, W(0)}, v4(1, 1, 1))), hex(W(kProbeSum)));
    // Positive squares: (2^24 + 9) + 9 truncates to 2^24 + 16, whose root is
    // 0x45800003; 2^24 + (9 + 9) would give 0x45800004.
    EXPECT_EQ(hex(vec3_length(v4(4096, 3, 3))), hex(W(0x45800003)));
    EXPECT_EQ(hex(vec3_length(v4(3, 4096, 3))), hex(W(0x45800003)));
}

TEST(Ps2Vector, SetLength) {
    EXPECT_EQ(vec3_set_length(v4(3, 4, 0, 9), f(10)), v4(6, 8, 0, 9));
    EXPECT_EQ(vec3_set_length(v4(0, 0, 0, 5), f(10)), v4(0, 0, 0, 5));
    EXPECT_EQ(vec3_set_length(v4(-0.0f, 0, -0.0f, 5), f(10)), v4(0, 0, 0, 5));
    // Squares that underflow sum to the word 0: the zero vector, not a
    // saturated scale.
    EXPECT_EQ(vec3_set_length(Ps2Vec{W(0x9F800000), W(0), W(0), f(5)}, f(10)), v4(0, 0, 0, 5));
    // The length is taken of the left-to-right sum (see above): scaling to
    // exactly that length changes nothing.
    EXPECT_EQ(vec3_set_length(v4(4096, 3, 3, 1), W(0x45800003)), v4(4096, 3, 3, 1));
}

TEST(Ps2Matrix, RowVectorTimesMatrix) {
    const Ps2Mat3 m3{{{f(1), f(2), f(3)}, {f(4), f(5), f(6)}, {f(7), f(8), f(9)}}};
    EXPECT_EQ(ps2_vec3_mat3(v4(1, 10, 100, 3), m3), v4(741, 852, 963, 3));

    const Ps2Mat4 m4{v4(1, 2, 3, 4), v4(5, 6, 7, 8), v4(9, 10, 11, 12), v4(13, 14, 15, 16)};
    EXPECT_EQ(mat4_mul_vec4(m4, v4(1, 10, 100, 1000)), v4(13951, 15062, 16173, 17284));

    const Ps2Mat3 probe3{{{kOne, kOne, kOne}, {kOne, kOne, kOne}, {kOne, kOne, kOne}}};
    const Ps2Vec p3 = ps2_vec3_mat3(Ps2Vec{kOne, kTiny, kMinusTiny, W(0)}, probe3);
    EXPECT_EQ(hex(p3), hex(Ps2Vec{W(kProbeSum), W(kProbeSum), W(kProbeSum), W(0)}));
    const Ps2Vec p4 = mat4_mul_vec4(ones4(), Ps2Vec{kOne, kTiny, kTiny, kMinusTiny});
    EXPECT_EQ(hex(p4), hex(Ps2Vec{W(kProbeSum), W(kProbeSum), W(kProbeSum), W(kProbeSum)}));
}

TEST(Ps2Matrix, Products) {
    const Ps2Mat4 a{v4(1, 2, 3, 4), v4(5, 6, 7, 8), v4(9, 10, 11, 12), v4(13, 14, 15, 16)};
    const Ps2Mat4 b{v4(1, 0, 2, 0), v4(0, 3, 0, 1), v4(1, 1, 0, 0), v4(2, 0, 0, 1)};
    // a · b, worked by hand.
    const Ps2Mat4 ab{v4(12, 9, 2, 6), v4(28, 25, 10, 14), v4(44, 41, 18, 22), v4(60, 57, 26, 30)};
    EXPECT_EQ(ps2_mat4_mul(a, b), ab);
    EXPECT_NE(ps2_mat4_mul(b, a), ab);

    const Ps2Mat34 a3{v4(1, 2, 3, 99), v4(4, 5, 6, 99), v4(7, 8, 9, 99)};
    const Ps2Mat34 r3{v4(1, 0, 2, 1), v4(0, 3, 0, 2), v4(1, 1, 0, 3)};
    // The fourth lane of a's rows is not read; all four columns of r are.
    const Ps2Mat34 ar{v4(4, 9, 2, 14), v4(10, 21, 8, 32), v4(16, 33, 14, 50)};
    EXPECT_EQ(ps2_mat3_mul(a3, r3), ar);

    const Ps2Vec probe{kOne, kTiny, kTiny, kMinusTiny};
    const Ps2Mat4 p = ps2_mat4_mul(Ps2Mat4{probe, probe, probe, probe}, ones4());
    for (const Ps2Vec& row : p)
        EXPECT_EQ(hex(row), hex(Ps2Vec{W(kProbeSum), W(kProbeSum), W(kProbeSum), W(kProbeSum)}));
    // Three terms; a saturating fourth lane shows that it is not read.
    const Ps2Vec probe3{kOne, kTiny, kMinusTiny, W(0x7FFFFFFF)};
    const Ps2Vec o{kOne, kOne, kOne, kOne};
    const Ps2Mat34 q = ps2_mat3_mul(Ps2Mat34{probe3, probe3, probe3}, Ps2Mat34{o, o, o});
    for (const Ps2Vec& row : q)
        EXPECT_EQ(hex(row), hex(Ps2Vec{W(kProbeSum), W(kProbeSum), W(kProbeSum), W(kProbeSum)}));
}

TEST(Ps2Matrix, ComposeWithScaledOffset) {
    const Ps2Mat4 a{v4(1, 0, 0, 0), v4(0, 2, 0, 0), v4(0, 0, 1, 0), v4(3, 4, 5, 1)};
    const Ps2Mat34 b{v4(0, 1, 0, 0), v4(-1, 0, 0, 0), v4(0, 0, 1, 0)};
    const Ps2Vec t = v4(100, 200, 300, 77);
    // P = a · b: rows (0,1,0,0), (-2,0,0,0), (0,0,1,0), (-4,3,5,1).
    const Ps2Mat4 got = ps2_matrix_compose_offset(a, b, t, f(2048));  // k = 2
    EXPECT_EQ(got[0], v4(0, 1, 0, 0));
    EXPECT_EQ(got[1], v4(-2, 0, 0, 0));
    EXPECT_EQ(got[2], v4(0, 0, 1, 0));
    EXPECT_EQ(got[3], v4(92, 206, 310, 1));
    // s with exponent 10 or less: the translation is the offset point itself.
    EXPECT_EQ(ps2_matrix_compose_offset(a, b, t, W(0x05000000))[3], v4(100, 200, 300, 1));
    EXPECT_EQ(ps2_matrix_compose_offset(a, b, t, W(0x85000000))[3], v4(100, 200, 300, 1));
}

TEST(Ps2Matrix, BatchPointTransform) {
    const Ps2Mat34 rows{v4(1, 0, 0, 0), v4(0, 0, 1, 0), v4(0, -1, 0, 0)};
    const Ps2Vec fourth = v4(10, 20, 30, 1);
    const Ps2Vec t = v4(1000, 2000, 3000, 555);
    const std::vector<Ps2Vec> points{v4(1, 2, 3, 1), v4(-1, 0, 0.5f, 0)};
    std::vector<Ps2Vec> out{v4(9, 9, 9, 9)};
    ps2_transform_points(points, f(2), rows, fourth, t, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], v4(9, 9, 9, 9));  // appended, not replaced
    // u = (2, 4, 6, 1): m = (2 + 10, -6 + 20, 4 + 30, 1); w is not scaled
    // and takes no offset.
    EXPECT_EQ(out[1], v4(1012, 2014, 3034, 1));
    EXPECT_EQ(out[2], v4(998, 1999, 3000, 0));

    const Ps2Vec o{kOne, kOne, kOne, kOne};
    std::vector<Ps2Vec> probe;
    const Ps2Vec in[] = {{kOne, kTiny, kTiny, kMinusTiny}};
    ps2_transform_points(in, kOne, {o, o, o}, o, v4(0, 0, 0, 0), probe);
    EXPECT_EQ(hex(probe.at(0)), hex(Ps2Vec{W(kProbeSum), W(kProbeSum), W(kProbeSum), W(kProbeSum)}));
}

TEST(Ps2Matrix, ToIeeeRowsOfThree) {
    const Ps2Mat4 m{Ps2Vec{f(1), W(0x7FFFFFFF), W(0xFF800000), f(9)}, v4(2, 3, 4, 9), v4(5, 6, 7, 9),
                    v4(8, 9, 10, 9)};
    const auto out = mat4_to_mat43(m);
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0][1]), 0x7F7FFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0][2]), 0xFF7FFFFFu);
    EXPECT_EQ(out[3][2], 10.0f);
    EXPECT_EQ(out[1][0], 2.0f);
}

const Ps2Float kPi = ps2::kPi;

TEST(Ps2Angle, AddWrapAndAbsoluteDifference) {
    EXPECT_EQ(angle_add_wrap(f(3.0f), f(0.2f)), ps2_sub(ps2_sub(ps2_add(f(3.0f), f(0.2f)), kPi), kPi));
    EXPECT_EQ(angle_add_wrap(f(-3.0f), f(-0.2f)),
              ps2_add(ps2_add(ps2_add(f(-3.0f), f(-0.2f)), kPi), kPi));
    EXPECT_EQ(hex(angle_add_wrap(kPi, W(0))), hex(ps2_neg(kPi)));
    EXPECT_EQ(hex(angle_add_wrap(ps2_neg(kPi), W(0))), hex(ps2_neg(kPi)));
    EXPECT_EQ(angle_add_wrap(f(1.0f), f(0.5f)), f(1.5f));
    // Just below pi stays; just beyond -pi wraps.
    EXPECT_EQ(angle_add_wrap(W(0x40490FDA), W(0)), W(0x40490FDA));
    EXPECT_EQ(angle_add_wrap(W(0xC0490FDC), W(0)), ps2_add(ps2_add(W(0xC0490FDC), kPi), kPi));

    EXPECT_EQ(angle_diff_abs(f(3.0f), f(-3.0f)), ps2_sub(ps2_add(kPi, kPi), f(6.0f)));
    EXPECT_EQ(angle_diff_abs(f(-1.0f), f(0.5f)), f(1.5f));
    EXPECT_EQ(angle_diff_abs(kPi, W(0)), ps2_sub(ps2_add(kPi, kPi), kPi));
}

TEST(Ps2Angle, DeltaFollowsTheDirection) {
    const Ps2Float two_pi = ps2::kTwoPi;
    struct Case {
        float a, b;
        int dir;
        Ps2Float want;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 0, f(-1.0f)},
        {1.0f, 2.0f, -1, f(-1.0f)},                         // already turning that way
        {1.0f, 2.0f, 1, ps2_add(f(-1.0f), two_pi)},         // the long way round
        {2.0f, 1.0f, -1, ps2_sub(f(1.0f), two_pi)},
        {0.001f, 0.0f, -1, W(0)},                           // within a tenth of a degree
        {-0.001f, 0.0f, 1, W(0)},
        {0.002f, 0.0f, -1, ps2_sub(f(0.002f), two_pi)},
        {3.0f, -3.0f, 0, ps2_sub(ps2_sub(f(6.0f), kPi), kPi)},  // wrapped, never beyond
        {3.0f, -3.0f, -1, ps2_sub(ps2_sub(f(6.0f), kPi), kPi)},  // wrapped, turning that way
        {3.0f, -3.0f, 1, ps2_add(ps2_sub(ps2_sub(f(6.0f), kPi), kPi), two_pi)},
        {0.0f, 0.0f, 1, W(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(ps2_angle_delta(f(c.a), f(c.b), c.dir)), hex(c.want))
            << c.a << " " << c.b << " " << c.dir;
}

TEST(Ps2Angle, DampedStepClamps) {
    struct Case {
        float a, b, c, d, v, want;
    };
    const Case cases[] = {
        // v + (b·a − c·v): 1 + (0.5·4 − 0.25·1) = 2.75.
        {4, 0.5f, 0.25f, 10, 1, 2.75f},
        {4, 0.5f, 0.25f, 2, 1, 2},        // clamped to d
        {-4, 0.5f, 0.25f, 2, -1, -2},     // and to -d
        {1, 0.5f, 0.25f, 0, 2, 1},        // d = 0: no ±d clamp, still ±|a|
        {-1, 4, 0, 0, 0, -1},
        {-1, 0, 0, 0, 3, 1},              // |a| bounds a speed of either sign
        {0, 1, 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        Ps2Float v = f(c.v);
        ps2_damped_step(f(c.a), f(c.b), f(c.c), f(c.d), v);
        EXPECT_EQ(hex(v), hex(f(c.want))) << c.a << " " << c.d << " " << c.v;
    }
    // A negative d is no limit either.
    Ps2Float v = f(3);
    ps2_damped_step(f(8), f(1), f(0), f(-1), v);
    EXPECT_EQ(v, f(8));
}

TEST(Ps2Angle, TurnTowardStepsAndSnaps) {
    // Far from the target: one damped step, the remaining difference returned.
    Ps2Float angle = f(0), speed = f(0);
    Ps2Float rest = ps2_turn_toward(f(1.0f), f(0.25f), f(0), f(0.5f), angle, speed, 0);
    EXPECT_EQ(speed, f(0.25f));
    EXPECT_EQ(angle, f(0.25f));
    EXPECT_EQ(rest, f(0.75f));

    // Within a hundredth of max: the target exactly, no speed, +0.
    angle = f(0.9995f);
    speed = f(0);
    rest = ps2_turn_toward(f(1.0f), f(0.5f), f(0), f(0.5f), angle, speed, 0);
    EXPECT_EQ(angle, f(1.0f));
    EXPECT_EQ(speed, W(0));
    EXPECT_EQ(rest, W(0));

    // Automatic direction: a positive target from a negative angle turns up
    // (+1), so the difference of 2.0 is taken directly.
    angle = f(-1.0f);
    speed = f(0);
    rest = ps2_turn_toward(f(1.0f), f(0.125f), f(0), f(1.0f), angle, speed, 2);
    EXPECT_EQ(speed, f(0.25f));
    EXPECT_EQ(angle, f(-0.75f));
    EXPECT_EQ(rest, f(1.75f));
    // With dir -1 the same turn goes the long way round (the speed is
    // clamped to -max, and the difference left is negative).
    angle = f(-1.0f);
    speed = f(0);
    rest = ps2_turn_toward(f(1.0f), f(1.0f), f(0), f(1.0f), angle, speed, -1);
    EXPECT_EQ(speed, f(-1.0f));
    EXPECT_EQ(angle, f(-2.0f));
    EXPECT_TRUE(rest.negative());
}

TEST(Ps2Trig, SinCosFigures) {
    struct Case {
        uint32_t a, sin, cos;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000, 0x3F800000},
        {0x3F800000, 0x3F576AA3, 0x3F0A513E},
        {0x40490FDB, 0xB4800000, 0xBF800000},  // the reduction lies one step below pi
    };
    for (const auto& c : cases) {
        const Ps2SinCos sc = ps2_sincos(W(c.a));
        EXPECT_EQ(hex(sc.sin), hex(W(c.sin))) << hex(W(c.a));
        EXPECT_EQ(hex(sc.cos), hex(W(c.cos))) << hex(W(c.a));
    }
    // The sine is odd.
    const Ps2SinCos neg = ps2_sincos(W(0xBF800000));
    EXPECT_EQ(hex(neg.sin), hex(W(0xBF576AA3)));
    EXPECT_EQ(hex(neg.cos), hex(W(0x3F0A513E)));
}

TEST(Ps2Trig, EulerToMatrix) {
    const Ps2Float o = W(0), l = kOne;
    const Ps2Mat34 identity{Ps2Vec{l, o, o, o}, Ps2Vec{o, l, o, o}, Ps2Vec{o, o, l, o}};
    EXPECT_EQ(euler_to_matrix(W(0), W(0), W(0)), identity);
    EXPECT_EQ(euler_to_matrix(W(0x80000000), W(0x00400000), W(0x807FFFFF)), identity);

    // sin 1 = 0x3F576AA3, cos 1 = 0x3F0A513E.
    const Ps2Float s{0x3F576AA3}, c{0x3F0A513E}, ns{0xBF576AA3};
    const Ps2Mat34 rx{Ps2Vec{l, o, o, o}, Ps2Vec{o, c, s, o}, Ps2Vec{o, ns, c, o}};
    const Ps2Mat34 ry{Ps2Vec{c, o, ns, o}, Ps2Vec{o, l, o, o}, Ps2Vec{s, o, c, o}};
    const Ps2Mat34 rz{Ps2Vec{c, s, o, o}, Ps2Vec{ns, c, o, o}, Ps2Vec{o, o, l, o}};
    EXPECT_EQ(euler_to_matrix(kOne, W(0), W(0)), rx);
    EXPECT_EQ(euler_to_matrix(W(0), kOne, W(0)), ry);
    EXPECT_EQ(euler_to_matrix(W(0), W(0), kOne), rz);

    // Composed in the order Rx · Ry · Rz.
    const Ps2Float x = f(0.3f), y = f(-1.2f), z = f(2.5f);
    const Ps2Mat34 mx = euler_to_matrix(x, W(0), W(0));
    const Ps2Mat34 my = euler_to_matrix(W(0), y, W(0));
    const Ps2Mat34 mz = euler_to_matrix(W(0), W(0), z);
    EXPECT_EQ(euler_to_matrix(x, y, z), ps2_mat3_mul(ps2_mat3_mul(mx, my), mz));
    EXPECT_NE(euler_to_matrix(x, y, z), ps2_mat3_mul(ps2_mat3_mul(mz, my), mx));
    EXPECT_EQ(euler_to_matrix(W(0), y, z), ps2_mat3_mul(my, mz));
}

// The direct turn against the matrix path, bit for bit: angles over the
// emitters' range [-pi, pi] and its wrap edges, zeros of both signs and with
// a stray fraction, angles whose sines underflow in the products, and
// vectors with zero lanes of either sign.
TEST(Ps2Trig, EulerRotateMatchesMatrixPath) {
    const auto matrix_path = [](Ps2Float x, Ps2Float y, Ps2Float z, const Ps2Vec& v) {
        const Ps2Mat34 m = euler_to_matrix(x, y, z);
        Ps2Vec out = mat4_mul_vec4({m[0], m[1], m[2], Ps2Vec{W(0), W(0), W(0), kOne}}, v);
        out.w = v.w;
        return out;
    };
    const std::vector<uint32_t> edges = {
        0x00000000, 0x80000000, 0x00400000, 0x807FFFFF, 0x40490FDB, 0xC0490FDB, 0x40490FDA, 0xC0490FDA,
        0x40490FDC, 0xC0490FDC, 0x3FC90FDB, 0xBFC90FDB, 0x00800000, 0x80800000, 0x1F800000, 0x9F800000,
        0x3F800000, 0xBF800000, 0x3C8EFA35, 0x40C90FDB};
    const std::vector<Ps2Vec> vectors = {v4(0.1f, 0.0f, 0.0f, 0.0f),   v4(1.0f, -2.0f, 3.5f, 0.0f),
                                         v4(-0.0f, 0.0f, -0.0f, -0.0f), v4(0.0f, -0.0f, 1.0f, -0.0f),
                                         v4(-0.0f, 7.0f, 0.0f, 2.0f),
                                         Ps2Vec{W(0x7FFFFFFF), W(0xFFFFFFFF), W(1), W(0)}};
    int compared = 0;
    const auto check = [&](Ps2Float x, Ps2Float y, Ps2Float z, const Ps2Vec& v) {
        ++compared;
        const Ps2Vec want = matrix_path(x, y, z, v);
        const Ps2Vec got = euler_rotate(x, y, z, v);
        if (want != got)
            ADD_FAILURE() << hex(x) << " " << hex(y) << " " << hex(z) << " " << hex(v) << ": " << hex(got)
                          << " against " << hex(want);
        return want == got;
    };
    for (uint32_t a : edges)
        for (uint32_t b : edges)
            for (uint32_t c : edges)
                for (const Ps2Vec& v : vectors) check(W(a), W(b), W(c), v);

    SplitMix rng{0xE11E2u};
    const auto in_turn = [&rng]() {
        // A magnitude from about 2^-11 up to pi, either sign.
        const uint32_t magnitude = 0x3A000000u + rng.below(0x40490FDCu - 0x3A000000u);
        return W(magnitude | (rng.u32() & 0x80000000u));
    };
    const auto lane = [&rng, &in_turn]() {
        switch (rng.next() % 4) {
            case 0: return W(uint32_t(rng.next()) & 0x80000000u);
            case 1: return W(uint32_t(rng.next()));
            default: return in_turn();
        }
    };
    for (int n = 0; n < 20000; ++n) {
        const Ps2Float x = rng.next() % 8 == 0 ? W(uint32_t(rng.next()) & 0x807FFFFFu) : in_turn();
        const Ps2Float y = rng.next() % 8 == 0 ? W(edges[rng.next() % edges.size()]) : in_turn();
        const Ps2Float z = rng.next() % 16 == 0 ? W(uint32_t(rng.next())) : in_turn();
        if (!check(x, y, z, Ps2Vec{lane(), lane(), lane(), lane()})) break;
    }
    EXPECT_GT(compared, 20000);
}

// The shared-turn matrices against euler_to_matrix, bit for bit (the w lanes
// too, whose zeros take their sign from the rows): the edge angles of every
// kind in all three places, then random angles of the turn range with stray
// words among them; one Ps2EulerTurns serves many x angles.
TEST(Ps2Trig, SharedTurnsMatchEulerToMatrix) {
    const std::vector<uint32_t> edges = {
        0x00000000, 0x80000000, 0x00400000, 0x807FFFFF, 0x40490FDB, 0xC0490FDB, 0x40490FDA, 0xC0490FDA,
        0x3FC90FDB, 0xBFC90FDB, 0x00800000, 0x80800000, 0x1F800000, 0x9F800000, 0x3F800000, 0xBF800000,
        0x3C8EFA35, 0x40C90FDB, 0x7F800000, 0xFFFFFFFF};
    int compared = 0;
    const auto check = [&](const Ps2EulerTurns& turns, Ps2Float x, Ps2Float y, Ps2Float z) {
        ++compared;
        const Ps2Mat34 want = euler_to_matrix(x, y, z);
        const Ps2Mat34 got = turns.matrix(x);
        const std::array<Ps2Vec, 2> sides = turns.side_rows(x);
        const bool same = want == got && sides[0] == want[1] && sides[1] == want[2];
        if (!same)
            ADD_FAILURE() << hex(x) << " " << hex(y) << " " << hex(z) << ": rows " << hex(got[0]) << " "
                          << hex(got[1]) << " " << hex(got[2]) << " against " << hex(want[0]) << " "
                          << hex(want[1]) << " " << hex(want[2]);
        return same;
    };
    for (uint32_t b : edges)
        for (uint32_t c : edges) {
            const Ps2EulerTurns turns(W(b), W(c));
            for (uint32_t a : edges) check(turns, W(a), W(b), W(c));
        }

    SplitMix rng{0x7A2E5u};
    const auto in_turn = [&rng]() {
        const uint32_t magnitude = 0x3A000000u + rng.below(0x40490FDCu - 0x3A000000u);
        return W(magnitude | (rng.u32() & 0x80000000u));
    };
    bool all = true;
    for (int n = 0; n < 400 && all; ++n) {
        const Ps2Float y = rng.next() % 8 == 0 ? W(edges[rng.next() % edges.size()]) : in_turn();
        const Ps2Float z = rng.next() % 16 == 0 ? W(uint32_t(rng.next())) : in_turn();
        const Ps2EulerTurns turns(y, z);
        for (int k = 0; k < 30 && all; ++k)
            all = check(turns, rng.next() % 8 == 0 ? W(uint32_t(rng.next()) & 0x807FFFFFu) : in_turn(), y, z);
    }
    EXPECT_EQ(compared, 20 * 20 * 20 + 400 * 30);
}

TEST(Ps2Equations, SolveQuadratic) {
    struct Case {
        uint32_t a, b, c;
        int count;
        uint32_t root;
    };
    const Case cases[] = {
        {0x3F800000, 0x00000000, 0x00000000, 1, 0x80000000},  // the sign of -b/(2a)
        {0x3F800000, 0xC0400000, 0x40000000, 2, 0x40000000},  // t² - 3t + 2: the larger, 2
        {0xBF800000, 0x40400000, 0xC0000000, 2, 0x40000000},  // -t² + 3t - 2: r2 is larger
        {0x3F800000, 0x00000000, 0x3F800000, 0, 0x3F800000},  // t² + 1: from |D|
        {0x3F800000, 0x40000000, 0x3F800000, 1, 0xBF800000},  // t² + 2t + 1
        {0x00000000, 0x00000000, 0x3F800000, 1, 0xFFFFFFFF},  // 2a zero: saturated
        {0x80000000, 0x00000000, 0x3F800000, 1, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        const Ps2Roots r = ps2_solve_quadratic(W(c.a), W(c.b), W(c.c));
        EXPECT_EQ(r.count, c.count) << hex(W(c.a)) << " " << hex(W(c.b)) << " " << hex(W(c.c));
        EXPECT_EQ(hex(r.root), hex(W(c.root)))
            << hex(W(c.a)) << " " << hex(W(c.b)) << " " << hex(W(c.c));
    }
}

constexpr uint64_t item(uint16_t x, uint16_t y, uint16_t z, uint16_t w) {
    return uint64_t(x) | uint64_t(y) << 16 | uint64_t(z) << 32 | uint64_t(w) << 48;
}

TEST(Ps2Equations, WithinReach) {
    struct Case {
        Ps2Vec centre;
        float radius;
        uint64_t item;
        bool want;
    };
    const Case cases[] = {
        {v4(0, 0, 0), 0, item(3, 4, 0, 6), true},
        {v4(0, 0, 0), 0, item(3, 4, 0, 5), false},  // exactly at the reach: s is +0
        {v4(0, 0, 0), 1, item(3, 4, 0, 4), false},
        {v4(0, 0, 0), 1.5f, item(3, 4, 0, 4), true},
        {v4(0, 0, 0), 0, item(0, 0, 0, 0), true},   // s and the x square both zero
        {v4(0, 0, 0), 0, item(0, 1, 0, 1), true},   // on the reach with no x difference
        {v4(0, 0, 0), 0, item(1, 0, 0, 1), false},  // on the reach otherwise
        {v4(100, 200, 300), 0, item(103, 204, 300, 6), true},
        {v4(100, 200, 300), 0.1f, item(103, 204, 302, 5), false},  // z counts
        {v4(65535, 0, 0), 0, item(65535, 0, 0, 1), true},        // fields are unsigned
        {v4(0, 0, 0), 10, item(0, 0, 0xFFFF, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ps2_within_reach(c.centre, f(c.radius), c.item), c.want)
            << fmt::format("{:#018x} r {}", c.item, c.radius);
}

TEST(HostTransforms, OrderWithoutFusion) {
    const HostMat34 m{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}};
    EXPECT_EQ(transform_point_affine(m, {100, 200, 300}, {1, 10, 100}),
              (HostVec3{841, 1052, 1263}));
    const HostMat4 m4{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {100, 200, 300, 1}}};
    EXPECT_EQ(point_to_matrix_space(m4, {1, 10, 100}), (HostVec3{841, 1052, 1263}));

    // (1 + 2^-24) + 2^-24 rounds back to 1 twice; 1 + 2^-23 would not.
    const float t = 0x1p-24f;
    EXPECT_EQ(transform_point_affine(HostMat34{{{t, t, t, 0}, {t, t, t, 0}, {0, 0, 0, 0}}},
                                     {1, 1, 1}, {1, 1, 1}),
              (HostVec3{1, 1, 1}));
    EXPECT_EQ(point_to_matrix_space(HostMat4{{{1, 1, 1, 0}, {t, t, t, 0}, {0, 0, 0, 0}, {t, t, t, 1}}},
                                    {1, 1, 1}),
              (HostVec3{1, 1, 1}));
    // A fused multiply-add would keep the 2^-46 of (1 + 2^-23)² - 1.
    const float e = 1.0f + 0x1p-23f;
    const HostVec3 r = transform_point_affine(HostMat34{{{e, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
                                              {-1, 0, 0}, {e, 0, 0});
    EXPECT_EQ(r[0], 0x1p-22f);
}

}  // namespace
}  // namespace qz::formats
