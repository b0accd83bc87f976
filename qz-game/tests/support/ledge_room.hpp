// A room for the ledge and wall-jump tests: a floor at 10.0, a block whose
// top at 12.0 makes a ledge with its wall facing -x, and a corridor of two
// tall walls facing each other.
#pragma once

#include "qz-formats/src/level/collision.hpp"

namespace qz::game::test {

namespace ledge_room {
inline constexpr double kFloor = 10.0;       // x 92..116, y 92..116
inline constexpr double kLedgeX = 106.0;     // the block's wall, facing -x, y 104..108
inline constexpr double kLedgeTop = 12.0;    // its top, x 106..110
inline constexpr double kLedgeY0 = 104.0, kLedgeY1 = 108.0;
inline constexpr double kCorridorNear = 100.0;  // a solid wall facing +x, y 96..100, z 10..20 (surface 5)
inline constexpr double kCorridorFar = 104.0;   // a solid wall facing -x, y 96..100, z 10..20
}  // namespace ledge_room

formats::LevelCollision ledge_room_level();

}  // namespace qz::game::test
