// The level-18 patrol tank's pieces that fly and ride: its shell ("U598 41",
// class 41), which spins along its velocity, may turn onto the hero's aim
// point every frame keeping its speed, hits whatever its step crosses
// (pushing away from a class-46 owner, else along its flight), puffs smoke
// behind it and blasts on a hit or when its lifetime runs out; and the
// tracks that ride with a tank's hull (class 331: "U598 331" and the
// level-8 tank's "U292 331"), which the tank itself drives. A track placed
// with the level stands frozen.
//
// Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace vuduza_tank_shell_pvar {
constexpr uint64_t kVelocity = 0;  // vec4, units a frame
constexpr uint64_t kLife = 16;     // u16 frames
constexpr uint64_t kHoming = 18;   // u16, not 0: turns onto the hero
constexpr uint64_t kOwner = 20;    // u32 row + 1, 0 none
constexpr uint64_t kBlock = 24;
}  // namespace vuduza_tank_shell_pvar

inline constexpr uint16_t kVuduzaTankShellClass = 41, kVuduzaTankTrackClass = 331;

// The tank itself ("U598 1454", class 1454): a hull that drives from
// waypoint to waypoint of a level path (the next one drawn at random among
// the others), a turret that follows its target with a wobble, two barrels
// firing on frames 4 and 10 of the firing animation while engaged, two
// tracks riding with the hull, and nine wreck pieces when destroyed.
namespace vuduza_tank_pvar {
constexpr uint64_t kHealth = 32;        // f32; the hit-reaction block starts here
constexpr uint64_t kReactCount = 36;    // u16, 6 at start
constexpr uint64_t kReactWeight = 40;   // u8, 3 at start
constexpr uint64_t kFlash = 96;         // the hurt-flash record
constexpr uint64_t kFlashValue = 103;   // u8, 120 on a hit
constexpr uint64_t kTargetPoint = 112;  // vec4
constexpr uint64_t kTargetMoby = 176;   // u32 row + 1, 0 none
constexpr uint64_t kTargetMode = 180;   // u32, 2 no target
constexpr uint64_t kTurretManip = 192;  // the turret joint's manipulator record
constexpr uint64_t kPath = 256;         // i32 index of the level path
constexpr uint64_t kYaw = 272, kYawSpeed = 276, kPitch = 280, kPitchSpeed = 284;  // f32, pitch positive down
constexpr uint64_t kWaypoint = 288;      // i32
constexpr uint64_t kStartFrames = 292;   // i32, 240 frames scaled
constexpr uint64_t kTurnSpeed = 296;     // f32
constexpr uint64_t kSpeed = 300;         // f32 units a frame
constexpr uint64_t kEngagement = 304;    // f32, 10 rising to 30 while engaged
constexpr uint64_t kWobble = 308;        // f32 phase
constexpr uint64_t kTrackA = 312, kTrackB = 316;  // u32 row + 1
constexpr uint64_t kBlock = 320;
}  // namespace vuduza_tank_pvar

inline constexpr uint16_t kVuduzaTankClass = 1454;
namespace vuduza_tank_state {
inline constexpr uint8_t kStart = 0, kPatrol = 1, kEngage = 2;
}

// One frame of the tank: hits, target, turret, then its state.
void vuduza_tank_update(ServicesContext& ctx, uint64_t row);
// The hull one frame along its path (standing still without a usable path;
// on a one-point path the waypoint stays 0) and the tracks placed on it.
void vuduza_tank_drive(ServicesContext& ctx, uint64_t row);
// One shell from the muzzle at the velocity (near: the hero within 10);
// 1 when it was spawned, 0 when no slot was free.
int32_t vuduza_tank_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& muzzle, const Ps2Vec& velocity,
                         uint8_t near);

// One frame of the shell: the block grown to 24 bytes, the spin, the
// homing turn (within 0.1 of the aim point it vanishes; within a step it
// lands on it), the hit ray of the step, then the move and the smoke, or
// the blast at the point it started the frame from.
void vuduza_tank_shell_update(ServicesContext& ctx, uint64_t row);
// A level-placed track (below the first dynamic slot): animation speed 0
// and its animation skipped (flag 0x40). A spawned one is left to its tank.
void vuduza_tank_track_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
