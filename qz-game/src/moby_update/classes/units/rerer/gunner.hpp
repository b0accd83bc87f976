// The rerer gunner (class 294, unit "U427 294"): a foot soldier carrying a
// gun (a class-499 child at its joint 1). It stands guard until the hero
// comes near, then patrols a level path or runs to a firing position, turns
// to its target, raises the gun and fires class-184 shots, and repeats. Hits
// knock it back; out of health it is thrown, explodes where it lands and is
// removed with its gun. Level cuboids hide it, remove it or confine where it
// is active. Plain single precision with the host maths.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererGunnerClass = 294;

namespace rerer_gunner_pvar {
inline constexpr uint64_t kHealth = 32;       // f32
inline constexpr uint64_t kHitTimer = 38;     // u16
inline constexpr uint64_t kRemove = 46;       // u8: 2 removes the gunner
inline constexpr uint64_t kAlertRequest = 56; // i32, set by other objects
inline constexpr uint64_t kFlash = 96;        // the hit-flash record
inline constexpr uint64_t kFlashLength = 103; // u8
inline constexpr uint64_t kMotion = 112;      // the knock-back record
inline constexpr uint64_t kWalker = 208;      // the walk record
inline constexpr uint64_t kWalkSpeed = 244;   // f32
inline constexpr uint64_t kHeadManip = 288, kHeadAim = 392;
inline constexpr uint64_t kBodyManip = 416, kBodyYaw = 520;
inline constexpr uint64_t kWalkPoint = 544;   // f32 x 4
inline constexpr uint64_t kRange = 560;       // f32, the current perception range
inline constexpr uint64_t kTurnSpeed = 572;   // f32
inline constexpr uint64_t kAlertTimer = 576;  // i16
inline constexpr uint64_t kStuck = 578;       // u8
inline constexpr uint64_t kStuckCount = 579;  // u8
inline constexpr uint64_t kApproach = 580;    // f32, radians after set-up
inline constexpr uint64_t kGun = 584;         // i32, the gun's row + 1
inline constexpr uint64_t kMirrorWord = 588;  // i32, byte offset in the marker buffer
inline constexpr uint64_t kAngleWord = 592;   // i32, byte offset in the marker buffer
inline constexpr uint64_t kPath = 596;        // i32
inline constexpr uint64_t kPatrolWait = 600;  // i32
inline constexpr uint64_t kAlertCuboid = 604; // i32
inline constexpr uint64_t kPatrolPoint = 608; // i32
inline constexpr uint64_t kBreakOff = 612;    // f32
inline constexpr uint64_t kSmash = 616;       // u8
inline constexpr uint64_t kLeaveWithHero = 617;  // u8
inline constexpr uint64_t kRegion = 620;      // i32
inline constexpr uint64_t kActiveCuboid = 624;   // i32
inline constexpr uint64_t kThinning = 628;    // i32
inline constexpr uint64_t kThinGroups = 632;  // i32 x 4
inline constexpr uint64_t kThinCount = 648;   // i32
inline constexpr uint64_t kBaseRange = 652;   // f32
inline constexpr uint64_t kRemoveCuboid = 656;   // i32
inline constexpr uint64_t kSize = 672;
}  // namespace rerer_gunner_pvar

namespace rerer_gunner_state {
inline constexpr uint8_t kSetup = 0, kPatrol = 1, kGuard = 2, kRun = 3, kKnocked = 4, kAim = 5, kFire = 6,
                         kRecover = 7, kWalkTo = 8, kDying = 9;
}

// The gunner's update ("U427 294").
void rerer_gunner_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
