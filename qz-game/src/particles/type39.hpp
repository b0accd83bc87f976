// Type 39: an animated glow pinned to its moby through the particle system's
// moby snapshots. Its owner writes the record in place and ends it by
// clearing +10; it never counts down. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

void particle_type39_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
