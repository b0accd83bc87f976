#include "qz-formats/src/numerics/ps2_vec.hpp"

#include "qz-formats/src/numerics/ps2_euler.hpp"

namespace qz::formats {
namespace {

constexpr bool positive_nonzero(Ps2Float x) { return x.exponent() != 0 && !x.negative(); }
constexpr bool negative_nonzero(Ps2Float x) { return x.exponent() != 0 && x.negative(); }

// One turn back into [-pi, pi): at pi or above, two steps of pi down; below
// -pi, two steps up. Comparisons are on the words.
Ps2Float wrap_once(Ps2Float r) {
    if (int32_t(r.bits) >= int32_t(ps2::kPi.bits)) return ps2_sub(ps2_sub(r, ps2::kPi), ps2::kPi);
    if (r.negative() && (r.bits & ps2::kMagnitude) > ps2::kPi.bits)
        return ps2_add(ps2_add(r, ps2::kPi), ps2::kPi);
    return r;
}

// Into [-pi/2, pi/2] by reflection about ±pi (the constants one step inside).
Ps2Float reduce_half_turn(Ps2Float x) {
    Ps2Float y = x;
    const Ps2Float t1 = ps2_add(ps2::kPiReduce, ps2_neg(x));
    if (ps2_order_value(t1) < ps2_order_value(y)) y = t1;
    const Ps2Float t2 = ps2_add(ps2::kMinusPiReduce, ps2_neg(x));
    if (ps2_order_value(t2) > ps2_order_value(y)) y = t2;
    return y;
}

// The odd polynomial of the sine on [-pi/2, pi/2].
Ps2Float sine_poly(Ps2Float x) {
    constexpr Ps2Float c1{0xBE2AAAA4u}, c2{0x3C08873Eu}, c3{0xB94FB21Du}, c4{0x362E9C14u};
    const Ps2Float x2 = ps2_mul(x, x);
    const Ps2Float x3 = ps2_mul(x, x2);
    const Ps2Float x5 = ps2_mul(x3, x2);
    const Ps2Float x7 = ps2_mul(x5, x2);
    const Ps2Float x9 = ps2_mul(x7, x2);
    Ps2Float p = ps2_add(ps2_flush_zero(x), ps2_mul(c1, x3));
    p = ps2_add(p, ps2_mul(c2, x5));
    p = ps2_add(p, ps2_mul(c3, x7));
    return ps2_add(p, ps2_mul(c4, x9));
}

// sin and cos with a zero of any sign or fraction made +0, and -sin (+0 for +0).
struct Rotation {
    Ps2Float s, c, neg_s;
};
Rotation rotation_of(Ps2Float angle) {
    const Ps2SinCos sc = ps2_sincos(angle);
    const Ps2Float s = sc.sin.is_zero() ? ps2::kZero : sc.sin;
    const Ps2Float c = sc.cos.is_zero() ? ps2::kZero : sc.cos;
    return {s, c, s.bits == 0 ? s : ps2_neg(s)};
}

}  // namespace

std::array<std::array<float, 3>, 4> mat4_to_mat43(const Ps2Mat4& m) {
    std::array<std::array<float, 3>, 4> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = ps2_to_ieee(m[r][c]).to_host();
    return out;
}

Ps2Mat4 ps2_matrix_compose_offset(const Ps2Mat4& a, const Ps2Mat34& b, const Ps2Vec& t,
                                  Ps2Float s) {
    const Ps2Mat4 full{b[0], b[1], b[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    Ps2Mat4 p = ps2_mat4_mul(a, full);
    const Ps2Float k = ps2_div_1024(s);
    for (int c = 0; c < 3; ++c) p[3][c] = ps2_add(ps2_mul(p[3][c], k), t[c]);
    return p;
}

void ps2_transform_points(std::span<const Ps2Vec> points, Ps2Float k, const Ps2Mat34& rows,
                          const Ps2Vec& fourth, const Ps2Vec& t, std::vector<Ps2Vec>& out) {
    const Ps2Mat4 m{rows[0], rows[1], rows[2], fourth};
    out.reserve(out.size() + points.size());
    for (const Ps2Vec& p : points) {
        const Ps2Vec u{ps2_mul(p.x, k), ps2_mul(p.y, k), ps2_mul(p.z, k), p.w};
        const Ps2Vec v = mat4_mul_vec4(m, u);
        out.push_back(vec3_add(v, t));
    }
}

Ps2Float angle_add_wrap(Ps2Float a, Ps2Float b) { return wrap_once(ps2_add(a, b)); }

Ps2Float angle_diff_abs(Ps2Float a, Ps2Float b) {
    const Ps2Float d = ps2_abs(ps2_sub(a, b));
    if (d.bits >= ps2::kPi.bits) return ps2_sub(ps2_add(ps2::kPi, ps2::kPi), d);
    return d;
}

Ps2Float ps2_angle_delta(Ps2Float a, Ps2Float b, int dir) {
    const Ps2Float r = wrap_once(ps2_sub(a, b));
    if (dir == 0) return r;
    if (positive_nonzero(ps2_mul(r, ps2_int_to_float(dir)))) return r;
    if ((r.bits & ps2::kMagnitude) < ps2::kAngleTolerance.bits) return ps2::kZero;
    return positive_nonzero(r) ? ps2_sub(r, ps2::kTwoPi) : ps2_add(r, ps2::kTwoPi);
}

void ps2_damped_step(Ps2Float a, Ps2Float b, Ps2Float c, Ps2Float d, Ps2Float& v) {
    Ps2Float s = ps2_add(v, ps2_sub(ps2_mul(b, a), ps2_mul(v, c)));
    if (positive_nonzero(d)) {
        const int64_t limit = int64_t(d.bits);
        if (ps2_order_value(s) > limit) s = d;
        else if (ps2_order_value(s) < -limit) s = ps2_neg(d);
    }
    if (!(s.is_zero() && a.is_zero())) {
        const Ps2Float mag = ps2_abs(a);
        const int64_t limit = int64_t(mag.bits);
        if (ps2_order_value(s) > limit) s = mag;
        else if (ps2_order_value(s) < -limit) s = ps2_neg(mag);
    }
    v = s;
}

Ps2Float ps2_turn_toward(Ps2Float target, Ps2Float gain, Ps2Float damping, Ps2Float max,
                         Ps2Float& angle, Ps2Float& speed, int dir) {
    if (dir == 2) {
        if (positive_nonzero(target) && negative_nonzero(angle)) dir = 1;
        else if (negative_nonzero(target) && positive_nonzero(angle)) dir = -1;
        else dir = 0;
    }
    const Ps2Float cur = angle;
    const Ps2Float delta = ps2_angle_delta(target, cur, dir);
    ps2_damped_step(delta, gain, damping, max, speed);
    angle = angle_add_wrap(cur, speed);
    const Ps2Float delta2 = ps2_angle_delta(target, angle, dir);
    const Ps2Float tolerance = ps2_mul(max, ps2::kHundredth);
    if (!(delta2.is_zero() && tolerance.is_zero()) &&
        ps2_order_value(tolerance) > int64_t(delta2.bits & ps2::kMagnitude)) {
        angle = target;
        speed = ps2::kZero;
        return ps2::kZero;
    }
    return delta2;
}

// The console operations of the routines below are inlined into them (a
// call of each costs as much as the operation).
[[gnu::flatten]] Ps2SinCos ps2_sincos(Ps2Float a) {
    const Ps2Float c0 = ps2_add(a, ps2::kHalfPi);
    return {sine_poly(reduce_half_turn(a)), sine_poly(reduce_half_turn(c0))};
}

[[gnu::flatten]] Ps2Mat34 euler_to_matrix(Ps2Float x, Ps2Float y, Ps2Float z) {
    const Ps2Float o = ps2::kZero, l = ps2::kOne;
    Ps2Mat34 m{Ps2Vec{l, o, o, o}, Ps2Vec{o, l, o, o}, Ps2Vec{o, o, l, o}};
    if (!x.is_zero()) {
        const Rotation r = rotation_of(x);
        m = {Ps2Vec{l, o, o, o}, Ps2Vec{o, r.c, r.s, o}, Ps2Vec{o, r.neg_s, r.c, o}};
    }
    if (!y.is_zero()) {
        const Rotation r = rotation_of(y);
        m = ps2_mat3_mul(m, {Ps2Vec{r.c, o, r.neg_s, o}, Ps2Vec{o, l, o, o}, Ps2Vec{r.s, o, r.c, o}});
    }
    if (!z.is_zero()) {
        const Rotation r = rotation_of(z);
        m = ps2_mat3_mul(m, {Ps2Vec{r.c, r.s, o, o}, Ps2Vec{r.neg_s, r.c, o, o}, Ps2Vec{o, o, l, o}});
    }
    return m;
}

namespace {

// A product with the factor +0 (the sign of a) and with the factor 1.
constexpr Ps2Float times_zero(Ps2Float a) { return {a.bits & ps2::kSign}; }
constexpr Ps2Float times_one(Ps2Float a) { return ps2_flush_zero(a); }

using Row3 = std::array<Ps2Float, 3>;
using Rows3 = std::array<Row3, 3>;

// A row of m · (c, 0, -s; 0, 1, 0; s, 0, c), each entry as the three-row
// product forms it.
Row3 turn_y(const Row3& a, const Rotation& r) {
    return {ps2_add(ps2_add(ps2_mul(a[0], r.c), times_zero(a[1])), ps2_mul(a[2], r.s)),
            ps2_add(ps2_add(times_zero(a[0]), times_one(a[1])), times_zero(a[2])),
            ps2_add(ps2_add(ps2_mul(a[0], r.neg_s), times_zero(a[1])), ps2_mul(a[2], r.c))};
}

// A row of m · (c, s, 0; -s, c, 0; 0, 0, 1).
Row3 turn_z(const Row3& a, const Rotation& r) {
    return {ps2_add(ps2_add(ps2_mul(a[0], r.c), ps2_mul(a[1], r.neg_s)), times_zero(a[2])),
            ps2_add(ps2_add(ps2_mul(a[0], r.s), ps2_mul(a[1], r.c)), times_zero(a[2])),
            ps2_add(ps2_add(times_zero(a[0]), times_zero(a[1])), times_one(a[2]))};
}

// Lane i of v through the rows m completed with (0, 0, 0, 1): +0 · w added last.
Ps2Float turned_lane(const Rows3& m, const Ps2Vec& v, size_t i) {
    const Ps2Float xy = ps2_add(ps2_mul(at(m[0], i), v.x), ps2_mul(at(m[1], i), v.y));
    return ps2_add(ps2_add(xy, ps2_mul(at(m[2], i), v.z)), times_zero(v.w));
}

// Lane w of a row of the three-row product with a turn matrix, whose fourth
// column is +0: the sum of the row's three lanes times +0.
Ps2Float turned_w(const Row3& a) {
    return ps2_add(ps2_add(times_zero(a[0]), times_zero(a[1])), times_zero(a[2]));
}

}  // namespace

Ps2EulerTurns::Ps2EulerTurns(Ps2Float y, Ps2Float z) : turn_y_(!y.is_zero()), turn_z_(!z.is_zero()) {
    if (turn_y_) {
        const Rotation r = rotation_of(y);
        y_sin_ = r.s, y_cos_ = r.c, y_neg_sin_ = r.neg_s;
    }
    if (turn_z_) {
        const Rotation r = rotation_of(z);
        z_sin_ = r.s, z_cos_ = r.c, z_neg_sin_ = r.neg_s;
    }
}

namespace {

// A row of the x turn (or of the identity) through the y and z turns, as
// the two three-row products form it.
Ps2Vec turn_row(Row3 a, bool turn_y_on, const Rotation& ry, bool turn_z_on, const Rotation& rz) {
    Ps2Float w = ps2::kZero;
    if (turn_y_on) {
        w = turned_w(a);
        a = turn_y(a, ry);
    }
    if (turn_z_on) {
        w = turned_w(a);
        a = turn_z(a, rz);
    }
    return {a[0], a[1], a[2], w};
}

Rotation x_turn(Ps2Float x) {
    // A zero x angle gives the identity, the x turn with cos 1 and sin +0.
    return x.is_zero() ? Rotation{ps2::kZero, ps2::kOne, ps2::kZero} : rotation_of(x);
}

}  // namespace

[[gnu::flatten]] Ps2Mat34 Ps2EulerTurns::matrix(Ps2Float x) const {
    const Rotation rx = x_turn(x);
    const Rotation ry{y_sin_, y_cos_, y_neg_sin_}, rz{z_sin_, z_cos_, z_neg_sin_};
    return {turn_row({ps2::kOne, ps2::kZero, ps2::kZero}, turn_y_, ry, turn_z_, rz),
            turn_row({ps2::kZero, rx.c, rx.s}, turn_y_, ry, turn_z_, rz),
            turn_row({ps2::kZero, rx.neg_s, rx.c}, turn_y_, ry, turn_z_, rz)};
}

[[gnu::flatten]] std::array<Ps2Vec, 2> Ps2EulerTurns::side_rows(Ps2Float x) const {
    const Rotation rx = x_turn(x);
    const Rotation ry{y_sin_, y_cos_, y_neg_sin_}, rz{z_sin_, z_cos_, z_neg_sin_};
    return {turn_row({ps2::kZero, rx.c, rx.s}, turn_y_, ry, turn_z_, rz),
            turn_row({ps2::kZero, rx.neg_s, rx.c}, turn_y_, ry, turn_z_, rz)};
}

Ps2Vec euler_rotate(Ps2Float x, Ps2Float y, Ps2Float z, const Ps2Vec& v) {
    // A zero x angle gives the rows of the identity, which are those of the
    // x turn with cos 1 and sin +0.
    const Rotation rx = x.is_zero() ? Rotation{ps2::kZero, ps2::kOne, ps2::kZero} : rotation_of(x);
    Rows3 m{{{ps2::kOne, ps2::kZero, ps2::kZero}, {ps2::kZero, rx.c, rx.s}, {ps2::kZero, rx.neg_s, rx.c}}};
    if (!y.is_zero()) {
        const Rotation r = rotation_of(y);
        m = {turn_y(m[0], r), turn_y(m[1], r), turn_y(m[2], r)};
    }
    if (!z.is_zero()) {
        const Rotation r = rotation_of(z);
        m = {turn_z(m[0], r), turn_z(m[1], r), turn_z(m[2], r)};
    }
    return {turned_lane(m, v, 0), turned_lane(m, v, 1), turned_lane(m, v, 2), v.w};
}

Ps2Roots ps2_solve_quadratic(Ps2Float a, Ps2Float b, Ps2Float c) {
    const Ps2Float d = ps2_sub(ps2_mul(b, b), ps2_mul(ps2_times_four(a), c));
    const Ps2Float two_a = ps2_add(a, a);
    const Ps2Float minus_b = ps2_neg(b);
    // The division rule gives the saturated and the zero cases of -b / 2a.
    if (d.is_zero()) return {1, ps2_div(minus_b, two_a)};
    const Ps2Float s = ps2_sqrt(ps2_abs(d));
    const Ps2Float r1 = ps2_div(ps2_add(minus_b, s), two_a);
    const Ps2Float r2 = ps2_div(ps2_sub(minus_b, s), two_a);
    const bool take_r2 =
        ps2_order_value(r1) < ps2_order_value(r2) && !(r1.is_zero() && r2.is_zero());
    return {d.negative() ? 0 : 2, take_r2 ? r2 : r1};
}

bool ps2_within_reach(const Ps2Vec& centre, Ps2Float radius, uint64_t item) {
    const auto field = [item](int i) { return ps2_int_to_float(int32_t((item >> (16 * i)) & 0xFFFF)); };
    const Ps2Float reach = ps2_add(radius, field(3));
    const Ps2Vec d{ps2_sub(field(0), centre.x), ps2_sub(field(1), centre.y),
                   ps2_sub(field(2), centre.z), ps2::kZero};
    const Ps2Vec q = ps2_vec3_mul(d, d);
    const Ps2Float qx = ps2_flush_zero(q.x);
    const Ps2Float s =
        ps2_add(ps2_add(ps2_sub(q.y, ps2_mul(reach, reach)), qx), ps2_flush_zero(q.z));
    return s.negative() || (s.bits == 0 && qx.bits == 0);
}

}  // namespace qz::formats
