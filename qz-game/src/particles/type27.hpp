// Type 27: a spark sprite that moves by its velocity every tick and fades
// from its start alpha to nothing over its frames. No draws in the update.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace spark27 {
// +32 the velocity (four words), +48 the frames left, +52 the total frames,
// +56 the start alpha (the colour's top byte, sign-extended).
inline constexpr uint32_t kVelocity = 32, kLeft = 48, kTotal = 52, kStartAlpha = 56;
}  // namespace spark27

// The record of a spark whose slot is taken: everything but the angle byte,
// which the caller gives.
void particle_type27_fill(ParticleSystem& ps, uint32_t slot, Ps2Float size, const Ps2Vec& position,
                          const Ps2Vec& velocity, uint32_t colour, int32_t frames, uint8_t angle);

// One generator step once the slot is taken; its low byte is the angle.
// Whether it spawned and the slot (the pool's size when not).
std::pair<bool, uint32_t> particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                const Ps2Vec& position, const Ps2Vec& velocity, uint32_t colour,
                                                int32_t frames);
void particle_type27_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
