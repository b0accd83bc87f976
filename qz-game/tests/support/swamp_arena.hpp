// The swamp beast's arena on the unit arena (x, y 80..160, floor z 8):
//   arena cuboid  kSwampArenaCuboid, around (120, 120, 10), half-size 40 x 40 x 20
//   beast         class 1106 at (120, 120, 8) facing +x, its 800-byte block:
//                 health and maximum 30, weight class 1, no regions, paths,
//                 links or light; the hero 10 away along +x
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kSwampArenaCuboid = 5;

struct SwampArena : UnitArena {
    explicit SwampArena(int statics = 8);
    // The beast in the row, in the state, with health h of maximum m.
    void beast(uint64_t row, uint8_t state = 1, float health = 30.0f, int16_t maximum = 30);
    // A hit on the row from the moby `from` (its class decides the damage
    // type) of the given strength.
    void hit_from(uint64_t row, uint64_t from, uint16_t from_class, float strength);
};

}  // namespace qz::game::test
