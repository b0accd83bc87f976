// Type 23: the puff, a jittered sprite that grows or shrinks by a factor per
// update, spins, fades in over 10 frames and out over 20 (phases 0 and 1),
// or follows the timed fade that game code gives it (phases 2 and 3).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Draws after a successful allocation: three signed offsets in [0, jitter)
// for x, y and z, one step whose bit 16 gives the spin's sign, one size
// factor in [low, high). Whether it spawned and the new slot (2048 when not).
std::pair<bool, uint32_t> particle_type23_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float jitter,
                                                Ps2Float factor_low, Ps2Float factor_high, Ps2Float size,
                                                const Ps2Vec& position, int32_t spin_speed, const Ps2Vec& velocity,
                                                uint32_t colour);
void particle_type23_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
