// The level-4 brawlers on the unit arena: the territory (path 0) they keep
// to, a patrol (path 2) through the guard cuboids 2 and 3, and a hitter
// moby for hits of a chosen class.
//   patrol   path 2: (100, 146), (108, 146), (112, 152), (96, 152), height 8
//   hitter   row 4, placed at (100, 110) when a hit names a class
#pragma once

#include <cstdint>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kBrawlerPatrolPath = 2;
inline constexpr uint64_t kBrawlerHitter = 4;

struct BrawlerRig : UnitArena {
    // Class 340 of 10 sequences of 48 frames; the hero at (140, 100).
    explicit BrawlerRig(int statics = 5);
    // A brawler in state 0 at the point, kept to the territory (area 0)
    // unless it patrols (then unbounded), sight range 8, guard cuboids 2 and
    // 3, no voice, drawn, identity rows.
    void brawler(uint64_t row, float x, float y, int32_t patrol = -1);
    // Defence weight 1 in place of the set-up's 0 (with which every hit is
    // fatal): hits then flinch.
    void weighty(uint64_t row);
    // The update and the animation step of the row.
    void step(uint64_t row = 1);
    // A class-code hit (0x10000) of the strength on the row, from the
    // hitter of the class given (from no moby for 0).
    void hit_from(uint64_t row, uint16_t source_class, float strength = 0.5f);
    void set_i(uint64_t row, uint64_t at, int32_t v);
    float f(uint64_t row, uint64_t at);
    void setf(uint64_t row, uint64_t at, float v);
    uint8_t state(uint64_t row = 1);
    float x(uint64_t row = 1);
    float y(uint64_t row = 1);
};

}  // namespace qz::game::test
