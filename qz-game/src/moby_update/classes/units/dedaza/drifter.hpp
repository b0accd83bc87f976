// The drifters of level 4 ("U174 642", class 642): small objects bound to a
// home point. While the camera is within 32 units (horizontally) a drifter
// waits a random 120 to 2400 ticks, then comes into view with a random
// orientation and spin, sinks slowly (bouncing softly off the level), grows
// in over its first 10 frames, shrinks out over its last 100 and, after a
// random life of 720 to 1200 ticks, goes back to its home point to wait
// again. It is never removed.
//
// Block (nothing under 80 bytes): 0 drift velocity (vec4, per tick);
// 16 steering velocity (vec4, its x, y, z always written as zero); 32 spin
// rates about x, y and the heading (vec4, radians per tick); 48 home point
// (vec4); 64 length of the current wait or life (u32); 68 ticks left of it
// (i32); 76 full scale (f32).
//
// Draws: three every tick in any state; the start one for the wait and one
// for the full scale; an appearance three and one for the life; a hit of the
// look-ahead query one; the return home one for the wait. Plain single
// precision, but the grow-in divides by the console product of the frame
// factor and 10; the reflections off the level are console arithmetic.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_drifter_pvar {
inline constexpr uint64_t kDrift = 0;
inline constexpr uint64_t kSteer = 16;
inline constexpr uint64_t kSpin = 32;
inline constexpr uint64_t kHome = 48;
inline constexpr uint64_t kLength = 64;
inline constexpr uint64_t kLeft = 68;
inline constexpr uint64_t kFullScale = 76;
inline constexpr uint64_t kBlock = 80;
}  // namespace dedaza_drifter_pvar

inline constexpr uint16_t kDedazaDrifterClass = 642;
// The state byte: 0 start, 1 waiting, 2 alive.
inline constexpr uint8_t kDrifterWaiting = 1;
inline constexpr uint8_t kDrifterAlive = 2;
// The camera must be nearer than this (horizontally) for a wait to run.
inline constexpr float kDrifterNear = 32.0f;
// The fall speed the drift velocity tends to, per tick.
inline constexpr float kDrifterSinkLimit = -0.00833333377f;

// "U174 642".
void dedaza_drifter_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
