// Type 1: the flipbook flash, a sprite that steps through nine texture
// frames while its alpha falls from the start alpha to nothing.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// A flash at the position (z raised by 0.1) starting at the alpha. No draws.
bool particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha);
void particle_type01_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
