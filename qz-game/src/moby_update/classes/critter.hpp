// The critter (class 577, update kind 12): a small creature living around a
// home point. It idles on the ground, turns and runs when its target comes
// near, bites it, alerts the other critters of its group, takes to the air,
// hovers over its home and comes down again; a hit knocks it back, a fatal
// one throws it off and it ends in debris (an explosion too while one of
// the three explosion slots is free).
//
// Plain single precision with the host maths; tick counts through the
// frame-time factor.
//
// States: 0 first run; 1 idle, 2 alarmed, 3 running, 4 biting, 5 going
// home, 12 blocked; 14 hovering, 15 flying to a goal, 16 rising, 17
// landing; 6 knocked back, 11 hopping home; 99 dying; 7, 8, 10 and 13 are
// entered only by other code (the rig's hold, a crouch, a hop home and
// running with a leader).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kCritterClass = 577;
// A shorter private block: the update does nothing.
inline constexpr uint64_t kCritterBlock = 568;
// The debris classes of a destroyed critter.
inline constexpr std::array<uint16_t, 3> kCritterDebrisClasses{1747, 1748, 1749};

namespace critter_field {
inline constexpr uint64_t kHealth = 32, kHitCooldown = 38, kHitNotice = 56, kFlightVelocity = 64;
inline constexpr uint64_t kRiseSpeed = 72, kRigWord = 200, kFlash = 272, kFlashByte = 279, kLaunch = 288;
inline constexpr uint64_t kWalk = 384, kFallSpeed = 408, kHome = 464, kFlightGoal = 480, kTurnSpeed = 496;
inline constexpr uint64_t kZigZag = 500, kSight = 508, kWalkSpeed = 516, kCountdown = 520, kGroundOnly = 522;
inline constexpr uint64_t kFlightTimer = 524, kZigZagTimer = 528, kAlertTimer = 532, kFollowDistance = 534;
inline constexpr uint64_t kLeader = 536, kPath = 540, kHoverTimer = 552, kHeadScale = 560;
}  // namespace critter_field

// The critter's destruction: with the effect, an explosion in the first
// expired slot of the three (tried third, second, first) when there is
// one; then the three debris mobys and the critter's removal.
void critter_destroy(ServicesContext& ctx, uint64_t moby, bool effect);

// The point a critter steers toward: the point itself; a critter with a
// path counts the place under its named counter.
Ps2Vec critter_path_clamp(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point);

}  // namespace qz::game
