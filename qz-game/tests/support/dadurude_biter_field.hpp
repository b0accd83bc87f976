// The level-11 biters on the unit arena (floor at z 8 over x, y 80..160):
//   territory  region 0, the square x, y 96..124
//   lurk       region 2: the lurk point (110, 116, 8), its target (110, 112, 8)
//   swim path  region 3: (130, 96), (140, 96), (140, 106), (130, 106) at z 8.5
//   carrier    row kBiterCarrier, class 901 at (104, 104, 7) with identity
//              rows, in state 1, and a trigger record (flag 0x20, record at
//              160) that it moves by each tick: +0.01 in x.
// Class 1246 has 8 sequences of 30 frames.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kBiterLurkRegion = 2, kBiterSwimRegion = 3;
inline constexpr uint64_t kBiterCarrier = 7;

struct DadurudeBiterField : UnitArena {
    DadurudeBiterField();
    // A biter in state 0 at the point with its 704-byte block: territory 0,
    // sight range 10, no lurk region, start mode 0, no carrier; drawn.
    void biter(uint64_t row, float x, float y, float z = 8.0f);
    // The update of the row and its animation step while it lives.
    void step(uint64_t row);
    // The carrier's tick: it moves by its record's shift.
    void carrier_step();
};

}  // namespace qz::game::test
