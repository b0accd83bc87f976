// The board's console rotation routines and its tilt: the sine's
// reflections and accuracy, the Euler matrix's order of factors, its zero
// rule (only all-zero bits skip a factor) against a plainly written model,
// the sanitised rows of the spins, and the tilt spring bringing the rider's
// up axis onto the ground normal from any side, with the wide-axis case that
// turns about z alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hoverboard/board_tilt.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/tests/support/console_model.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
namespace cm = console_model;

// The sine as written: reflect, then the four terms summed from the left.
Ps2Float tilt_model_sin(Ps2Float x) {
    const Ps2Float pi = f(3.1415927f);
    const Ps2Float x0 = x;
    const float xh = x0.to_host();
    const bool big = (x0.bits & 0x7FFFFFFFu) > 0x3FC90FDAu;
    if (big && xh > 0) x = cm::sub(pi, x0);
    if (big && x0.negative()) x = cm::sub(cm::neg(pi), x0);
    const Ps2Float q = cm::mul(x, x);
    const Ps2Float x3 = cm::mul(x, q), x5 = cm::mul(x3, q), x7 = cm::mul(x5, q), x9 = cm::mul(x7, q);
    Ps2Float r = cm::add(x, cm::mul(f(-0.16666657f), x3));
    r = cm::add(r, cm::mul(f(0.0083330255f), x5));
    r = cm::add(r, cm::mul(f(-0.00019807414f), x7));
    return cm::add(r, cm::mul(f(2.601887e-6f), x9));
}

using TiltM3 = std::array<std::array<Ps2Float, 3>, 3>;

TiltM3 tilt_model_mul(const TiltM3& a, const TiltM3& b) {
    TiltM3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = cm::add(cm::add(cm::mul(a[r][0], b[0][c]), cm::mul(a[r][1], b[1][c])),
                                cm::mul(a[r][2], b[2][c]));
    return out;
}

TiltM3 tilt_model_euler(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Float o = f(0.0f), l = f(1.0f);
    const auto cs = [](Ps2Float a) {
        return std::pair{tilt_model_sin(a), tilt_model_sin(cm::add(a, f(1.5707964f)))};
    };
    TiltM3 m{{{l, o, o}, {o, l, o}, {o, o, l}}};
    if (z.bits != 0) {
        const auto [s, c] = cs(z);
        m = {{{c, s, o}, {cm::neg(s), c, o}, {o, o, l}}};
    }
    if (y.bits != 0) {
        const auto [s, c] = cs(y);
        m = tilt_model_mul(m, {{{c, o, cm::neg(s)}, {o, l, o}, {s, o, c}}});
    }
    if (x.bits != 0) {
        const auto [s, c] = cs(x);
        m = tilt_model_mul(m, {{{l, o, o}, {o, c, s}, {o, cm::neg(s), c}}});
    }
    return m;
}

