// Type 70: a fixed sprite with a given heading that waits, then fades by one
// alpha step every second tick. Plain single precision; no draws.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// `angle` in radians; `frame` picks the frame of the sprite's texture.
bool particle_type70_spawn(ParticleSystem& ps, Ps2Float angle, const Ps2Vec& position, uint64_t frame);
void particle_type70_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
