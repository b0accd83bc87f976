// The space arena of level 13 for the combat ship's tests, in world units,
// high above the creature arena's floor (which the ship never meets unless
// a test puts it there):
//   cuboid 0  the hero's exit box at (300, 300, 200), angles (0, 0, 1.0)
//   cuboid 1  the box the ship leaves to, at (700, 700, 300), angles (0, 0, -0.5)
//   cuboid 2  the arena: centre (512, 512, 320), half-sizes 400 x 400 x 200
//   cuboid 3  the seat at (320, 300, 210), angles (0, 0, 0.25)
//   cuboid 4  a trigger box around (340, 300, 210) (half-size 2)
//   cuboid 5  a landing box at (310, 310, 205), angles (0, 0, 2.0)
// The ship is row kShipRow, parked at (330, 300, 210) facing +x, its block
// naming cuboids 0, 1, 2 and 3, no trigger, no landing box and no groups;
// the current level is 13, none of its groups cleared.
#pragma once

#include <cstdint>

#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kShipRow = 1;
inline constexpr int32_t kShipExitCuboid = 0, kShipLeaveCuboid = 1, kShipArenaCuboid = 2, kShipSeatCuboid = 3,
                         kShipTriggerCuboid = 4, kShipLandCuboid = 5;

// The boss arena's director and what it names (boss_arena()).
inline constexpr uint64_t kArenaDirectorRow = 2, kArenaBossRow = 3, kArenaBlockerRow = 4, kArenaHeroShipRow = 5;
inline constexpr uint16_t kArenaHeroShipClass = 533;
inline constexpr uint8_t kArenaEscortGroup = 3;

// The drifting rocks' classes: their templates' scale (rocks and fragments).
inline constexpr float kRockClassScale = 1.0f;

struct ZidediArena : ArenaRig {
    // Level 13's group table: no group cleared.
    LevelGroupRecords groups;
    // `statics` level rows (at least 2: the hero's moby and the ship).
    explicit ZidediArena(int statics = 4);
    // The hero's record, its moby and the view position at the point, the
    // hero moby's bounding sphere (radius 0.5) there too.
    void hero_at(float x, float y, float z);
    // This tick's pad: held buttons (with their edges against the last
    // tick's) and the left stick.
    void pad(uint32_t held, float x = 0.0f, float y = 0.0f);
    // The boss arena: a class-1353 director in state 0 (row 2) naming the
    // arena (cuboid 2) and the arrival marker (cuboid 3), the blocker (row
    // 4, a plain moby), the escort (the combat ship, row 1, of respawn group
    // 3), the boss (row 3, class 388 standing) and the hero's ship (row 5,
    // class 533, put out of the update and the grid, its words 7, 8 and 9;
    // its class kept in the grid by its template, two sequences of four
    // frames). The level bytes hold 128 zeros; nothing is waiting.
    void boss_arena();
    // The hero mounted (state 50) in the parked ship, the controlled moby.
    void fly_ship();
    // A class-212 rock in state 0 at the point with its 80-byte block, of
    // the scale, its world matrix's first row (the launch direction) `dir`,
    // draw distance 255, solid (radius 1) and in the grid. The classes 212
    // and 1412 have templates of scale kRockClassScale, kept in the grid.
    void rock(uint64_t row, float x, float y, float z, float scale, float dx = 1.0f, float dy = 0.0f,
              float dz = 0.0f);
};

}  // namespace qz::game::test
