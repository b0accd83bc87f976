// Swamp mines over the creature arena's floor (z 8 over x, y 80..160):
//   hero        row 0 at (150, 96, 8), solid (radius 0.5), the camera there
//   conveyor A  class 871 in row 1 at (88, 124, 9), carrying group 3 (rows
//               2, 3, 4, class 1112, empty blocks) on loop 0, the triangle
//               (90, 90) (114, 90) (90, 122) at z 9 (edges 24, 40, 32; its
//               vertex 2 nearest), 6 units a second, spacing 7, respawn
//               delay 120, vulnerable, health 1
//   conveyor B  class 871 in row 5 at (146, 88, 9), group 5 (rows 6, 7) on
//               loop 1, the triangle (146, 90) (158, 90) (146, 106) at z 9
//               (edges 12, 20, 16), spacing 5, respawn delay -1
//   hunters     class 1110 in rows 8 and 9 at (100, 150, 9) and (106, 152, 9),
//               128-byte blocks in group 4, chase speed 0
//   regions     loop 0, loop 1 and an empty region 2
// Both conveyors see 10 units within 30 degrees. Every mine class has 3
// sequences of 8 frames.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kConveyorA = 1, kConveyorB = 5, kHunterA = 8, kHunterB = 9;
inline constexpr uint64_t kFirstMineA = 2, kFirstMineB = 6;

struct MineField : ArenaRig {
    MineField();
    void hero_at(float x, float y, float z = 8.0f);
    // A hit on `row` from the moby in `from` (its class decides whether it
    // harms a mine), of the strength.
    void hit(uint64_t row, uint64_t from, float strength);
    // One moby run over rows 1 to 9: each row below state 128 updated in
    // order, its animation advanced while it stands.
    void tick();
    float pv(uint64_t row, uint64_t at) const;
    int32_t pvi(uint64_t row, uint64_t at) const;
    // The tick's digest: rows 1 to 9 (position, rotation, block, state, unit
    // byte, flags, sequences), the hero's position, the seed and the frame.
    uint64_t digest() const;
};

}  // namespace qz::game::test
