// Host single-precision vectors for the camera behaviours that compute in
// host floats (the scripted and orbit cameras, the first-person look): the
// conversions from and to the camera's console floats, the few operations
// they share, the angle wraps and the rows of Euler angles. Every operation
// is written out in the order given, so no two builds round differently.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game::camhv {

struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline float in(Ps2Float x) { return x.to_host(); }
inline Ps2Float out(float x) { return Ps2Float::from_host(x); }
inline V3 in(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }
inline Ps2Vec out(const V3& v, float w = 0.0f) { return {out(v.x), out(v.y), out(v.z), out(w)}; }

inline V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 scale(const V3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a x b, right-handed.
inline V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const V3& v) { return host::sqrt_f32(dot(v, v)); }
// v / |v|; the zero vector stays zero.
inline V3 unit(const V3& v) {
    const float sq = dot(v, v);
    if (sq == 0.0f) return {};
    const float len = host::sqrt_f32(sq);
    return {v.x / len, v.y / len, v.z / len};
}
// v turned by angle about the unit axis a, right-hand rule (Rodrigues).
inline V3 rotate(const V3& v, const V3& a, float angle) {
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    return add(add(scale(v, c), scale(cross(a, v), s)), scale(a, dot(a, v) * (1.0f - c)));
}

inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 6.28318531f;

// One step of pi twice: above pi down, below -pi up.
inline float wrap1(float x) {
    if (x > kPi) return (x - kPi) - kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}
// Into [-pi, pi): as wrap1, and pi itself turns into -pi.
inline float wrap_half_open(float x) {
    const float w = wrap1(x);
    return w >= kPi ? (w - kPi) - kPi : w;
}

// The rows of the Euler angles x (roll), y (pitch), z (heading): forward,
// side, up.
inline std::array<V3, 3> rows_of_angles(float x, float y, float z) {
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    return {V3{cy * cz, cy * sz, -sy}, V3{sx * sy * cz - cx * sz, cx * cz + sx * sy * sz, sx * cy},
            V3{sx * sz + cx * sy * cz, cx * sy * sz - sx * cz, cx * cy}};
}
inline std::array<Ps2Vec, 3> rows_of_angles(const std::array<Ps2Float, 3>& a) {
    const std::array<V3, 3> r = rows_of_angles(in(a[0]), in(a[1]), in(a[2]));
    return {out(r[0]), out(r[1]), out(r[2])};
}

}  // namespace qz::game::camhv
