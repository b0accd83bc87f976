// The level-10 brawlers on the unit arena: the floor at z 8 over x, y
// 80..160 (surface class 3), a pit with its floor at z 4 (surface class 2)
// over x 136..152, y 120..136, a wall at x = 84 over y 120..128 (z 8..12,
// facing +x), and class 1202 of 15 sequences of 24 frames
// whose spawn template scales it by 1.25.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr float kDodivPitX = 144.0f, kDodivPitY = 128.0f;
inline constexpr float kDodivWallX = 84.0f, kDodivWallY = 124.0f;

struct DodivBrawlerField : UnitArena {
    explicit DodivBrawlerField(int statics = 6);
    // A brawler in state 0 at the point (z 8, heading 0) with its 692-byte
    // block: walking speed 3 a second, approach offset 10 degrees, no area,
    // no wake flag, longest pause 30, no linked moby; drawn (active byte).
    void brawler(uint64_t row, float x, float y);
    // The update of the row and its animation step while it lives.
    void step(uint64_t row);
    float f(uint64_t row, uint64_t at);
    void setf(uint64_t row, uint64_t at, float v);
};

}  // namespace qz::game::test
