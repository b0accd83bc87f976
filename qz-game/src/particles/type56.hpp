// Type 56: a damped grey puff that darkens by four grey steps a tick. Plain
// single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Two generator steps: the grey, then the rotation byte. The size is in
// record units.
bool particle_type56_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                           const Ps2Vec& velocity);
void particle_type56_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
