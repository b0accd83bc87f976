// The synthetic arena of the creature toolkit's tests, in world units:
//   floor    z 8 over x, y 80..160 (surface 1), but for
//   water    x, y 128..144: a water surface at z 8 (surface 0 in the
//            collision) over a pool floor at z 4, and a water body there
//   ramp     x 160..176, rising from z 8 to 12 (0.245 rad)
//   ledge    a plateau at z 12 over x 176..200 that ends at x = 200
//   wall     the plane y = 160 from z 8 to 16, facing -y, along x 80..200
//            (each 4-unit column two quads, z 8..12 and 12..16, each kept
//            in its own z-cell only: a segment along z = 12 exactly misses
//            it, see the wall in the source; aim off that seam)
#pragma once

#include <cstdint>

#include "qz-formats/src/level/collision.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/tests/support/creature_rig.hpp"

namespace qz::game::test {

formats::LevelCollision creature_arena_collision();
WaterBodies creature_arena_water();

// A rig over the arena: the collision world and the water bodies installed.
struct ArenaRig : CreatureRig {
    explicit ArenaRig(int statics, SyntheticLevelBuilder builder = {});
    // Makes the moby solid for the moby queries: a class collision of one
    // sphere of the radius (world units) at its origin, bounds, identity
    // rows, scale 1, kept in the grid and taking hits.
    void solid(uint64_t row, float radius);
    void place(uint64_t row, float x, float y, float z);
    // A solid moby's bounds and grid cells moved to its position.
    void follow(uint64_t row);
};

}  // namespace qz::game::test
