// The swamp level's lift: a platform that carries the hero along a path of
// level points. It waits at the bottom until he steps on, travels to the top
// in a set time, and then either rests at the top until he steps off and
// drops back after its rest timer (mode 1), or waits there and drops back
// after the rest timer (mode 0). On the way down it stops for a while when
// the hero stands under it. Each tick's move is published in its ride
// record so that the hero moves with it. Plain single precision; the travel
// ticks are a console product.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zezadu_lift_pvar {
inline constexpr uint64_t kWord32 = 32, kShort36 = 36, kByte40 = 40, kByte62 = 62;
inline constexpr uint64_t kRide = 96;          // the ride record
inline constexpr uint64_t kStartByte = 160;    // byte: 0 starts at the top in phase 0
inline constexpr uint64_t kProgress = 164;     // float: 0 first point, 1 last point
inline constexpr uint64_t kSpeed = 168;        // float: progress per tick
inline constexpr uint64_t kFullSpeed = 172;    // float: 1 / travel ticks
inline constexpr uint64_t kTravel = 176;       // float: seconds
inline constexpr uint64_t kPath = 180;         // i32: the path
inline constexpr uint64_t kArmed = 184;        // u16
inline constexpr uint64_t kPause = 186;        // u16 ticks
inline constexpr uint64_t kHeightChange = 188; // float
inline constexpr uint64_t kVoice = 196;        // i32, -1 none
inline constexpr uint64_t kNoHold = 200;       // i32: 0 a ride holds the hero
inline constexpr uint64_t kBlock = 204;
}  // namespace zezadu_lift_pvar

// The phases in the unit byte.
namespace zezadu_lift_phase {
inline constexpr uint8_t kRest = 0, kBottom = 1, kTravelling = 2, kTopRidden = 3;
}

// One lift tick in mode 0 or 1 (the block is first made 204 bytes long).
void lift_step(ServicesContext& ctx, uint64_t slot, uint8_t mode);
// "U255 1474": the step in mode 1 while its respawn group is active, else
// the lift hidden.
void zezadu_lift_update(ServicesContext& ctx, uint64_t slot);
// "U254 38": the step in mode 0.
void zezadu_lift_mode0_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