TEST(BoardTiltSine, ReflectsAboutPiAndFollowsTheSine) {
    struct Case {
        float angle, reduced;
    };
    // The reduced angle is the one the polynomial sees: pi - x above a
    // quarter turn, -pi - x below minus a quarter turn.
    const Case cases[] = {
        {0.5f, 0.5f}, {1.5707963f, 1.5707963f}, {2.0f, 3.1415927f - 2.0f}, {3.0f, 3.1415927f - 3.0f},
        {-0.5f, -0.5f}, {-2.0f, -3.1415927f + 2.0f}, {-3.1f, -3.1415927f + 3.1f}, {0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Ps2Float s = ps2_sin(f(c.angle));
        EXPECT_EQ(s.bits, tilt_model_sin(f(c.angle)).bits) << c.angle;
        EXPECT_NEAR(s.to_host(), std::sin(static_cast<double>(c.angle)), 2e-6) << c.angle;
        EXPECT_NEAR(s.to_host(), std::sin(static_cast<double>(c.reduced)), 2e-6) << c.angle;
    }
    // sin(2.0) is the polynomial at pi - 2.0 (console difference), bit for bit.
    EXPECT_EQ(ps2_sin(f(2.0f)).bits, ps2_sin(formats::ps2_sub(f(3.1415927f), f(2.0f))).bits);
    EXPECT_EQ(ps2_sin(f(-2.0f)).bits, formats::ps2_neg(ps2_sin(f(2.0f))).bits);
    EXPECT_EQ(ps2_sin(f(2.0f)).bits, 0x3F68C7B8u);  // two below the nearest float: truncation
}

TEST(BoardTiltEuler, ZeroBitsSkipAFactorAndMinusZeroDoesNot) {
    const Ps2Mat4 identity{Ps2Vec{f(1), f(0), f(0), f(0)}, Ps2Vec{f(0), f(1), f(0), f(0)},
                           Ps2Vec{f(0), f(0), f(1), f(0)}, Ps2Vec{f(0), f(0), f(0), f(1)}};
    EXPECT_EQ(euler_to_matrix_ps2(f(0.0f), f(0.0f), f(0.0f)), identity);
    // The cosine of a zero angle comes out as exactly 1.
    EXPECT_EQ(ps2_sin(f(1.5707964f)).bits, f(1.0f).bits);
    // A yaw of -0.0 is an angle: its factor is built, and its -sin lands as
    // -0.0 below the diagonal; the formats' rotation leaves it out.
    const Ps2Float minus_zero = Ps2Float::from_bits(0x80000000u);
    const Ps2Mat4 m = euler_to_matrix_ps2(f(0.0f), f(0.0f), minus_zero);
    EXPECT_EQ(m[1][0].bits, 0x80000000u);
    EXPECT_EQ(m[0][0].bits, f(1.0f).bits);
    EXPECT_EQ(m[3], identity[3]);
    EXPECT_EQ(formats::euler_to_matrix(f(0.0f), f(0.0f), minus_zero)[1][0].bits, 0u);
}

TEST(BoardTiltEuler, MatchesThePlainModelAndTheRotationOrder) {
    std::mt19937 gen(5252);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_int_distribution<int> pick(0, 5);
    const auto draw = [&]() {
        switch (pick(gen)) {
            case 0: return f(0.0f);
            case 1: return Ps2Float::from_bits(0x80000000u);
            default: return f(angle(gen));
        }
    };
    for (int i = 0; i < 3000; ++i) {
        const Ps2Float x = draw(), y = draw(), z = draw();
        const Ps2Mat4 m = euler_to_matrix_ps2(x, y, z);
        const TiltM3 model = tilt_model_euler(x, y, z);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(m[r][c].bits, model[r][c].bits) << i << " " << r << c;
            ASSERT_EQ(m[r].w.exponent(), 0u);
        }
        // Rz · Ry · Rx of row vectors, in double precision.
        const double a = x.to_host(), b = y.to_host(), g = z.to_host();
        const double rz[3][3] = {{std::cos(g), std::sin(g), 0}, {-std::sin(g), std::cos(g), 0}, {0, 0, 1}};
        const double ry[3][3] = {{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}};
        const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
        double t[3][3]{}, e[3][3]{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) t[r][c] += rz[r][k] * ry[k][c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) e[r][c] += t[r][k] * rx[k][c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(m[r][c].to_host(), e[r][c], 2e-5) << i;
    }
}

// The hero core's angles of a rotation as their rule reads: the yaw from
// the first row, undone with the formats' rotation of (0, 0, -yaw); the pitch
// undone with the console rotation of (0, -pitch, 0) (the model above, or,
// to show the two differ, the formats' rotation); the roll from the second
// row. Each row times the 4 x 4, its fourth row (0, 0, 0, 1).
Ps2Vec tilt_model_row_times(const Ps2Vec& v, const TiltM3& m) {
    Ps2Vec out;
    for (int c = 0; c < 3; ++c)
        out[c] = cm::add(cm::add(cm::add(cm::mul(m[0][c], v.x), cm::mul(m[1][c], v.y)), cm::mul(m[2][c], v.z)),
                         cm::mul(f(0.0f), v.w));
    out.w = cm::add(cm::add(cm::add(cm::mul(f(0.0f), v.x), cm::mul(f(0.0f), v.y)), cm::mul(f(0.0f), v.z)),
                    cm::mul(f(1.0f), v.w));
    return out;
}

TiltM3 tilt_model_formats(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Mat34 r = formats::euler_to_matrix(x, y, z);
    TiltM3 m{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m[i][k] = r[i][k];
    return m;
}

Ps2Vec tilt_model_angles(const Ps2Mat4& m, bool console_pitch) {
    const Ps2Float yaw = ps2_atan2(m[0][0], m[0][1]);
    const TiltM3 unturn = tilt_model_formats(f(0.0f), f(0.0f), cm::neg(yaw));
    std::array<Ps2Vec, 4> m1;
    for (int i = 0; i < 4; ++i) m1[i] = tilt_model_row_times(m[i], unturn);
    const Ps2Float pitch = ps2_atan2(m1[0][0], cm::neg(m1[0][2]));
    const TiltM3 untilt = console_pitch ? tilt_model_euler(f(0.0f), cm::neg(pitch), f(0.0f))
                                        : tilt_model_formats(f(0.0f), cm::neg(pitch), f(0.0f));
    const Ps2Vec row1 = tilt_model_row_times(m1[1], untilt);
    return {ps2_atan2(row1[1], row1[2]), pitch, yaw, f(0.0f)};
}

TEST(BoardTiltEuler, TheHeroCoresAnglesUndoThePitchWithTheConsoleRotation) {
    std::mt19937 gen(5253);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::uniform_real_distribution<float> tilt(-1.5f, 1.5f);
    int differ = 0;
    const auto check = [&](const Ps2Mat4& m, const char* what, int i) {
        const Ps2Vec got = matrix_to_euler(m);
        const Ps2Vec want = tilt_model_angles(m, true);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k].bits, want[k].bits) << what << " " << i << " angle " << k;
        if (tilt_model_angles(m, false) != want) ++differ;
    };
    for (int i = 0; i < 2000; ++i) {
        const Ps2Float x = f(angle(gen)), y = f(tilt(gen)), z = f(angle(gen));
        check(euler_to_matrix_ps2(x, y, z), "console rotation", i);
        check(euler_to_mat4(x, y, z), "formats rotation", i);
    }
    // Level rotations: a pitch of zero is undone by a rotation of -0.0,
    // which the console rotation builds (a cosine of exactly 1).
    for (const float yaw : {0.0f, 1.25f, -2.0f, 3.1415927f}) check(euler_to_mat4(f(0.0f), f(0.0f), f(yaw)), "level", 0);
    // The console rotation's own sine moves the roll of some rotations by a
    // few bits: the rule's choice of rotation shows.
    EXPECT_GT(differ, 100);
}

