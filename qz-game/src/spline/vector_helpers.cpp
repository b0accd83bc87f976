#include "qz-game/src/spline/vector_helpers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {
namespace {

// The first magnitude above pi.
constexpr uint32_t kAbovePi = 0x40490FDCu;

// Comparisons of the angle wrap are on the words read as signed integers.
constexpr int32_t word(Ps2Float x) { return wrapping_cast<int32_t>(x.bits); }

// The console value exactly, as a double (every console value fits one, the
// exponent 255 included).
double exact_value(Ps2Float x) {
    if (x.is_zero()) return x.negative() ? -0.0 : 0.0;
    const double m = double(x.significand()) * host::pow_f64(2.0, double(int32_t(x.exponent()) - 150));
    return x.negative() ? -m : m;
}

// The remainder of an angle that the console steps cannot move, in host
// arithmetic: x less a whole number of turns of the console's pi, as the
// nearest single in [-pi, pi). A value that rounds up onto pi is taken as
// -pi, as the console steps would have made it.
Ps2Float host_wrap(Ps2Float x) {
    const double pi = exact_value(ps2::kPi);
    const double two_pi = 2.0 * pi;
    double r = host::fmod_f64(exact_value(x), two_pi);  // exact, the sign of x
    if (r >= pi) r -= two_pi;
    if (r < -pi) r += two_pi;
    const Ps2Float out = Ps2Float::from_host(float(r));
    return word(out) >= word(ps2::kPi) ? -ps2::kPi : out;
}

}  // namespace

Ps2Vec reflect_off_plane_ps2(const Ps2Vec& v, const Ps2Vec& n) {
    const Ps2Float a[3] = {ps2::kZero - v.x, ps2::kZero - v.y, ps2::kZero - v.z};
    const Ps2Float len = ps2_sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const Ps2Float inv = ps2::kOne / len;
    const Ps2Float u[3] = {n.x * inv, n.y * inv, n.z * inv};
    const Ps2Float d = a[0] * u[0] + a[1] * u[1] + a[2] * u[2];
    if (d.negative()) return v;
    Ps2Vec r = v;
    for (int i = 0; i < 3; ++i) {
        const Ps2Float w = u[i] * d - a[i];
        r[i] = a[i] + (w + w);
    }
    return r;
}

