// Type 69: a spinning spark that flies free or sticks to a moby (to one of
// its private-variable points, or above its position, rising), its alpha
// shrinking with its life. Plain single precision.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace spark69 {
// +32 the velocity, +48 1 / life, +52 the alpha base, +54 the mode (0 free;
// 1, 2, 3 on private-variable point 1, 2, 3; 4 above the moby, rising), +56
// the colour's red, green and blue, +60 the moby reference.
inline constexpr uint32_t kVelocity = 32, kInverseLife = 48, kAlphaBase = 52, kMode = 54, kRgb = 56,
                          kReference = 60;
}  // namespace spark69

// Once a slot is taken: a draw for the size, then two generator steps for
// the rotation byte and the life.
std::pair<bool, uint32_t> particle_type69_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t alpha, uint32_t reference);
void particle_type69_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
