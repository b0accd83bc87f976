// Level units of level 1 (rozozuz): the falling drip (class 787), a drop of
// liquid that falls and spins, splashes where it lands (its landing sound
// once, a ripple on the water bodies, a splash), then sinks slowly, its
// shadow shrinking, until its lifetime ends; a landing on a surface whose
// flags name bits 0 to 4 or 31 removes it at once. Plain single precision;
// no draws of its own.
//
// Private block (at least 32 bytes, else nothing happens): 0 velocity
// (vec4), 16 gravity (f32), 20 lifetime (i32 ticks), 24 landed (i32), 28
// spin (f32, added to the first rotation lane a tick).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace drip_pvar {
inline constexpr uint64_t kVelocity = 0, kGravity = 16, kLifetime = 20, kLanded = 24, kSpin = 28, kBlock = 32;
}  // namespace drip_pvar

inline constexpr uint16_t kDripClass = 787;

// The unit's update ("787 drip").
void drip_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
