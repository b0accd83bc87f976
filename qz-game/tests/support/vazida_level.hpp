// The vazida units on the unit arena (floor z 8 over x, y 80..160): the
// trooper's paths, posts and lift platforms, and the grenades they throw.
//   path 2   the post path: post 0 (100, 110, 8), post 1 (112, 110, 8)
//   path 3   the roll path: (100, 100), (104, 100), (104, 104), (100, 104), z 8
//   path 4   an empty path
//   path 5   the drone's outward path: (130, 100, 12), (140, 100, 12), (146, 108, 12)
//   path 6   its return path: (146, 108, 12), (136, 112, 12), (130, 100, 12)
//   path 7   a path of one point, (120, 96, 12)
//   cuboids  the arena's: 0 around (140, 140, 8), 1 around (90, 90, 8)
//            (the grind goal's goal and start)
// Troopers come with a class of 24 sequences of 30 frames, the mine drones
// (kept in the grid) with one of 5 sequences of 12 frames, grenades and mines
// with no class data.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kVazidaPostPath = 2, kVazidaRollPath = 3, kVazidaEmptyPath = 4;
inline constexpr int32_t kVazidaDroneOutPath = 5, kVazidaDroneBackPath = 6, kVazidaOnePointPath = 7;

struct VazidaLevel : UnitArena {
    // Rows 1 to `statics` for the level's mobys.
    explicit VazidaLevel(int statics = 8);
    // A class-541 trooper in state 0 at the point with its 352-byte block:
    // the kind, path, lives and platform group given, aim cuboids 0 and 1,
    // search region -1, drawn and playing sequence 0.
    void trooper(uint64_t row, int32_t kind, float x, float y, int32_t path = kVazidaPostPath, int32_t lives = 0,
                 int32_t pad_group = -1);
    // A class-650 lift platform at the point with a 32-byte block.
    void pad(uint64_t row, float x, float y, float z = 8.0f);
    // A class-281 grenade in flight at the point with its 44-byte block.
    void grenade(uint64_t row, float x, float y, float z, float vx, float vy, float vz, int32_t fuse,
                 int32_t thrower = 0);
    // A class-933 floating mine in state 0 at the point with its 28-byte
    // block and the carrier word given (the carrier's row + 1, 0 placed).
    void mine(uint64_t row, float x, float y, float z, int32_t carrier = 0);
    // A class-1561 grind goal waiting, with its start and goal cuboids and a
    // block of `size` bytes (12 a whole one).
    void grind_goal(uint64_t row, int32_t start, int32_t goal, uint64_t size = 12);
    // A class-470 glow marker in state 0 at the point, scale 1, with a block
    // of `size` bytes (64 a whole one).
    void glow_marker(uint64_t row, float x, float y, float z, uint64_t size = 64);
    // A class-1891 sky spinner in state 0 at the point, scale 1.
    void sky_spinner(uint64_t row, float x, float y, float z);
    // A class-1143 spinner in state 0 at the point, with no block.
    void spinner(uint64_t row, float x, float y, float z);
    // A class-1442 rail switch in state 0 at the point, identity rows, with
    // the grind-test delay and a block of `size` bytes (8 a whole one).
    void rail_switch(uint64_t row, float x, float y, float z, uint32_t delay, uint64_t size = 8);
    // A placed moby of the class in state 1 at (110, 110, 8), without a
    // block: the records that levels 3, 4 and 16 remove on their first
    // update (classes 482, 915 to 917 and 484).
    void removed_record(uint64_t row, uint16_t class_id);
    // A mine drone of the class (923 or 1401) in state 0 at the point with
    // its 256-byte block: the mode, the outward path 5, the return path 6,
    // trigger cuboid 0, no path speed of its own and a wreck body of radius
    // 0.5; identity rows, playing sequence 0.
    void drone(uint64_t row, uint16_t class_id, int32_t mode, float x = 130, float y = 100, float z = 12);
    // A class-1475 board missile at the point, primed as the board weapon
    // launches it (scale 1 before the launch's growth): heading and pitch,
    // the owner's row, and the target row when bit 0 of the flag is set.
    void board_missile(uint64_t row, float x, float y, float z, float heading, float pitch, uint64_t owner,
                       uint64_t target_flag = 0, uint64_t target = 0);
    // A target for the missile: a solid moby of radius 1.0 in state 1 at the
    // point that takes hits (flag 0x4000), which the collision follows.
    void missile_target(uint64_t row, float x, float y, float z);
    // One frame: the frame counter, the update and the animation step.
    void frame(uint64_t row);
};

}  // namespace qz::game::test
