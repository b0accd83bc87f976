// Type 47: a damped puff that grows quickly and fades by two alpha steps a
// tick. Plain single precision; no draws.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The size is in record units. The rotation step byte (+48) is not written:
// the puff turns by whatever the slot last held there.
bool particle_type47_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint8_t alpha_add, uint8_t rotation);
void particle_type47_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
