// The burrowing pack creature of level 12 ("U423 238", class 238). A pack
// member (its moby group; 255 none) stands at its home point and wanders, or
// lies buried and waits; it erupts in a burst of debris, leaps at its
// target, chases it in a weaving run, bites, and walks back home when the
// target leaves its territory. Hits knock it back; a lethal hit plays a death
// throw and leaves a scatter of particles. Pack messages travel through the
// members' group-control bytes: 1 alert, 2 leap now, 7 hit (wake at once).
//
// Plain single precision with the host maths; the draws are the console
// generator's. Nothing at all happens while the private block is shorter
// than 752 bytes.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRererBurrowerClass = 238;

namespace rerer_burrower_pvar {
inline constexpr uint64_t kHealth = 32;        // f32; the sense record starts here
inline constexpr uint64_t kHurtTimer = 38;     // u16
inline constexpr uint64_t kAlertRequest = 56;  // u32, set by other objects
inline constexpr uint64_t kRecover = 200;      // u16
inline constexpr uint64_t kTimer = 272;        // the creature timer record
inline constexpr uint64_t kTimerLength = 279;  // u8
inline constexpr uint64_t kMotion = 288;       // the creature (leap and knock-back) record
inline constexpr uint64_t kGravity = 304, kDrag = 308, kFlatSpeed = 312, kLiftSpeed = 316;  // f32
inline constexpr uint64_t kMotionFlags = 324;  // u32
inline constexpr uint64_t kApexFrame = 368, kLandFrame = 372;  // f32
inline constexpr uint64_t kWalk = 384;         // the walk record
inline constexpr uint64_t kWander = 464;       // the wander record (its home the start position)
inline constexpr uint64_t kWanderSpeed = 484;  // f32
inline constexpr uint64_t kHeadManip = 512;    // the joint manipulator record
inline constexpr uint64_t kHeadTurn = 616;     // f32
inline constexpr uint64_t kHome = 640;         // f32 x 4 (level)
inline constexpr uint64_t kTurnSpeed = 672;    // f32
inline constexpr uint64_t kWeave = 676;        // f32, radians
inline constexpr uint64_t kWeaveDegrees = 680; // f32 (level)
inline constexpr uint64_t kRange = 684;        // f32, the sense range
inline constexpr uint64_t kCleared = 696;      // u32
inline constexpr uint64_t kStartBuried = 700;  // u32 (level)
inline constexpr uint64_t kWeaveTimer = 704;   // i32
inline constexpr uint64_t kAlertTimer = 708;   // u32
inline constexpr uint64_t kEmergeDelay = 712;  // i16
inline constexpr uint64_t kWanderPause = 716;  // u16
inline constexpr uint64_t kTerritory = 720;    // i32 (level; negative: none)
inline constexpr uint64_t kStuck = 724;        // u32
inline constexpr uint64_t kHomeTicks = 728;    // u32
inline constexpr uint64_t kPackWait = 732;     // u32 (level)
inline constexpr uint64_t kCountStamp = 740;   // u32
inline constexpr uint64_t kCull = 744;         // u16 (level)
inline constexpr uint64_t kCullTicks = 746;    // i16
inline constexpr uint64_t kSize = 752;
}  // namespace rerer_burrower_pvar

namespace rerer_burrower_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kTurn = 3, kChase = 4, kBite = 5, kHome = 6, kHurt = 7,
                         kRig = 8, kBuried = 9, kHurtLanding = 10, kLeapStart = 11, kLeap = 12, kErupt = 13,
                         kLeapLanding = 14, kDead = 15, kDying = 99;
}

// The pack's message values in the group-control byte.
namespace rerer_burrower_signal {
inline constexpr uint8_t kAlert = 1, kLeap = 2, kHit = 7;
}

// The console word the buried members of every pack share: how many members
// of the pack counted last are out of the ground.
inline constexpr uint32_t kRererBurrowerOutWord = 0;

// The burrower's update ("U423 238").
void rerer_burrower_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
