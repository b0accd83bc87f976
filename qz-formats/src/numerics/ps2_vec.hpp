// Vector, matrix and angle routines of the game logic, composed from the
// console float operations in one fixed order of evaluation each: the
// operations truncate, so a different grouping of the same sum gives
// different bits and the game would drift from the console.
//
// Points are row vectors (v · M: out[i] = sum over k of v[k] · M[k][i]);
// sums of products are formed from left to right, ((t0 + t1) + t2) + t3.
// The three-float vector operations carry w unchanged from their first
// vector argument.
//
// The last section holds the two transforms of the engine side, which work
// in host IEEE single precision instead.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// Four rows of four: a full matrix, the fourth row being the translation.
using Ps2Mat4 = std::array<Ps2Vec, 4>;
// Three rows of four: a rotation.
using Ps2Mat34 = std::array<Ps2Vec, 3>;
// Three rows of three.
using Ps2Mat3 = std::array<std::array<Ps2Float, 3>, 3>;

// ---- Vectors -------------------------------------------------------------

constexpr Ps2Vec ps2_vec3_mul(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_mul(a.x, b.x), ps2_mul(a.y, b.y), ps2_mul(a.z, b.z), a.w};
}

constexpr Ps2Vec ps2_cross(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_sub(ps2_mul(a.y, b.z), ps2_mul(b.y, a.z)),
            ps2_sub(ps2_mul(a.z, b.x), ps2_mul(b.z, a.x)),
            ps2_sub(ps2_mul(a.x, b.y), ps2_mul(a.y, b.x)), a.w};
}

constexpr Ps2Float ps2_dot3(const Ps2Vec& a, const Ps2Vec& b) {
    return ps2_add(ps2_add(ps2_mul(a.x, b.x), ps2_mul(a.y, b.y)), ps2_mul(a.z, b.z));
}

constexpr Ps2Vec vec3_add(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_add(a.x, b.x), ps2_add(a.y, b.y), ps2_add(a.z, b.z), a.w};
}

constexpr Ps2Vec vec3_sub(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_sub(a.x, b.x), ps2_sub(a.y, b.y), ps2_sub(a.z, b.z), a.w};
}

constexpr Ps2Vec ps2_vec_scale(const Ps2Vec& v, Ps2Float s) {
    return {ps2_mul(v.x, s), ps2_mul(v.y, s), ps2_mul(v.z, s), v.w};
}

// The helpers of the asset formats and the particles under their own names.
constexpr Ps2Vec vec3_square_ps2(const Ps2Vec& v) { return ps2_vec3_mul(v, v); }
constexpr Ps2Vec vec3_scale_ps2(const Ps2Vec& v, Ps2Float s) { return ps2_vec_scale(v, s); }
// All four lanes, w included.
constexpr Ps2Vec vec4_scale_ps2(const Ps2Vec& v, Ps2Float s) {
    return {ps2_mul(v.x, s), ps2_mul(v.y, s), ps2_mul(v.z, s), ps2_mul(v.w, s)};
}

constexpr Ps2Float vec2_length(Ps2Float x, Ps2Float y) {
    return ps2_sqrt(ps2_add(ps2_mul(x, x), ps2_mul(y, y)));
}

constexpr Ps2Float vec3_length(const Ps2Vec& v) { return ps2_sqrt(ps2_dot3(v, v)); }

constexpr Ps2Float vec_distance_xy(const Ps2Vec& p, const Ps2Vec& q) {
    return vec2_length(ps2_sub(p.x, q.x), ps2_sub(p.y, q.y));
}

// v scaled to the length len; a vector whose squares sum to zero gives zero.
constexpr Ps2Vec vec3_set_length(const Ps2Vec& v, Ps2Float len) {
    const Ps2Float s = ps2_dot3(v, v);
    if (s.bits == 0) return {ps2::kZero, ps2::kZero, ps2::kZero, v.w};
    return ps2_vec_scale(v, ps2_div(len, ps2_sqrt(s)));
}

// ---- Matrices ------------------------------------------------------------

// v · M for a 3 × 3 matrix.
constexpr Ps2Vec ps2_vec3_mat3(const Ps2Vec& v, const Ps2Mat3& m) {
    Ps2Vec out = v;
    for (int i = 0; i < 3; ++i)
        out[i] = ps2_add(ps2_add(ps2_mul(v.x, m[0][i]), ps2_mul(v.y, m[1][i])),
                         ps2_mul(v.z, m[2][i]));
    return out;
}

// v · M for a full matrix, all four lanes (w weights the fourth row).
constexpr Ps2Vec mat4_mul_vec4(const Ps2Mat4& m, const Ps2Vec& v) {
    Ps2Vec out;
    for (int i = 0; i < 4; ++i)
        out[i] = ps2_add(ps2_add(ps2_add(ps2_mul(m[0][i], v.x), ps2_mul(m[1][i], v.y)),
                                 ps2_mul(m[2][i], v.z)),
                         ps2_mul(m[3][i], v.w));
    return out;
}

constexpr Ps2Mat4 ps2_mat4_mul(const Ps2Mat4& a, const Ps2Mat4& b) {
    Ps2Mat4 out;
    for (int r = 0; r < 4; ++r) out[r] = mat4_mul_vec4(b, a[r]);
    return out;
}

