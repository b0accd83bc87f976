// The moving platform of level 3 ("U126", classes 868, 905 and 928). It
// glides back and forth on the straight line between the first point M and
// the last point N of its level path, each leg T ticks long (T = the pause
// length scaled by the frame factor) with an accelerate-then-brake profile,
// pausing T ticks at each end; or, in the point-to-point run (states 3 and
// 4, entered from outside), steps from point to point at a speed that eases
// toward its cruise speed and slows within the braking distance. Classes 868
// and 905 keep their travel sound (kind 0, value 4, under class 905's sound
// table) playing while they glide. Every tick the block's movement record at
// 96 carries the tick's displacement and rotation, so riders move with it.
//
// Block (nothing under 280 bytes): 96 movement record; 160..172 the run's
// last step; 176 point index (i32); 180 direction (i8, 1 or -1); 224 path
// index (i32); 228 run speed; 232 pause countdown (u32); 236 cruise speed per
// second; 240 pause length in frames (u32); 244 braking distance; 248 start
// end (0 the last point, else the first); 252 factor on the class template's
// scale; 256 start delay (u32); 260 travel voice (i32, -1 none); 264 loops
// (u32, non-zero: the run goes round and does not stop at the end); 268 leg
// ticks (u32); 272 glide length; 276 glide acceleration. Plain single
// precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace ravazi_mover_pvar {
inline constexpr uint64_t kRide = 96;
inline constexpr uint64_t kStep = 160;
inline constexpr uint64_t kPoint = 176;
inline constexpr uint64_t kDirection = 180;
inline constexpr uint64_t kPath = 224;
inline constexpr uint64_t kSpeed = 228;
inline constexpr uint64_t kPause = 232;
inline constexpr uint64_t kCruise = 236;
inline constexpr uint64_t kPauseFrames = 240;
inline constexpr uint64_t kBraking = 244;
inline constexpr uint64_t kStartEnd = 248;
inline constexpr uint64_t kScaleFactor = 252;
inline constexpr uint64_t kStartDelay = 256;
inline constexpr uint64_t kVoice = 260;
inline constexpr uint64_t kLoops = 264;
inline constexpr uint64_t kLegTicks = 268;
inline constexpr uint64_t kLength = 272;
inline constexpr uint64_t kAcceleration = 276;
inline constexpr uint64_t kBlock = 280;
}  // namespace ravazi_mover_pvar

inline constexpr uint16_t kRavaziMoverSoundClass = 905;
inline constexpr uint16_t kRavaziMoverSilentClass = 928;
inline constexpr const char* kRavaziMoverNoPathNote = "ravazi mover: no path";

// "U126".
void ravazi_mover_update(ServicesContext& ctx, uint64_t slot);
// Starts a pause: the countdown at 232 = the pause length scaled, the voice
// word -1, the state byte `state`; the countdown.
uint32_t ravazi_mover_pause(ServicesContext& ctx, uint64_t slot, uint8_t state);

}  // namespace qz::game
