// Type 48: a moving spark that fades in to its colour half way through its
// life and out again. Type 50: a falling chip that waits, then falls under
// its own gravity until it passes its floor height. Plain single precision
// but the colour blends (console floats).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// One generator step for the rotation byte. `frames` is the life n.
bool particle_type48_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                           const Ps2Vec& velocity, int32_t frames, uint32_t rotation_step, uint32_t colour);
void particle_type48_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// Two draws: the rotation in [0, 255), then the rotation step in [-3, 3).
// `frame` picks the frame of the chip's animated texture.
std::pair<bool, uint32_t> particle_type50_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                Ps2Float floor_height, Ps2Float gravity, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t colour, uint64_t frame);
void particle_type50_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