Ps2Vec mat4_apply_ps2(const std::array<Ps2Vec, 3>& rows, const Ps2Vec& v) {
    const Ps2Mat4 m{rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    return formats::mat4_mul_vec4(m, v);
}

Ps2Vec quat_mul_ps2(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Vec c = ps2_cross(a, b);
    Ps2Vec r;
    for (int i = 0; i < 3; ++i) r[i] = a.w * b[i] + b.w * a[i] + c[i];
    r.w = b.w * a.w - (b.x * a.x + b.y * a.y + b.z * a.z);
    return r;
}

Ps2Vec quat_from_axis_angle_ps2(Ps2Float angle, int axis) {
    const formats::Ps2SinCos sc = formats::ps2_sincos(angle);
    const Ps2Float c2 = sc.cos + sc.cos;
    const Ps2Float e = ps2_sqrt(ps2_abs(c2) + ps2::kTwo);
    const Ps2Float h = (ps2::kZero + e) * ps2::kHalf;
    const Ps2Float g = ps2::kZero + e;
    const Ps2Float q = -sc.sin / g;
    // The half-angle formula that stays accurate for the sign of cos(angle).
    const Ps2Float k = c2.negative() ? h : ps2::kZero + q;
    const Ps2Float m = c2.negative() ? ps2::kZero + q : h;
    Ps2Vec r{ps2::kZero, ps2::kZero, ps2::kZero, m};
    if (axis == 0) {
        r.x = k;
    } else if (axis == 1) {
        r.y = ps2::kZero + k;
        r.x = ps2::kZero + ps2::kZero;
    } else {
        r.z = ps2::kZero + k;
        r.x = ps2::kZero + ps2::kZero;
    }
    return r;
}

Ps2Mat34 matrix_from_quat_ps2(const Ps2Vec& q) {
    const Ps2Float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const Ps2Float xw = x2 * q.w, yw = y2 * q.w, zw = z2 * q.w;
    const Ps2Float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    const Ps2Float yy = q.y * y2, yz = q.y * z2;
    const Ps2Float zz = q.z * z2;
    return {
        Ps2Vec{ps2::kOne - yy - zz, xy - zw, xz + yw, ps2::kZero},
        Ps2Vec{ps2::kZero + zw + xy, ps2::kOne - xx - zz, yz - xw, ps2::kZero},
        Ps2Vec{ps2::kZero - yw + xz, ps2::kZero + xw + yz, ps2::kOne - xx - yy, ps2::kZero},
    };
}

Ps2Vec quat_slerp_ps2(Ps2Float t, const Ps2Vec& q0, const Ps2Vec& q1) {
    Ps2Float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    Ps2Vec b = q1;
    if (c.negative()) {
        c = -c;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    Ps2Float w0 = ps2::kOne - t, w1 = t;
    if (ps2::kOne - c > Ps2Float::from_host(0.001f)) {
        const Ps2Float s = ps2_sqrt(ps2::kOne - c * c);
        const Ps2Float angle = ps2_atan2(c, s);
        w0 = formats::ps2_sincos(w0 * angle).sin / s;
        w1 = formats::ps2_sincos(w1 * angle).sin / s;
    }
    return {q0.x * w0 + b.x * w1, q0.y * w0 + b.y * w1, q0.z * w0 + b.z * w1, q0.w * w0 + b.w * w1};
}

Ps2Vec quat_nlerp_ps2(Ps2Float t, const Ps2Vec& q0, const Ps2Vec& q1) {
    const Ps2Vec a = vec4_scale_ps2(q0, ps2::kOne - t);
    const Ps2Vec b = vec4_scale_ps2(q1, t);
    // The hemisphere test weighs the quaternions first.
    const Ps2Float d = a.y * b.y + a.x * b.x + a.z * b.z + a.w * b.w;
    Ps2Vec r;
    for (int i = 0; i < 4; ++i) r[i] = d.negative() ? a[i] - b[i] : a[i] + b[i];
    const Ps2Vec sq = vec4_square_ps2(r);
    return vec4_scale_ps2(r, ps2::kOne / ps2_sqrt(sq.x + sq.y + sq.z + sq.w));
}

Ps2Float wrap_angle_pi(Ps2Float x) {
    // From 2^26 on (and for the exponent 255) a console step gives x back
    // unchanged: the loops would never end there.
    while (word(x) >= word(ps2::kPi)) {
        const Ps2Float next = x - ps2::kPi - ps2::kPi;
        if (next == x) return host_wrap(x);
        x = next;
    }
    while (x.negative() && (x.bits & ps2::kMagnitude) >= kAbovePi) {
        const Ps2Float next = x + ps2::kPi + ps2::kPi;
        if (next == x) return host_wrap(x);
        x = next;
    }
    return x;
}

std::array<float, 16> sanitize_mat4_ps2(const Ps2Mat4& m) {
    std::array<float, 16> out;
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c) out[r * 4 + c] = ps2_to_ieee(m[r][int(c)]).to_host();
    return out;
}

std::array<float, 9> sanitize_transform_ps2(std::span<const Ps2Vec> rows) {
    std::array<float, 9> out;
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) out[r * 3 + c] = ps2_to_ieee(at(rows, r)[int(c)]).to_host();
    return out;
}

std::array<float, 4> vec4_sanitize_ps2(const Ps2Vec& v) {
    return {ps2_to_ieee(v.x).to_host(), ps2_to_ieee(v.y).to_host(), ps2_to_ieee(v.z).to_host(),
            ps2_to_ieee(v.w).to_host()};
}

std::optional<Ps2Vec> Mat3RowsApplyIter::next() {
    if (pos_ >= list_.size()) return std::nullopt;
    const Ps2Vec& v = list_[pos_++];
    Ps2Vec out;
    for (int i = 0; i < 4; ++i) out[i] = v.x * m_[0][i] + v.y * m_[1][i] + v.z * m_[2][i];
    return out;
}

std::optional<Ps2Vec> Mat4ApplyIter::next() {
    if (pos_ >= list_.size()) return std::nullopt;
    return mat4_mul_vec4(m_, list_[pos_++]);
}

std::optional<Ps2Vec3> ScalePointIter::next() {
    if (pos_ >= list_.size()) return std::nullopt;
    const Ps2Vec3& p = list_[pos_++];
    return Ps2Vec3{p.x * k_, p.y * k_, p.z * k_};
}

std::array<float, 4> vec4_lerp(const std::array<float, 4>& a, const std::array<float, 4>& b, float t) {
    std::array<float, 4> out;
    for (size_t i = 0; i < 4; ++i) out[i] = (b[i] - a[i]) * t + a[i];
    return out;
}

std::vector<Ps2Vec> vec4_repeat(const Ps2Vec& value, size_t n) { return std::vector<Ps2Vec>(n, value); }

}  // namespace qz::game
