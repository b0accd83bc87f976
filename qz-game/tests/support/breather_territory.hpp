// The breathers' territory on the unit arena (see unit_creatures.hpp):
//   territory   path 2, a U-shaped outline (solid edges, closed by repeating
//               its first point): the base x 84..126, y 84..98, the left arm
//               x 84..96 and the right arm x 114..126 up to y 126; the notch
//               x 96..114, y 98..126 lies outside
//   waypoints   path 3, 32 points spread over the base and both arms
//   rivals      group 5, the rows given to `rival` (class 700)
// Three homes: the left arm (90, 112), the right arm (120, 112) and the base
// (105, 90).
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kBreatherTerritory = 2, kBreatherGraph = 3;
inline constexpr uint8_t kBreatherRivalGroup = 5;
inline constexpr uint16_t kBreatherRivalClass = 700;

struct BreatherTerritory : UnitArena {
    explicit BreatherTerritory(int statics = 8);
    // A class-623 breather in state 0 at the point (z 8) facing +x, drawn
    // (shadow flag set), with the 736-byte block: territory 2, graph 3, base
    // range 10, detour 20 degrees, no trigger, cuboid, rivals or search region.
    void breather(uint64_t row, float x, float y);
    // A rival aim target (flag 0x1000) at the point in state 1.
    void rival(uint64_t row, float x, float y);
    void f32(uint64_t row, uint64_t at, float v);
    void i32(uint64_t row, uint64_t at, int32_t v);
    float get_f(uint64_t row, uint64_t at) const;
    int32_t get_i(uint64_t row, uint64_t at) const;
};

}  // namespace qz::game::test
