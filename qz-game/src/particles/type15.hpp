// Type 15: the debris spark thrown by explosions, flying under gravity with
// air drag, shrinking and blending from its start colour to its end colour;
// a trailing spark sheds a shorter-lived copy of itself every other frame.
// Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The spawn record as sixteen words (byte offsets): +0 the position and a
// fourth word, +16 the velocity per tick and a fourth word, +32 the start
// size, +36 the start colour, +40 the end colour, +44 the life in frames (0:
// nothing is spawned), +48 the texture slot (-1: the slot of index 15), +52
// the blend selector (-1: 72, additive), +56 the trail flag (16 bits).
using Debris15Params = ParticleWords;

// One generator step on success, for the angle.
bool particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const Debris15Params& params);
void particle_type15_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
