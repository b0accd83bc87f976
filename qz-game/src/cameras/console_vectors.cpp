/*
 * Does vector work in console arithmetic: Euler matrices, rotation about an axis, and a view-cone
 * test for spheres. The cone test first lays the view record out as sixteen words with
 * view_record_words and then addresses tangents, rotation and position by index, so the two must
 * agree on that layout.
 */
#include "qz-game/src/cameras/console_vectors.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

// |angle| at or below this pattern (two lowest bits cleared) rotates nothing.
constexpr uint32_t kConsoleVectorsTinyAngle = 0x3727C5ABu;

Ps2Float console_vectors_conjugate_lane(Ps2Float x) { return ps2_neg(formats::ps2_flush_zero(x)); }

}  // namespace

Ps2Mat4 matrix_from_euler_ps2(const std::array<Ps2Float, 3>& angles) {
    const Ps2Mat34 r = formats::euler_to_matrix(formats::ps2_to_ieee(angles[0]), formats::ps2_to_ieee(angles[1]),
                                                formats::ps2_to_ieee(angles[2]));
    return {r[0], r[1], r[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
}

Ps2Vec rotate_about_axis_ps2(const Ps2Vec& v, Ps2Float angle, const Ps2Vec& axis) {
    // With the sign masked off, float patterns order like integers, so one integer comparison
    // covers both directions of turn.
    if ((angle.bits & ps2::kMagnitude & ~3u) <= kConsoleVectorsTinyAngle) return v;
    const Ps2Vec n = formats::vec3_set_length(axis, ps2::kOne);
    const formats::Ps2SinCos sc = formats::ps2_sincos(ps2_scale_down<1>(angle));
    const Ps2Vec q{ps2_mul(n.x, sc.sin), ps2_mul(n.y, sc.sin), ps2_mul(n.z, sc.sin), sc.cos};
    const Ps2Vec q_conj{console_vectors_conjugate_lane(q.x), console_vectors_conjugate_lane(q.y),
                        console_vectors_conjugate_lane(q.z), sc.cos};
    // The vector enters as a quaternion with w zero, and the unit axis keeps q at unit length, so
    // the product turns v without stretching it.
    const Ps2Vec r = quat_mul_ps2(quat_mul_ps2(q, Ps2Vec{v.x, v.y, v.z, ps2::kZero}), q_conj);
    return {r.x, r.y, r.z, v.w};
}

// Words 0 to 3 are the tangents and secants, 4 to 12 the rotation, 13 to 15 the position.
std::array<Ps2Float, 16> view_record_words(const ViewRecord& view) {
    std::array<Ps2Float, 16> w{};
    w[0] = Ps2Float::from_host(view.tan_x);
    w[1] = Ps2Float::from_host(view.tan_y);
    w[2] = Ps2Float::from_host(view.sec_x);
    w[3] = Ps2Float::from_host(view.sec_y);
    for (size_t i = 0; i < 9; ++i) qz::at(w, 4 + i) = Ps2Float::from_host(qz::at(view.rotation, i));
    for (size_t i = 0; i < 3; ++i) qz::at(w, 13 + i) = qz::at(view.position, i);
    return w;
}

bool sphere_outside_view(const ViewRecord& view, Ps2Float far, const Ps2Vec& sphere) {
    const std::array<Ps2Float, 16> v = view_record_words(view);
    // The view's position is in units of 1/1024, so centre and radius are scaled to match, and far
    // is scaled by 2 to the 10th below.
    const Ps2Vec p = formats::vec4_scale_ps2(sphere, Ps2Float::from_host(1024.0f));
    const Ps2Float dx = ps2_sub(p.x, v[13]), dy = ps2_sub(p.y, v[14]), dz = ps2_sub(p.z, v[15]);
    std::array<Ps2Float, 3> l{};
    for (size_t i = 0; i < 3; ++i)
        l[i] = ps2_add(ps2_add(ps2_mul(dx, v[4 + i]), ps2_mul(dy, v[7 + i])), ps2_mul(dz, v[10 + i]));
    const Ps2Float r = ps2_add(ps2::kZero, p.w);
    const Ps2Float minus_r = ps2_sub(ps2::kZero, p.w);
    const Ps2Float far_scaled = ps2_mul_pow2(far, 10);
    // A sphere that only touches the plane through the origin counts as outside, since a sum of
    // exactly 0 is not negative.
    if (!ps2_sub(ps2::kZero, ps2_add(r, l[2])).negative()) return true;
    if (ps2_sub(far_scaled, ps2_add(minus_r, l[2])).negative()) return true;
    // The secant widens the cone by the radius measured across the axis. At depth 10 with tangent
    // 1, secant 1.414 and radius 1, the sphere is outside once its offset passes 11.414.
    if (ps2_sub(ps2_mul(l[2], v[0]), ps2_sub(ps2_abs(l[0]), ps2_mul(r, v[2]))).negative()) return true;
    if (ps2_sub(ps2_mul(l[2], v[1]), ps2_sub(ps2_abs(l[1]), ps2_mul(r, v[3]))).negative()) return true;
    return false;
}

}  // namespace qz::game
