// Type 77: a moving spark whose alpha and rotation shrink with the share of
// its life left. Plain single precision; no draws.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The life is `frames` in the system's frame scale.
std::pair<bool, uint32_t> particle_type77_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const std::array<Ps2Float, 3>& velocity, int32_t frames);
void particle_type77_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
