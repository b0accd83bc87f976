// Level 14's scripted machinery: the cued prop "U494 250" (once the follow
// camera has switched to class 20 it plays its opening sequences after a
// delay, and its rest sequence when the camera leaves), the group lift
// "U515 1352" (keeps a moby group sunk 20 below its home until a trigger
// moby is finished, then raises it in 120 scaled ticks), the group watcher
// "U523 1559" (announces once that its group was wiped out, and gives the
// second actor of some scenes its motion effect) and the folding tower
// "U517 1395" (six segments flip up one after another, then the base swings
// them upright, once a trigger moby is finished).
//
// A trigger counts as finished in state 2 (a pressed floor pad).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizCuedPropClass = 250, kVoruzizLiftClass = 1352, kVoruzizWatcherClass = 1559,
                          kVoruzizTowerClass = 1395, kVoruzizTowerBaseClass = 1396, kVoruzizTowerSegmentClass = 1397;

namespace voruziz_cued_prop_pvar {
inline constexpr uint64_t kSwitch = 0;     // u32: nonzero: reacts to the camera class
inline constexpr uint64_t kDelay = 4;      // i32: ticks before opening
inline constexpr uint64_t kCountdown = 8;  // i32
inline constexpr uint64_t kBlock = 16;
}  // namespace voruziz_cued_prop_pvar

namespace voruziz_lift_pvar {
inline constexpr uint64_t kGroup = 0;      // i32: the moby group
inline constexpr uint64_t kCountdown = 4;  // i32: rise countdown
inline constexpr uint64_t kRate = 8;       // f32: 1 / rise duration
inline constexpr uint64_t kTrigger = 12;   // i32: the trigger moby
inline constexpr uint64_t kEvent = 16;     // i32: the flag event word of the start, negative none
inline constexpr uint64_t kHomes = 32;     // 64 x f32: each member's home height
inline constexpr uint64_t kMembers = 64;
inline constexpr uint64_t kBlock = 288;
}  // namespace voruziz_lift_pvar

namespace voruziz_watcher_pvar {
inline constexpr uint64_t kGroup = 0;  // i32: the moby group, -1 none
inline constexpr uint64_t kBlock = 4;
}  // namespace voruziz_watcher_pvar

namespace voruziz_tower_pvar {
inline constexpr uint64_t kBase = 0;          // i32: base row + 1, 0 none yet
inline constexpr uint64_t kSegments = 4;      // 6 x i32 at 4k (k = 1..6): segment row + 1
inline constexpr uint64_t kTrigger = 28;      // i32
inline constexpr uint64_t kTimer = 32;        // i16
inline constexpr uint64_t kStep = 34;         // i16
inline constexpr uint64_t kRate = 36;         // f32: 1 / the timer's start value
inline constexpr uint64_t kLevelSegments = 36; // 6 x i32 at 36 + 4k: level row of segment k
inline constexpr uint64_t kVoice = 64;        // i32: the loop's voice, -1 none
inline constexpr uint64_t kBlock = 68;
}  // namespace voruziz_tower_pvar

// The base's swing, radians.
inline constexpr float kVoruzizTowerSwing = 3.1764991f;

void voruziz_cued_prop_update(ServicesContext& ctx, uint64_t row);
void voruziz_group_lift_update(ServicesContext& ctx, uint64_t row);
void voruziz_group_watch_update(ServicesContext& ctx, uint64_t row);
void voruziz_tower_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
