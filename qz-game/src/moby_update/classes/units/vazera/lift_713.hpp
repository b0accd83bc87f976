// The level-2 stop lift "U103 713": it waits for its moby group, opens four
// door mobys, rises from under the floor between two companion parts that
// screw up and down beside it, and when the hero boards it sinks with him,
// comes up at its other stop and carries him there while the camera follows
// a level path. Its stops are two level matrices (cuboids); the hero riding
// it is carried through the movement record it writes every tick.
//
// (The other level-2 lift, class 651, lives in lift.cpp.)
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;
struct MobyArray;

namespace vazera_lift_713_pvar {
inline constexpr uint64_t kMovement = 32;     // the tick's movement record (32..63: the turn, then the move at 48)
inline constexpr uint64_t kStopA = 96;        // i32: level matrix of stop A
inline constexpr uint64_t kStopB = 100;       // i32: level matrix of stop B
inline constexpr uint64_t kCameraPath = 104;  // i32: level path of the camera, negative none
inline constexpr uint64_t kDoors = 112;       // 4 x i32: door rows (112, 116, 120, 124)
inline constexpr uint64_t kDoorCountdown = 128;
inline constexpr uint64_t kPart1 = 132;       // i32: row + 1 of part 1 (class 1057), 0 none
inline constexpr uint64_t kPart2 = 136;       // i32: row + 1 of part 2 (class 1058), 0 none
inline constexpr uint64_t kPart1Speed = 140;  // f32
inline constexpr uint64_t kPart2Speed = 144;  // f32
inline constexpr uint64_t kPart1Offset = 148; // f32: height relative to the lift
inline constexpr uint64_t kPart2Offset = 152; // f32
inline constexpr uint64_t kSpeed = 156;       // f32: the lift's vertical speed
inline constexpr uint64_t kPathEnd = 160;     // i32: 0 or point count - 1
inline constexpr uint64_t kPathParameter = 164;  // f32
inline constexpr uint64_t kPathSpeed = 168;      // f32
inline constexpr uint64_t kRideCountdown = 172;
inline constexpr uint64_t kPathTopSpeed = 176;   // f32: 0.0050000004 x point count
inline constexpr uint64_t kPathAcceleration = 180;  // f32: 2.7777782e-5 x point count
inline constexpr uint64_t kBlock = 184;
}  // namespace vazera_lift_713_pvar

inline constexpr uint16_t kVazeraLift713Class = 713;
inline constexpr uint16_t kVazeraLiftPart1Class = 1057, kVazeraLiftPart2Class = 1058;

// The hero states of a walk to a point that the boarding starts.
inline constexpr uint32_t kHeroWalkToPoint = 101, kHeroWalkToPointStop = 102, kHeroWalkToPointTurn = 103;

// The help text the ride's end may raise, through hint slot 72, and the slot
// whose stamp it waits on.
inline constexpr int32_t kLiftHelpMessage = 2013;
inline constexpr uint32_t kLiftHelpSlot = 72, kLiftHelpStampSlot = 157;

// "U103 713": the update entry; nothing while the block is under 184 bytes.
// It waits for the release of its mission group (its respawn-group byte).
void vazera_lift_713_update(ServicesContext& ctx, uint64_t row);

// Spawns the two parts at the lift (its position, rotation, words and
// flags), their rows + 1 into the block (0 for a failed spawn).
void vazera_lift_713_spawn_parts(ServicesContext& ctx, uint64_t row);
// Sets each part on the lift at its offset (speed 0), then screws each and
// refreshes its grid cells.
void vazera_lift_713_carry_parts(ServicesContext& ctx, uint64_t row);
// Moves each part toward the lift's height plus its offset (braked, at most
// 0.13333334 a tick), then screws each and refreshes its grid cells.
void vazera_lift_713_move_parts(ServicesContext& ctx, uint64_t row);
// The part's heading: the lift's plus 56 degrees for every unit it stands
// below the lift, wrapped into [-pi, pi).
void vazera_lift_713_screw_part(MobyArray& table, uint64_t part, uint64_t lift);
// Both parts exist and each lies within the tolerance of its offset.
bool vazera_lift_713_parts_at(const MobyArray& table, uint64_t row, float offset1, float offset2, float tolerance);
// The lift's braked approach to the height (its speed in the block).
void vazera_lift_713_seek_height(MobyArray& table, uint64_t row, float target);

// A stop's level matrix: its translation (x, y, z, w) and heading.
struct LiftStop {
    bool found = false;
    std::array<Ps2Float, 4> translation{};
    Ps2Float heading{};
    friend bool operator==(const LiftStop&, const LiftStop&) = default;
};
// The matrix named by the i32 at the block offset; not found when the index
// names none.
LiftStop vazera_lift_713_read_stop(const ServicesContext& ctx, uint64_t row, uint64_t offset);

}  // namespace qz::game
