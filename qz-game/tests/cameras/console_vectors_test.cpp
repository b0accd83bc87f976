// The console-float vector routines against plainly written models (the
// formulas term by term in console operators), the boundary patterns of the
// tiny-angle and exponent rules, the view-cone test against the geometry it
// stands for, and the Euler angles read back from a rotation.
#include "qz-game/src/cameras/console_vectors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

Ps2Float bits(uint32_t b) { return Ps2Float::from_bits(b); }
Ps2Vec vec4(float x, float y, float z, float w) { return {f(x), f(y), f(z), f(w)}; }

// Random console floats of every exponent the routines meet (zeros included),
// and moderate ones for geometry.
struct Draws {
    // The fixed seed makes each test, which builds its own Draws, start from the same sequence, so
    // a failing index can be run again.
    std::mt19937 gen{20260};
    Ps2Float any() {
        // One draw in seven takes exponent 0 but keeps a random mantissa and sign, so these zeros
        // mostly arrive as nonzero bit patterns and exercise the rule that exponent 0 counts as
        // zero. The other exponents, 100 to 150, give magnitudes from 2^-27 to just under 2^24,
        // leaving room for products of several values.
        const uint32_t e = std::uniform_int_distribution<uint32_t>(0, 6)(gen) == 0
                               ? 0
                               : std::uniform_int_distribution<uint32_t>(100, 150)(gen);
        const uint32_t m = std::uniform_int_distribution<uint32_t>(0, 0x7FFFFF)(gen);
        const uint32_t s = std::uniform_int_distribution<uint32_t>(0, 1)(gen);
        return bits(s << 31 | e << 23 | m);
    }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    // The braces fix the order of evaluation, so the lanes are drawn as x, y, z, w.
    Ps2Vec vec() { return {any(), any(), any(), any()}; }
};

// A ⊗ B written out term by term.
Ps2Vec model_quat_mul(const Ps2Vec& A, const Ps2Vec& B) {
    // The grouping of the sums here and below is part of the expected result: results are compared
    // exactly, and regrouping float additions can change the last bits.
    const Ps2Float cx = A.y * B.z - A.z * B.y;
    const Ps2Float cy = A.z * B.x - A.x * B.z;
    const Ps2Float cz = A.x * B.y - A.y * B.x;
    const Ps2Float dot = (A.x * B.x + A.y * B.y) + A.z * B.z;
    return {(A.w * B.x + A.x * B.w) + cx, (A.w * B.y + A.y * B.w) + cy, (A.w * B.z + A.z * B.w) + cz,
            A.w * B.w - dot};
}

// Compares both routines with their models for exact equality, on inputs with no tidy structure:
// the quaternions are not of unit length and the rows form no rotation.
TEST(ConsoleVectors, QuaternionProductAndRowApplyMatchTheirFormulas) {
    Draws d;
    for (int i = 0; i < 4000; ++i) {
        const Ps2Vec a = d.vec(), b = d.vec();
        ASSERT_EQ(quat_mul_ps2(a, b), model_quat_mul(a, b)) << i;
        const std::array<Ps2Vec, 3> rows{d.vec(), d.vec(), d.vec()};
        const Ps2Vec v = d.vec();
        Ps2Vec want;
        for (int c = 0; c < 4; ++c) {
            // The three rows stand for a 4x4 matrix whose fourth row is (0, 0, 0, 1), so v.w
            // reaches the result only in the fourth lane. That lane also collects the random w
            // lanes of the rows.
            const Ps2Float e = c == 3 ? ps2::kOne : ps2::kZero;
            want[c] = ((rows[0][c] * v.x + rows[1][c] * v.y) + rows[2][c] * v.z) + e * v.w;
        }
        ASSERT_EQ(mat4_apply_ps2(rows, v), want) << i;
    }
    const std::array<Ps2Vec, 3> identity{vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)};
    EXPECT_EQ(mat4_apply_ps2(identity, vec4(1, 2, 3, 1)), vec4(1, 2, 3, 1));
}

TEST(ConsoleVectors, EulerMatrixSanitisesItsAngles) {
    // The largest finite host floats. Patterns with exponent 255, which the host would read as
    // infinities or NaNs, are expected to act as these, with their sign kept: 0x7F800001 acts as
    // big and 0xFFC00000 as minus_big.
    const Ps2Float big = bits(0x7F7FFFFF), minus_big = bits(0xFF7FFFFF);
    struct Case {
        std::array<Ps2Float, 3> angles, same_as;
    };
    const Case cases[] = {
        {{f(0.3f), f(-1.2f), f(2.5f)}, {f(0.3f), f(-1.2f), f(2.5f)}},
        {{bits(0x7F800001), f(0.5f), f(0)}, {big, f(0.5f), f(0)}},
        {{f(0.1f), bits(0xFFC00000), bits(0x7F800000)}, {f(0.1f), minus_big, big}},
    };
    for (const Case& c : cases) {
        const Ps2Mat4 m = matrix_from_euler_ps2(c.angles);
        // The reference gets the angles already clamped, so a row differs if matrix_from_euler_ps2
        // passes an exponent of 255 through unchanged.
        const Ps2Mat34 r = formats::euler_to_matrix(c.same_as[0], c.same_as[1], c.same_as[2]);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(m[row], r[row]) << row;
        EXPECT_EQ(m[3], vec4(0, 0, 0, 1));
    }
}

