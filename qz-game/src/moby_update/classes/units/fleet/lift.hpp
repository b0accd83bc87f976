// The lift of level 17 (class 1380, "U611 1380"): a platform moving up and
// down between two rest heights, A and B. A normal lift turns over about its
// y axis on the way (upright at A, upside down at B); a magnet lift stays
// level and works only while the hero's Reradazozi hold him, keeping an
// 11-point outline of its deck in a level path while he rides. The hero
// boards at its centre; a lift at the far end comes to a hero waiting at the
// other end.
//
// Plain single precision in the order written; the start's random angle is
// the console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetLiftClass = 1380;

namespace fleet_lift_pvar {
inline constexpr uint64_t kMotion = 32;       // the tick's motion record (rotation 32, move 48)
inline constexpr uint64_t kHeightA = 96;      // f32 (level data): upright here
inline constexpr uint64_t kHeightB = 100;     // f32 (level data): upside down here
inline constexpr uint64_t kSpeed = 104;       // f32: vertical speed
inline constexpr uint64_t kVoice = 108;       // i32: the travel sound's voice, -1 none
inline constexpr uint64_t kHandOver = 112;    // f32: the camera hand-over's progress
inline constexpr uint64_t kHandSpeed = 116;   // f32
inline constexpr uint64_t kBlink = 120;       // f32: the blink's phase angle
inline constexpr uint64_t kMagnet = 124;      // u32 (level data): non-zero a magnet lift
inline constexpr uint64_t kOutlinePath = 128; // i32 (level data): an 11-point level path
inline constexpr uint64_t kBlock = 132;
}  // namespace fleet_lift_pvar

namespace fleet_lift_state {
inline constexpr uint8_t kStart = 0, kHandOver = 1, kRideToA = 2, kRideToB = 3, kEmptyToA = 4, kEmptyToB = 5,
                         kAtA = 6, kAtB = 7, kRiddenToA = 8, kRiddenToB = 9;
}

// "U611 1380": the update entry, once a tick for each lift.
void fleet_lift_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
