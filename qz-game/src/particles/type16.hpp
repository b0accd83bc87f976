// Type 16: a falling chunk with one of four gravities that fades near the
// viewer; a kind-1 chunk throws up a dust puff (kind 3, which rises) where
// it lands, as the frame load allows. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The caller's record as sixteen words: +0 the position (x, y, z), +12 a word
// carried along, +16 the horizontal velocity, +24 the vertical velocity,
// +32 the size, +36 colour A, +40 colour B, +44 the frames, +48 the kind.
using Type16Words = std::array<uint32_t, 16>;

// One generator step on success, for the angle.
bool particle_type16_spawn(ParticleSystem& ps, uint32_t& seed, const Type16Words& params);
void particle_type16_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
