// The flying biter of level 13 (class 63): a small creature that perches,
// hovers over its home or patrols a level path in the air, drops to the
// ground to chase its target, bites it, walks home, is knocked back by hits
// and bursts when killed. Its glow is a type-68 streak on joint 0.
//
// Plain single precision with the host maths; frame counts through the
// frame-time factor, the wander point's angle the console angle draw.
//
// States: 0 first run; 1 perched, 2 woken, 3 chasing on foot, 4 biting,
// 5 walking home, 12 blocked; 13 following a leader; 14 hovering, 15 flying
// to a point, 16 rising, 17 descending, 18 patrolling; 6 knocked back,
// 11 airborne after a leap; 99 dying. 7, 8, 10 and 13 are entered only by
// the level or by other code (the rig's hold, waiting, a leap home and a
// leader's follower).
//
// The state routines and the small shared steps are exported for the other
// units of the module (the spitter and the thrown rider).
//
// The spitter of level 14 (class 30) lies buried, rises 0.7 when told to,
// sweeps its aim across one level cuboid and spits class-681 shots while a
// target stands in another, and sinks back when told to. The thrown rider
// of level 12 (class 1371) tumbles on its jump record and bursts on landing.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;
struct TargetPick;

inline constexpr uint16_t kFlyingBiterClass = 63;

namespace flying_biter_pvar {
// Shorter blocks: the update does nothing.
inline constexpr uint64_t kBlock = 564;
inline constexpr uint64_t kHealth = 32, kImmunity = 38, kAlertRequest = 56, kFlight = 64, kRiseSpeed = 72;
inline constexpr uint64_t kRigWord = 200, kTag = 208, kFlash = 272, kFlashByte = 279, kJump = 288;
inline constexpr uint64_t kJumpVz = 296, kWalk = 384, kFallSpeed = 408, kHome = 464, kRangeBase = 476;
inline constexpr uint64_t kTarget = 480, kTurnSpeed = 496, kApproach = 500, kApproachDegrees = 504;
inline constexpr uint64_t kRange = 508, kAlertRange = 512, kGroundSpeed = 516, kIdleCount = 520;
inline constexpr uint64_t kStayPerched = 522, kWander = 524, kZigZag = 528, kAlertTimer = 532, kLeash = 534;
inline constexpr uint64_t kLeader = 536, kHomePath = 540, kPatrolPath = 544, kPatrolPoint = 548, kGlow = 552;
inline constexpr uint64_t kRegion = 556, kJointScale = 560;
}  // namespace flying_biter_pvar

namespace flying_biter_spitter_pvar {
// Shorter blocks: the update does nothing.
inline constexpr uint64_t kBlock = 160;
inline constexpr uint64_t kHealth = 32, kFlash = 96, kFlashByte = 103, kBase = 112, kCount = 116, kIdle = 118;
inline constexpr uint64_t kFraction = 120, kAimRegion = 128, kBaseHeading = 132, kEmerge = 136, kStartedOut = 138;
inline constexpr uint64_t kSinkRequest = 139, kSweep = 140, kSenseRegion = 144, kSpitDelay = 148;
inline constexpr uint64_t kEmergeDelay = 152, kSpitCount = 156, kSweepDirection = 158;
}  // namespace flying_biter_spitter_pvar

inline constexpr uint16_t kFlyingBiterSpitterClass = 30;
inline constexpr uint16_t kFlyingBiterShotClass = 681;
inline constexpr uint16_t kFlyingBiterRiderClass = 1371;
// The rider's jump record and its shortest block.
inline constexpr uint64_t kFlyingBiterRiderJump = 32, kFlyingBiterRiderBlock = 128;

// The registry update ("U407 63").
void flying_biter_update(ServicesContext& ctx, uint64_t moby);

// The state routines; `target` is the tick's target record, (x0, y0) the
// moby's ground position at the start of the tick.
void flying_biter_init(ServicesContext& ctx, uint64_t moby);
void flying_biter_perched(ServicesContext& ctx, uint64_t moby, const TargetPick& target);
void flying_biter_woken(ServicesContext& ctx, uint64_t moby, const TargetPick& target);
void flying_biter_chase(ServicesContext& ctx, uint64_t moby, const TargetPick& target, float x0, float y0);
void flying_biter_bite(ServicesContext& ctx, uint64_t moby, const TargetPick& target);
void flying_biter_walk_home(ServicesContext& ctx, uint64_t moby, const TargetPick& target, float x0, float y0);
void flying_biter_blocked(ServicesContext& ctx, uint64_t moby, const TargetPick& target);
void flying_biter_follow_leader(ServicesContext& ctx, uint64_t moby);
void flying_biter_hover(ServicesContext& ctx, uint64_t moby, const TargetPick& target);
void flying_biter_fly_to_point(ServicesContext& ctx, uint64_t moby);
void flying_biter_patrol(ServicesContext& ctx, uint64_t moby, const TargetPick& target);

// Run after states 1 to 4: the body settles onto the ground below or is
// lifted when the ground lies 0.3 or more above it.
void flying_biter_ground_follow(ServicesContext& ctx, uint64_t moby);
// Up to ten random points within the radius of home, 5 to 7 above it, the
// first over ground above height 1 kept (else the tenth); state 15.
void flying_biter_pick_wander_point(ServicesContext& ctx, uint64_t moby, float radius);
// The sequence from frame 0 with a blend of 3 scaled frames unless it is the
// one last started.
void flying_biter_play_seq(ServicesContext& ctx, uint64_t moby, uint8_t sequence);
void flying_biter_start_chase(ServicesContext& ctx, uint64_t moby);
void flying_biter_start_bite(ServicesContext& ctx, uint64_t moby);
void flying_biter_start_descent(ServicesContext& ctx, uint64_t moby, bool reset);
// The group's control byte becomes 2 (nothing without a group).
void flying_biter_signal_group(ServicesContext& ctx, uint64_t moby);
// The glow streak kept while the moby is drawn, released while it is not.
void flying_biter_update_glow(ServicesContext& ctx, uint64_t moby);
void flying_biter_free_glow(ServicesContext& ctx, uint64_t moby);
// atan2 of the direction from the moby to (x, y); 0 for no difference.
float flying_biter_heading_to(const ServicesContext& ctx, uint64_t moby, float x, float y);

// The spitter ("U440 30"): the hit step, then the state routine.
void flying_biter_spitter_update(ServicesContext& ctx, uint64_t moby);
// Its hit step: shots of its own class and of class 681 never hurt it.
void flying_biter_spitter_hit(ServicesContext& ctx, uint64_t moby);
// One class-681 shot at `from` moving by `velocity` a tick; the shot's row,
// or nothing when no moby could be spawned.
std::optional<uint64_t> flying_biter_spit(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& velocity,
                                          uint64_t spitter, int32_t value);
// The thrown rider ("1371 rider").
void flying_biter_rider_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
