// The buildings of level 15 that the Giant Zinko body destroys ("U539 148
// 255" for classes 148 and 255, "U540 154" for class 154). A building is
// placed on its first tick (updated at any distance, drawn within 128; the
// first kind at twice its size) and removed at once when it was destroyed
// before and progress byte 16 is set. While the hero is in the giant body a
// hit whose flag byte has bit 0x08 bursts it: 25 spinning debris pieces
// (and a class-201 wreck for class 148) flung from around its foot toward
// the hit, an explosion at the hit point (6 units up when the hit carries
// none), 20 smoke puffs, its reward, and it is gone for good.
//
// No private block. Plain single precision; the console's generator.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviBuildingWide = 148, kRaroviBuildingPlain = 255, kRaroviBuildingLong = 154;

// "U539 148 255": debris about the foot within 1.5 units (4.5 for class
// 148).
void rarovi_building_update(ServicesContext& ctx, uint64_t slot);
// "U540 154": debris within 3 units along both axes.
void rarovi_building_154_update(ServicesContext& ctx, uint64_t slot);

// The targeting HUD of the level-13 combat ship ("U424 69 hud"), drawn once
// a tick for the ship's row; it keeps the missile lock in the ship's block
// (nothing at all below 320 bytes). A radar with blips for the known
// classes, reticles over the tracked targets on screen and pulsing green
// arrows on a circle for those off screen or 45 degrees or more off the
// nose, the lock marker (spinning in while acquiring, blinking red and
// yellow once complete, when the completed-lock word names the target), the
// missile icons, the crosshair, the energy meter and a blinking low-energy
// message. A target under the crosshair is locked for the lock duration; a
// class-1003 target holds the lock against others and takes it over from
// them. The items go to the game state's HUD quads in the order drawn.
void ship_hud_hook(ServicesContext& ctx, uint64_t row);

// The ship's block as the HUD reads and writes it.
namespace ship_hud_pvar {
inline constexpr uint64_t kNosePitch = 52, kNoseYaw = 56;
inline constexpr uint64_t kMissileCooldown = 132;
inline constexpr uint64_t kLocked = 136;     // target row + 1, 0 none
inline constexpr uint64_t kLockTimer = 140;  // frames
inline constexpr uint64_t kCrosshairX = 224, kCrosshairY = 228;
inline constexpr uint64_t kDrawnTargets = 232;
inline constexpr uint64_t kCompletedLock = 236;  // target row + 1 once complete, else 0
inline constexpr uint64_t kShownEnergy = 240;    // f32
inline constexpr uint64_t kMeterLevel = 244;     // 2..253
inline constexpr uint64_t kTextureBase = 260;
inline constexpr uint64_t kPulsePhase = 276;  // f32, radians
inline constexpr uint64_t kLostFrames = 280;
inline constexpr uint64_t kLockedClass = 292;    // -1 none
inline constexpr uint64_t kLockDuration = 312;
inline constexpr uint64_t kBlock = 320;
}  // namespace ship_hud_pvar

}  // namespace qz::game
