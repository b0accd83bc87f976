// The collision world of the second game's hero and camera tests.
#pragma once

#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::game2::test {

// World units, z up, every face of surface 1 (so the masks that skip
// surface 0 still see it):
// - a floor at z 8 over x 8..48, y 8..48;
// - a wall across it at x 40 (y 8..48, z 8..24);
// - a ceiling at z 14 over x 8..16, y 8..48 (a low roof at the floor's west end);
// - a ledge: a raised floor at z 12 over x 8..48, y 48..56, with nothing
//   beyond y 56 (a pit down to nothing).
game::CollisionWorld kep2_collision_world();

inline constexpr float kKep2FloorZ = 8.0f;
inline constexpr float kKep2WallX = 40.0f;
inline constexpr float kKep2CeilingZ = 14.0f;
inline constexpr float kKep2LedgeZ = 12.0f;

}  // namespace qz::game2::test
