// Type 35 (and 38): a drop that falls under gravity and either fades out or
// splashes on the ground or the water surface, the splash a type-45 or
// type-66 puff. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Modes: 0 no test, 1 and 2 the ground (2 fades only when its frames run
// out), 3 the water surface. Two draws: the size, then the gravity.
bool particle_type35_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity,
                           int32_t mode, int32_t frames);
// The splashes draw from the seed.
void particle_type35_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
