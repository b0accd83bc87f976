// Whether the hero stands in the cuboid that a moby names in its private
// variables. The plain path outline and cuboid tests are the level region
// tests of collision_query/level_regions.
//
// Plain single precision throughout.
#pragma once

#include <cstdint>

#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// The hero record's position against the cuboid whose index is the i32 at
// `offset` of the moby's private variables (cuboid 0 when the block is too
// short to hold it; -1 answers false). A slot past the moby array stops.
bool pvar_cuboid_holds_hero(const ServicesContext& ctx, uint64_t slot, uint64_t offset);

}  // namespace qz::game
