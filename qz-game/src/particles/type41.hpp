// Type 41: the still sprite, which lives a given number of frames, or for
// ever (frames 0xFFFF) until its owner frees it.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

inline constexpr uint16_t kStillSpriteForever = 0xFFFF;

// The texture is frame `frame` of effect texture 41; a blend of 255 takes the
// blend and depth window from the mode. Whether it spawned and the new slot
// (2048 when not). No draws.
std::pair<bool, uint32_t> particle_type41_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                int32_t owner, uint64_t frame, uint32_t colour, uint8_t mode,
                                                uint16_t frames, uint8_t blend);
void particle_type41_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
