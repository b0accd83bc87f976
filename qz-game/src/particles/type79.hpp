// Type 80: a flash that shrinks and blends toward the target colour of its
// mode over a short life. Plain single precision but the colour blends
// (console floats).
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The life is 15 - age in mode 0, 5 - age in any other mode; a negative life
// spawns nothing (no slot, no draw). A flash spawned with an age starts one
// blend step on; then one generator step for the rotation byte.
bool particle_type80_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, uint32_t mode, int32_t age);
void particle_type80_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
