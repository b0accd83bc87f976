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
}  // namespace dedaza_logger_pvar

namespace dedaza_logger_state {
inline constexpr uint8_t kIdle = 1, kWalking = 4, kAttack = 7;
}  // namespace dedaza_logger_state

// One tick of the walk; `target_distance` is the flat distance to the target.
void logger_walk_path(ServicesContext& ctx, uint64_t slot, float target_distance);

}  // namespace qz::game
