// One tick of the ripple-zone water manager as a level without the game's
// own manager moby runs it: the zones' step, the timed drip of zones 0 and 6
// (its draws move the seed; the drip itself is the game's) with its new
// timer of 300 to 1200 ticks, then the fountain of zone 5.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/water/ripple_fountain.hpp"

namespace qz::game {

// The step's result, also kept as the container's last result. Without a
// particle system the fountain makes only its draws.
WaterLastResult water_manager_tick(WaterBodies& w, const std::array<Ps2Float, 3>& viewer,
                                   std::span<const WaterCuboidVolume> cuboids, uint32_t& seed, uint64_t frame,
                                   ParticleSystem* particles, FountainParticles& routines);

}  // namespace qz::game
