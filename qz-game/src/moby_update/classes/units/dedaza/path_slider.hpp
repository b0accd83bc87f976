// The path slider of level 4 ("U162 617", class 617): every tick it places
// itself, and a linked moby, on a level path at the point that another
// moby's value t (its private f32 at byte 0, such as the value holder the
// crank drives) names: x = (n - 1) x (1 - t) along the n points, so 1.0 is
// the first point and 0.0 the last, between them the blend of neighbouring
// points. A value a little above 1 reaches past the first point along the
// first segment; a value that names no point pair leaves both where they are.
//
// Block (nothing under 12 bytes, never grown): 0 the value moby (i32);
// 4 the linked moby (i32, negative or out of range: none); 8 the path (i32).
// Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace dedaza_path_slider_pvar {
inline constexpr uint64_t kValueMoby = 0;
inline constexpr uint64_t kLinked = 4;
inline constexpr uint64_t kPath = 8;
inline constexpr uint64_t kBlock = 12;
}  // namespace dedaza_path_slider_pvar

// f x b + (1 - f) x a on all four lanes, plain single precision: the
// product with b first, the two products added in that order.
Ps2Vec path_blend(const Ps2Vec& a, float f, const Ps2Vec& b);

// "U162 617".
void path_slider_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
