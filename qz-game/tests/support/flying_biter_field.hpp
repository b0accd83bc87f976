// Flying biters on the unit arena with a floor of its own: surface 11 at
// z 8 over x, y 80..160 (void around it), the wall along y = 160 from z 8 to
// 16; class 63 with 11 sequences of 20 frames, and a patrol path of three
// points 6 above the floor.
//   patrol path  path 2: (100, 100, 14), (110, 100, 14), (110, 110, 14)
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kBiterPatrolPath = 2;

struct FlyingBiterField : UnitArena {
    explicit FlyingBiterField(int statics);
    // A class-63 biter in state 0 at the point with a 624-byte block (its
    // joint manipulator's record included): ranges 10 (base) and 20
    // (alerted), ground speed 3 a second, approach angle 20 degrees, no
    // region, no paths, no leader (leash 6); perched when `perched`; spawn
    // id = the row, drawn.
    void biter(uint64_t row, float x, float y, float z, bool perched);
};

}  // namespace qz::game::test
