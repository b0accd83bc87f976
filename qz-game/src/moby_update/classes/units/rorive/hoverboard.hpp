// The hoverboard parked on level 5 ("U174 439", class 439). When the hero
// comes within 5.5 of it (not while he is already on a board or in the other
// kind that keeps him off it, and not in a level's first four frames) it asks
// the hero for the ride state 107 with itself as his board, remembers its
// parking place and turns to state 1. While he rides it may offer the ride's
// help text once he has ridden for 1200 scaled frames; when he leaves the
// ride it goes back to state 0 and to its parking place. A stay flag (pvar
// 0x50) keeps it where the ride left it and switches the help text off.
//
// Every tick, in every state, it trails exhaust from its two exhaust joints
// (the frame counter's low bit picks the joint): a normal puff, or a puff and
// a spark when another unit has set its signal byte (2 means none this tick).
// A move of 2 units or more in one tick (a warp) gives no exhaust. The unit
// clears the signal byte at the end of every tick.
//
// Block: 0x00 the position at the end of the previous tick; 0x10 the parking
// place; 0x50 the stay flag (i32). The mount and ride steps need all 84
// bytes and do nothing with less (a shorter block from the level data would
// otherwise be read past its end); the exhaust needs the first 16.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rorive_hoverboard_pvar {
inline constexpr uint64_t kPrevious = 0x00;
inline constexpr uint64_t kParking = 0x10;
inline constexpr uint64_t kStay = 0x50;
inline constexpr uint64_t kBlock = 84;
inline constexpr uint64_t kExhaustBlock = 16;
}  // namespace rorive_hoverboard_pvar

namespace rorive_hoverboard_state {
inline constexpr uint8_t kParked = 0;
inline constexpr uint8_t kRidden = 1;
}  // namespace rorive_hoverboard_state

// The hero state the board asks for, and the ride's help text and its slots.
inline constexpr uint32_t kRoriveHoverboardRideState = 107;
inline constexpr int32_t kRoriveHoverboardHelpText = 5007;
inline constexpr uint32_t kRoriveHoverboardHelpSlot = 95;
inline constexpr uint64_t kRoriveHoverboardHelpDoneSlot = 178;

// "U174 439".
void rorive_hoverboard_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
