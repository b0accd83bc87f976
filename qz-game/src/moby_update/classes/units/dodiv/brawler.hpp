// The dodiv brawler (class 1202, unit "U337 1202"): a melee creature that
// sleeps at home, wakes when the hero comes near, when its group is alerted
// or when a linked object is gone, walks up to its target while spreading
// round it with the other brawlers of its group, punches with one of two
// swings, goes home when the target leaves its reach, and is staggered,
// knocked away or blown up by hits. Plain single precision with the host
// maths; the random draws, the frame scaling and the random waits' products
// with the frame factor through the console operations.
#pragma once

#include <cstdint>
#include <span>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivBrawlerClass = 1202;
// The shorter block leaves the brawler alone for the tick.
inline constexpr uint64_t kDodivBrawlerBlock = 692;

namespace dodiv_brawler_pvar {
inline constexpr uint64_t kHealth = 32;         // f32; the hit record starts here
inline constexpr uint64_t kArmour = 40;         // u8
inline constexpr uint64_t kImmunity = 38;       // u16 stagger-immunity countdown
inline constexpr uint64_t kAlertRequest = 56;   // u32, written by other code
inline constexpr uint64_t kFlash = 96;          // the hit-flash record
inline constexpr uint64_t kFlashStrength = 103; // u8
inline constexpr uint64_t kFlight = 112;        // the flight record (velocity first)
inline constexpr uint64_t kFallSpeed = 120;     // f32, the velocity's z
inline constexpr uint64_t kGravity = 128;       // f32
inline constexpr uint64_t kWalker = 208;        // the walker record
inline constexpr uint64_t kSpeedLimit = 244;    // f32
inline constexpr uint64_t kTarget = 288;        // four vec4: position, rotation, two aim points
inline constexpr uint64_t kTargetIndex = 352;   // u32 index + 1
inline constexpr uint64_t kTargetStatus = 356;  // u32: 0 hero, 1 another, 2 none
inline constexpr uint64_t kHome = 368;          // vec4: x, y, z, heading
inline constexpr uint64_t kTurn = 400;          // f32 turn speed
inline constexpr uint64_t kApproachOffset = 404;  // f32 drawn, read by nothing
inline constexpr uint64_t kOffsetWidth = 408;   // f32 degrees (level data)
inline constexpr uint64_t kRange = 416;         // f32 search range
inline constexpr uint64_t kTopSpeed = 420;      // f32 units a second (level data)
inline constexpr uint64_t kTimer = 424;         // u32
inline constexpr uint64_t kAlert = 428;         // i32 countdown
inline constexpr uint64_t kArea = 432;          // i32 region (level data)
inline constexpr uint64_t kWakeFlag = 436;      // u32 (level data)
inline constexpr uint64_t kLongestPause = 440;  // u32 ticks, not scaled (level data)
inline constexpr uint64_t kLinked = 444;        // i32 moby index, -1 none (level data)
inline constexpr uint64_t kSample = 448;        // vec4 of the stuck test
inline constexpr uint64_t kGiveUp = 468;        // u32
inline constexpr uint64_t kStuck = 472;         // u32 0 or 1
inline constexpr uint64_t kLeaveBody1 = 476;    // u32 (level data)
inline constexpr uint64_t kHeadManip = 688;     // the joint manipulator's record
}  // namespace dodiv_brawler_pvar

// 0 first call, 1 dormant, 2 waking, 3 facing, 4 pause, 5 approach,
// 6 blocked, 7 swing, 8 returning, 10 knocked away, 11 dying, 12 falling.
namespace dodiv_brawler_state {
inline constexpr uint8_t kStart = 0, kDormant = 1, kWaking = 2, kFacing = 3, kPause = 4, kApproach = 5,
                         kBlocked = 6, kSwing = 7, kReturning = 8, kKnocked = 10, kDying = 11, kFalling = 12;
}

// The middle of the angular gap the brawler takes round its target: phi is
// its own bearing seen from the target and `others` the bearings of the
// group members that count; each is measured from phi, the nearest on
// either side within a quarter turn bounds the gap.
float dodiv_brawler_spread_bearing(float phi, std::span<const float> others);

// State 5, the stuck flag cleared, the position sampled, the limit 0.
void dodiv_brawler_enter_approach(ServicesContext& ctx, uint64_t moby);
// The approach with its random (unused) heading offset and sequence 3.
void dodiv_brawler_start_approach(ServicesContext& ctx, uint64_t moby);
// 2.45 against a class-857 target, else 4.02.
float dodiv_brawler_strike_distance(const ServicesContext& ctx, uint64_t moby);
// State 7 with sequence 7 or 6 chosen by one draw.
void dodiv_brawler_start_swing(ServicesContext& ctx, uint64_t moby, int32_t blend);
bool dodiv_brawler_should_return(const ServicesContext& ctx, uint64_t moby);
// Burst, debris rings, fire, thrown pieces; the brawler is removed.
void dodiv_brawler_explode(ServicesContext& ctx, uint64_t moby);

// The brawler's update ("U337 1202").
void dodiv_brawler_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
