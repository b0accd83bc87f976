/*
 * Gives callers without level data one shared, read-only, empty world.
 */
#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::game {

const CollisionWorld& default_collision_world() {
    static const CollisionWorld world{};
    return world;
}

}  // namespace qz::game
