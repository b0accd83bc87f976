// Host vector, quaternion and matrix maths for the renderer and the cameras.
//
// These are host floats for drawing only; the game logic keeps its own
// console-exact numerics and never calls these. Matrices are column-major
// (m[column][row]), points are column vectors, so `a * b` applies b first.
#pragma once

#include <array>
#include <cmath>

namespace qz::platform {

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr bool operator==(Vec3, Vec3) = default;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
// The unit vector along v, or zero for a zero (or non-finite) length.
inline Vec3 normalize_or_zero(Vec3 v) {
    const float len = length(v);
    return len > 0 && std::isfinite(len) ? v / len : Vec3{};
}

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend constexpr bool operator==(Vec4, Vec4) = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend constexpr bool operator==(Quat, Quat) = default;

    static Quat from_axis_angle(Vec3 unit_axis, float angle);
    // Yaw about +y, then pitch about x, then roll about z (R = Ry · Rx · Rz).
    static Quat from_euler_yxz(float yaw, float pitch, float roll);
    // The rotation whose -z axis points along `direction`, with `up` as the
    // reference up. A zero direction gives the identity (looking along -z);
    // a direction parallel to `up` takes any right axis perpendicular to it.
    static Quat look_to(Vec3 direction, Vec3 up);
    // From the columns of a rotation matrix (right, up, back).
    static Quat from_axes(Vec3 x_axis, Vec3 y_axis, Vec3 z_axis);

    Quat operator*(Quat o) const;
    Vec3 rotate(Vec3 v) const;
    Quat normalized() const;
    // Inverse of from_euler_yxz: {yaw, pitch, roll}.
    std::array<float, 3> to_euler_yxz() const;
};

struct Mat4 {
    std::array<std::array<float, 4>, 4> m{};  // m[column][row]

    static Mat4 identity();
    static Mat4 from_columns(Vec4 c0, Vec4 c1, Vec4 c2, Vec4 c3);
    static Mat4 from_scale_rotation_translation(Vec3 scale, Quat rotation, Vec3 translation);
    static Mat4 orthographic(float left, float right, float bottom, float top, float near, float far);

    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    Vec3 transform_point(Vec3 p) const;  // divides by w
    Vec4 row(int r) const { return {m[0][r], m[1][r], m[2][r], m[3][r]}; }
    Vec4 col(int c) const { return {m[c][0], m[c][1], m[c][2], m[c][3]}; }
    // General inverse; a singular matrix gives all zeros.
    Mat4 inverse() const;
    friend bool operator==(const Mat4&, const Mat4&) = default;
};

// Position, rotation and scale of an entity (render axes: y up).
struct Transform {
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};

    static Transform from_translation(Vec3 t) { return Transform{t, Quat{}, Vec3{1, 1, 1}}; }
    Mat4 matrix() const { return Mat4::from_scale_rotation_translation(scale, rotation, translation); }
    Vec3 forward() const { return rotation.rotate({0, 0, -1}); }
    Vec3 right() const { return rotation.rotate({1, 0, 0}); }
    Vec3 up() const { return rotation.rotate({0, 1, 0}); }
    Vec3 back() const { return rotation.rotate({0, 0, 1}); }
};

// Inline: the renderer builds a matrix for every moving thing every frame.
inline Vec3 Quat::rotate(Vec3 v) const {
    const Vec3 u{x, y, z};
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

inline Mat4 Mat4::from_columns(Vec4 c0, Vec4 c1, Vec4 c2, Vec4 c3) {
    Mat4 r;
    r.m[0] = {c0.x, c0.y, c0.z, c0.w};
    r.m[1] = {c1.x, c1.y, c1.z, c1.w};
    r.m[2] = {c2.x, c2.y, c2.z, c2.w};
    r.m[3] = {c3.x, c3.y, c3.z, c3.w};
    return r;
}

inline Mat4 Mat4::from_scale_rotation_translation(Vec3 s, Quat q, Vec3 t) {
    const Vec3 x = q.rotate({1, 0, 0}) * s.x, y = q.rotate({0, 1, 0}) * s.y, z = q.rotate({0, 0, 1}) * s.z;
    return from_columns({x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {t.x, t.y, t.z, 1});
}

}  // namespace qz::platform