TEST(BoardTiltEuler, SpinRowsAreTheFormatsRotationSanitised) {
    struct Case {
        const char* what;
        uint32_t x, y, z;
        uint32_t ax, ay, az;  // the angles the formats' rotation gets
    };
    const Case cases[] = {
        {"plain", f(0.3f).bits, f(-1.2f).bits, f(2.5f).bits, f(0.3f).bits, f(-1.2f).bits, f(2.5f).bits},
        {"denormal flushed", 0x00000005u, f(0.7f).bits, 0x80000003u, 0u, f(0.7f).bits, 0x80000000u},
        {"exponent 255 is the largest float", 0x7F800000u, 0u, 0xFFC00000u, 0x7F7FFFFFu, 0u, 0xFF7FFFFFu},
    };
    for (const Case& c : cases) {
        const auto rows = euler_to_rows(Ps2Float::from_bits(c.x), Ps2Float::from_bits(c.y), Ps2Float::from_bits(c.z));
        const Ps2Mat34 m = formats::euler_to_matrix(Ps2Float::from_bits(c.ax), Ps2Float::from_bits(c.ay),
                                                    Ps2Float::from_bits(c.az));
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(rows[r][k].bits, formats::ps2_to_ieee(m[r][k]).bits) << c.what;
                EXPECT_NE(rows[r][k].exponent(), 255u) << c.what;
            }
    }
}

