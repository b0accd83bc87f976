// The two flying creatures of level 10. Both share one private block, one
// tick frame (alert countdown, hit intake, colour flash, sensing, the scaled
// joint, the shadow) and the death flight that ends in a green burst.
//
// "U335 1196", the nest creature: dormant in its nest until it senses a
// target, it climbs 2 units, flies its level path (pausing at marked points,
// where a marker 1..4 wakes the group of one of four linked mobys) and at the
// path's end hovers 5 to 7 units above the ground below it, a new hover point
// about every 120 ticks.
//
// "U336 1199", the swooper: mode 0 roams from random point to random point
// near home, faces a sensed target, swoops at it on a line 15 degrees off and
// bites near the hero's height, then flies home; mode 2 circles home at the
// height of its cuboid, chases a target inside that cuboid, lunges with its
// head and flies back. The members of one group take turns through their
// alert bytes. The swooper bobs 0.125 about its height, once every 72 ticks.
//
// All of the units' own arithmetic is console floats; tick counts go through
// the frame-time factor.
//
// Private block (from the placement data, at least 688 bytes, else the
// creature does nothing): 32 hit record (health first, 40 armour, 48 hit
// value), 38 u16 hurt ticks, 56 alert request, 64 the hover step, 96 the
// flight record of the death, 192..240 the target's four vectors, 256 target
// index + 1, 260 target kind (2 none), 272 flash record (279 its red byte),
// 288 movement step, 304 home, 320 goal, 336 path, 344 next point, 352..364
// the woken mobys, 368 turn rate, 372 mode, 376 range, 380 area, 384 range
// of the tick, 388 alert countdown, 392 dormant range, 396 dormant area,
// 400 swoop offset, 404 cuboid, 408 pause, 412 hover countdown (nest) or
// bob phase (swooper), 416 patrol height offset, 420 its countdown, 624 the
// joint manipulator.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivNestCreatureClass = 1196;
inline constexpr uint16_t kDodivSwooperClass = 1199;

namespace dodiv_creature_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kHurt = 38;
inline constexpr uint64_t kArmour = 40;
inline constexpr uint64_t kHitValue = 48;
inline constexpr uint64_t kAlertRequest = 56;
inline constexpr uint64_t kHoverStep = 64;
inline constexpr uint64_t kFlight = 96;
inline constexpr uint64_t kTargetPosition = 192;
inline constexpr uint64_t kTargetAim = 224;
inline constexpr uint64_t kTargetIndex = 256;
inline constexpr uint64_t kTargetKind = 260;
inline constexpr uint64_t kFlash = 272;
inline constexpr uint64_t kFlashRed = 279;
inline constexpr uint64_t kStep = 288;
inline constexpr uint64_t kHome = 304;
inline constexpr uint64_t kGoal = 320;
inline constexpr uint64_t kPath = 336;
inline constexpr uint64_t kNextPoint = 344;
inline constexpr uint64_t kWake = 352;  // four u32, for markers 1..4
inline constexpr uint64_t kTurnRate = 368;
inline constexpr uint64_t kMode = 372;
inline constexpr uint64_t kRange = 376;
inline constexpr uint64_t kArea = 380;
inline constexpr uint64_t kRangeNow = 384;
inline constexpr uint64_t kAlertTimer = 388;
inline constexpr uint64_t kDormantRange = 392;
inline constexpr uint64_t kDormantArea = 396;
inline constexpr uint64_t kSwoopOffset = 400;
inline constexpr uint64_t kCuboid = 404;
inline constexpr uint64_t kPause = 408;
inline constexpr uint64_t kHoverTimer = 412;
inline constexpr uint64_t kBobPhase = 412;
inline constexpr uint64_t kPatrolOffset = 416;
inline constexpr uint64_t kPatrolTimer = 420;
inline constexpr uint64_t kJoint = 624;
inline constexpr uint64_t kBlock = 688;
}  // namespace dodiv_creature_pvar

// The nest creature's states.
namespace dodiv_nest_state {
inline constexpr uint8_t kInit = 0, kDormant = 1, kWaking = 2, kClimbing = 4, kPath = 5, kMarked = 6, kHome = 8,
                         kHover = 9, kToGoal = 10, kDying = 11;
}
// The swooper's states.
namespace dodiv_swoop_state {
inline constexpr uint8_t kInit = 0, kClimbing = 2, kRoaming = 3, kPausing = 4, kFlyingHome = 5, kFacing = 6,
                         kSwooping = 7, kBiting = 8, kPatrolling = 9, kChasing = 10, kLunging = 11, kReturning = 12,
                         kDying = 13;
}

// "U335 1196".
void dodiv_creature_hover_update(ServicesContext& ctx, uint64_t row);
// "U336 1199".
void dodiv_creature_swoop_update(ServicesContext& ctx, uint64_t row);

// The sensing of both (run every tick by the frame): the range (42 in mode
// 2; the level range + 6 while the alert countdown runs, else the dormant
// range in state 1, else the level range) and the area, the target search,
// the mode-2 cuboid test of the hero with the box limit, and the home leash.
void dodiv_creature_sense(ServicesContext& ctx, uint64_t row, float box_limit);

}  // namespace qz::game
