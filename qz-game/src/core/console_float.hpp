// The console floats of the game logic, under qz::game: the types and the
// operations of qz-formats (ps2_add ... ps2_sqrt, the vector and matrix
// routines, and the operators + - * / < <= > >= on Ps2Float, each one plain
// call of the console operation). Operations taking a Ps2Float or a Ps2Vec are
// found by argument-dependent lookup; the others are named here.
#pragma once

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Mat3;
using formats::Ps2Mat34;
using formats::Ps2Mat4;
using formats::Ps2Vec;
namespace ps2 = formats::ps2;  // the constants: ps2::kOne, ps2::kHalfPi, ...

using formats::ps2_int_to_float;

// x times 2^-k as the console multiplies by a power of two: the exponent is
// lowered, a signed zero when it would drop below 1.
template <uint32_t k>
constexpr Ps2Float ps2_scale_down(Ps2Float x) {
    if (x.exponent() <= k) return Ps2Float::from_bits(x.bits & ps2::kSign);
    return Ps2Float::from_bits(x.bits - (k << 23));
}

}  // namespace qz::game
