// The level's collision data as the game logic queries it. The tick only
// passes it on (to the moby run, the cameras, the hero and the items).
#pragma once

#include "qz-formats/src/level/collision.hpp"

namespace qz::game {

struct CollisionWorld {
    formats::LevelCollision level;
};

// The empty collision world, built once on first use, for services contexts
// that carry none.
const CollisionWorld& default_collision_world();

}  // namespace qz::game
