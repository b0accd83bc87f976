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
// and, with race_course(), the racers' paths (z 8):
//   path 8   the main loop, 16 points on a circle of radius 25 round
//            (120, 120); point 3 marked 11 (branch 0), point 10 marked 12
//            (branch 1), a jump from point 13 (1.0) to point 15 (2.0)
//   path 9   branch 0, a wide arc outside the loop from point 3 to point 7
//            with a jump from its point 1 to its point 4
//   path 10  branch 1, a chord inside the loop from point 10 to point 13
//   paths 11 to 13  short start lanes inside the loop that end by it
// The hover cars' part (car_level): five station cuboids at z 10, turned
// about their y and z angles as kVazidaCarStationTurns gives,
//   station  0 (96, 96)   1 (144, 96)   2 (144, 144)   3 (96, 144)   4 (120, 120)
// the ride paths between them, 5 points each at z 10, and a 7-point follow
// path (car_paths().follow).
// Troopers come with a class of 24 sequences of 30 frames, the mine drones
// (kept in the grid) with one of 5 sequences of 12 frames, grenades and mines
// with no class data.
#pragma once

#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kVazidaPostPath = 2, kVazidaRollPath = 3, kVazidaEmptyPath = 4;
inline constexpr int32_t kVazidaDroneOutPath = 5, kVazidaDroneBackPath = 6, kVazidaOnePointPath = 7;
inline constexpr int32_t kVazidaRaceMain = 8, kVazidaRaceBranchA = 9, kVazidaRaceBranchB = 10;
inline constexpr int32_t kVazidaRaceFirstLane = 11;

inline constexpr std::array<std::array<float, 2>, 5> kVazidaCarStationsAt = {
    {{96, 96}, {144, 96}, {144, 144}, {96, 144}, {120, 120}}};
inline constexpr float kVazidaCarStationZ = 10.0f;
// The y and z angles of each station's cuboid.
inline constexpr std::array<std::array<float, 2>, 5> kVazidaCarStationTurns = {
    {{0.0f, 0.0f}, {0.05f, 1.0f}, {0.0f, -2.0f}, {-0.05f, 0.5f}, {0.0f, 3.0f}}};

// The car level's indices: the station cuboids, and the ride paths by the
// route they serve (from -> to).
struct VazidaCarPaths {
    std::array<int32_t, 5> stations{};
    int32_t from0_to1 = -1, from1_to0 = -1, from2_to1 = -1, from2_to4 = -1, from2_to3 = -1, from3_to2 = -1,
            from4_to2 = -1;
    int32_t follow = -1;
};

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
    // The racers' paths 8 to 13 (once, after the constructor's).
    void race_course();
    // A class-556 racer in state 0 with its 768-byte block: the main path 8,
    // branches 9 and 10, the start path and the racer number given.
    void racer(uint64_t row, int32_t number, int32_t start = kVazidaRaceMain);
    // The race controller the hero refers to: group `front` holds its
    // class-1139 pads, group `side` its class-1140 pads (-1: none).
    void race_controller(uint64_t row, int32_t front, int32_t side);
    // A boost pad of the class (1139 or 1140) on main-path point k, `below`
    // under it, identity rows.
    void boost_pad(uint64_t row, uint16_t class_id, size_t k, float below);
    // The station cuboids and the car paths (once; later calls give the same).
    const VazidaCarPaths& car_level();
    // A car of the configuration's class (1410 or 998) in state 0 at station
    // k (a point off every station for k = -1), with the level data of its
    // class: a block of 204 (224) bytes, its stations' cuboids, the ride
    // paths in its route slots, request ids 40 and 41 at 184 and 188 (998),
    // the follow path at 160 (220); identity rows.
    void hover_car(uint64_t row, const HoverCarConfig& config, int32_t station);
    // The sky lane: 41 points round the circle of radius 50 about
    // (120, 120) at z 40, counter-clockwise from (170, 120), the last on the
    // first; its index (appended once).
    int32_t traffic_lane();
    // A sky-traffic car of the class in state 0 at (120, 120, 40) with a
    // block of `size` bytes (32 a whole one) naming the lane, scale 1.
    void traffic_car(uint64_t row, uint16_t class_id, int32_t lane, uint64_t size = 32);
    // The path appended to the level's path table; its index.
    int32_t add_path(const std::vector<formats::Ps2Vec>& points);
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

   private:
    std::optional<VazidaCarPaths> car_paths_;
    int32_t traffic_lane_ = -1;
};

}  // namespace qz::game::test
