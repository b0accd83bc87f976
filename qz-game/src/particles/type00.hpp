// Type 0: a rain streak drawn between two points that falls under gravity
// and the rain's drift and stops on the ground (the level's height grid) or
// below its floor height. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

// Kinds 0 (fine), 1 and 2 (long; 2 never tests the ground) draw the streak's
// length, other kinds draw nothing and have none. The velocity is in units
// per tick.
std::pair<bool, uint32_t> particle_type00_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor_height,
                                                const std::array<Ps2Float, 3>& position, int32_t kind,
                                                const std::array<Ps2Float, 3>& velocity);
void particle_type00_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed);

// The ground under (x, y) by the height grid: 0 without a grid or outside it.
float rain_ground_height(const ParticleSystem& ps, float x, float y);

}  // namespace qz::game
