// Type 64: a falling blob that, once it reaches its floor height, turns into
// a type-15 splash and, on level 10, may add a puff (type 45) and a chunk
// (type 16) as the frame load allows. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace blob64 {
// +10 the delay, +32 the velocity (four words), +48 the floor height, +52
// the gravity per tick, +56 the splash word.
inline constexpr uint32_t kDelay = 10, kVelocity = 32, kFloor = 48, kGravity = 52, kSplash = 56;
}  // namespace blob64

// The blob's record: the size in world units (`size`), the floor height
// (`height`), the gravity (`fade`), the position, the velocity and its
// fourth word, the colour (`colour_a`), the splash word (`colour_b`), the
// delay (`counter`) and the blend index (`flag`). One draw, the rotation.
bool particle_type64_spawn(ParticleSystem& ps, uint32_t& seed, const Type64Record& record);
void particle_type64_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
