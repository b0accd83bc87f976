// The level-16 chaser ("U521 1445", class 1445): a small walking creature
// that waits at its home point, walks after the hero (or another target the
// search finds) while the target is in its region, within 16 units of home
// in the ground plane and within 3 units of its own height, strikes it at
// close range, walks home when the target leaves, and, hit, is thrown
// through the air and explodes where it comes down. One without a region
// (-1) is removed on its first tick.
//
// Block (548 bytes at least; a shorter one does nothing; the head's
// manipulator grows it to 608): 272 hit flash (its length at 279); 288 the
// launch record; 384 target position, rotation and two aim points; 448
// target + 1 (0 none); 452 target status (0 the hero, 1 another moby, 2
// none reachable); 464 home; 496 region (i32, -1 none); 500 turning speed;
// 504 heading offset while walking; 516 walking speed; 520 vertical carry
// of the walking step; 544 the head's manipulator. Plain single precision
// with the host maths.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaChaserClass = 1445;

namespace vazida_chaser_pvar {
inline constexpr uint64_t kBaseScale = 32;
inline constexpr uint64_t kBaseCount = 36;
inline constexpr uint64_t kBaseByte = 40;
inline constexpr uint64_t kBaseByteA = 88;
inline constexpr uint64_t kBaseByteB = 90;
inline constexpr uint64_t kRigEnd = 200;
inline constexpr uint64_t kBaseReach = 208;
inline constexpr uint64_t kFlash = 272;
inline constexpr uint64_t kFlashColour = 279;
inline constexpr uint64_t kLaunch = 288;
inline constexpr uint64_t kTarget = 384;
inline constexpr uint64_t kTargetIndex = 448;
inline constexpr uint64_t kTargetStatus = 452;
inline constexpr uint64_t kHome = 464;
inline constexpr uint64_t kRegion = 496;
inline constexpr uint64_t kTurnSpeed = 500;
inline constexpr uint64_t kHeadingOffset = 504;
inline constexpr uint64_t kWalkSpeed = 516;
inline constexpr uint64_t kCarry = 520;
inline constexpr uint64_t kHead = 544;
inline constexpr uint64_t kBlock = 548;
}  // namespace vazida_chaser_pvar

namespace vazida_chaser_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kHome = 1;
inline constexpr uint8_t kChase = 4;
inline constexpr uint8_t kStrike = 5;
inline constexpr uint8_t kReturn = 6;
inline constexpr uint8_t kRig = 7;
inline constexpr uint8_t kThrown = 8;
}  // namespace vazida_chaser_state

// "U521 1445".
void vazida_chaser_update(ServicesContext& ctx, uint64_t slot);
// One walking step toward the point; the 3-D distance to it before the step.
float vazida_chaser_walk_to(ServicesContext& ctx, uint64_t slot, const Ps2Vec& point);
// Sequence 0 (blend 20 scaled frames) unless it is the current one.
void vazida_chaser_idle_anim(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
