// The combat ship of level 11 ("U384 1242", class 1242): the hero boards it
// only once he owns item 7, and flies it against the targets of a moby
// group while the ship launches the fighters of a second group into the
// fight. Near the arena's edge the ship steers itself back in; Cross
// boosts, Left switches the view, Square or L1 fires the lasers and R1 or
// Circle the missiles at the locked target. Its HUD hook counts the targets
// left; none left ends the mission (the screen fades out and the hero is put
// down), a lost hull wrecks the ship and sends the hero through the death
// path, and a request lands it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDadurudeShipClass = 1242;
inline constexpr uint16_t kDadurudeShipFighterClass = 1319;
inline constexpr uint16_t kDadurudeShipHudIndex = 596;
inline constexpr uint32_t kDadurudeShipHudAddress = 0x311d50;
inline constexpr uint32_t kDadurudeShipItem = 7;

// The private block (308 bytes; the gameplay file fills the aim base, the
// cuboid and the group words).
namespace dadurude_ship_pvar {
inline constexpr uint64_t kAimBase = 0;        // 4 x f32
inline constexpr uint64_t kTravel = 16;        // 4 x f32, unit
inline constexpr uint64_t kCameraAngles = 32;  // 3 x f32 and a cleared word
inline constexpr uint64_t kRoll = 48, kPitch = 52, kYaw = 56;
inline constexpr uint64_t kHome = 64, kHomeRotation = 80;
inline constexpr uint64_t kViewMode = 96;   // byte: non-zero the close view
inline constexpr uint64_t kGunSelect = 97;  // byte, bit 0
inline constexpr uint64_t kSpeed = 100;
inline constexpr uint64_t kSinceBoarding = 104;  // i16
inline constexpr uint64_t kLauncher = 106;       // u16
inline constexpr uint64_t kTurnInput = 108, kClimbInput = 112;
inline constexpr uint64_t kLaserCooldown = 128, kMissileCooldown = 132;
inline constexpr uint64_t kTargetLink = 136;  // row + 1, written by the HUD hook
inline constexpr uint64_t kLockTimer = 140;   // below 501: locked
inline constexpr uint64_t kTurnInputSpeed = 144, kClimbInputSpeed = 148, kRollSpeed = 152;
inline constexpr uint64_t kCameraAngleSpeeds = 160;  // 3 x f32
inline constexpr uint64_t kStartView = 172, kView = 176;
inline constexpr uint64_t kCameraOffset = 180;  // 3 x f32
inline constexpr uint64_t kViewSpeed = 192;
inline constexpr uint64_t kBoost = 196;
inline constexpr uint64_t kCameraOffsetSpeeds = 200;  // 3 x f32
inline constexpr uint64_t kClearedA = 212, kClearedB = 216;
inline constexpr uint64_t kContactCooldown = 220;
inline constexpr uint64_t kReticleX = 224, kReticleY = 228;
inline constexpr uint64_t kTargets = 232;       // u16
inline constexpr uint64_t kTargetsShown = 234;  // u16
inline constexpr uint64_t kHullShown = 240, kGaugeStep = 244;
inline constexpr uint64_t kEndTimer = 248;
inline constexpr uint64_t kExitCuboid = 252;
inline constexpr uint64_t kLeaveCuboid = 256;
inline constexpr uint64_t kArenaCuboid = 260;
inline constexpr uint64_t kTargetGroup = 264;   // i16
inline constexpr uint64_t kFighterGroup = 268;  // used when it fits a signed byte
inline constexpr uint64_t kLaunchTimer = 276;
inline constexpr uint64_t kLowHullCount = 284, kMissileHintTimer = 288, kIdleCount = 296;  // the HUD hook's
inline constexpr uint64_t kEngineVoice = 300, kSecondVoice = 302;  // i16, -1 none
inline constexpr uint64_t kFade = 304;
inline constexpr uint64_t kBlock = 308;
}  // namespace dadurude_ship_pvar

namespace dadurude_ship_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kParked = 1;
inline constexpr uint8_t kBoarding = 2;
inline constexpr uint8_t kHeld = 3;
inline constexpr uint8_t kFlying = 4;
inline constexpr uint8_t kLanding = 5;
inline constexpr uint8_t kWrecked = 7;
inline constexpr uint8_t kMissionOver = 8;
inline constexpr uint8_t kDone = 9;
}  // namespace dadurude_ship_state

void dadurude_combat_ship_update(ServicesContext& ctx, uint64_t row);
// The flight body, in the flying and mission-over states.
void dadurude_combat_ship_fly(ServicesContext& ctx, uint64_t row);
// Stops the voice whose 16-bit handle is at `offset` (none for -1); the
// handle becomes -1.
void dadurude_combat_ship_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t offset);
// Gives the hero back his own state and the normal view.
void dadurude_combat_ship_release_hero(ServicesContext& ctx);
// The frame hook of "U384 1242 hud" for the ship's row: the hull gauge, the
// radar of the targets and their parts, the missile pips, the reticle, the
// target lock (the target counts at 232/234, the link at 136, the lock timer
// at 140 and the completed lock at 236) and the lock marker, appended to the
// HUD's quads; the low-hull, missile and idle help texts. Nothing for a
// block shorter than 308 bytes.
void dadurude_combat_ship_hud(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
