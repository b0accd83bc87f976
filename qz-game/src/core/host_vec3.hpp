// Three-component vectors in host single precision: the geometry the
// equipment's routines compute in ordinary float arithmetic (beam ends, ring
// corners, aim points). Each operation is written out in the order it is
// computed, component by component, so a routine that uses these gets the
// same bits as one that writes the sums itself (the build never contracts a
// product and a sum into one operation).
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game::hv {

using Vec3 = std::array<float, 3>;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float length(const Vec3& a) { return host::sqrt_f32(dot(a, a)); }
// The length of the horizontal part (x, y).
inline float flat(const Vec3& a) { return host::sqrt_f32(a[0] * a[0] + a[1] * a[1]); }
// a scaled by the reciprocal of its length; zero for a zero vector.
inline Vec3 unit(const Vec3& a) {
    const float l = length(a);
    return l == 0.0f ? Vec3{} : scale(a, 1.0f / l);
}
// a with each component divided by its length; zero for a zero vector. (Not
// always the bits of unit(a): the reciprocal rounds once more.)
inline Vec3 unit_divided(const Vec3& a) {
    const float l = length(a);
    if (l == 0.0f) return {};
    return {a[0] / l, a[1] / l, a[2] / l};
}
// The angle of (x, y); 0 for the zero vector, where the library's answer
// depends on the zeros' signs.
inline float heading(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// A console word read as a host float (an exponent-255 word becomes the
// largest float of its sign first).
inline float load(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }
inline Vec3 point(const Ps2Vec& v) { return {load(v.x), load(v.y), load(v.z)}; }
inline Vec3 point(const std::array<Ps2Float, 3>& v) { return {load(v[0]), load(v[1]), load(v[2])}; }
inline Ps2Float word(float v) { return Ps2Float::from_host(v); }
// The vector as console words with denormals flushed to zero, w = 0.
inline Ps2Vec flushed(const Vec3& v) {
    return {formats::ps2_flush_zero(word(v[0])), formats::ps2_flush_zero(word(v[1])),
            formats::ps2_flush_zero(word(v[2])), ps2::kZero};
}

}  // namespace qz::game::hv
