// The five gun turrets of the level-12 carrier. Each turret is a moby of its
// own that one of the carrier's part records holds. Every frame each turret
// pitches its gun joint at the hero, turns its yaw (kept in its part record,
// relative to the carrier's heading) toward him and, once it has faced him,
// sweeps 32 degrees to either side of him; while it is active it fires
// bursts of class-184 shots from two barrels in turn, with nine muzzle sparks
// a shot and a charging sound; it takes hits on itself or on its associated
// part, smokes when damaged, and when destroyed it is hidden, bursts into
// 130 smoke particles, takes 20 from the carrier's hit points and sends its
// part falling. After the turrets the falling parts are stepped; a carrier
// out of hit points enters its end state.
//
// Levels coordinate through console words (the game state's console-word
// table): kTurretsForce forces firing and damage, kTurretsImmune makes the
// turrets ignore hits and keeps the carrier alive, kTurretsLevel widens the
// aim and lengthens the pause between shots, kTurretsBeaten is raised when the
// carrier is beaten, kTurretsWake is the proximity counter.
//
// Plain single precision with the host maths, except the random draws, the
// frame scaling and the console turn of the locked sweep.
//
// Carrier block (at least kCarrierTurretsBlock bytes, else the step does
// nothing): part record j at 48 j (yaw at +24, the part's moby row at +32,
// -1 none), turret i's part number at 1488 + 4 i (above 16: no turret), the
// carrier's hit points at 1532 (signed 16-bit).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint64_t kCarrierTurretsBlock = 1534;
inline constexpr uint32_t kCarrierTurretCount = 5;
inline constexpr uint32_t kCarrierPartCount = 17;
inline constexpr uint16_t kCarrierEscortClass = 1277;

namespace carrier_block {
inline constexpr uint64_t part(uint32_t j) { return 48 * uint64_t{j}; }
inline constexpr uint64_t part_yaw(uint32_t j) { return part(j) + 24; }
inline constexpr uint64_t part_moby(uint32_t j) { return part(j) + 32; }
inline constexpr uint64_t turret_part(uint32_t i) { return 1488 + 4 * uint64_t{i}; }
inline constexpr uint64_t kHitPoints = 1532;
}  // namespace carrier_block

// The turret's block: a joint manipulator record at 0 (its x target angle at
// 96 is the pitch), then its own words.
namespace turret_block {
inline constexpr uint64_t kLength = 160;
inline constexpr uint64_t kPitch = 96;
inline constexpr uint64_t kHealth = 128;       // f32
inline constexpr uint64_t kHitCooldown = 132;  // signed 32-bit
inline constexpr uint64_t kSweepDir = 140;     // f32, +1 or -1
inline constexpr uint64_t kLocked = 144;       // 16-bit
inline constexpr uint64_t kShotCooldown = 146; // byte
inline constexpr uint64_t kSoundRepeat = 147;  // byte
inline constexpr uint64_t kYawSpeed = 148;     // f32
inline constexpr uint64_t kFireDelay = 152;    // signed 16-bit
inline constexpr uint64_t kBarrel = 154;       // 16-bit, 0 or 1
inline constexpr uint64_t kShotTimer = 156;    // signed 16-bit
inline constexpr uint64_t kBurstTimer = 158;   // signed 16-bit
}  // namespace turret_block

namespace turret_words {
inline constexpr uint32_t kTurretsForce = 0x161F00;
inline constexpr uint32_t kTurretsImmune = 0x161F04;
inline constexpr uint32_t kTurretsLevel = 0x161F20;
inline constexpr uint32_t kTurretsBeaten = 0x161F24;
inline constexpr uint32_t kTurretsWake = 0x161F34;
}  // namespace turret_words

namespace turret_sound {
inline constexpr uint32_t kCharge = 0;
inline constexpr uint32_t kDestroyed = 1;
}  // namespace turret_sound

// The part whose hits also count against turret i (17: the carrier itself).
inline constexpr std::array<uint32_t, kCarrierTurretCount> kTurretAssociatedPart = {1, 9, 17, 10, 11};

// One frame of the carrier's turrets.
void carrier_turrets_step(ServicesContext& ctx, uint64_t carrier);

// The pitch from the turret at `turret` to the hero at `hero`: atan2 of the
// height difference (hero z - 0.7 against turret z + 1.5) over the level
// distance, 0 when both are 0.
float carrier_turret_pitch(const std::array<float, 3>& turret, const std::array<float, 3>& hero);

// The absolute difference of two angles folded the short way round: the
// turret starts a burst when its yaw is within 4 degrees of the hero.
float carrier_turret_yaw_gap(float yaw, float target);

// The unlocked turn of turret i: the yaw moved toward rel by at most
// i x 0.0029088822 + 0.008726647, wrapped; `locked` is set when the wrapped
// rest (rel - yaw) is below 5 degrees, every negative rest counting too.
struct TurretTurn {
    float yaw = 0.0f;
    bool locked = false;
};
TurretTurn carrier_turret_unlocked_turn(uint32_t i, float yaw, float rel);

}  // namespace qz::game
