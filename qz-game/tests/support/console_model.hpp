// The console operations by short names, for the plainly written models the
// tests compare the game logic with: one operation at a time, in the order the
// routine's rules give them.
#pragma once

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game::test::console_model {

using formats::Ps2Float;

inline Ps2Float add(Ps2Float a, Ps2Float b) { return formats::ps2_add(a, b); }
inline Ps2Float sub(Ps2Float a, Ps2Float b) { return formats::ps2_sub(a, b); }
inline Ps2Float mul(Ps2Float a, Ps2Float b) { return formats::ps2_mul(a, b); }
inline Ps2Float div(Ps2Float a, Ps2Float b) { return formats::ps2_div(a, b); }
inline Ps2Float neg(Ps2Float a) { return formats::ps2_neg(a); }
// a < b by the console's order of words.
inline bool lt(Ps2Float a, Ps2Float b) { return formats::ps2_order_value(a) < formats::ps2_order_value(b); }

}  // namespace qz::game::test::console_model
