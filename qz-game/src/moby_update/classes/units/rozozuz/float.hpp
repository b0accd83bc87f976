// The floating object of level 1 ("U60 695", class 695): it bobs on the water
// and drifts back to its place when pushed. Each tick its x and y spring
// toward home (the pull grows with the square of the distance, capped at a
// distance of 3, and the velocity keeps 0.9 of itself), the hero standing
// within 1 unit pushes it out to 1 unit from him, the ground step keeps it
// off the walls, it moves at most 1/6 of a unit a tick, and its height eases
// by at most 0.05 a tick toward the water surface under it (or the game
// state's pool, or its own height). Plain single precision.
//
// Private block (nothing under 24 bytes): 0 home (vec4, taken on the first
// tick), 16 the x velocity, 20 the y velocity (f32).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rozozuz_float_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kVelocityX = 16;
inline constexpr uint64_t kVelocityY = 20;
inline constexpr uint64_t kBlock = 24;
}  // namespace rozozuz_float_pvar

inline constexpr float kFloatMaxStep = 0.16666667f;
inline constexpr float kFloatRise = 0.050000004f;

void rozozuz_float_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
