// The level-15 room of the guard tests, on the unit arena (the creature
// arena's floor at z 8, the wall along y = 160, cuboids 0 around
// (140, 140, 8) and 1 around (90, 90, 8), half-size 2):
//   area      path 2, the square x, y 100..140 (the guards' region)
//   patrol    path 3, (110, 110) -> (130, 110) -> (130, 130)
//   guards    class 44 with their 736-byte blocks, every link and cuboid
//             -1, the area as given, no patrol path, facing +x
//   fellows   class-635 mobys in a state of the caller's
// and, once shock_pool_room() has run, the shock pool's cuboids after the
// arena's five (the arena's water lies over x, y 128..144, surface z 8):
//   5 presence  around (136, 136, 8), half-size 30
//   6 strike    around (136, 136, 6), half-size 10
//   7 water     around (136, 136, 8), half-size 8
//   8 water     around (140, 140, 6), half-size 2 (a deeper corner)
//   9 reset A   around (112, 112, 8), half-size 2
//   10 reset B  around (120, 112, 8), half-size 2
// Hover gunships: class 233 with their 436-byte blocks, every link, path,
// group and view -1, not giant-only, a hidden sight range of 40, on the
// path of the caller's choice:
//   approach  path 4, (100, 150, 12) -> ... eleven points 4 apart along +x
//   post      path 5, the square x 116..124, y 116..124 (the gunships' post)
// and view matrix 0 around (120, 120, 8), half-size 20, for the wake view.
// Jet bots: class 491 with their 672-byte blocks, every path, jump set,
// group, area and view -1, no jet voice, a hidden sight range of 90 and a
// sight range of 60, its hit block as its set-up leaves it (12 hit points,
// the heavy weight class), facing +x; the class's spawn template
// with a scale of 2 and a grid byte of 9; their paths:
//   approach  path 6, (90, 120, 20) -> ... ten points 3 apart along +x,
//             falling by 1 a point to (117, 120, 11)
//   jump A    path 7, (110, 110, 8) -> (130, 110, 8) -> (130, 130, 8)
//   jump B    path 8, (110, 130, 8) -> (120, 140, 8) -> (140, 120, 8)
// Bomb carriers: a flat 4 x 4 mesh facing up (surface 6) at the point with
// identity rows, in state 1, kept in the grid, and a trigger record (flag
// 0x20, the record at 32 of a 128-byte block) whose shift the carrier's
// step moves it by.
// Barrier fields: class 78 with their 24-byte blocks, upright (rows 0, 1
// and 2 along x, y and z, turned about z by the heading), on level 15 with
// the arena's level-group table (every group's state 0).
// Seeker orbs: class 77 (animated, 4 sequences of 8 frames) with their
// 112-byte blocks, on level 15, in the state of the caller's, no heading
// offset or countdown, their frame stamp at a marker-buffer offset (the
// buffer grown to hold it; -1 none); seekers(...) puts several in one group
// sharing one stamp.
// Timed panels: class 1209 with their 32-byte blocks, identity rows (the
// second axis +y: pressed from the +y side), spawn id 60 + row, level 15;
// the class's joint 0 lies off the panel's origin, so the pressing radius
// a group's master takes (the joint's distance) is not 0.
// Gears: class 937 with their 4-byte blocks, linked to a machine: a moby of
// class 40 in a state of the caller's with a block of the caller's length,
// its direction word at 16 when the block holds it.
// Spark spouts: class 1425 with their 4-byte blocks (the height parameter).
// Wind vents: class 1250 with their 160-byte blocks, in state 0.
// Sliding doors (classes 196, 197, 1958) with their 32-byte blocks, in state
// 0, scale 1, their class's spawn template of the caller's scale (none for
// a scale of 0); once sliding_door_room() has run, the doors' cuboids after
// the arena's five:
//   5 opening  around (60, 60, 8), half-size 2
//   6 keeping  around (60, 66, 8), half-size 2
// The giant pad: class 1451 with its 108-byte block in state 0, in group 3,
// linked to the giant: a class-1300 moby in state 1, shown, kept in the
// grid, its class's spawn template with a grid byte of 9.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kRaroviArea = 2, kRaroviPatrol = 3;
inline constexpr uint16_t kRaroviFellowClass = 635;
inline constexpr int32_t kRaroviPoolPresence = 5, kRaroviPoolStrike = 6, kRaroviPoolWater = 7;
inline constexpr int32_t kRaroviPoolDeepWater = 8, kRaroviPoolResetA = 9, kRaroviPoolResetB = 10;
inline constexpr int32_t kRaroviHoverApproach = 4, kRaroviHoverPost = 5;
inline constexpr int32_t kRaroviJetApproach = 6, kRaroviJetSetA = 7, kRaroviJetSetB = 8;
inline constexpr int32_t kRaroviDoorOpening = 5, kRaroviDoorKeeping = 6;
inline constexpr uint16_t kRaroviGiantClass = 1300;

