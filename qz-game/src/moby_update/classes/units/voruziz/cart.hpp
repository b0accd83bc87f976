// The level-14 cart "U502 685": a rideable platform that waits parked at one
// end of its level path, glides to a station when the hero enters that
// station's call cuboid and, when the hero stands on it near its centre,
// rides to the other end carrying him. A level group decides whether a ride
// from the start station takes the first path (A) or the second (B). It
// publishes its tick's motion in a movement record of its block, rewrites an
// 11-point outline path around its floor every riding tick and names that
// outline in the hero snapshot; it owns a pulsing lamp colour, a boarding
// sound, a rolling loop whose parameter falls while it brakes, and a stopping
// sound.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct GameState;
struct HeroRecord;
struct MobyArray;
struct ServicesContext;

namespace voruziz_cart_pvar {
inline constexpr uint64_t kMovement = 96;        // the tick's movement record (turn at 96, move at 112)
inline constexpr uint64_t kSplineA = 160;        // i32: level path A
inline constexpr uint64_t kCursorSegment = 164;  // i32
inline constexpr uint64_t kCursorDistance = 168; // f32
inline constexpr uint64_t kDirection = 172;      // f32: -1 parked at the start, +1 at the far end
inline constexpr uint64_t kTravelled = 176;      // f32: distance of the current ride
inline constexpr uint64_t kLengthA = 180;        // f32
inline constexpr uint64_t kSplineB = 184;        // i32: level path B
inline constexpr uint64_t kLengthB = 188;        // f32
inline constexpr uint64_t kVelocity = 192;       // 3 x f32: the position's approach speed
inline constexpr uint64_t kStartRotation = 208;  // vec4: rotation at the start end
inline constexpr uint64_t kEndRotationA = 224;   // vec4: rotation at the far end of A
inline constexpr uint64_t kEndRotationB = 240;   // vec4: rotation at the far end of B
inline constexpr uint64_t kTurnVelocity = 256;   // 3 x f32: the rotation's approach speed
inline constexpr uint64_t kGroup = 272;          // u32: the level group that selects B
inline constexpr uint64_t kOutline = 276;        // i32: level path of exactly 11 points
inline constexpr uint64_t kZoneStart = 280;      // i32: cuboid of the start station, -1 none
inline constexpr uint64_t kZoneEndA = 284;       // i32: cuboid of A's far end
inline constexpr uint64_t kZoneEndB = 288;       // i32: cuboid of B's far end
inline constexpr uint64_t kUseB = 292;           // u16: 1 when the group was done at the start
inline constexpr uint64_t kBrakeParameter = 294; // i16
inline constexpr uint64_t kBrakeSpeed = 296;     // f32
inline constexpr uint64_t kRollVoice = 300;      // i32: -1 none
inline constexpr uint64_t kRollParameter = 304;  // i32: 1024 once a voice played
inline constexpr uint64_t kBoardParameter = 308; // i32: 1024 once a voice played
inline constexpr uint64_t kLampPhase = 312;      // f32
inline constexpr uint64_t kBlock = 320;
}  // namespace voruziz_cart_pvar

inline constexpr uint16_t kVoruzizCartClass = 685;
inline constexpr uint32_t kVoruzizCartOutlinePoints = 11;

// The cart's states.
namespace voruziz_cart_state {
inline constexpr uint8_t kStart = 0, kParked = 1, kRiding = 2, kBraking = 3, kOccupied = 4;
}

// The class-mode byte: which path the cart follows.
namespace voruziz_cart_mode {
inline constexpr uint8_t kSplineA = 0, kSplineB = 1, kSplineBBoarded = 2;
}

// "U502 685": the update entry.
void voruziz_cart_update(ServicesContext& ctx, uint64_t row);

// The lamp: a grey pulse while the hero is within 40 units on x and y, else
// a dim grey, blended into the colour a tenth a tick.
void voruziz_cart_lamp(MobyArray& table, const HeroRecord& hero, uint64_t row);

// Rewrites the outline path around the cart's floor and names it in this
// frame's hero snapshot (kind 1); nothing for an invalid outline index.
void voruziz_cart_outline(ServicesContext& ctx, uint64_t row);

// Writes each point's segment length into its fourth lane (the last point's
// leads back to the first) and returns the open length, the sum without the
// closing segment; 0 for an invalid index or an empty path.
float voruziz_cart_spline_length(GameState& game, int32_t index);

}  // namespace qz::game
