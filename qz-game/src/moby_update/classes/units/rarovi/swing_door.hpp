// The level-15 swing door ("U473 93", class 93). It swings open by 35
// degrees, 2.9166667 degrees a tick, when the hero (or the view point), or a
// moby with a target header, stands in its opening volume, or when its linked
// class-1179 switch is in state 2; it swings shut when nothing holds it.
// Opened it faces the heading the level placed it with; closed it is turned
// 35 degrees away. Only the heading moves: collision follows the matrix.
//
// Block (level data, never grown; nothing under 28 bytes): 0 closed heading
// (f32, set at start-up); 4 opening cuboid (i32, -1 none); 8 holding cuboid
// (i32, -1 none); 12 swing angle (f32, 0 closed down to -35 degrees); 16
// mirror flag (u32); 20 switch link (i32 moby row, -1 the volumes); 24 voice
// of the last door sound (-1 without a sound provider).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviSwingDoorClass = 93;
inline constexpr uint16_t kRaroviSwingDoorSwitchClass = 1179;

namespace rarovi_swing_door_pvar {
inline constexpr uint64_t kClosedHeading = 0;
inline constexpr uint64_t kOpenVolume = 4;
inline constexpr uint64_t kHoldVolume = 8;
inline constexpr uint64_t kSwing = 12;
inline constexpr uint64_t kMirror = 16;
inline constexpr uint64_t kSwitch = 20;
inline constexpr uint64_t kVoice = 24;
inline constexpr uint64_t kBlock = 28;
}  // namespace rarovi_swing_door_pvar

namespace rarovi_swing_door_state {
inline constexpr uint8_t kSetup = 0, kClosed = 1, kOpening = 2, kOpen = 3, kClosing = 4;
}  // namespace rarovi_swing_door_state

// "U473 93".
void rarovi_swing_door_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
