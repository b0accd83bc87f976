// Type 40: a flame tongue that flies, grows, rises and turns, lays a segment
// record every tick (read by game code for damage) until it first meets the
// level's collision, splits once when its frames run out, and after a hit
// crawls along the surface, shrinking and fading. Plain single precision.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

namespace flame40 {
// +32 the velocity (three words and the argument's fourth), +48 the turn,
// +52 a zero, +54 the impact count, +56 the mode flags, +60 the owner value.
inline constexpr uint32_t kVelocity = 32, kTurn = 48, kZero = 52, kImpacts = 54, kFlags = 56, kOwner = 60;
// Mode flags: the turn's direction, has hit, segments without velocity,
// split off.
inline constexpr uint8_t kTurnsBack = 0x01, kHasHit = 0x08, kNoSegmentVelocity = 0x40, kSplit = 0x80;
}  // namespace flame40

// Game code spawns with mode 64, the split with 136. Draws: the turn (two
// generator steps), then for a mode of 4 or below the size and one step for
// the frames.
std::pair<bool, uint32_t> particle_type40_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint8_t mode, int32_t owner);
void particle_type40_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
