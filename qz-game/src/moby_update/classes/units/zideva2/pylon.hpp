// The level-18 arena pylon ("U554 583", class 583). Its first tick settles
// it on the ground and spawns its parts: a base piece (class 1771) and two
// sliding halves (class 1776, the second turned half round). The boss
// charges it by writing a charge, a countdown and a hold flag into its
// block; a charged pylon slides its halves apart and then raises its
// centre, all on one shared speed. It discharges when the countdown runs
// out, when the hero lands the stomp anywhere, or when a late scene (4 or
// later) plays, and closes in the reverse order. A pylon that stands on
// another moby goes, with its parts, when scene 3 plays.
//
// Block (not grown; nothing happens while it is shorter than 60 bytes):
// 0 base point (vec4); 16 base height; 20, 24 the halves and 28 the base
// piece (row + 1, 0 none); 32 opening; 36 charge (0 discharged); 40 shared
// speed; 44 discharge countdown (i32); 48 hold (u32); 52 centre offset
// (-2.8 down, -1.0 up); 56 standing on a moby (u32). States: 0 set-up,
// 1 running. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaPylonClass = 583;
inline constexpr uint16_t kVuduzaPylonBaseClass = 1771;
inline constexpr uint16_t kVuduzaPylonHalfClass = 1776;

namespace vuduza_pylon_pvar {
inline constexpr uint64_t kBase = 0, kBaseHeight = 16, kHalfA = 20, kHalfB = 24, kBasePiece = 28, kOpening = 32,
                          kCharge = 36, kSpeed = 40, kCountdown = 44, kHold = 48, kCentre = 52, kOnMoby = 56;
inline constexpr uint64_t kBlock = 60;
}  // namespace vuduza_pylon_pvar

namespace vuduza_pylon_state {
inline constexpr uint8_t kSetup = 0, kRunning = 1;
}  // namespace vuduza_pylon_state

// "U554 583".
void vuduza_pylon_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
