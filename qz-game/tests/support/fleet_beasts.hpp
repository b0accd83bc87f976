// Level 17's beasts on the unit arena (floor z 8 over x, y 80..160):
//   home region    path 2, the square x, y 100..124 around the beasts' homes
//   wake cuboid    5, x, y 96..128 and z 0..16 around the region
//   override       6 around (150, 104, 8), half-size 4
//   sleep cuboids  7 around (150, 116, 8) and 8 around (150, 92, 8),
//                  half-size 4
//   pen            9 around (90, 146, 8), half-size 6: the level's pen that
//                  its help unit counts the beasts against
// The beasts' class has 12 sequences of 40 frames (sequence 0 of 36), two
// ticks a frame.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kFleetBeastRegion = 2;
inline constexpr int32_t kFleetBeastWakeCuboid = 5, kFleetBeastOverrideCuboid = 6;
inline constexpr int32_t kFleetBeastSleepCuboid = 7, kFleetBeastSleepCuboidB = 8;
inline constexpr int32_t kFleetBeastPenCuboid = 9;

struct FleetBeastArena : UnitArena {
    explicit FleetBeastArena(int statics = 10);
    // A class-1382 beast in state 0 at the point with its 704-byte block:
    // home region 2, no second region and no cuboids; a body radius of 0.7
    // and a height of 0.4 in its knock-back record.
    void beast(uint64_t row, float x, float y, float z = 8.0f);
    // The beast's four activation cuboids (wake, override, sleep, second
    // sleep; -1 none).
    void beast_volumes(uint64_t row, int32_t wake, int32_t over, int32_t sleep, int32_t sleep_b);
};

}  // namespace qz::game::test
