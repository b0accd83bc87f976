// The escape of level 6 ("U242 1108"): the controller waits until a group of
// mobys is wiped out, hands over to its linked moby, and when that moby has
// done its work flies the camera back along a level path with the hero held
// still, then lets the hero go and runs the three-minute countdown, shown
// every frame through the countdown's frame hook, with shakes and help
// messages on the way; when it runs out the screen fades and the attempt
// ends through the hero's override.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;
struct MobyArray;

inline constexpr uint16_t kRirizEscapeClass = 1108;

namespace escape_pvar {
inline constexpr uint64_t kParkedGroup = 0x00;   // i32: group A, parked in state 4 until the escape
inline constexpr uint64_t kShownGroups = 0x04;   // 2 x i32: groups B and C, hidden until the escape
inline constexpr uint64_t kRaisedShape = 0x0c;   // i32: cuboid raised by 10.0 when the escape starts
inline constexpr uint64_t kGoneGroup = 0x10;     // i32: group D, state 17 and hidden at the escape
inline constexpr uint64_t kFrozenGroups = 0x14;  // 2 x i32: groups E and F, state 15, hidden and frozen
inline constexpr uint64_t kHoldGroup = 0x1c;     // i32: its alive members hold the controller in state 1
inline constexpr uint64_t kWokenMoby = 0x20;     // i32: set to state 3 at the escape
inline constexpr uint64_t kFlightPath = 0x24;    // i32: the camera's level path
inline constexpr uint64_t kHeroShape = 0x28;     // i32: the cuboid the hero is held at during the flight
inline constexpr uint64_t kLinkedMoby = 0x2c;    // i32: the trigger object
inline constexpr uint64_t kTargetMoby = 0x30;    // i32: set to state 5 when the countdown runs out
inline constexpr uint64_t kFlightGroup = 0x34;   // i32: class-1512 mobys released during the flight
inline constexpr uint64_t kDoneMessages = 0x38;  // 6 x i32 by language slot
inline constexpr uint64_t kWarnMessages = 0x50;  // 6 x i32: the 15-second warning
inline constexpr uint64_t kStartMessages = 0x68; // 3 x 6 x i32: one posted at the countdown's start
inline constexpr uint64_t kFlightPoint = 0xb0;   // i32
inline constexpr uint64_t kFramesLeft = 0xb4;    // i32: the countdown
inline constexpr uint64_t kFade = 0xb8;          // f32
inline constexpr uint64_t kFadeDelay = 0xbc;     // i32
inline constexpr uint64_t kShakeTimer = 0xc0;    // i32
inline constexpr uint64_t kBlock = 196;
}  // namespace escape_pvar

namespace escape_state {
inline constexpr uint8_t kSetUp = 0, kWaiting = 1, kTriggered = 2, kFlight = 3, kCountdown = 4, kRunOut = 5,
                         kStopped = 6;
}

// The console words marking the countdown-start messages used in turn.
inline constexpr uint32_t kEscapeStartMessageWords = 0x1620b8;

// "U242 1108": the update entry, once a tick for each controller.
void ririz_escape_update(ServicesContext& ctx, uint64_t row);

// The help message of kind 1 (one of the three start messages, taken in
// turn) or of any other kind (the warning); the id read, -1 for none. An id
// is handed to the help record to be spoken.
int32_t escape_help_message(ServicesContext& ctx, uint64_t row, int32_t kind);

// The row the countdown's end sets to state 5 (the i32 at 0x30).
int32_t escape_target_index(const MobyArray& table, uint64_t row);

// The countdown text at (250, 375), pulsing between red and grey, for a
// controller whose block is longer than 195 bytes; nothing otherwise.
void escape_countdown_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
