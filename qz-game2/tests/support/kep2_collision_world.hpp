// The collision world of the second game's hero and camera tests.
#pragma once

#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::game2::test {

// World units, z up, every face of surface 1 (so the masks that skip
// surface 0 still see it):
// - a floor at z 40 over x 8..48, y 8..48 (high enough that probes 30
//   down stay inside the world box);
// - a wall across it at x 40 (y 8..48, z 40..56);
// - a ceiling at z 42.5 over x 8..16, y 8..48 (a low roof at the floor's west end);
// - a ledge: a raised floor at z 44 over x 8..48, y 48..56, with nothing
//   beyond y 56 (a pit down to nothing).
// Faces meet on the cell lines (multiples of 4), where a probe may slip
// between two of them: the tests keep their probes off those lines.
game::CollisionWorld kep2_collision_world();

inline constexpr float kKep2FloorZ = 40.0f;
inline constexpr float kKep2WallX = 40.0f;
inline constexpr float kKep2CeilingZ = 42.5f;
inline constexpr float kKep2LedgeZ = 44.0f;

}  // namespace qz::game2::test
