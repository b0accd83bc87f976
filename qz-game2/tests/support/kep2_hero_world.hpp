// The collision world of the second game's hero physics tests, built through the
// first game's collision fixtures (world units, z up):
// - a floor at z 58 over x 40..124, y 40..84 (surface 1);
// - a wall at y 60 from x 40 to 124, z 58 to 66, facing -y (surface 1);
// - a step up to z 58.25 over x 40..52, y 40..44 (surface 1);
// - the ledge: the floor ends at x 124, the pit floor below it at z 50 over
//   x 124..164, y 40..84 (surface 3);
// - a ceiling of surface 0 at z 55 over x 152..156, y 60..64, facing down.
#pragma once

#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::game2::test {

inline constexpr float kHeroFloorZ = 58.0f;
inline constexpr float kHeroStepZ = 58.25f;
inline constexpr float kHeroWallY = 60.0f;
inline constexpr float kHeroLedgeX = 124.0f;
inline constexpr float kHeroPitZ = 50.0f;
inline constexpr float kHeroWallTop = 66.0f;

game::CollisionWorld kep2_hero_world();

}  // namespace qz::game2::test
