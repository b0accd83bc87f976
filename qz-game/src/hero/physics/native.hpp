// The native steps of the hero physics compute in host single precision: a
// value read from the record is sanitised first (an exponent-255 word becomes
// the largest finite float of its sign) and a value written back has a zero
// exponent flushed to a zero of its sign.
#pragma once

#include <array>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game::native {

inline float in(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }
inline Ps2Float out(float f) { return formats::ps2_flush_zero(Ps2Float::from_host(f)); }

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 in3(const Ps2Vec& v) { return {in(v.x), in(v.y), in(v.z)}; }
inline V3 in3(const std::array<Ps2Float, 3>& v) { return {in(v[0]), in(v[1]), in(v[2])}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) {
    float r = a.x * b.x + a.y * b.y;
    return r + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace qz::game::native
