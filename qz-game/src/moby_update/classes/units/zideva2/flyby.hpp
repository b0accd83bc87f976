// The level-18 fly-by camera ("U557 644", class 644): an invisible moby
// that shows the player a stretch of the level. Once something sets its
// state to 2 it fades the screen out, holds the hero at a fixed point, cuts
// the camera to a start position and sweeps it to an end position while the
// screen fades back in (optionally with help message 18000 up), then fades
// out, lets the hero go and fades in again.
//
// Block (at least 124 bytes, filled by the level data; a shorter one makes
// the unit do nothing): 0 camera start, 16 camera end, 32 start angles, 48
// end angles, 64 hold point (x, y, z, heading w), all vec4; 96 progress
// 0..1; 100 its speed; 104 acceleration and braking; 108 fade 0..1; 112
// speed limit; 116 frames before the move starts (u32); 120 with help (u32,
// 1 = show the message). States: 0 set-up, 1 idle, 2 fade out, 3 move, 4
// move with help, 5 fade in. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVuduzaFlybyClass = 644;

namespace vuduza_flyby_pvar {
inline constexpr uint64_t kCamStart = 0, kCamEnd = 16, kAnglesStart = 32, kAnglesEnd = 48, kHoldPoint = 64;
inline constexpr uint64_t kProgress = 96, kSpeed = 100, kAccel = 104, kFade = 108, kSpeedLimit = 112;
inline constexpr uint64_t kDelay = 116, kWithHelp = 120;
inline constexpr uint64_t kBlock = 124;
}  // namespace vuduza_flyby_pvar

namespace vuduza_flyby_state {
inline constexpr uint8_t kSetup = 0, kIdle = 1, kFadeOut = 2, kMove = 3, kMoveWithHelp = 4, kFadeIn = 5;
}  // namespace vuduza_flyby_state

// The help message shown during a move with help, and the value written
// beside it.
inline constexpr int32_t kVuduzaFlybyHelpText = 18000;
inline constexpr uint32_t kVuduzaFlybyHelpTag = 133;
// The hero's scripted hold.
inline constexpr uint32_t kVuduzaFlybyHeldHero = 114;

// "U557 644".
void vuduza_flyby_update(ServicesContext& ctx, uint64_t row);

// One step of the move: the delay counted down, else the progress moved
// toward 1; the camera's kind-1 request at the progress. The progress.
float vuduza_flyby_step(ServicesContext& ctx, uint64_t row);
// The fade moved one step toward 0: its new value.
float vuduza_flyby_fade_in(MobyArray& table, uint64_t row);
// The hero held at the hold point again (state 114, with the scene request).
void vuduza_flyby_hold_hero(ServicesContext& ctx, uint64_t row);
// The end of a move: the camera released, the hero let go at the hold
// point, the kind-5 request with `value` (2 without help, 3 with); state 5.
void vuduza_flyby_finish(ServicesContext& ctx, uint64_t row, uint8_t value);

}  // namespace qz::game