// Three-row product: the rows of a (their first three lanes) times the rows
// of r, all four columns.
constexpr Ps2Mat34 ps2_mat3_mul(const Ps2Mat34& a, const Ps2Mat34& r) {
    Ps2Mat34 out;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i)
            out[row][i] = ps2_add(ps2_add(ps2_mul(a[row][0], r[0][i]), ps2_mul(a[row][1], r[1][i])),
                                  ps2_mul(a[row][2], r[2][i]));
    return out;
}

// The matrix for drawing: four rows of three IEEE floats, the fourth column
// dropped, each value through ps2_to_ieee.
std::array<std::array<float, 3>, 4> mat4_to_mat43(const Ps2Mat4& m);

// P = a · (b completed with the row (0, 0, 0, 1)), with its translation
// replaced by P[3] · (s / 1024) + t (the fourth lane kept).
Ps2Mat4 ps2_matrix_compose_offset(const Ps2Mat4& a, const Ps2Mat34& b, const Ps2Vec& t,
                                  Ps2Float s);

// For each point: u = (x·k, y·k, z·k, w), m = u · (rows of `rows`, then
// `fourth`), output (m0 + t.x, m1 + t.y, m2 + t.z, m3), appended to out in
// input order.
void ps2_transform_points(std::span<const Ps2Vec> points, Ps2Float k, const Ps2Mat34& rows,
                          const Ps2Vec& fourth, const Ps2Vec& t, std::vector<Ps2Vec>& out);

// ---- Angles (radians, normally in [-pi, pi)) -----------------------------

// a + b brought back once into [-pi, pi) by two steps of pi.
Ps2Float angle_add_wrap(Ps2Float a, Ps2Float b);
// |a - b|, taken the short way round.
Ps2Float angle_diff_abs(Ps2Float a, Ps2Float b);
// The wrapped a - b; with dir +1 or -1, taken the long way round when it does
// not turn in that direction (and +0 when it is within a tenth of a degree).
Ps2Float ps2_angle_delta(Ps2Float a, Ps2Float b, int dir);
// One step of the speed v towards a: v += b·a - c·v, clamped to ±d when d is
// positive, then to ±|a|.
void ps2_damped_step(Ps2Float a, Ps2Float b, Ps2Float c, Ps2Float d, Ps2Float& v);
// Turns the stored angle towards target through the stored angular speed;
// dir is -1, 0, +1, or 2 to choose from the signs. Snaps onto the target
// once within a hundredth of max; returns the remaining difference.
Ps2Float ps2_turn_toward(Ps2Float target, Ps2Float gain, Ps2Float damping, Ps2Float max,
                         Ps2Float& angle, Ps2Float& speed, int dir);

// ---- Trigonometry, equations, tests --------------------------------------

struct Ps2SinCos {
    Ps2Float sin, cos;
    friend constexpr bool operator==(const Ps2SinCos&, const Ps2SinCos&) = default;
};
Ps2SinCos ps2_sincos(Ps2Float a);

// The rotation Rx(x) · Ry(y) · Rz(z); an angle with exponent 0 is left out.
Ps2Mat34 euler_to_matrix(Ps2Float x, Ps2Float y, Ps2Float z);
// v turned by the same rotation, with the same bits as the matrix path: lanes
// x, y, z of mat4_mul_vec4 of the rows of euler_to_matrix(x, y, z) completed
// with (0, 0, 0, 1), and w carried. Only the entries the result reads are
// formed, and only the products that can change their bits.
Ps2Vec euler_rotate(Ps2Float x, Ps2Float y, Ps2Float z, const Ps2Vec& v);

struct Ps2Roots {
    int count;      // 0, 1 or 2
    Ps2Float root;  // the larger root (for count 0, the one computed from |D|)
    friend constexpr bool operator==(const Ps2Roots&, const Ps2Roots&) = default;
};
// a·t² + b·t + c = 0.
Ps2Roots ps2_solve_quadratic(Ps2Float a, Ps2Float b, Ps2Float c);

// Whether an item whose packed 16-bit fields (x lowest, then y, z, and its
// own radius w) place it within radius + w of centre.
bool ps2_within_reach(const Ps2Vec& centre, Ps2Float radius, uint64_t item);

// ---- Engine side: host IEEE single precision ------------------------------
// Only for drawing; never for values that steer the game. Separate multiply
// and add in the order written (the build forbids contraction into FMA).

using HostVec3 = std::array<float, 3>;
using HostMat34 = std::array<std::array<float, 4>, 3>;
using HostMat4 = std::array<std::array<float, 4>, 4>;

// ((t + v.x·M[0]) + v.y·M[1]) + v.z·M[2].
inline HostVec3 transform_point_affine(const HostMat34& m, const HostVec3& t, const HostVec3& v) {
    HostVec3 out;
    for (int c = 0; c < 3; ++c) {
        float r = t[c] + v[0] * m[0][c];
        r = r + v[1] * m[1][c];
        out[c] = r + v[2] * m[2][c];
    }
    return out;
}

// ((v.x·M[0] + v.y·M[1]) + v.z·M[2]) + M[3].
inline HostVec3 point_to_matrix_space(const HostMat4& m, const HostVec3& v) {
    HostVec3 out;
    for (int c = 0; c < 3; ++c) {
        float r = v[0] * m[0][c] + v[1] * m[1][c];
        r = r + v[2] * m[2][c];
        out[c] = r + m[3][c];
    }
    return out;
}

}  // namespace qz::formats
