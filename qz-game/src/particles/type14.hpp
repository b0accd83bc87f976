// Type 14: a glow held 0.01 units in front of its moby toward the viewer,
// through the particle system's moby snapshots, that fades out once its fade
// flag is set. Its owner writes the record in place. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

void particle_type14_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
