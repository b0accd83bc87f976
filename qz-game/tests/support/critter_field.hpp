// Critters on the unit arena's floor (z 8): class 577 with 8 sequences of 20
// frames, the debris classes of a destroyed critter known to the level.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

struct CritterField : UnitArena {
    explicit CritterField(int statics);
    // A class-577 critter in state 0 at the point with a 640-byte block (its
    // joint manipulator's record included): walk speed 3 a second, no path,
    // no leader, follow distance 6; a flyer unless `ground_only`; a
    // knock-back sphere of radius 600/1024 at 0.5 above the feet; spawn id =
    // the row, drawn.
    void critter(uint64_t row, float x, float y, bool ground_only);
};

}  // namespace qz::game::test
