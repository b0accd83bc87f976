#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct CollisionWorld;
struct MobyRecord;

// The hero placed at his moby: the moby is moved down onto the ground below
// it and left out of the moby update order; the seed is advanced once.
HeroRecord hero_init_from_moby(MobyRecord& hero_moby, const CollisionWorld& world, uint32_t& seed);

}  // namespace qz::game
