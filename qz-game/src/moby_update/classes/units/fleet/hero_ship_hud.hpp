// The fleet ship's flight HUD: health bar, radar, target rings, the arrow
// to the nearest turret, lock-on, missile stock, crosshair and the warning
// texts; it also recounts the targets left and picks the missiles' target.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The ship's private bytes the HUD reads and writes.
namespace fleet_ship_hud_pvar {
inline constexpr uint64_t kShipYaw = 56, kShipPitch = 52;
inline constexpr uint64_t kMissileCooldown = 132;
inline constexpr uint64_t kLocked = 136;  // target row + 1, 0 none
inline constexpr uint64_t kLockTimer = 140;
inline constexpr uint64_t kAimX = 224, kAimY = 228;
inline constexpr uint64_t kTargetsLeft = 232;
inline constexpr uint64_t kMissileTarget = 236;  // row + 1, 0 none
inline constexpr uint64_t kShownHealth = 240;
inline constexpr uint64_t kBarLength = 244;
inline constexpr uint64_t kPictureBase = 260;
inline constexpr uint64_t kArrowPhase = 276;
inline constexpr uint64_t kOutOfWindow = 280;
inline constexpr uint64_t kLockedClass = 296;  // -1 none
inline constexpr uint64_t kBlock = 308;
}  // namespace fleet_ship_hud_pvar

// The frame hook of "U568 1379 hud", run from the deferred calls with the
// ship's row; nothing when its block is shorter than 308 bytes.
void fleet_hero_ship_hud_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
