// The grind mine of zurorad (class 621): a mine on the level's grind rails.
// A resting mine lifts itself 0.4 when it starts and waits; a riding mine
// (placed in state 2 with its rail) slides along a rail spline, spinning,
// 0.4 above the rail, and at the rail's end explodes when the hero is within
// 24 across or fades away. Any mine explodes when the hero, within 2 across,
// is hurt on a grind rail (state 66), or, resting, when it is hit. A block
// shorter than 56 bytes leaves the mine as it is. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace grind_mine_pvar {
inline constexpr uint64_t kPoint = 0;       // i32: the rail point last reached
inline constexpr uint64_t kStep = 4;        // i32: added to find the next point
inline constexpr uint64_t kRail = 16;       // i32: the rail spline (below 1: spline 0)
inline constexpr uint64_t kNoRail = 20;     // i32: -1 when the mine has no rail
inline constexpr uint64_t kTurnSpeed = 52;  // float: the heading's turn speed
inline constexpr uint64_t kBlock = 56;      // below it the mine does nothing
}  // namespace grind_mine_pvar

namespace grind_mine_state {
inline constexpr uint8_t kStart = 0, kResting = 1, kRiding = 2, kFading = 3;
}

inline constexpr uint16_t kGrindMineClass = 621;
// The hero state of a hurt on a grind rail.
inline constexpr uint32_t kGrindMineHurtState = 66;

// "U280".
void grind_mine_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
