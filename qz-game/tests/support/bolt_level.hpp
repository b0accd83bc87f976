// The level of the bolt and drop tests: a moby-run level with a floor at
// z 8 over x and y 0 .. 48 (surface 10: the bolts' queries skip surface 0),
// the bolt classes 13..16 with templates that run the bolt update (scale 1),
// and bolts placed on request. Heights given to place and hero_at are
// heights above the floor.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint32_t kBoltRoutine = 0x2bb758;
inline constexpr float kBoltFloor = 8.0f;

struct BoltLevel {
    MobyRunLevel level;
    // `statics` level slots after the hero, `dynamic` free ones; the hero
    // stands at (x, y, 0) with his head 1 unit above.
    BoltLevel(uint64_t statics, uint64_t dynamic, float hero_x = -12.0f, float hero_y = -12.0f);
    // A bolt of `class_id` in level slot `slot` at (x, y, floor + z), not yet set up.
    void place(uint64_t slot, uint16_t class_id, float x, float y, float z);
    // The hero (his moby, record and the context's view point) moved to (x, y, floor + z).
    void hero_at(float x, float y, float z);
    ServicesContext context(uint64_t frame) { return level.context(frame); }
};

}  // namespace qz::game::test
