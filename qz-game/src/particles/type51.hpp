// Type 51: a rising, spreading smoke puff. It has no spawn of its own: the
// level code that lays it writes the record in place (+4 colour, +8 rotation,
// +10 life, +12 size, +16 position, +32 velocity). Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

void particle_type51_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
