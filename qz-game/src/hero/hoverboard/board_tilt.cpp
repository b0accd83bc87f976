// The board's tilt and its console rotation routines.
#include "qz-game/src/hero/hoverboard/board_tilt.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using host_words::f;

// One bit pattern below kTiltQuarter (0x3FC90FDB), so with the strict comparison in ps2_sin an
// angle of exactly a quarter turn is already reflected.
constexpr uint32_t kQuarterTurnBits = 0x3FC90FDAu;  // the reflection threshold
constexpr Ps2Float kTiltPi = f(3.1415927f);
constexpr Ps2Float kTiltQuarter = f(1.5707964f);  // the cosine's shift
constexpr Ps2Float kAxisZLimit = f(0.98999995f);

struct TiltRotation {
    Ps2Float s, c;
};
TiltRotation tilt_rotation(Ps2Float a) { return {ps2_sin(a), ps2_sin(formats::ps2_add(a, kTiltQuarter))}; }

// M · R for rotations, the fourth row kept as (0, 0, 0, 1).
Ps2Mat4 tilt_times(const Ps2Mat4& m, const Ps2Mat34& r) {
    const Ps2Mat34 p = formats::ps2_mat3_mul({m[0], m[1], m[2]}, r);
    return {p[0], p[1], p[2], m[3]};
}

}  // namespace

Ps2Float ps2_sin(Ps2Float x) {
    using formats::ps2_add;
    using formats::ps2_mul;
    const Ps2Float x0 = x;
    // The bits are compared as signed integers: positive floats keep their order that way, and
    // negative ones read as negative integers and fall through to the second test. There is one
    // reflection only, so the angle must stay within three quarter turns either way. An angle of 2
    // becomes 1.1416 and -2 becomes -1.1416. A cosine of pi arrives as 3pi/2 and is reflected to
    // -pi/2, which gives -1.
    if (static_cast<int32_t>(x0.bits) > static_cast<int32_t>(kQuarterTurnBits)) {
        x = formats::ps2_sub(kTiltPi, x0);
    } else if (x0.negative() && (x0.bits & ps2::kMagnitude) > kQuarterTurnBits) {
        x = formats::ps2_sub(formats::ps2_neg(kTiltPi), x0);
    }
    // Each power is made from the one before and the terms are summed from the lowest up.
    // Regrouping them can change the last bits of the result.
    const Ps2Float q = ps2_mul(x, x);
    const Ps2Float x3 = ps2_mul(x, q);
    const Ps2Float x5 = ps2_mul(x3, q);
    const Ps2Float x7 = ps2_mul(x5, q);
    const Ps2Float x9 = ps2_mul(x7, q);
    Ps2Float r = ps2_add(x, ps2_mul(f(-0.16666657f), x3));
    r = ps2_add(r, ps2_mul(f(0.0083330255f), x5));
    r = ps2_add(r, ps2_mul(f(-0.00019807414f), x7));
    return ps2_add(r, ps2_mul(f(2.601887e-6f), x9));
}

Ps2Mat4 euler_to_matrix_ps2(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Float o = ps2::kZero, l = ps2::kOne;
    Ps2Mat4 m{Ps2Vec{l, o, o, o}, Ps2Vec{o, l, o, o}, Ps2Vec{o, o, l, o}, Ps2Vec{o, o, o, l}};
    // The test is on the bits, so a negative zero still goes through the sine. The matrix is the
    // identity here, so the yaw rows are written straight in without a product.
    if (z.bits != 0) {
        const TiltRotation r = tilt_rotation(z);
        m[0] = {r.c, r.s, o, o};
        m[1] = {formats::ps2_neg(r.s), r.c, o, o};
    }
    if (y.bits != 0) {
        const TiltRotation r = tilt_rotation(y);
        m = tilt_times(m, {Ps2Vec{r.c, o, formats::ps2_neg(r.s), o}, Ps2Vec{o, l, o, o}, Ps2Vec{r.s, o, r.c, o}});
    }
    if (x.bits != 0) {
        const TiltRotation r = tilt_rotation(x);
        m = tilt_times(m, {Ps2Vec{l, o, o, o}, Ps2Vec{o, r.c, r.s, o}, Ps2Vec{o, formats::ps2_neg(r.s), r.c, o}});
    }
    return m;
}

