// The console-float building blocks of pose evaluation: channel blends,
// quaternion blending and the quaternion to matrix step, each in the one
// order of operations that gives the console's bits.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

// a[i] * wa + b[i] * wb.
constexpr Ps2Float blend_keyframe_channel(const Ps2Vec& a, Ps2Float wa, const Ps2Vec& b, Ps2Float wb, int i) {
    return ps2_add(ps2_mul(a[i], wa), ps2_mul(b[i], wb));
}

// The blend for the first `count` lanes, the fallback's lane beyond them.
constexpr Ps2Float blend_lanes(int count, const Ps2Vec& a, Ps2Float wa, const Ps2Vec& b, Ps2Float wb,
                               const Ps2Vec& fallback, int i) {
    return i < count ? blend_keyframe_channel(a, wa, b, wb, i) : fallback[i];
}

// (x[i] * v.x + y[i] * v.y) + z[i] * v.z: lane i of v's xyz through the rows x, y, z.
constexpr Ps2Float soa_dot3(const Ps2Vec& x, const Ps2Vec& v, const Ps2Vec& y, const Ps2Vec& z, int i) {
    return ps2_add(ps2_add(ps2_mul(x[i], v.x), ps2_mul(y[i], v.y)), ps2_mul(z[i], v.z));
}

// Lane i of the point p (w ignored) through m, translation row included.
constexpr Ps2Float transform_point_ps2(const Ps2Mat4& m, const Ps2Vec& p, int i) {
    return ps2_add(ps2_add(ps2_add(ps2_mul(m[0][i], p.x), ps2_mul(m[1][i], p.y)), ps2_mul(m[2][i], p.z)),
                   ps2_flush_zero(m[3][i]));
}

// The normalised blend q0 * w0 + q1 * w1, q1 flipped onto q0's side.
Ps2Vec quat_nlerp_ps2(const Ps2Vec& q0, const Ps2Vec& q1, Ps2Float w0, Ps2Float w1);

// The rotation rows of a unit quaternion (x, y, z, w); lane 3 of each row is 0.
Ps2Mat34 quat_to_matrix_ps2(const Ps2Vec& q);

}  // namespace qz::formats
