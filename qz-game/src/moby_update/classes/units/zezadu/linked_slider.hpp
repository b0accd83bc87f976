// The swamp level's linked slider: a door or gate that slides along the
// second row of its world matrix between its closed position and an open
// position a travel distance away, following the state of a linked moby.
// It opens when the link reaches state A (or is gone), closes when the link
// reaches state B, and keeps one of the game state's mover flags at 1 while
// open. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace linked_slider_pvar {
inline constexpr uint64_t kClosed = 0;      // vec3: the closed position
inline constexpr uint64_t kVoice = 12;      // signed 16-bit, -1 none
inline constexpr uint64_t kStartEvent = 14; // signed byte, -1 none
inline constexpr uint64_t kStopEvent = 15;  // signed byte, -1 none
inline constexpr uint64_t kLink = 16;       // signed 32-bit moby index, -1 none
inline constexpr uint64_t kFlagSlot = 20;   // 16-bit; 16 or more: none
inline constexpr uint64_t kStateA = 22;     // 16-bit
inline constexpr uint64_t kStateB = 24;     // signed 32-bit
inline constexpr uint64_t kTravel = 28;     // float
inline constexpr uint64_t kBlock = 32;
}  // namespace linked_slider_pvar

// The classes that open toward +row 1 (the others open toward -row 1).
inline constexpr uint16_t kLinkedSliderOutwardA = 1013, kLinkedSliderOutwardB = 1065;

// The update routine of "U248 1013": states 0 set-up, 1 closed, 2 opening,
// 3 open, 4 closing. A block shorter than 32 bytes does nothing.
void linked_slider_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
