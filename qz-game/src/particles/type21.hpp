// Type 21, the spark: it shrinks and blends from its first colour to its
// second while light gravity and drag act on it, and, when it may, leaves a
// trail of smaller child sparks on every other frame. Plain single precision
// except for the colour blend.
//
// Record: +2 texture slot of index 21, +3 blend 72, +4 colour, +8 angle,
// +9 depth window 164, +10 frames left, +12 size, +16 position (four
// words), +32 velocity (four words), +48 colour A, +52 colour B, +56 total
// frames, +58 children flag, +60 start size.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// A spark; nothing allocated (and failure) when frames is 0. The frame
// counts keep the low 16 bits of `frames`.
std::pair<bool, uint32_t> particle_type21_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b,
                                                int32_t frames, uint16_t children, uint8_t angle);

// The spark with spin 0; when it is made, one step of the seed and the
// spark's angle byte is the new seed's low byte.
bool particle_type21_spawn_seeded(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                                  const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames,
                                  uint16_t children);

void particle_type21_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
