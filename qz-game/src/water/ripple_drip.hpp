// The drip moby of the ripple-zone level: a "787 drip" spawned at a drip
// point with a random heading and the private words its class update reads.
#pragma once

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDripClass = 787;

// Spawns one drip at `point` (all four words), its scale the class's times
// `scale`; false when no moby could be spawned. A private block shorter
// than 32 bytes stops the program.
bool spawn_drip(ServicesContext& ctx, float scale, const Ps2Vec& point);

}  // namespace qz::game
