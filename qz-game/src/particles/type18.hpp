// Type 18: a sparkle whose alpha pulses up to 0.22 and back to nothing while
// it grows, turns and sinks. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Placed at the position moved along the three axes of the basis by drawn
// amounts; five draws on success.
bool particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                           const std::array<Ps2Vec, 3>& basis);
void particle_type18_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
