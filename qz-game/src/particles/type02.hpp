// Type 2: a three-phase glow that fades in while moving one way, blends its
// velocity, size and colour to a second set, then fades out. Its two
// velocities are kept packed in one word each. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// A small vector as one word: a scale k (1 to 255, in steps of 0.0001) in
// the top byte and the components as bytes around 127 below it, x lowest.
uint32_t packed_vector_encode(const std::array<float, 3>& v);
std::array<float, 3> packed_vector_decode(uint32_t word);

// One draw on success, for the angle.
std::pair<bool, uint32_t> particle_type02_spawn(ParticleSystem& ps, uint32_t& seed, const Type02Params& params);
// The frames left of the glow's second phase (0 once it has passed).
int16_t particle_type02_phase2_left(const Particle& p);
void particle_type02_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
