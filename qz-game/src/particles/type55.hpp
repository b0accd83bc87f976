// Type 55: a short streak drawn from one of two joints of a moby back
// toward where the joint was a tick before. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// A streak on joint 0 or 1 of the moby (row), both its points at the
// joint's position. No draws.
bool particle_type55_spawn(ParticleSystem& ps, uint64_t moby, uint16_t joint, uint16_t class_id,
                           const std::array<float, 3>& joint_position);
// Two draws while the joint is known: the width factor, then the length jitter.
void particle_type55_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
