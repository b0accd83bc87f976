// The level-18 boss's drones ("U567 1355", class 1355): small flyers that
// wait hidden until the boss launches them, circle a home point on the
// ground below their start at 4 to 16 above it, now and then (one frame in
// about a thousand) dive at it, sit there glowing faster for 90 frames, blow
// up and come back 20 above the view to circle again. Each keeps a ring of
// 16 trail points of which the last four segments are drawn.
//
// The effects of a group are asked for once a frame, by the first drone of
// the frame to run (console global 0x162230 holds that frame's counter):
// one glow per circling, diving or landed member ("U567 1355") and one
// batch of fading trail segments ("U567 1355 trail").
//
// Plain single precision in the order written; the ground probe's start
// height through the console add; random angles, floats and the dive roll
// from the console generator.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace vuduza_drone_pvar {
constexpr uint64_t kTrail = 16;          // 16 x vec4 (x, y, z, 1)
constexpr uint64_t kTarget = 272;        // vec4
constexpr uint64_t kHome = 288;          // vec4, on the ground below the start
constexpr uint64_t kCruise = 304;        // vec4, the velocity the dive swings back to
constexpr uint64_t kTurnSpeed = 320;
constexpr uint64_t kClimbSpeed = 324;
constexpr uint64_t kHeadingOffset = 328;
constexpr uint64_t kDiveBlend = 332;     // 0 .. 1
constexpr uint64_t kTurnAccel = 336;
constexpr uint64_t kTurnTop = 340;
constexpr uint64_t kClimbAccel = 344;
constexpr uint64_t kClimbTop = 348;
constexpr uint64_t kCountdown = 352;     // i32 frames
constexpr uint64_t kTrailCount = 356;    // i16, 0 .. 4
constexpr uint64_t kTrailIndex = 358;    // i16, 0 .. 15
constexpr uint64_t kGlowPhase = 360;
constexpr uint64_t kOwner = 364;         // u32 row + 1 of the launching boss, 0 none
constexpr uint64_t kBlock = 368;
}  // namespace vuduza_drone_pvar

inline constexpr uint16_t kVuduzaDroneClass = 1355;
inline constexpr uint32_t kVuduzaDroneAddress = 0x2efb88;
inline constexpr uint32_t kVuduzaDroneTrailAddress = 0x2f0390;
// The frame whose drone effects were last asked for, and the same frame
// read by the trail hook for its fade phase.
inline constexpr uint32_t kVuduzaDroneFrameGlobal = 0x162230;
inline constexpr uint32_t kVuduzaDroneFadeGlobal = 0x15f5cc;
inline constexpr uint64_t kVuduzaDroneTrailTexture = 19;

// One frame of a drone (nothing under 368 bytes): the roll (not while
// landed), the removal while the level flow plays scene 3, then by state:
// 0 sets up (rates, glow phase, home on the ground below, a first target,
// hidden, idle in state 1); 2 circles (turns and climbs toward its target,
// a new target when it is within 2 or its countdown runs out, the target
// moved off when it comes within 4.5 of its owner; trail; the dive roll);
// 3 dives (straight at home, swinging back to the cruise velocity over 60
// frames; trail; lands once its nose is below home height); 4 sits (nose
// up, trail; then it blows up on its owner's behalf while the owner is a
// row of the table, and comes back 20 above the view position).
void vuduza_drones_update(ServicesContext& ctx, uint64_t row);
// The trail step: every 4th frame the ring moves on and the count grows (at
// most 4); the current point is the position; the first drone of the frame
// asks for the group's effects and moves the glow phases of its group on.
void vuduza_drones_trail_tick(ServicesContext& ctx, uint64_t row);
// The group's glows: a 0.333 square 0.1 behind each circling, diving or
// landed drone, red 32 + 96 c with c = (sin(glow phase) + 1) / 2.
std::vector<FxBillboard> vuduza_drones_glow_hook(const MobyArray& table, const GameState& game, uint64_t row);
// The group's trails: each segment a vertical quad 0.3 high, fading to
// transparent along the trail; texture 19, flags 1 and 0. None for a row
// outside the table or a group that names no list.
std::optional<FxPrimBatch> vuduza_drones_trail_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
