// Type 10: a grey additive puff that rises, slows and fades out within 25
// updates.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The puff at the position with the velocity; its size is drawn from the
// seed once the slot is taken.
bool particle_type10_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity);

void particle_type10_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
