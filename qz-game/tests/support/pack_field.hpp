// The unit arena with the ground of the level-9 packs: the floor at z 8 over
// x, y 80..160 is of surface class 3, but for a patch of deadly ground
// (surface class 1) over x 144..152, y 80..88, and a pit of the same
// class at z 4 over x 152..160, y 152..160. Class 193 has 8 sequences of
// 32 frames. Path 1 of the unit arena runs from (100, 100) to (110, 104).
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

struct PackField : UnitArena {
    explicit PackField(int statics);
    // A class-193 pack biter in state 0 at the point with a 624-byte block
    // (its joint manipulator's record included): roam offset 30 degrees,
    // running speed 3 a second, leash 6, no leader, no path, no body gate;
    // a knock-back sphere of radius 600/1024 at 0.5 above the feet; spawn
    // id = the row, drawn (the active byte).
    void biter(uint64_t row, float x, float y, float z = 8.0f);
};

}  // namespace qz::game::test