// q v q* from the formula: the half angle by the exponent, q* with its zero
// lanes cleared before the sign flips.
Ps2Vec model_rotate(const Ps2Vec& v, Ps2Float angle, const Ps2Vec& axis) {
    // The mask drops the sign and the two lowest bits, so turns below about 1e-5 in either
    // direction return v untouched, w included. For example 0x3727C5AB masks to 0x3727C5A8 and
    // returns early, while 0x3727C5AC stays as it is and goes on.
    if ((angle.bits & 0x7FFFFFFCu) <= 0x3727C5ABu) return v;
    const Ps2Float len2 = (axis.x * axis.x + axis.y * axis.y) + axis.z * axis.z;
    Ps2Vec n{ps2::kZero, ps2::kZero, ps2::kZero, axis.w};
    // Guards the division: with a zero length n keeps its zero x, y and z, and the rotation goes
    // on with a quaternion that has only its cosine lane.
    if (len2.bits != 0) {
        const Ps2Float k = ps2::kOne / formats::ps2_sqrt(len2);
        n = {axis.x * k, axis.y * k, axis.z * k, axis.w};
    }
    // Taking one from the exponent field halves the value exactly: 1.0 is 0x3F800000 and becomes
    // 0x3F000000, which is 0.5. Exponents 0 and 1 have no room for that and give a zero of the
    // same sign.
    const Ps2Float half = angle.exponent() < 2 ? bits(angle.bits & 0x80000000u) : bits(angle.bits - (1u << 23));
    const formats::Ps2SinCos sc = formats::ps2_sincos(half);
    const Ps2Vec q{n.x * sc.sin, n.y * sc.sin, n.z * sc.sin, sc.cos};
    // A lane with exponent 0 loses its mantissa before its sign is turned, so 0x00000005 becomes
    // 0x80000000. Other lanes are simply negated.
    auto flip = [](Ps2Float x) { return x.exponent() == 0 ? bits((x.bits & 0x80000000u) ^ 0x80000000u) : -x; };
    const Ps2Vec qc{flip(q.x), flip(q.y), flip(q.z), sc.cos};
    // The point enters the product with w set to zero, whatever v.w holds; the caller's w is put
    // back in the returned vector.
    const Ps2Vec r = model_quat_mul(model_quat_mul(q, {v.x, v.y, v.z, ps2::kZero}), qc);
    return {r.x, r.y, r.z, v.w};
}

TEST(ConsoleVectors, RotationAboutAnAxis) {
    Draws d;
    for (int i = 0; i < 3000; ++i) {
        const Ps2Vec v = d.vec(), axis = d.vec();
        // The tiny-angle threshold has exponent 110, inside the range any() draws from, so the
        // loop meets both the early return and the full rotation.
        const Ps2Float angle = d.any();
        ASSERT_EQ(rotate_about_axis_ps2(v, angle, axis), model_rotate(v, angle, axis)) << i;
    }
    const Ps2Vec v = vec4(1.5f, -2.0f, 3.25f, 7.0f), z_axis = vec4(0, 0, 3, 0);
    // The tiny-angle rule on its boundary patterns (two lowest bits ignored).
    const struct {
        uint32_t angle;
        bool unchanged;
    } tiny[] = {{0x36A7C5AC, true}, {0x3727C5AB, true}, {0x3727C5A9, true}, {0xB727C5AB, true},
                {0x3727C5AC, false}, {0xB727C5AC, false}};
    // v lies off the z axis, so even a turn of 1e-5 moves x by about 2e-5, far more than the
    // spacing of floats near 1.5. A rotation that was really carried out therefore shows as an
    // inequality.
    for (const auto& t : tiny) {
        EXPECT_EQ(rotate_about_axis_ps2(v, bits(t.angle), z_axis) == v, t.unchanged) << std::hex << t.angle;
    }
    // A zero axis stays zero: q = (0, 0, 0, c) scales v by c squared.
    const Ps2Float angle = f(1.0f);
    const Ps2Float c = formats::ps2_sincos(f(0.5f)).cos;
    const Ps2Vec r = rotate_about_axis_ps2(v, angle, vec4(0, 0, 0, 0));
    EXPECT_EQ(r, (Ps2Vec{(c * v.x) * c, (c * v.y) * c, (c * v.z) * c, v.w}));
    // A quarter turn about z takes x to y (the axis' length does not count).
    const Ps2Vec turned = rotate_about_axis_ps2(vec4(1, 0, 0, 9), f(1.5707964f), z_axis);
    EXPECT_NEAR(turned.x.to_host(), 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y.to_host(), 1.0f, 1e-5f);
    // Checks the exponent instead of the value because a zero of either sign is acceptable here.
    EXPECT_EQ(turned.z.exponent(), 0u);
    EXPECT_EQ(turned.w, f(9));
}

