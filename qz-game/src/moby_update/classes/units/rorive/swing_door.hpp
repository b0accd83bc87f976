// The swinging door leaf of level 5 ("U195 895", class 895). It starts
// turned a quarter turn from its level heading; when the moby it watches sets
// its signal byte it plays its class sound and swings 50 degrees back, to 40
// degrees from the level heading, where it stays. The side flag mirrors the
// leaf and its swing.
//
// Block (nothing under 16 bytes, never grown): 0x00 the side flag; 0x04 the
// turning speed; 0x08 the watched moby's row; 0x0c the level heading kept at
// start-up. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace swing_door_pvar {
inline constexpr uint64_t kSide = 0x00;
inline constexpr uint64_t kSpeed = 0x04;
inline constexpr uint64_t kWatched = 0x08;
inline constexpr uint64_t kHeading = 0x0c;
inline constexpr uint64_t kBlock = 16;
}  // namespace swing_door_pvar

namespace swing_door_state {
inline constexpr uint8_t kStart = 0, kClosed = 1, kSwinging = 2;
}  // namespace swing_door_state

inline constexpr uint16_t kSwingDoorClass = 895;

// "U195 895".
void rorive_swing_door_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
