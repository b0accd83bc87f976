// Type 57: a spinning puff whose alpha rises by one a tick to 64 and falls
// back to 0 over its 128 ticks. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One generator step (the first alpha), then the rotation angle in [0, 256).
bool particle_type57_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float spin,
                           const Ps2Vec& position, const Ps2Vec& velocity);
void particle_type57_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
