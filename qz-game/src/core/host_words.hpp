// Short forms for routines that write their constants as host floats and
// read console words as host floats, the bits unchanged both ways: f(0.5f) is
// the word 0x3F000000, h(x) the host float with x's bits. A source brings in
// the ones it uses with using-declarations (`using host_words::f;`), so that
// every source means the same by them.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace host_words {
constexpr Ps2Float f(float v) { return Ps2Float::from_host(v); }
constexpr float h(Ps2Float v) { return v.to_host(); }
// 1 / 60, a frame, as a host float (the word 0x3C888889).
inline constexpr float kSixtieth = 0.016666668f;
}  // namespace host_words

// 1 / 60, a frame, as a console word.
inline constexpr Ps2Float kSixtiethWord{0x3C888889u};

namespace host {
// pi and 2 pi as single floats (the words 0x40490FDB and 0x40C90FDB).
inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 6.2831855f;
// pi / 180, a degree in radians.
inline constexpr float kPi180 = 0.017453292f;
// The arc tangent of y / x, 0 for a zero vector.
inline float angle_of(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : atan2_f32(y, x); }
// An angle brought into [-pi, pi) by one turn at the most: from pi up 2 pi
// less, below -pi 2 pi more; otherwise (NaN too) itself.
inline float one_turn_wrap(float a) {
    if (a >= kPi) return a - kTwoPi;
    if (a < -kPi) return a + kTwoPi;
    return a;
}
// Any angle on the circle by its fraction of a turn: (f - trunc f) 2 pi - pi
// with f = (a + pi) / 2 pi, so a whole number of turns is taken off.
inline float truncating_turn_wrap(float a) {
    const float q = (a + kPi) / kTwoPi;
    return (q - trunc_f32(q)) * kTwoPi - kPi;
}
}  // namespace host

// ps2_rand_float with its bounds and result as host floats, the bits unchanged.
inline float rand_float_host(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

// Every lane whose exponent field is 255 as the largest finite value of its sign.
constexpr Ps2Vec to_ieee_lanes(const Ps2Vec& v) {
    return {formats::ps2_to_ieee(v.x), formats::ps2_to_ieee(v.y), formats::ps2_to_ieee(v.z), formats::ps2_to_ieee(v.w)};
}

// The first three lanes.
constexpr std::array<Ps2Float, 3> xyz(const Ps2Vec& v) { return {v.x, v.y, v.z}; }

}  // namespace qz::game
