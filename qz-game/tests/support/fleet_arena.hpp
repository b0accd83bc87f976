// The fleet level (17) for the hero ship's tests, in world units, high above
// the creature arena's floor:
//   cuboid 0  the hero's exit box at (300, 300, 200), angles (0.1, 0, 1.0)
//   cuboid 1  the ship's return box at (700, 700, 20), angles (0, 0, -0.5)
//   cuboid 2  the centring area: centre (512, 512, 320), half-sizes 300 x 300 x 200
//   cuboid 3  the flight's start at (320, 300, 210), angles (0, 0, 0.25)
//   cuboid 4  the combat area: centre (512, 512, 320), half-sizes 400 x 400 x 250
// The ship is row kFleetShipRow, parked at (330, 300, 210) facing +x, its
// block naming the five cuboids, flight group kFleetFlightGroup (rows 2 and
// 3, class 900, switched off) and no respawn group; rows 4 and 5 are
// class-805 objects, shown and updated. The hero stands far away.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kFleetShipRow = 1;
inline constexpr uint64_t kFleetGroupRows[] = {2, 3};
inline constexpr uint64_t kFleetObjectRows[] = {4, 5};
inline constexpr int32_t kFleetFlightGroup = 2;
inline constexpr uint16_t kFleetGroupClass = 900;
inline constexpr int32_t kFleetExitCuboid = 0, kFleetReturnCuboid = 1, kFleetCentringCuboid = 2,
                         kFleetStartCuboid = 3, kFleetCombatCuboid = 4;

struct FleetArena : ArenaRig {
    LevelGroupRecords groups;
    // `statics` level rows (at least 6).
    explicit FleetArena(int statics = 8);
    // The hero's record, its moby and the view position at the point, the
    // hero moby's bounding sphere (radius 0.5) there too.
    void hero_at(float x, float y, float z);
    // This tick's pad: held buttons (with their edges against the last
    // tick's) and the left stick.
    void pad(uint32_t held, float x = 0.0f, float y = 0.0f);
    // Cuboid n's centre moved (its axes and angles kept).
    void move_cuboid(size_t n, float cx, float cy, float cz);
};

}  // namespace qz::game::test