std::array<std::array<Ps2Float, 3>, 3> euler_to_rows(Ps2Float x, Ps2Float y, Ps2Float z) {
    const auto angle = [](Ps2Float a) { return formats::ps2_to_ieee(formats::ps2_flush_zero(a)); };
    // This takes the shared matrix routine, not the polynomial sine above, so do not expect its
    // last bits to match euler_to_matrix_ps2.
    const Ps2Mat34 m = formats::euler_to_matrix(angle(x), angle(y), angle(z));
    std::array<std::array<Ps2Float, 3>, 3> rows{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) rows[r][c] = formats::ps2_to_ieee(m[r][c]);
    return rows;
}

void board_tilt_toward(HeroRecord& hero, Ps2Float stiffness, Ps2Float damping, Ps2Float limit, const Ps2Vec& normal) {
    using formats::ps2_neg;
    Ps2Mat4 m = hero.rotation_matrix;
    const Ps2Vec u = m[2];
    const Ps2Vec n{formats::ps2_flush_zero(normal.x), formats::ps2_flush_zero(normal.y),
                   formats::ps2_flush_zero(normal.z), formats::ps2_flush_zero(normal.w)};
    const Ps2Float c = formats::ps2_dot3(n, u);
    // The angle between the up axis and the normal, from its cosine c, which needs both to have
    // unit length. The root is not negative, so the angle lies in [0, pi]: c = 0.5 gives
    // atan2(0.5, 0.866), about 1.047 or 60 degrees.
    const Ps2Float theta =
        ps2_atan2(c, formats::ps2_sqrt(formats::ps2_sub(ps2::kOne, formats::ps2_mul(c, c))));
    const Ps2Vec v = formats::ps2_cross(u, n);
    Ps2Float roll_about = ps2::kZero, pitch_about = ps2::kZero;
    // An axis almost along +z has no usable heading and needs no aligning, so both angles stay 0.
    // Otherwise the axis is turned onto z in two steps: v = (0, 1, 0) has heading pi/2, the first
    // turn takes it to (1, 0, 0), and the pitch of pi/2 then takes it to (0, 0, 1).
    if (static_cast<int32_t>(v.z.bits) <= static_cast<int32_t>(kAxisZLimit.bits)) {
        roll_about = ps2_atan2(v.x, v.y);
        const Ps2Mat4 unturn = euler_to_matrix_ps2(ps2::kZero, ps2::kZero, ps2_neg(roll_about));
        m = mat4_transform_rows(m, unturn);
        const Ps2Vec a = formats::mat4_mul_vec4(unturn, v);
        pitch_about = ps2_atan2(a.z, a.x);
        m = mat4_transform_rows(m, euler_to_matrix_ps2(ps2::kZero, ps2_neg(pitch_about), ps2::kZero));
    }
    Ps2Float step = ps2::kZero;
    // Writes this tick's turn into step and updates tilt_speed, which carries the spring's motion
    // over to the next tick.
    formats::ps2_turn_toward(theta, stiffness, damping, limit, step, hero.board_ride.tilt_speed, 0);
    m = mat4_transform_rows(m, euler_to_matrix_ps2(ps2::kZero, ps2::kZero, step));
    // The aligning turns are undone in the reverse of their order, pitch before heading; swapped,
    // the tilt would end up about the wrong axis.
    m = mat4_transform_rows(m, euler_to_matrix_ps2(ps2::kZero, pitch_about, ps2::kZero));
    m = mat4_transform_rows(m, euler_to_matrix_ps2(ps2::kZero, ps2::kZero, roll_about));
    const Ps2Vec e = matrix_to_euler(m);
    hero.rotation = {e.x, e.y, e.z, hero.rotation.w};
}

}  // namespace qz::game
