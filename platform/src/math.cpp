/*
 * Builds rotations and matrices for drawing. look_to turns a direction into three perpendicular
 * unit axes and hands them to from_axes, while from_euler_yxz multiplies three from_axis_angle
 * results; both end in a quaternion. The matrix half multiplies, projects and inverts column-major
 * arrays. Nothing here keeps state or reports failure: a zero direction or zero quaternion gives
 * the identity rotation, and a singular matrix gives zeros.
 */
#include "platform/src/math.hpp"

#include <algorithm>

namespace qz::platform {

// The axis must already be unit length, since its length scales the result. The half angle is what
// rotate expects: a half turn about y gives (0, 1, 0, 0).
Quat Quat::from_axis_angle(Vec3 a, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f)};
}

Quat Quat::from_euler_yxz(float yaw, float pitch, float roll) {
    // The rightmost factor acts on a vector first, so roll is applied, then pitch, then yaw.
    // Quaternion products do not commute, so the order must stay.
    return from_axis_angle({0, 1, 0}, yaw) * from_axis_angle({1, 0, 0}, pitch) * from_axis_angle({0, 0, 1}, roll);
}

Quat Quat::from_axes(Vec3 x, Vec3 y, Vec3 z) {
    // Shepperd's method: pick the largest of the four squares for stability.
    const float trace = x.x + y.y + z.z;
    Quat q;
    // For a rotation matrix trace + 1 is 4w², so s is 4w and 0.25 * s is w. The identity has trace
    // 3, hence s = 4 and w = 1.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
    } else if (x.x > y.y && x.x > z.z) {
        // Here s is four times the x component, and the next two branches do the same for y and z.
        // With the trace at or below 0 the largest of the three squares is at least 1/4, so the
        // divisor stays well away from zero. A half turn about x has diagonal 1, -1, -1, giving s
        // = 4 and x = 1.
        const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
        q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (y.y > z.z) {
        const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
        q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
    }
    // Takes out the rounding error left in axes that are not exactly unit and perpendicular.
    return q.normalized();
}

Quat Quat::look_to(Vec3 direction, Vec3 up) {
    // The view looks along -z, so the frame's z axis is the opposite of the direction.
    const Vec3 back = normalize_or_zero(-direction);
    if (back == Vec3{}) return Quat{};
    Vec3 right = normalize_or_zero(cross(up, back));
    if (right == Vec3{}) {
        // Looking straight along the up axis: any perpendicular right axis will do.
        const Vec3 helper = std::abs(back.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        right = normalize_or_zero(helper - back * dot(helper, back));
    }
    // Replaces the caller's up, which may be tilted towards the direction. Both factors are unit
    // and perpendicular, so the result needs no normalising.
    const Vec3 true_up = cross(back, right);
    return from_axes(right, true_up, back);
}

Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Quat Quat::normalized() const {
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    // Written as a negated test so that a NaN length also gives the identity.
    if (!(len > 0)) return Quat{};
    return {x / len, y / len, z / len, w / len};
}

std::array<float, 3> Quat::to_euler_yxz() const {
    // Entries of R = Ry(yaw) Rx(pitch) Rz(roll): R12 = -sin(pitch),
    // R02 / R22 = tan(yaw), R10 / R11 = tan(roll) (row, column).
    const Vec3 c0 = rotate({1, 0, 0}), c1 = rotate({0, 1, 0}), c2 = rotate({0, 0, 1});
    const float r12 = c2.y;
    // Rounding can carry the sine just past 1, where asin would return NaN.
    const float pitch = std::asin(std::clamp(-r12, -1.0f, 1.0f));
    // Within about a quarter degree of straight up or down, the terms that separate yaw from roll
    // nearly vanish. At pitch +90 degrees, yaw 30 and roll 10 come back as yaw 20 and roll 0,
    // which is the same rotation.
    if (std::abs(r12) > 0.99999f) {
        // Gimbal lock: fold the roll into the yaw.
        return {std::atan2(-c0.z, c0.x), pitch, 0.0f};
    }
    // Both arguments of each atan2 carry the factor cos(pitch), which is positive here and
    // cancels.
    return {std::atan2(c2.x, c2.z), pitch, std::atan2(c0.y, c1.y)};
}

Mat4 Mat4::identity() {
    Mat4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

// The bounds of each pair must differ, because their differences are divisors. The view looks
// along -z: with near 1 and far 11, z = -1 maps to 0.1 * -1 + 1.1 = 1 and z = -11 maps to 0.
Mat4 Mat4::orthographic(float l, float r, float b, float t, float n, float f) {
    // Depth 0..1 with the near plane at 1 (reversed, like every camera here).
    Mat4 o = identity();
    o.m[0][0] = 2 / (r - l);
    o.m[1][1] = 2 / (t - b);
    o.m[2][2] = 1 / (f - n);
    o.m[3][0] = -(r + l) / (r - l);
    o.m[3][1] = -(t + b) / (t - b);
    o.m[3][2] = f / (f - n);
    return o;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Column c of the product is this matrix applied to column c of o.
            for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) out[row] += m[k][row] * in[k];
    return {out[0], out[1], out[2], out[3]};
}

Vec3 Mat4::transform_point(Vec3 p) const {
    // The 1 lets the translation column take effect. The resulting w must not be zero; it stays 1
    // for a matrix made of scale, rotation and translation.
    const Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Mat4 Mat4::inverse() const {
    // Cofactor expansion on the flattened column-major array.
    float a[16], inv[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) a[c * 4 + r] = m[c][r];
    // These sixteen sums form the adjugate, the inverse before division by the determinant. Each
    // one reads entries of a, so the results need their own array.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // r is still all zeros here. The finite test also turns away overflow and NaN input, but a
    // determinant that is merely tiny goes on to the division.
    if (det == 0 || !std::isfinite(det)) return r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c][row] = inv[c * 4 + row] / det;
    return r;
}

}  // namespace qz::platform
