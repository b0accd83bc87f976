// The risers of level 5 ("U185", classes 852 and 853). A riser starts 8
// units below its placed height and waits for the signal byte of the moby it
// listens to: 1 makes it rise, after its rise delay, with an eased speed to 1
// unit above its placed height while, after its levelling delay, its tilt
// (the second rotation component) turns to 0; 2 puts it in its final pose at
// once. Class 853 sounds as it passes 3 units below its target, class 852
// as its levelling delay runs out.
//
// Block (nothing under 24 bytes, never grown): 0x00 the listened-to row;
// 0x04 the rise delay; 0x08 the levelling delay; 0x0c the target height;
// 0x10 the rise speed; 0x14 the tilt's angular speed. Plain single
// precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace riser_pvar {
inline constexpr uint64_t kWatched = 0x00;
inline constexpr uint64_t kRiseDelay = 0x04;
inline constexpr uint64_t kLevelDelay = 0x08;
inline constexpr uint64_t kTarget = 0x0c;
inline constexpr uint64_t kRiseSpeed = 0x10;
inline constexpr uint64_t kTiltSpeed = 0x14;
inline constexpr uint64_t kBlock = 0x18;
}  // namespace riser_pvar

namespace riser_state {
inline constexpr uint8_t kSetup = 0, kWaiting = 1, kRising = 2, kDone = 3;
}  // namespace riser_state

inline constexpr uint16_t kRiserLevellingClass = 852, kRiserRushingClass = 853;

// "U185".
void rorive_riser_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
