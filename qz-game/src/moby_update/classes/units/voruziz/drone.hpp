// Level 14's bomber drone and its pieces. The drone (class 31, "U492 31")
// waits hidden until the hero enters its guard region, flies in along its
// flight path to a hover point, bombs a row of target points one by one with
// its turret turned toward each, makes a strafing run along its run path
// whenever the hero comes close (the direction alternating, and the flight
// path with it), flies back out and hides when the hero leaves the region,
// and breaks into two burning pieces when destroyed. Class 81 ("U643 81") is one of the two
// burning pieces a destroyed drone breaks into: thrown out from the drone,
// it spins, trails fire and smoke, lights its surroundings through a point
// light, and explodes on touching anything or coming near the hero; it
// leaves the world box [2, 1021] or runs out of life silently. Class 1193
// ("U644 1193") is the drone's bomb: it falls toward its target, bounces up
// to four times, then rolls, reddening as its fuse runs out, and explodes
// when the fuse ends or it touches a moby other than its drone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kVoruzizDroneClass = 31;
inline constexpr uint64_t kVoruzizDroneBlockBytes = 400;
inline constexpr uint32_t kVoruzizDroneNoVoice = 0xFFFFFFFFu;

namespace voruziz_drone_pvar {
inline constexpr uint64_t kHealth = 32;      // f32; the creature record runs 32..95
inline constexpr uint64_t kAimSpeed = 72;    // f32 the vertical launch speed of the last bomb (read by nothing)
inline constexpr uint64_t kTimers = 96;      // hit-flash record; byte 103 marks a hit
inline constexpr uint64_t kHitMark = 103;
inline constexpr uint64_t kTarget = 112;     // 4 x vec4: the target record
inline constexpr uint64_t kTargetRow = 176;  // u32 row + 1, 0 none
inline constexpr uint64_t kTargetMode = 180;
inline constexpr uint64_t kBobPhase = 192, kBobHeight = 196;
inline constexpr uint64_t kWobblePhase = 200, kWobbleDirection = 204;
inline constexpr uint64_t kPathA = 208, kRegion = 212, kTargets = 216, kRun = 220;
inline constexpr uint64_t kTurnSpeed = 228;
inline constexpr uint64_t kSegment = 232, kDistance = 236;
inline constexpr uint64_t kVelocity = 240;   // x, y, z, then a fourth word cleared with them
inline constexpr uint64_t kShot = 256;       // u16 next target point
inline constexpr uint64_t kCountdown = 258;  // i16 ticks
inline constexpr uint64_t kTurret = 260;     // f32 yaw from the heading
inline constexpr uint64_t kVoice = 264;
inline constexpr uint64_t kReversed = 268;   // u32: 0 path A and forward runs
inline constexpr uint64_t kTurretJoint = 272;
inline constexpr uint64_t kPathB = 336;
inline constexpr uint64_t kTurnGain = 340, kTurnDamping = 344, kTurnLimit = 348;
inline constexpr uint64_t kWobble = 352, kWobbleSpeed = 356;
inline constexpr uint64_t kBobStep = 360, kBobStepSpeed = 364;
inline constexpr uint64_t kMoveGain = 368, kMoveDamping = 372, kMoveLimit = 376;
inline constexpr uint64_t kHoverHeading = 380, kHoverPoint = 384;
}  // namespace voruziz_drone_pvar

namespace voruziz_drone_state {
inline constexpr uint8_t kStart = 0, kHidden = 1, kFlyIn = 2, kFlyOut = 3, kHover = 4, kAim = 5, kFire = 6,
                         kRun = 7, kDestroyed = 9;
}  // namespace voruziz_drone_state

// One tick of the drone.
void voruziz_drone_update(ServicesContext& ctx, uint64_t row);

// A copy of level path n's points; none for an index outside the table or an
// empty path.
std::optional<std::vector<Ps2Vec>> voruziz_path_points(const GameState& game, int32_t n);
// The point of the target path the next bomb is aimed at; zero when the
// path or the point does not exist.
Ps2Vec voruziz_drone_shot_target(const MobyArray& t, const GameState& game, uint64_t row);
// A muzzle spark's velocity: 0.05 along the firing direction a with r
// upward, turned by theta about the firing direction (unturned below 1e-5).
std::array<float, 3> voruziz_drone_spark_velocity(float a, float r, float theta);
// The run path's (start, end) in the current direction.
std::optional<std::pair<Ps2Vec, Ps2Vec>> voruziz_drone_run_ends(const MobyArray& t, const GameState& game,
                                                                 uint64_t row);

inline constexpr uint16_t kVoruzizDroneDebrisClass = 81;
inline constexpr uint16_t kVoruzizBombClass = 1193;
inline constexpr uint64_t kDroneDebrisBlockBytes = 40;
inline constexpr uint64_t kBombBlockBytes = 48;
inline constexpr uint16_t kDroneDebrisNoLight = 0xFFFF;

namespace drone_debris_pvar {
inline constexpr uint64_t kVelocity = 0;  // x, y, z, w (w 0)
inline constexpr uint64_t kLife = 16;     // u16 ticks
inline constexpr uint64_t kLight = 18;    // u16 point-light slot, 0xFFFF none
inline constexpr uint64_t kSpin = 20;     // x, y, z: radians a tick
inline constexpr uint64_t kDrone = 32;    // u32: the drone's row + 1
}  // namespace drone_debris_pvar

namespace bomb_pvar {
inline constexpr uint64_t kVelocity = 16;   // x, y, z
inline constexpr uint64_t kGravity = 28;    // per tick while flying; the rolling speed while rolling
inline constexpr uint64_t kFuse = 32;       // u32 ticks
inline constexpr uint64_t kDrone = 36;      // u32: the drone's row + 1
inline constexpr uint64_t kTrail = 40;      // u16 smoke-trail ticks
inline constexpr uint64_t kBounces = 42;    // u16
inline constexpr uint64_t kInverseFuse = 44;  // 1 / the fuse when rolling began
}  // namespace bomb_pvar

namespace bomb_state {
inline constexpr uint8_t kFalling = 0, kRising = 1, kRolling = 2, kExploding = 3;
}  // namespace bomb_state

// One burning piece thrown from the drone at `drone_row` out of `point`
// (away from the drone, turned up to 45 degrees either way), with the
// heading given; nothing when no slot is free.
SlotSpawn voruziz_drone_spawn_debris(ServicesContext& ctx, float heading, uint64_t drone_row, const Ps2Vec& point);

void voruziz_drone_debris_update(ServicesContext& ctx, uint64_t row);
// Frees the piece's light slot, then removes it.
void voruziz_debris_remove(ServicesContext& ctx, uint64_t row);

void voruziz_bomb_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
