// The hinged gate of level 5 ("U194 893", class 893). Its part hinged at
// joint 0 waits for the signal byte of the moby it listens to and then moves
// once. A closed gate holds the hinge at 34 degrees; on the signal it swings
// the part shut, bounces once at the stop and slides 1.9 units back along
// its second matrix row. An open gate starts 2 units displaced, slides home
// on a signal other than 2 and swings the part up to 34 degrees. A flipped
// gate hangs upside down, 4 units higher. The gate raises its own signal
// byte the first time the part hits a stop, so gates and risers chain.
//
// Block (nothing under 104 bytes, never grown): 0x00 the home position;
// 0x10 the hinge's joint-manipulator record; 0x50 flipped; 0x54 starts open;
// 0x58 the listened-to row; 0x5c slide speed; 0x60 hinge angle; 0x64 hinge
// angular speed. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace hinged_gate_pvar {
inline constexpr uint64_t kHome = 0x00;
inline constexpr uint64_t kHinge = 0x10;
inline constexpr uint64_t kFlipped = 0x50;
inline constexpr uint64_t kStartsOpen = 0x54;
inline constexpr uint64_t kWatched = 0x58;
inline constexpr uint64_t kSlideSpeed = 0x5c;
inline constexpr uint64_t kAngle = 0x60;
inline constexpr uint64_t kAngleSpeed = 0x64;
inline constexpr uint64_t kBlock = 0x68;
}  // namespace hinged_gate_pvar

namespace hinged_gate_state {
inline constexpr uint8_t kSetup = 0, kClosedWaiting = 1, kOpenWaiting = 2, kSlidingOut = 3, kSlidingHome = 4,
                         kSwingingUp = 5, kSwingingShut = 6, kDone = 7;
}  // namespace hinged_gate_state

inline constexpr uint16_t kHingedGateClass = 893;

// "U194 893".
void rorive_hinged_gate_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
