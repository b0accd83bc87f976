// The fighters of the space levels ("U457 111", class 111 on level 13, and
// the dadurude fighters that share its routines). A fighter belongs to a
// leader moby that releases it (group-control byte 4), counts the live ones
// (its byte 270) and the ones attacking this tick (its byte 271). Released,
// it enters at the point of its level path nearest to a point behind the
// view, circles the closed path near its aim point and away from the hero,
// faces the hero, and, up to three of a leader at a time, makes attack runs
// with bursts of shots at the player's ship. A killed fighter explodes, may
// drop a pickup and hides until the leader restarts it. Plain single
// precision, the segment share by the console division.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZidediFighterClass = 111;

// Byte offsets of the fighter's private block.
namespace zidedi_fighter_pvar {
inline constexpr uint64_t kBlock = 216;
inline constexpr uint64_t kHealth = 32;        // f32; the hit record starts here too
inline constexpr uint64_t kStartHealth = 36;   // i16, restored on a restart
inline constexpr uint64_t kHurtTimer = 38;     // u16
inline constexpr uint64_t kFlash = 96;         // the colour-flash record (its byte 103: the flash length)
inline constexpr uint64_t kVelocity = 112;     // 4 x f32
inline constexpr uint64_t kPitchRate = 132;    // f32
inline constexpr uint64_t kYawRate = 136;      // f32
inline constexpr uint64_t kEntry = 144;        // 4 x f32
inline constexpr uint64_t kPath = 160;         // i32, index into the level's path table
inline constexpr uint64_t kShotTimer = 164;    // u32
inline constexpr uint64_t kOffScreen = 168;    // i32
inline constexpr uint64_t kSpreadScale = 172;  // f32
inline constexpr uint64_t kSpreadAngle = 176;  // f32, radians
inline constexpr uint64_t kTarget = 180;       // i16
inline constexpr uint64_t kPrevious = 182;     // i16
inline constexpr uint64_t kAttackTimer = 184;  // u32
inline constexpr uint64_t kLeader = 188;       // i32 row, negative: none
inline constexpr uint64_t kSpeed = 204;        // f32, along the path
inline constexpr uint64_t kDirection = 208;    // i8, +1 or -1
inline constexpr uint64_t kTurnDelay = 210;    // u16
inline constexpr uint64_t kEngineVoice = 212;  // i32, -1 none
}  // namespace zidedi_fighter_pvar

namespace zidedi_fighter_state {
inline constexpr uint8_t kSetUp = 0, kWaiting = 1, kFlying = 2, kKilled = 3, kHidden = 4;
}

// The leader's bytes.
inline constexpr uint64_t kFighterLeaderLive = 270;
inline constexpr uint64_t kFighterLeaderAttacking = 271;
inline constexpr uint8_t kFighterLeaderReleased = 4;

// A moby of the class at the point: its block grown to 28 bytes, shown and
// always lit (light-slot byte 255, visible byte 1, draw distance 255), in
// state 0 with a group-control byte of 0, in its grid cell, lit like the
// hero's moby when there is one. False when no slot was free.
bool spawn_fighter_drop(ServicesContext& ctx, const Ps2Vec& position, uint16_t class_id);

void zidedi_fighter_update(ServicesContext& ctx, uint64_t row);

// One shot of the attack run at the aim point, spread by the fighter's
// spread record and led by the player's ship's speed; nothing without a
// controlled moby.
void zidedi_fighter_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim);

// The index of the path point the fighter steers by: from the target point
// c outward both ways over half the loop, the nearest to the aim point with
// a growing penalty for the distance from c (the forward candidate winning
// ties). c itself for paths of fewer than two points.
int64_t zidedi_fighter_best_index(const std::vector<Ps2Vec>& path, int64_t c, const Ps2Vec& aim);

}  // namespace qz::game
