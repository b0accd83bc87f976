// The level-4 units on the unit arena, the level current: the checkpoint
// terminal with its prompt cuboid and talk script, the item pickup with its
// checkpoint moby, the moving pieces with their triggers, the ledge block
// and the logger on a path of its own.
//   groups      the level's group table (level 4), in the context
//   inventory   the hero's inventory copy, in the context
//   items       37 got-item flags, none set; item texts 5009 at 9 and 5046
//               at 46 (50 entries, the others -1)
//   talk        level 4's talk slot 0: one entry that starts as soon as the
//               hero is in reach (no press)
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kDedazaItemText = 5009, kDedazaBodyItemText = 5046;
inline constexpr uint16_t kDedazaLoggerClass = 217;

struct DedazaArena : UnitArena {
    LevelGroupRecords groups;
    InventoryCopy inventory;
    explicit DedazaArena(int statics);
    // A terminal (class 1190, state 0, its 324-byte block) at the point,
    // its world matrix's second row (0, 3, 0): it faces +y; respawn group
    // `group`, prompt cuboid `cuboid`, talk slot 0; kept in the grid.
    void terminal(uint64_t row, float x, float y, uint8_t group, int32_t cuboid);
    // A pickup (class 1120, state 0, an 8-byte block) at the point, its
    // checkpoint moby the row `checkpoint`.
    void pickup(uint64_t row, float x, float y, int32_t checkpoint);
    // A moby of class 1 in state 1 at the point, turned (0.1, 0.2, yaw).
    void checkpoint_moby(uint64_t row, float x, float y, float z, float yaw);
    // A moving piece of the class (state 0, its 12-byte block) at the point,
    // spawn id `spawn_id`, its trigger the row `trigger`.
    void piece(uint64_t row, uint16_t class_id, int16_t spawn_id, int32_t trigger, float x, float y, float z);
    // A ledge block (class 584, state 0, its 176-byte block) at the point.
    void ledge(uint64_t row, float x, float y, float z);
    // A logger (class 217, state 4, its 1088-byte block, sequences to play)
    // at the point facing +x, walking a new path of the points (at the
    // floor's height) from its first; linked to the row `linked` (its class
    // 218, animated too), none when negative; sight range `sight`. The
    // path's index.
    int32_t logger(uint64_t row, float x, float y, const std::vector<std::array<float, 2>>& points, int64_t linked,
                   float sight);
    // The logger unit itself: class 217 in state 0 at the point facing +x
    // with its full 1104-byte block, its partner none yet (class 570), both
    // classes with sequences of 30 frames, walking a new path of the points once the hero enters
    // cuboid `trigger` (-1 none); sight range `sight`, start mode 0; kept
    // updated (the in-view byte set). The path's index.
    int32_t logger_unit(uint64_t row, float x, float y, const std::vector<std::array<float, 2>>& points,
                        int32_t trigger, float sight);
};

}  // namespace qz::game::test
