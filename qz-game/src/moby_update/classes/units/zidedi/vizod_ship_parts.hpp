// The mobys the boss ship puts into play. Its homing missiles ("388
// missile 82"): smoking, steering after their locked target (leading the
// player's ship), the guidance fading with the last of their fuel,
// exploding on contact or when shot down. Its mines ("388 mine 83"):
// drifting, drawn toward the player's ship when near and seen, slowing at
// the end of their life, hurting what they touch away from the boss and
// exploding on contact or when shot down. Its pieces ("388 parts"): held
// at the boss and sized and lit like it until it throws them off, then
// flying, spinning, bouncing once off the level and exploding. Its shield
// of phase 4 ("388 shield 352"): it grows and fades in while the boss is
// present, then shrinks and fades out and is removed; its texture scrolls.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// The boss, its mines and missiles and its pieces: what a mine or a missile
// flies through.
bool vizod_ship_passes_through(uint16_t class_id);

inline constexpr uint16_t kVizodShipMissileClass = 82;

namespace vizod_missile_pvar {
inline constexpr uint64_t kVelocity = 0;   // 4 x f32
inline constexpr uint64_t kSeen = 16;      // 4 x f32, where the target was last seen
inline constexpr uint64_t kLauncher = 32;  // link
inline constexpr uint64_t kTarget = 36;    // link
inline constexpr uint64_t kFuel = 40;      // i32, ticks
inline constexpr uint64_t kSpeed = 44;     // f32
inline constexpr uint64_t kYawTurn = 48;   // f32, radians a tick
inline constexpr uint64_t kPitchTurn = 52; // f32
inline constexpr uint64_t kTopSpeed = 56;  // f32
inline constexpr uint64_t kBlock = 64;
}  // namespace vizod_missile_pvar

void vizod_ship_parts_update(ServicesContext& ctx, uint64_t row);

namespace vizod_mine_pvar {
inline constexpr uint64_t kHealth = 32;    // f32
inline constexpr uint64_t kVelocity = 96;  // 4 x f32
inline constexpr uint64_t kLife = 112;     // i32, ticks
inline constexpr uint64_t kBoss = 116;     // link
inline constexpr uint64_t kBlock = 128;
}  // namespace vizod_mine_pvar

void vizod_ship_mine_update(ServicesContext& ctx, uint64_t row);

namespace vizod_piece_pvar {
inline constexpr uint64_t kVelocity = 16;  // 4 x f32
inline constexpr uint64_t kCleared = 32;   // 4 x f32
inline constexpr uint64_t kSpin = 48;      // 3 x f32, radians a tick about x, y, z
inline constexpr uint64_t kBoss = 60;      // link
inline constexpr uint64_t kLife = 64;      // u32, ticks
inline constexpr uint64_t kBlock = 72;
}  // namespace vizod_piece_pvar

namespace vizod_piece_state {
inline constexpr uint8_t kNew = 0, kHeld = 1, kIdle = 2, kFlying = 3, kExploding = 4;
}

void vizod_ship_pieces_update(ServicesContext& ctx, uint64_t row);

namespace vizod_shield_pvar {
inline constexpr uint64_t kBoss = 0;    // link
inline constexpr uint64_t kFade = 4;    // f32, 0 to 1
inline constexpr uint64_t kScroll = 8;  // i32, 12-bit angle
inline constexpr uint64_t kBlock = 16;
}  // namespace vizod_shield_pvar

namespace vizod_shield_state {
inline constexpr uint8_t kNew = 0, kFadingIn = 1, kUp = 2, kFadingOut = 3, kDone = 4;
}

void vizod_ship_shield_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