// The up axis of the hero's Euler angles, as the hero core rebuilds his
// matrix from them each tick.
std::array<double, 3> tilt_up_of(const HeroRecord& hero) {
    const Ps2Mat4 m = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
    return {m[2].x.to_host(), m[2].y.to_host(), m[2].z.to_host()};
}

double tilt_angle_to(const std::array<double, 3>& u, const std::array<double, 3>& n) {
    const double d = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return std::acos(std::clamp(d / ln, -1.0, 1.0));
}

TEST(BoardTiltToward, TheSpringBringsTheUpAxisOntoTheNormal) {
    struct Case {
        const char* what;
        std::array<float, 3> start;  // roll, pitch, yaw
        std::array<float, 3> normal;
    };
    const Case cases[] = {
        {"slope across x", {0, 0, 0}, {0.0f, -0.4794255f, 0.8775826f}},
        {"slope across y", {0, 0, 0}, {0.5646425f, 0.0f, 0.8253356f}},
        {"diagonal, yawed rider", {0, 0, 2.0f}, {0.3f, 0.3f, 0.9055385f}},
        {"righted from a roll", {0.6f, -0.3f, -1.0f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.rotation = {f(c.start[0]), f(c.start[1]), f(c.start[2]), f(0)};
        const Ps2Vec n{f(c.normal[0]), f(c.normal[1]), f(c.normal[2]), f(0)};
        const std::array<double, 3> nd{c.normal[0], c.normal[1], c.normal[2]};
        double last = 10.0;
        for (int t = 0; t < 300; ++t) {
            hero.rotation_matrix = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
            board_tilt_toward(hero, f(0.012120343f), f(0.2f), f(0.0f), n);
            const double a = tilt_angle_to(tilt_up_of(hero), nd);
            if (t < 20) {
                EXPECT_LT(a, last + 1e-6) << c.what << " tick " << t;  // never away from the normal
                last = a;
            }
        }
        EXPECT_LT(tilt_angle_to(tilt_up_of(hero), nd), 0.003) << c.what;
        // The yaw about the normal is kept: the facing stays over the start's.
    }
}

TEST(BoardTiltToward, FirstStepIsTheSpringsAndAnUprightNormalChangesNothing) {
    // Upright over a flat floor: the console's arc tangent leaves the angle
    // a hair above 0, so the step is negligible and the angles stay.
    HeroRecord flat;
    flat.rotation = {f(0), f(0), f(1.25f), f(0)};
    flat.rotation_matrix = euler_to_mat4(flat.rotation.x, flat.rotation.y, flat.rotation.z);
    board_tilt_toward(flat, f(0.014544411f), f(9.696274e-7f), f(0.0f), Ps2Vec{f(0), f(0), f(1), f(0)});
    EXPECT_LT(std::fabs(flat.board_ride.tilt_speed.to_host()), 1e-8f);
    const Ps2Vec unchanged = matrix_to_euler(flat.rotation_matrix);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(flat.rotation[i].to_host(), unchanged[i].to_host(), 1e-6) << i;

    // A first step from rest turns by stiffness × angle (no damping yet,
    // no limit): 0.2 rad of slope, so 0.0029088822 of tilt.
    HeroRecord hero;
    hero.rotation_matrix = euler_to_mat4(f(0), f(0), f(0));
    const float s = std::sin(0.2f), co = std::cos(0.2f);
    board_tilt_toward(hero, f(0.014544411f), f(9.696274e-7f), f(0.0f), Ps2Vec{f(0), f(-s), f(co), f(0)});
    EXPECT_NEAR(hero.board_ride.tilt_speed.to_host(), 0.014544411 * 0.2, 1e-6);
    EXPECT_NEAR(hero.rotation.x.to_host(), 0.014544411 * 0.2, 2e-6);  // a roll toward -y
    EXPECT_NEAR(hero.rotation.y.to_host(), 0.0, 1e-6);
    EXPECT_EQ(hero.rotation.w.bits, 0u);
}

TEST(BoardTiltToward, AnAxisAlongZTurnsAboutZAlone) {
    // Pitched almost onto its side (up axis nearly along +x) with the normal
    // along +y: the axis u × n points up past 0.98999995, so the step is a
    // turn about z of the rotation as it is.
    struct Case {
        float pitch;
        bool about_z;
    };
    for (const Case c : {Case{1.45f, true}, Case{1.4f, false}}) {
        HeroRecord hero;
        hero.rotation = {f(0), f(c.pitch), f(0), f(0)};
        hero.rotation_matrix = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
        const std::array<double, 3> before = tilt_up_of(hero);
        board_tilt_toward(hero, f(0.1f), f(0.0f), f(0.0f), Ps2Vec{f(0), f(1), f(0), f(0)});
        const double phi = hero.board_ride.tilt_speed.to_host();
        EXPECT_NEAR(phi, 0.1 * 1.5707963, 1e-5);
        const std::array<double, 3> after = tilt_up_of(hero);
        // Toward +y either way; about z the height of the axis stays.
        EXPECT_GT(after[1], 0.1) << c.pitch;
        if (c.about_z) {
            EXPECT_NEAR(after[2], before[2], 1e-4);
            EXPECT_NEAR(after[0], before[0] * std::cos(phi), 1e-4);
            EXPECT_NEAR(after[1], before[0] * std::sin(phi), 1e-4);
        } else {
            EXPECT_NEAR(tilt_angle_to(after, {0, 1, 0}), 1.5707963 - phi, 1e-4) << c.pitch;
        }
    }
}

TEST(BoardTiltToward, AnAxisExactlyAtTheLimitStillTiltsTowardTheNormal) {
    // The up axis exactly +x, the normal (0.1, y, z): u x n has z = y to the
    // bit. At the limit 0.98999995 the axis is tilted toward the normal (the
    // up axis rises out of the floor's plane); one step above it the turn is
    // about z alone (the up axis stays in the plane).
    struct Case {
        float ny;
        bool about_z;
    };
    const float limit = 0.98999995f;
    for (const Case c : {Case{limit, false}, Case{std::nextafter(limit, 1.0f), true}}) {
        HeroRecord hero;
        hero.rotation = {f(0), f(1.5707964f), f(0), f(0)};
        hero.rotation_matrix = {Ps2Vec{f(0), f(0), f(-1), f(0)}, Ps2Vec{f(0), f(1), f(0), f(0)},
                                Ps2Vec{f(1), f(0), f(0), f(0)}, Ps2Vec{f(0), f(0), f(0), f(1)}};
        const float nz = std::sqrt(1.0f - 0.01f - c.ny * c.ny);
        board_tilt_toward(hero, f(0.1f), f(0.0f), f(0.0f), Ps2Vec{f(0.1f), f(c.ny), f(nz), f(0)});
        const std::array<double, 3> after = tilt_up_of(hero);
        EXPECT_GT(after[1], 0.005) << c.ny;  // toward +y either way
        if (c.about_z) {
            EXPECT_NEAR(after[2], 0.0, 1e-5) << c.ny;
        } else {
            EXPECT_GT(after[2], 5e-4) << c.ny;
        }
    }
}

}  // namespace
}  // namespace qz::game::test
