// The walking step of the level-4 logger: along a point list of the level,
// point by point, with a rate-limited turn, its linked moby playing the same
// sequences; the attack state (7) when the target comes within 4.5, and the
// end of the walk (state 1) at the last point, with the idle or the alert
// sequence by whether the target is within sight. The logger's own update
// calls it once a tick while its state is 4.
//
// Block (the caller guarantees 1088 bytes): 56 hit notice (u32, non-zero
// doubles the sight range); 1030 aggravation countdown (byte, the same);
// 1040 the turn step of the last tick; 1060 the linked moby index + 1 (0
// none); 1076 the path (i32, into the level's paths); 1080 the current
// point (u16, the top bit set: no point); 1084 the sight range.
//
// Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_logger_pvar {
inline constexpr uint64_t kHitNotice = 56;
inline constexpr uint64_t kAggravation = 1030;
inline constexpr uint64_t kTurnStep = 1040;
inline constexpr uint64_t kLinked = 1060;
inline constexpr uint64_t kPath = 1076;
inline constexpr uint64_t kPoint = 1080;
inline constexpr uint64_t kSight = 1084;
inline constexpr uint64_t kBlock = 1088;
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kAlive = 46;
inline constexpr uint64_t kFlash = 176;
inline constexpr uint64_t kFlashStrength = 183;
inline constexpr uint64_t kLaunch = 192;
inline constexpr uint64_t kScaleManip = 288;
inline constexpr uint64_t kHeadManip = 352;
inline constexpr uint64_t kHome = 1008;
inline constexpr uint64_t kStartMode = 1024;
inline constexpr uint64_t kPrevious = 1025;
inline constexpr uint64_t kActionCooldown = 1026;
inline constexpr uint64_t kHitCooldown = 1028;
inline constexpr uint64_t kCall = 1031;
inline constexpr uint64_t kFlinch = 1032;
inline constexpr uint64_t kSlideDirection = 1044;
inline constexpr uint64_t kSlideSpeed = 1048;
inline constexpr uint64_t kFallSpeed = 1056;
inline constexpr uint64_t kBearing = 1064;
inline constexpr uint64_t kShove = 1068;
inline constexpr uint64_t kTrigger = 1072;
inline constexpr uint64_t kStarted = 1082;
inline constexpr uint64_t kFlinchTimer = 1096;
inline constexpr uint64_t kUnitBlock = 1104;
}  // namespace dedaza_logger_pvar

inline constexpr uint16_t kDedazaLoggerUnitClass = 217;
inline constexpr uint16_t kDedazaLoggerPartnerClass = 570;

namespace dedaza_logger_state {
inline constexpr uint8_t kIdle = 1, kWalking = 4, kAttack = 7;
inline constexpr uint8_t kStart = 0, kApproach = 2, kWaiting = 3, kStagger = 8, kDying = 10;
}  // namespace dedaza_logger_state

// One tick of the walk; `target_distance` is the flat distance to the target.
void logger_walk_path(ServicesContext& ctx, uint64_t slot, float target_distance);

// The logger itself ("U162 217", class 217): it carries a class-570 partner
// on joint 13 and turns its head (joint 12) toward its target; it idles,
// walks its path once the hero enters its trigger cuboid (once a life),
// approaches and strikes at close range, flinches, staggers and strikes
// back when hit, is shoved away from the hero, falls onto the ground under
// its own gravity, and when its health runs out is thrown and bursts where
// it lands, leaving three wrecks. A block shorter than 1104 bytes does
// nothing. Plain single precision with the host maths; frame counts, the
// shove's factor product and the partner's axes through the console
// operations.
//
// Further block fields: 32 health (f32; the creature record starts here);
// 46 alive mark (1); 176 the hit-flash record (183 its strength); 192 the
// launch record; 288 joint 0's manipulator (scale, flinch tilt); 352 joint
// 12's (the head); 1008 home (vec4); 1024 start mode (0 idle, else waiting);
// 1025 previous state; 1026 action cooldown (i16); 1028 hit cooldown (u16);
// 1031 call countdown; 1032 flinch angle; 1044 slide direction; 1048 slide
// speed; 1056 fall speed; 1064 bearing to the target at the last tick; 1068
// shove speed; 1072 trigger cuboid (i32, -1 none); 1082 path started (u16);
// 1096 flinch timer (i32). The unit byte: bit 0 the approach started, bit 2
// a counterattack due.
void dedaza_logger_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