struct RaroviArena : UnitArena {
    explicit RaroviArena(int statics);
    // A guard in `state` at the point, facing `heading`; area `area`.
    void guard(uint64_t row, float x, float y, uint8_t state, int32_t area = -1, float heading = 0.0f);
    // A class-635 fellow in the state at the point.
    void fellow(uint64_t row, float x, float y, uint8_t state);
    // A hit on the row from the moby `source` (class code) of the strength,
    // pushing along +x.
    void hit_from(uint64_t row, uint64_t source, float strength);
    void set_i32(uint64_t row, uint64_t at, int32_t v);
    // Appends the shock pool's cuboids.
    void shock_pool_room();
    // A class-655 pool in state 0 at (136, 136, 8) with its 300-byte block:
    // presence 5, strike zone 6 (the others -1), water 7 (the others -1),
    // reset zones 9 and 10, no switches, lights or chains, `seconds`
    // switched off.
    void shock_pool(uint64_t row, float seconds);
    // A class-233 gunship in `state` at the point.
    void hover(uint64_t row, float x, float y, float z, uint8_t state);
    // The level's view matrices: entry 0 around (120, 120, 8), half-size 20.
    std::vector<formats::ShapeRecord> hover_views() const;
    // A class-491 jet bot in `state` at the point.
    void jet_bot(uint64_t row, float x, float y, float z, uint8_t state);
    // A bomb carrier of the class at the point, shifting by `shift` a step.
    void carrier(uint64_t row, uint16_t class_id, float x, float y, float z, const std::array<float, 3>& shift);
    // The carrier moved by its record's shift, its bounds and cells after it.
    void carrier_step(uint64_t row);
    // A barrier in state 0 at the point with its link (-1 none) and respawn
    // group, its voice none; puts the level on 15 with the arena's group
    // table in the context.
    void barrier(uint64_t row, float x, float y, float z, int32_t link, uint8_t group, float heading = 0.0f);
    // A seeker in `state` at the point with its stamp offset.
    void seeker(uint64_t row, float x, float y, float z, uint8_t state, int32_t stamp);
    // Seekers in the rows, in state 0, 1 unit apart along +x from the
    // point, all in group g (its member list with the end mark) and all on
    // the stamp offset.
    void seekers(std::initializer_list<uint64_t> rows, float x, float y, float z, uint8_t g, int32_t stamp);
    // A timed panel in state 0 at the point with the time limit in frames
    // and the restore flag.
    void timed_panel(uint64_t row, float x, float y, float z, int32_t limit, uint32_t restore = 0);
    // A gear in state 1 facing `heading`, linked to the row (-1 none).
    void gear(uint64_t row, int32_t link, float heading = 0.0f);
    // A machine in the state with a block of `bytes` bytes, the word at 16
    // when it fits.
    void machine(uint64_t row, uint8_t state, uint64_t bytes, uint32_t word = 0);
    // A spark spout at the point with the height parameter.
    void spout(uint64_t row, float x, float y, float z, float height);
    // A wind vent at the point facing `heading`.
    void wind_vent(uint64_t row, float x, float y, float z, float heading);
    // Appends the sliding doors' cuboids.
    void sliding_door_room();
    // A sliding door of the class at the point facing `heading`, with its
    // link and cuboids, the class's template scale `template_scale`.
    void sliding_door(uint64_t row, uint16_t class_id, float x, float y, float heading, int32_t link, int32_t opening,
                      int32_t keeping, float template_scale = 1.0f);
    // A giant pad linked to the giant row (-1 none) and, unless the link is
    // -1, the giant there.
    void giant_pad(uint64_t row, int32_t giant);
    LevelGroupRecords groups;
};

}  // namespace qz::game::test
