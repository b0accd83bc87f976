// The crawler of level 6: a small creature that walks on any surface (its
// locomotion in crawler_locomotion.hpp), wanders about a home point, notices
// the hero (or, while the hero plays as the robot body, the gadgetbots),
// chases and strikes, leaps the marked walls of its region, can hatch from a
// shell, can enter along a level path ending in a leap, and comes back a
// limited number of times. Each crawler belongs to one side of the level and
// runs only while the shuttle's at-stop-1 flag matches its side.
//
// Plain single precision in the order written; console operations for the
// generator's draws, the frame scaling and the tint blend.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kCrawlerClass = 827;
inline constexpr uint16_t kCrawlerShellClass = 500;
// A shorter block makes the update do nothing.
inline constexpr uint64_t kCrawlerBlock = 656;
// The console word counting the crawlers started (it spreads their scans).
inline constexpr uint32_t kCrawlerCountWord = 0x161c14;

// The private words the update reads and writes (the locomotion's own are in
// crawler_locomotion.hpp).
namespace crawler_pvar {
inline constexpr uint64_t kHealth = 0x20;         // f32
inline constexpr uint64_t kFullHealth = 0x24;     // i16
inline constexpr uint64_t kTilt = 0x30;           // f32: a quarter of the up row's z
inline constexpr uint64_t kAlertRequest = 0x38;   // u32: nonzero starts the alert
inline constexpr uint64_t kRig = 0x120;           // the leap and rig record
inline constexpr uint64_t kLeapGravity = 0x130;   // f32
inline constexpr uint64_t kLeapSpeed = 0x138;     // f32
inline constexpr uint64_t kLeapRise = 0x13c;      // f32
inline constexpr uint64_t kSparks = 0x14e;        // u8: 1 adds sparks to the death
inline constexpr uint64_t kTargetAt = 0x180;      // vec4
inline constexpr uint64_t kChaseSpread = 0x1d8;   // f32, degrees
inline constexpr uint64_t kRangeBase = 0x1dc;     // f32
inline constexpr uint64_t kRange = 0x1e0;         // f32: this tick's
inline constexpr uint64_t kFlowHidden = 0x1ea;    // u16
inline constexpr uint64_t kTargetRegion = 0x1f4;  // i32: -1 none
inline constexpr uint64_t kEntryPath = 0x1f8;     // i32: -1 none
inline constexpr uint64_t kWander = 0x1fc;        // i32 timer
inline constexpr uint64_t kInShell = 0x200;       // i16
inline constexpr uint64_t kDormant = 0x202;       // i16
inline constexpr uint64_t kForced = 0x204;        // i32 row, -1 none
inline constexpr uint64_t kEntryPoint = 0x208;    // u16
inline constexpr uint64_t kScanPhase = 0x20a;     // u16 0..7
inline constexpr uint64_t kShell = 0x20c;         // i32: the shell's row + 1
inline constexpr uint64_t kHome = 0x210;          // vec4
inline constexpr uint64_t kStartRotation = 0x220; // vec4
inline constexpr uint64_t kWanderGoal = 0x230;    // vec4
inline constexpr uint64_t kRespawns = 0x240;      // i16
inline constexpr uint64_t kSide = 0x242;          // u16
inline constexpr uint64_t kPulse = 0x248;         // f32
inline constexpr uint64_t kWake = 0x24c;          // f32
inline constexpr uint64_t kHead = 0x250;          // the head's joint manipulator
}  // namespace crawler_pvar

namespace crawler_state {
inline constexpr uint8_t kStartUp = 0, kInShell = 1, kWaiting = 3, kEntering = 4, kLeaping = 5, kFalling = 6,
                         kLanding = 7, kIdle = 8, kChase = 9, kHunt = 10, kWallLeap = 11, kStrike = 12,
                         kHome = 13, kHeld = 14, kDormant = 15, kThrown = 16;
}

// "U223 827": the update entry, once a tick for each crawler.
void ririz_crawler_update(ServicesContext& ctx, uint64_t row);

// The alert timer runs.
bool crawler_alerted(const MobyArray& table, uint64_t row);

}  // namespace qz::game
