// Type 46: a spinning puff with its own velocity that can ride on a water
// surface (a height of its own, or the water marker for the system's water
// height). Plain single precision.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Draws: one generator step for the alpha, then the rotation angle in [0, 256).
// The water word is a height (minus infinity: no surface) or the water marker.
std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float spin,
                                                const Ps2Vec& position, const Ps2Vec& velocity, uint32_t water_word);
void particle_type46_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
