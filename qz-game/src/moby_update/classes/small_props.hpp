// Small props that react to the hero or to their group:
// - the plant (classes 724, 725): plays its rustle sequence when the hero
//   moves through it, and goes back to rest when the rustle has played;
// - the swing arm (class 746): hung from a pivot 11 units above it, it swings
//   down from 36 degrees to rest over 120 ticks once its mission opens or its
//   group signals it, its sound playing meanwhile;
// - the ground marker (class 1007): kept at the hero's ground point in the
//   hero's plane while he faces away from the view; parked at (15, 15, 15)
//   otherwise;
// - the dispenser (class 605): its amount lowered by the takes recorded for
//   the level, it offers itself as the nearest dispenser while the hero is
//   in its area or cuboid.
// Plain single precision, except the plant's and the marker's differences
// and lengths, which are the console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Swing arm: at least 120 bytes, else nothing happens.
namespace swing_arm_pvar {
inline constexpr uint64_t kPivot = 96, kSwing = 112, kVoice = 116, kBlock = 120;
}  // namespace swing_arm_pvar

// Dispenser: at least 28 bytes, else it is removed on its first update.
namespace dispenser_pvar {
inline constexpr uint64_t kHome = 0, kArea = 16, kCuboid = 20, kAmount = 24, kBlock = 28;
}  // namespace dispenser_pvar

inline constexpr uint16_t kSwingArmClass = 746, kGroundMarkerClass = 1007, kDispenserClass = 605;
inline constexpr float kSwingArmLength = 11.0f;
inline constexpr float kGroundMarkerParked = 15.0f;

// Kind 2.
void foliage_update(ServicesContext& ctx, uint64_t slot);
// Kind 47.
void swing_arm_update(ServicesContext& ctx, uint64_t slot);
// Kind 38.
void ground_marker_update(ServicesContext& ctx, uint64_t slot);
// Kind 55.
void dispenser_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
