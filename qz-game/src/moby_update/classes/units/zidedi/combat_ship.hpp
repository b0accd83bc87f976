// The combat ship of level 13 ("U424 69", class 69): the small fighter the
// hero boards and flies through a bounded arena. Parked, it waits for the
// hero (its trigger cuboid, or Triangle beside it); boarding fades the
// screen out and hands him the ship through the controlled-moby block; in
// flight the stick steers, Cross boosts, Square or L1 fires the twin lasers
// and R1 or Circle the homing missiles, the arena pulls the ship back toward
// its centre, and hits and collisions lower the hull. A request lands it, a
// spent mission flag ends the mission, and a lost hull wrecks it and sends
// the hero through the death path.
//
// Not drawn here: the engine glow of the flying ship.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kCombatShipClass = 69;
inline constexpr uint16_t kCombatShipMissileClass = 295;
inline constexpr uint16_t kCombatShipHudIndex = 573;
inline constexpr uint32_t kCombatShipHudAddress = 0x2b97f8;
inline constexpr int32_t kCombatShipPromptText = 21476;

// The private block (320 bytes; the gameplay file fills the cuboid and
// group words).
namespace combat_ship_pvar {
inline constexpr uint64_t kAimBase = 0;       // 4 x f32
inline constexpr uint64_t kTravel = 16;       // 4 x f32, unit
inline constexpr uint64_t kCameraAngles = 32; // 3 x f32 and a cleared word
inline constexpr uint64_t kRoll = 48, kPitch = 52, kYaw = 56;
inline constexpr uint64_t kHome = 64, kHomeRotation = 80;
inline constexpr uint64_t kViewMode = 96;     // byte, bit 0 the close view
inline constexpr uint64_t kGunSelect = 97;    // byte, bit 0
inline constexpr uint64_t kWreckTimer = 98;   // u16
inline constexpr uint64_t kSpeed = 100;
inline constexpr uint64_t kSinceBoarding = 104;  // i16
inline constexpr uint64_t kLauncher = 106;       // u16
inline constexpr uint64_t kTurnInput = 108, kClimbInput = 112;
inline constexpr uint64_t kFade = 124;
inline constexpr uint64_t kLaserCooldown = 128, kMissileCooldown = 132;
inline constexpr uint64_t kTurnInputSpeed = 144, kClimbInputSpeed = 148, kRollSpeed = 152;
inline constexpr uint64_t kCameraAngleSpeeds = 160;  // 3 x f32
inline constexpr uint64_t kStartView = 172, kView = 176;
inline constexpr uint64_t kCameraOffset = 180;       // 3 x f32
inline constexpr uint64_t kViewSpeed = 192;
inline constexpr uint64_t kBoost = 196;
inline constexpr uint64_t kCameraOffsetSpeeds = 200;  // 3 x f32
inline constexpr uint64_t kContactCooldown = 220;
inline constexpr uint64_t kReticleX = 224, kReticleY = 228;
inline constexpr uint64_t kMission = 232;
inline constexpr uint64_t kMissileTarget = 236;  // link
inline constexpr uint64_t kHudWordA = 240, kHudWordB = 244;
inline constexpr uint64_t kEndTimer = 248;
inline constexpr uint64_t kExitCuboid = 252;
inline constexpr uint64_t kLeaveCuboid = 256;
inline constexpr uint64_t kEngineVoice = 264, kBoostVoice = 268;
inline constexpr uint64_t kArenaCuboid = 272;
inline constexpr uint64_t kArenaGroup = 284;
inline constexpr uint64_t kAttacker = 288;
inline constexpr uint64_t kMarker = 296;
inline constexpr uint64_t kLandCuboid = 300;
inline constexpr uint64_t kSeatCuboid = 304;
inline constexpr uint64_t kTriggerCuboid = 308;
inline constexpr uint64_t kMarkerTimer = 312;
inline constexpr uint64_t kSecondGroup = 316;
inline constexpr uint64_t kBlock = 320;
}  // namespace combat_ship_pvar

namespace combat_ship_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kParked = 1;
inline constexpr uint8_t kBoarding = 2;
inline constexpr uint8_t kHeld = 3;
inline constexpr uint8_t kFlying = 4;
inline constexpr uint8_t kLanding = 5;
inline constexpr uint8_t kWrecked = 6;
inline constexpr uint8_t kWreckTimer = 7;
inline constexpr uint8_t kMissionOver = 8;
inline constexpr uint8_t kRemoved = 9;
}  // namespace combat_ship_state

// The pad bits the ship reads.
namespace combat_ship_pad {
inline constexpr uint32_t kL1 = 0x04, kR1 = 0x08, kTriangle = 0x10, kCircle = 0x20, kCross = 0x40, kSquare = 0x80;
inline constexpr uint32_t kL3 = 0x0200;
}  // namespace combat_ship_pad

// The classes switched off while the ship flies (and their updates alone).
extern const std::array<uint16_t, 65> kCombatShipLevelClasses;
extern const std::array<uint16_t, 5> kCombatShipUpdateClasses;

void zidedi_combat_ship_update(ServicesContext& ctx, uint64_t row);
// The flight body: once on the boarding tick, then every flying tick.
void zidedi_combat_ship_fly(ServicesContext& ctx, uint64_t row);
void zidedi_combat_ship_reset_view(ServicesContext& ctx, uint64_t row);
void zidedi_combat_ship_go_home(ServicesContext& ctx, uint64_t row);
// Flag 1: the arena's groups on, the level's classes off; flag 0 the other way.
void zidedi_combat_ship_world_switch(ServicesContext& ctx, uint64_t row, int32_t flight);

}  // namespace qz::game
