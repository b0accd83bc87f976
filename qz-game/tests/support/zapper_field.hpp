// Hover zappers over the creature arena's floor (z 8 over x, y 80..160):
//   zapper  class 252 in row kZapperRow at (100, 100, 9), state 0, always
//           active, a 564-byte block with health 1.0 and region 0 (the
//           arena has no regions, so the search is not kept to one)
//   hero    row 0 at (120, 100, 8) (outside the 14 reach), the camera there
// The zapper's class has 4 sequences of 20 frames.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kZapperRow = 1;

struct ZapperField : ArenaRig {
    ZapperField();
    void hero_at(float x, float y, float z = 8.0f);
    // A hit on the zapper of the strength; with `planar` the push marks a
    // reaction of code 12 (a hard hit that leaves the health to decide).
    void hit(float strength, bool planar = false);
    // One update of the zapper after last tick's effect calls are dropped,
    // its animation advanced while it stands.
    void tick();
    MobyRecord& zapper() { return moby(kZapperRow); }
    float pv(uint64_t at) const;
    // The tick's digest: the zapper's record, the hero's position, the
    // queued effect calls and the seed.
    uint64_t digest() const;
};

}  // namespace qz::game::test