// The view test written from the record's bytes.
bool model_outside(const std::array<uint8_t, 64>& record, Ps2Float far, const Ps2Vec& s) {
    // Reads word i of the record as four little-endian bytes. The model uses words 0 to 3 as side
    // slopes and radius factors, 4 to 12 as the view axes and 13 to 15 as the eye.
    auto w = [&](size_t i) {
        return bits(uint32_t(record[4 * i]) | uint32_t(record[4 * i + 1]) << 8 | uint32_t(record[4 * i + 2]) << 16 |
                    uint32_t(record[4 * i + 3]) << 24);
    };
    // The record keeps the eye in units 1024 times finer than the sphere's, so centre, radius and
    // far distance must all be scaled before they are compared with it.
    const Ps2Float k = f(1024.0f);
    const Ps2Float px = s.x * k, py = s.y * k, pz = s.z * k, pw = s.w * k;
    const Ps2Float dx = px - w(13), dy = py - w(14), dz = pz - w(15);
    Ps2Float l[3];
    // The axes are stored interleaved, the x parts of all three first, then the y and z parts.
    // l[2] is the depth along the view direction; l[0] and l[1] are the sideways and vertical
    // offsets.
    for (size_t i = 0; i < 3; ++i) l[i] = (dx * w(4 + i) + dy * w(7 + i)) + dz * w(10 + i);
    const Ps2Float r = ps2::kZero + pw, nr = ps2::kZero - pw;
    const uint32_t sign = far.bits & 0x80000000u;
    // Multiplies far by 1024 by adding 10 to its exponent: 64 has exponent 133 and becomes 65536
    // with 143. From exponent 246 on the sum would carry into the sign bit, so the value is held
    // at the largest finite host float.
    const Ps2Float F = far.exponent() == 0     ? bits(sign)
                       : far.exponent() >= 246 ? bits(sign | 0x7F7FFFFF)
                                               : bits(far.bits + (10u << 23));
    // Tests for a non-negative difference, so a sphere that just touches the eye plane from behind
    // counts as outside. The three tests below reject on a negative difference, so touching those
    // limits still counts as inside.
    if (!(ps2::kZero - (r + l[2])).negative()) return true;
    if ((F - (nr + l[2])).negative()) return true;
    // With slope 1 the radius factor is sqrt(2). Before scaling, a sphere 10 ahead, 12 to the left
    // and of radius 4 gives 10 - (12 - 5.66) = 3.66 and stays inside; 30 to the left with radius 1
    // gives about -18.6 and is outside.
    if ((l[2] * w(0) - (formats::ps2_abs(l[0]) - r * w(2))).negative()) return true;
    if ((l[2] * w(1) - (formats::ps2_abs(l[1]) - r * w(3))).negative()) return true;
    return false;
}

