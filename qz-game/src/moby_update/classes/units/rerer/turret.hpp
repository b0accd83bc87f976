// The rerer manned gun turret ("U405 1267", class 1267). It waits at its
// post; when the hero comes near it lowers itself and swings round to face
// him, and once he has stood on the ground beside it for more than 15 ticks
// it takes him in: a first-person view from the turret, the aim stick slews
// the turret and its barrel, the fire buttons shoot shells from two barrels
// in turn. While manned it queues its HUD (a health ring and a crosshair that
// turns red over a watched target), takes hits and ends either when the
// moby it guards against is gone (the level moves on through a cinematic)
// or when its health runs out (explosions in the hero's face, a deepening
// red tint drawn by `tint_unit_colour`, and the hero's death).
//
// Plain single precision through the host maths; the random draws are the
// console's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererTurretClass = 1267;
inline constexpr uint32_t kRererTurretLevel = 12;
inline constexpr uint32_t kRererTurretHudAddress = 0x304218;
inline constexpr uint32_t kRererTurretTintAddress = 0x304d98;

namespace rerer_turret_state {
inline constexpr uint8_t kSetUp = 0, kWaiting = 3, kManned = 4, kWon = 5, kDormant = 6, kDestroyed = 7,
                         kLeaveLevel = 8;
}

// The console words the turret shares with the rest of the level.
namespace rerer_turret_word {
inline constexpr uint32_t kManned = 0x161f00;     // 1 every manned tick
inline constexpr uint32_t kDestroyed = 0x161f04;  // 1 once the health has run out
inline constexpr uint32_t kRides = 0x161f20;      // counts the rides
inline constexpr uint32_t kNoChecks = 0x161f24;   // non-zero: no health checks
inline constexpr uint32_t kNoAim = 0x1619a0;      // non-zero: no HUD, aim, fire or camera
}  // namespace rerer_turret_word

namespace rerer_turret_pvar {
inline constexpr uint64_t kBarrelManip = 0;   // 64-byte joint-manipulator record, byte 1 installed
inline constexpr uint64_t kTargets = 64;      // 10 x i32 watched moby indices
inline constexpr uint64_t kFireCooldown = 112;  // u16
inline constexpr uint64_t kUnused114 = 114;     // u16
inline constexpr uint64_t kPitch = 116;         // f32
inline constexpr uint64_t kPitchRate = 120;     // f32
inline constexpr uint64_t kYawRate = 124;       // f32
inline constexpr uint64_t kBarrel = 128;        // u32: 1 fires from joint 2 next
inline constexpr uint64_t kUnused132 = 132;     // i32
inline constexpr uint64_t kLock = 136;          // i32
inline constexpr uint64_t kHealth = 140;        // f32
inline constexpr uint64_t kHitCooldown = 144;   // i32
inline constexpr uint64_t kLinked = 148;        // i32 plain moby index
inline constexpr uint64_t kUnused152 = 152;     // i32
inline constexpr uint64_t kRestHeight = 160;    // f32
inline constexpr uint64_t kTurnRate = 164;      // f32
inline constexpr uint64_t kDeathCountdown = 172;  // u16 (the tint reads it)
inline constexpr uint64_t kExplosionTimer = 174;  // u16
inline constexpr uint64_t kBlock = 176;
inline constexpr uint64_t kTargetCount = 10;
}  // namespace rerer_turret_pvar

// One aim rate step: the rate moves toward the target by `gain` while it
// speeds up away from rest (r >= 0 and t > r, or r <= 0 and t < r), by
// `brake` otherwise, landing on the target when it lies within the step.
float rerer_turret_rate_step(float rate, float target, float gain, float brake);

// The routine of "U405 1267".
void rerer_turret_update(ServicesContext& ctx, uint64_t slot);
// The lock-on scan of the manned turret: the level at private 136 rises by
// 2 (to 30 ticks' worth) while a watched target lies in the sight window,
// else falls by 1 (to 0).
void rerer_turret_track_targets(ServicesContext& ctx, uint64_t slot);
// Appends the first-person camera command of the turret.
void rerer_turret_camera(ServicesContext& ctx, uint64_t slot);
// The HUD items of the turret in drawing order (empty for a block shorter
// than 176 bytes or a slot past the table).
std::vector<HudQuad> rerer_turret_hud_items(const ServicesContext& ctx, uint64_t slot);
// The frame hook of "U405 1267 hud": the items appended to the HUD list.
void rerer_turret_hud(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
