// The swamp beast's arena on the unit arena (x, y 80..160, floor z 8):
//   arena cuboid  kSwampArenaCuboid, around (120, 120, 10), half-size 40 x 40 x 20
//   beast         class 1106 at (120, 120, 8) facing +x, its 800-byte block:
//                 health and maximum 30, weight class 1, no regions, paths,
//                 links or light; the hero 10 away along +x
//   paths         walk path 2, the square x, y 100..140 tagged 0..3 (tag 2
//                 again at (120, 140), an untagged point at (120, 100));
//                 loop path 3, a 10 x 6 rectangle from (110, 110); approach
//                 path 4 from (130, 120); drop-point path 5, the square
//                 x, y 104..136
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kSwampArenaCuboid = 5;
inline constexpr int32_t kSwampWalkPath = 2, kSwampLoopPath = 3, kSwampApproachPath = 4, kSwampDropPath = 5;

struct SwampArena : UnitArena {
    explicit SwampArena(int statics = 8);
    // The beast in the row, in the state, with health h of maximum m.
    void beast(uint64_t row, uint8_t state = 1, float health = 30.0f, int16_t maximum = 30);
    // A hit on the row from the moby `from` (its class decides the damage
    // type) of the given strength.
    void hit_from(uint64_t row, uint64_t from, uint16_t from_class, float strength);
    // The swamp's paths on the beast's block: walk, loop, approach and
    // drop-point paths, arrival radius 3, its walker block's defaults.
    void swamp_paths(uint64_t row);
    // One beast tick and its animation.
    void tick_beast(uint64_t row);
};

}  // namespace qz::game::test
