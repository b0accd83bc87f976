// Types 25 and 65: drips that fall, stick to the collision they hit and fade
// their colour channels at different rates (both run the type-25 update).
// Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The velocity's fourth word is the drip's own gravity per update (0: the
// default); a non-zero mode fades red slowest in place of green. No draws.
bool particle_type25_spawn(ParticleSystem& ps, const Ps2Vec& position, const Ps2Vec& velocity, uint8_t mode,
                           Ps2Float size);
// The size drawn in [20000, 120000].
bool particle_type65_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity);
void particle_type25_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
