// The hop gunner's field on the creature arena (floor z 8 over x, y
// 80..160):
//   gunner     class 1023 in row kHopGunnerRow, state 0, its 528-byte block:
//              hop path kHopPath, patrol path kHopPatrolPath, region
//              kHopRegion, base sight 20, always active
//   hop path   path 0: two points (110, 100, 8) and (110, 106, 8)
//   patrol     path 1, the square x, y 100..104 (four points)
//   region     path 2, the square x, y 90..150
//   hero       row 0, solid (radius 1), at (125, 103, 8): 15 from the hop
//              points, inside the sight
// The gunner's class has 19 sequences of 30 frames, its gun part one.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kHopGunnerRow = 1;
inline constexpr int32_t kHopPath = 0, kHopPatrolPath = 1, kHopRegion = 2;

struct HopField : ArenaRig {
    explicit HopField(uint64_t dynamic = 64, int statics = 4);
    void hero_at(float x, float y, float z = 8.0f);
    // A hit on the gunner of the strength, along +x.
    void hit(float strength);
    // One tick: the gunner, then every live shot, the gunner's animation.
    void tick();
    MobyRecord& gunner() { return moby(kHopGunnerRow); }
    // The live mobys of class c.
    std::vector<uint64_t> live_of(uint16_t c) const;
    // The tick's digest: every moby's record but the hero's (its animation
    // state included), the seed.
    uint64_t digest() const;
};

}  // namespace qz::game::test
