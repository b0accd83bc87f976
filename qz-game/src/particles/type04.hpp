// Type 4: the ageing sprite, which moves with a damped velocity while its
// colour goes from colour A to colour B and its size follows its age.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One step of the seed after a successful allocation (the angle).
bool particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params);
void particle_type04_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
