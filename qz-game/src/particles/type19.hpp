// Type 19: a fading streak between two points that moves at a constant
// velocity. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One generator step picks the red of the streak. The velocity's fourth word
// is kept in the record.
bool particle_type19_spawn(ParticleSystem& ps, uint32_t& seed, const std::array<Ps2Float, 3>& position,
                           const Ps2Vec& velocity);
void particle_type19_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
