// The unit arena with the sky of the level-10 flying creatures:
//   nest path   path 2, from above the nest at (100, 100) round to (116, 94)
//               at heights 11 to 12; its points carry the markers 0, 1, 2,
//               0.5, 3 and 4 (w), so the flight pauses five times and wakes
//               the groups named for markers 1 to 4, the last point marked
//   patrol box  cuboid 5 around (130, 130, 10), half-size 10 across and 4
//               up (the mode-2 swoopers' cuboid)
// Classes 1196 and 1199 have 6 sequences of 32 frames.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kNestPath = 2;
inline constexpr int32_t kNestPatrolCuboid = 5;

struct NestField : UnitArena {
    explicit NestField(int statics);
    // A class-1196 nest creature in state 0 on the floor at the point with
    // its 688-byte block: mode 1, range 12, dormant range 8, no areas, the
    // path given (-1 none) from its point 0, no woken mobys; spawn id = the
    // row, drawn (the active byte), resting in sequence 0.
    void nest_creature(uint64_t row, float x, float y, int32_t path = kNestPath);
    // A class-1199 swooper in state 0 at the point with its 688-byte block:
    // the mode, range 12, no areas, the patrol cuboid; spawn id = the row,
    // drawn.
    void swooper(uint64_t row, float x, float y, uint32_t mode, float z = 8.0f);
};

}  // namespace qz::game::test
