// Type 31: a streak pulled into a moby that vanishes when it arrives or when
// the moby goes. Plain single precision; no draws.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// The streak runs from the start point a quarter of the way towards the
// target; `moby` is the pulling moby's row (-1: none).
bool particle_type31_spawn(ParticleSystem& ps, uint32_t colour, const Ps2Vec& start, int32_t moby,
                           const std::array<Ps2Float, 3>& target);
void particle_type31_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

}  // namespace qz::game
