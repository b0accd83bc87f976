// The fleet's hero ship ("U568 1379", class 1379): a parked ship the hero
// boards with Triangle beside it. Boarding fades the screen out over fifteen
// ticks and hands him the ship through the game state's ship status; in
// flight the ship flies forward on its own, the stick steers it, Cross
// boosts, R1 or Circle fires missiles and Square or L1 lasers. Its combat
// area turns it back from the edges, a pull draws it toward the middle of
// the level, hits and bumps lower its health, a crash or a lost hull blows
// it up (it returns parked after a countdown), a request lands the hero, and
// once its HUD hook counts no target left the mission ends and the ship goes.
//
// Not moved here: the hero moby's draw-hide word (the moby record has none)
// and the engine exhaust.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFleetHeroShipClass = 1379;
inline constexpr uint16_t kFleetHeroShipMissileClass = 295;
inline constexpr uint16_t kFleetHeroShipObjectClass = 805;  // off while a flight runs
inline constexpr uint32_t kFleetHeroShipHudAddress = 0x2eb9a8;
inline constexpr int32_t kFleetHeroShipPromptText = 21476;

// The private block (308 bytes; the level fills the cuboid, group and
// picture words).
namespace fleet_ship_pvar {
inline constexpr uint64_t kAimBase = 0;        // 4 x f32
inline constexpr uint64_t kDirection = 16;     // 4 x f32, unit
inline constexpr uint64_t kCameraRoll = 32, kCameraPitch = 36, kCameraYaw = 40;
inline constexpr uint64_t kRoll = 48, kPitch = 52, kYaw = 56, kRotationW = 60;
inline constexpr uint64_t kParked = 64, kParkedRotation = 80;
inline constexpr uint64_t kViewByte = 96;      // bit 0: the close camera
inline constexpr uint64_t kMuzzle = 97;        // bit 0: joint 4 fires next
inline constexpr uint64_t kCountdown = 98;     // u16
inline constexpr uint64_t kSpeed = 100;
inline constexpr uint64_t kSinceBoarding = 104;  // i16
inline constexpr uint64_t kLauncher = 106;       // u16, 0..3
inline constexpr uint64_t kYawInput = 108, kPitchInput = 112;
inline constexpr uint64_t kLaserCooldown = 128, kMissileCooldown = 132;
inline constexpr uint64_t kLockTarget = 136, kLockTimer = 140;
inline constexpr uint64_t kYawInputSpeed = 144, kPitchInputSpeed = 148, kRollSpeed = 152;
inline constexpr uint64_t kCameraRollSpeed = 160, kCameraPitchSpeed = 164, kCameraYawSpeed = 168;
inline constexpr uint64_t kStartFov = 172, kFov = 176;
inline constexpr uint64_t kCameraOffset = 180;   // 3 x f32: forward, side, up
inline constexpr uint64_t kFovSpeed = 192;
inline constexpr uint64_t kBoost = 196;
inline constexpr uint64_t kCameraOffsetSpeeds = 200;  // 3 x f32
inline constexpr uint64_t kBumpCooldown = 220;
inline constexpr uint64_t kAimX = 224, kAimY = 228;
inline constexpr uint64_t kTargetsLeft = 232;
inline constexpr uint64_t kMissileTarget = 236;  // moby + 1
inline constexpr uint64_t kShownHealth = 240, kBarLength = 244;
inline constexpr uint64_t kEndCountdown = 248;
inline constexpr uint64_t kExitCuboid = 252;
inline constexpr uint64_t kReturnCuboid = 256;
inline constexpr uint64_t kPictureBase = 260;
inline constexpr uint64_t kEngineVoice = 264, kBoostVoice = 268;
inline constexpr uint64_t kCentringCuboid = 272;
inline constexpr uint64_t kArrowPhase = 276, kOutOfWindow = 280;
inline constexpr uint64_t kFlightGroup = 284;
inline constexpr uint64_t kStartCuboid = 288;
inline constexpr uint64_t kMark = 292;
inline constexpr uint64_t kLockClass = 296;
inline constexpr uint64_t kCombatCuboid = 300;
inline constexpr uint64_t kFade = 304;
inline constexpr uint64_t kBlock = 308;
}  // namespace fleet_ship_pvar

namespace fleet_ship_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kParked = 1;
inline constexpr uint8_t kBoarding = 2;
inline constexpr uint8_t kFlying = 4;
inline constexpr uint8_t kLanding = 5;
inline constexpr uint8_t kDestroyed = 7;
inline constexpr uint8_t kMissionOver = 8;
inline constexpr uint8_t kGone = 9;
}  // namespace fleet_ship_state

// The pad bits the ship reads (the console pad word).
namespace fleet_ship_pad {
inline constexpr uint32_t kL1 = 0x04, kR1 = 0x08, kTriangle = 0x10, kCircle = 0x20, kCross = 0x40, kSquare = 0x80;
// The fine-steering bit of the hero's input.
inline constexpr uint32_t kFine = 0x0200;
}  // namespace fleet_ship_pad

void fleet_hero_ship_update(ServicesContext& ctx, uint64_t row);
// The flight routine: once on the boarding tick, then every tick of the
// flying and mission-over states.
void fleet_hero_ship_fly(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
