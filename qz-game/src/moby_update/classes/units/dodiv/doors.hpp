// The passages of level 10: a door that slides aside, a hatch that tilts
// open, a pressure plate that drives a linked moby and passes its press on
// to a second plate, and a fixed gun that turns to three targets in turn,
// shoots each, then removes them and wakes another moby.
//
// The doors stay shut only while the hero's body is 0; with any other body,
// or once their spawn id is marked, they stand open for good. Console floats
// throughout; tick counts are frame-scaled.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivSlideDoorClass = 1424;
inline constexpr uint16_t kDodivHatchClass = 1421;
inline constexpr uint16_t kDodivPlateClass = 1031;
inline constexpr uint16_t kDodivGunClass = 1346;
// Mobys of this class never press a plate.
inline constexpr uint16_t kDodivPlateIgnoredClass = 1007;
// The level progress byte whose setting opens both doors.
inline constexpr uint64_t kDodivDoorOpenByte = 12;

namespace dodiv_slide_door_pvar {
inline constexpr uint64_t kClosed = 0;     // vec4, saved in state 0
inline constexpr uint64_t kFlagWord = 16;  // i32, sent when the door opens (level)
inline constexpr uint64_t kTimer = 20;     // i32
inline constexpr uint64_t kLinked = 28;    // i32 moby held still while shut (level)
inline constexpr uint64_t kBlock = 32;
}  // namespace dodiv_slide_door_pvar

namespace dodiv_hatch_pvar {
inline constexpr uint64_t kEnable = 0;       // i32, at least 1 to open (level)
inline constexpr uint64_t kClosedPitch = 4;  // f32, saved
inline constexpr uint64_t kTimer = 8;        // i32
inline constexpr uint64_t kCuboid = 12;      // i32 trigger cuboid, -1 none (level)
inline constexpr uint64_t kFlagWord = 16;    // i32, at least 1 to open (level)
inline constexpr uint64_t kBlock = 20;
}  // namespace dodiv_hatch_pvar

namespace dodiv_plate_pvar {
inline constexpr uint64_t kLinked = 0;         // i32 driven moby (level)
inline constexpr uint64_t kChained = 4;        // i32 plate pressed along (level)
inline constexpr uint64_t kChainPressed = 12;  // i32 pressed by the plate before it
inline constexpr uint64_t kCooldown = 16;      // i32 sound cool-down ticks
inline constexpr uint64_t kBlock = 20;
}  // namespace dodiv_plate_pvar

namespace dodiv_gun_pvar {
inline constexpr uint64_t kAlertOnce = 0;  // i32 moby alerted once (level; -1 after)
inline constexpr uint64_t kTarget0 = 4;    // i32 targets (level; -1 once shot)
inline constexpr uint64_t kTarget1 = 8;
inline constexpr uint64_t kTarget2 = 12;
inline constexpr uint64_t kRate = 16;      // f32 turn rate
inline constexpr uint64_t kWake = 20;      // i32 woken when no target is left (level; -1 after)
inline constexpr uint64_t kBlock = 28;
}  // namespace dodiv_gun_pvar

// Whether any probe straight down from a moby within 1.0 of the plate lands
// on the plate at that moby's feet (class 1007 left out).
bool dodiv_plate_pressed(ServicesContext& ctx, uint64_t row);

// One step of the gun's turn toward the error e: the damped rate, held to
// 0.013089971 a tick and never past e.
formats::Ps2Float dodiv_gun_turn_rate(formats::Ps2Float rate, formats::Ps2Float error);

void dodiv_slide_door_update(ServicesContext& ctx, uint64_t row);
void dodiv_hatch_update(ServicesContext& ctx, uint64_t row);
void dodiv_plate_update(ServicesContext& ctx, uint64_t row);
void dodiv_gun_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