// A camera at (10, 20, 5) looking along +x, z up, half-view tangents 0.5 and 0.4.
ViewRecord test_view() {
    return view_frustum_record({10, 20, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 0.4f);
}

TEST(SphereOutsideView, EdgeCases) {
    const ViewRecord ahead = view_frustum_record({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    struct Case {
        const char* what;
        float far;
        Ps2Vec sphere;
        bool outside;
    };
    const Case cases[] = {
        {"centred on the origin", 64, vec4(0, 0, 0, 1), false},
        {"70 ahead, radius 4, far 64", 64, vec4(70, 0, 0, 4), true},
        {"60 ahead, radius 4, far 64", 64, vec4(60, 0, 0, 4), false},
        {"66 ahead, its near side past 64", 64, vec4(68.5f, 0, 0, 4), true},
        {"behind, radius short of the origin", 64, vec4(-5, 0, 0, 4), true},
        {"behind, radius reaching past the origin", 64, vec4(-3, 0, 0, 4), false},
        {"far to the left of the cone", 64, vec4(10, 30, 0, 1), true},
        {"left of the cone, the radius reaches in", 64, vec4(10, 12, 0, 4), false},
        {"above the cone", 64, vec4(10, 0, 30, 1), true},
        {"a zero far distance", 0, vec4(1, 0, 0, 0.5f), true},
        {"a huge far distance saturates", 3e38f, vec4(1e6f, 0, 0, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sphere_outside_view(ahead, f(c.far), c.sphere), c.outside) << c.what;
        // The model is held to the same handwritten answers, so an error it shares with the
        // routine would not pass unnoticed.
        EXPECT_EQ(model_outside(ahead.bytes(), f(c.far), c.sphere), c.outside) << c.what;
    }
}

// The model must agree on every sphere, however close to a boundary; the independent geometry is
// asked only where rounding cannot decide the answer.
TEST(SphereOutsideView, AgreesWithTheModelAndTheGeometry) {
    Draws d;
    const ViewRecord view = test_view();
    int inside = 0, outside = 0;
    for (int i = 0; i < 5000; ++i) {
        const Ps2Vec s = vec4(d.real(-60, 120), d.real(-60, 100), d.real(-40, 50), d.real(0, 10));
        const Ps2Float far = f(d.real(10, 100));
        const bool got = sphere_outside_view(view, far, s);
        ASSERT_EQ(got, model_outside(view.bytes(), far, s)) << i;
        // The geometry in doubles, where the sphere is clear of every boundary.
        const double x = double(s.x.to_host()) - 10, y = double(s.y.to_host()) - 20, z = double(s.z.to_host()) - 5;
        const double r = s.w.to_host(), depth = x;
        // A side plane of slope t lets the radius reach r * sqrt(1 + t * t) across at a given
        // depth, hence 1.25 for 0.5 and 1.16 for 0.4.
        const double ax = std::abs(y) - r * std::sqrt(1.25), ay = std::abs(z) - r * std::sqrt(1.16);
        // Signed room to the eye plane, the far limit and the two pairs of side planes; one
        // negative margin is enough to put the sphere outside.
        const double margins[] = {depth + r, far.to_host() - (depth - r), depth * 0.5 - ax, depth * 0.4 - ay};
        bool clear = true, geometric_outside = false;
        for (double m : margins) {
            if (std::abs(m) < 0.01) clear = false;
            if (m < 0) geometric_outside = true;
        }
        if (!clear) continue;
        ASSERT_EQ(got, geometric_outside) << i;
        (got ? outside : inside) += 1;
    }
    // These floors, counted over the clear spheres alone, keep the agreement from passing on
    // samples that nearly all give one answer.
    EXPECT_GT(inside, 150);
    EXPECT_GT(outside, 500);
}

// Pins each word bit for bit to its little-endian place in bytes(), the layout that model_outside
// also relies on.
TEST(SphereOutsideView, WordsKeepTheRecordOrder) {
    const ViewRecord view = test_view();
    const std::array<Ps2Float, 16> w = view_record_words(view);
    const std::array<uint8_t, 64> b = view.bytes();
    for (size_t i = 0; i < 16; ++i) {
        const uint32_t word = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
                              uint32_t(b[4 * i + 3]) << 24;
        EXPECT_EQ(w[i].bits, word) << i;
    }
}

// E(x, y, z) = Rx(x) Ry(y) Rz(z) as row-vector rotations, in doubles.
std::array<double, 6> euler_rows(double x, double y, double z) {
    using M = std::array<std::array<double, 3>, 3>;
    const M rx{{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
    const M ry{{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
    const M rz{{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    auto mul = [](const M& a, const M& b) {
        M c{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
        return c;
    };
    const M e = mul(mul(rx, ry), rz);
    // Two rows are enough, since the third row of a rotation is their cross product. Here the
    // first row is (cos y cos z, cos y sin z, -sin y), and the last value is sin x cos y.
    return {e[0][0], e[0][1], e[0][2], e[1][0], e[1][1], e[1][2]};
}

TEST(MatrixToEuler, GivesBackTheAnglesBelowAQuarterTurnOfPitch) {
    Draws d;
    for (int i = 0; i < 3000; ++i) {
        // Pitch stops at 1.55, short of a quarter turn, where cos y vanishes and x and z can no
        // longer be told apart. The other two stay inside half a turn, so the angles can be
        // compared without wrapping.
        const float x = d.real(-3.1f, 3.1f), y = d.real(-1.55f, 1.55f), z = d.real(-3.1f, 3.1f);
        const std::array<float, 3> e = matrix_to_euler_f64(euler_rows(x, y, z));
        ASSERT_NEAR(e[0], x, 2e-4f) << i;
        ASSERT_NEAR(e[1], y, 2e-5f) << i;
        ASSERT_NEAR(e[2], z, 2e-5f) << i;
    }
}

}  // namespace
}  // namespace qz::game
