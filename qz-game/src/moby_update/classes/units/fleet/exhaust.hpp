// The fleet's exit exhaust ("U616 1562", class 1562): an invisible moby that,
// while a level change is pending and the scene in mode 0 or 2 shows more
// than two actors, runs the motion effect of the scene's third actor.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetExhaustClass = 1562;

void fleet_exhaust_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
