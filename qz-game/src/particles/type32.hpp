// Type 32: a pulsing glow on a moby, its position from the particle system's
// moby positions, its size from the moby's scale and its colour cooling from
// white; released once either entry is missing. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Two draws on success: the phase, then the size (always 50000).
bool particle_type32_spawn(ParticleSystem& ps, uint32_t& seed, int32_t moby, const Ps2Vec& position);
void particle_type32_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
