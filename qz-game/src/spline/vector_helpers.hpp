// Vector, quaternion and matrix helpers of class code and the behaviour
// routines, in console arithmetic.
//
// Each helper is a fixed sequence of console operations: they truncate, so
// the grouping written in each comment is part of the result. Sums are formed
// left operand first, in the order the parentheses show. The lane-wise
// squares and scales, the cross product and the row-vector products of
// ps2_vec.hpp are used as they are; what is here comes on top of them.
//
// The sanitising copies hand console values to the engine: a console value
// with the exponent 255 is finite, an IEEE one is not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// A packed point of three console floats (12 bytes), as collision queries
// keep their point lists.
struct Ps2Vec3 {
    Ps2Float x, y, z;
    friend constexpr bool operator==(const Ps2Vec3&, const Ps2Vec3&) = default;
};

// The bounce of a velocity (x, y, z of v) off a plane with normal n of any
// length: a velocity moving into the surface is mirrored, one moving away
// (or along it) comes back unchanged; w is carried.
Ps2Vec reflect_off_plane_ps2(const Ps2Vec& v, const Ps2Vec& n);

// v times the rows, with the fourth row (0, 0, 0, 1) implied.
Ps2Vec mat4_apply_ps2(const std::array<Ps2Vec, 3>& rows, const Ps2Vec& v);

// Quaternions keep the vector part in x, y, z and the scalar part in w.
// The Hamilton product a b.
Ps2Vec quat_mul_ps2(const Ps2Vec& a, const Ps2Vec& b);
// The rotation by angle about axis 0 (x), 1 (y) or any other value (z): the
// axis lane holds -sin(angle / 2) and w cos(angle / 2), or both negated,
// whichever half-angle formula stays accurate for the sign of cos(angle).
Ps2Vec quat_from_axis_angle_ps2(Ps2Float angle, int axis);
// The rotation rows of a unit quaternion (fourth lanes 0).
Ps2Mat34 matrix_from_quat_ps2(const Ps2Vec& q);
// Spherical interpolation of two unit quaternions, weight 0 giving q0 and 1
// giving q1, through the shorter arc; nearly equal ones are blended linearly.
Ps2Vec quat_slerp_ps2(Ps2Float t, const Ps2Vec& q0, const Ps2Vec& q1);
// q0 weighted by 1 - t plus q1 weighted by t (minus, when the weighted pair
// lies in opposite hemispheres), normalised.
Ps2Vec quat_nlerp_ps2(Ps2Float t, const Ps2Vec& q0, const Ps2Vec& q1);

// The angle brought into [-pi, pi) by steps of two console subtractions (or
// additions) of pi; pi itself becomes -pi. Where those steps can no longer
// move the value (magnitudes of 2^26 and more, the exponent 255) the
// remainder is taken in host arithmetic instead, so the call always ends.
Ps2Float wrap_angle_pi(Ps2Float angle);

// All four lanes squared (vec3_square_ps2 and vec4_scale_ps2 are in ps2_vec).
constexpr Ps2Vec vec4_square_ps2(const Ps2Vec& v) { return {v.x * v.x, v.y * v.y, v.z * v.z, v.w * v.w}; }

// Console values as IEEE singles for the engine: the exponent 255 becomes
// the largest finite magnitude of its sign; everything else is copied bit for
// bit, zero exponents with a fraction included.
std::array<float, 16> sanitize_mat4_ps2(const Ps2Mat4& m);
// The first three columns of the first three rows, packed row by row (rows
// past the third are not read; fewer than three stop the program).
std::array<float, 9> sanitize_transform_ps2(std::span<const Ps2Vec> rows);
std::array<float, 4> vec4_sanitize_ps2(const Ps2Vec& v);

// Per-element walks over a list: each next() takes the next element, moves
// on by one and returns its result; nothing once the list is used up.
//
// v · M with the first three rows only, all four lanes:
// ((v.x M[0][i] + v.y M[1][i]) + v.z M[2][i]).
class Mat3RowsApplyIter {
public:
    Mat3RowsApplyIter(std::span<const Ps2Vec> list, const Ps2Mat4& m) : list_(list), m_(m) {}
    std::optional<Ps2Vec> next();

private:
    std::span<const Ps2Vec> list_;
    size_t pos_ = 0;
    Ps2Mat4 m_;
};
inline Mat3RowsApplyIter mat3_rows_apply_iter(std::span<const Ps2Vec> list, const Ps2Mat4& m) {
    return {list, m};
}

// v · M, all four rows: (((v.x M[0][i] + v.y M[1][i]) + v.z M[2][i]) + v.w M[3][i]).
class Mat4ApplyIter {
public:
    Mat4ApplyIter(std::span<const Ps2Vec> list, const Ps2Mat4& m) : list_(list), m_(m) {}
    std::optional<Ps2Vec> next();

private:
    std::span<const Ps2Vec> list_;
    size_t pos_ = 0;
    Ps2Mat4 m_;
};
inline Mat4ApplyIter mat4_apply_iter(std::span<const Ps2Vec> list, const Ps2Mat4& m) { return {list, m}; }

// (p.x k, p.y k, p.z k) for each packed point.
class ScalePointIter {
public:
    ScalePointIter(std::span<const Ps2Vec3> list, Ps2Float k) : list_(list), k_(k) {}
    std::optional<Ps2Vec3> next();

private:
    std::span<const Ps2Vec3> list_;
    size_t pos_ = 0;
    Ps2Float k_;
};
inline ScalePointIter scale_point_iter(std::span<const Ps2Vec3> list, Ps2Float k) { return {list, k}; }

// Host single precision: ((b - a) t) + a per lane, no fused operation.
std::array<float, 4> vec4_lerp(const std::array<float, 4>& a, const std::array<float, 4>& b, float t);
// n copies of one 16-byte value.
std::vector<Ps2Vec> vec4_repeat(const Ps2Vec& value, size_t n);

}  // namespace qz::game
