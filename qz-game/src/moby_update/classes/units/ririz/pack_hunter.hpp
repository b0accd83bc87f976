// The pack hunter of level 6 ("U232 1048", class 1048): a small creature
// bound to its region outline that lives in groups. The members of a group
// sleep until one notices the hero or is hit, then all wake; a woken hunter
// watches its target, pauses a random time and chases it, the chasing
// members spreading round the target (each aims at the middle of the free
// arc beside it); within 2.5 it swipes with joint 0. Hits knock it back and
// make it back off facing its target; at zero health it is flung and bursts
// on landing into debris. It goes home when the target is lost or it strays
// more than 30 from home. Optional: an ambush (it waits for the hero inside
// a level cuboid, then leaps to a fixed point) and a guard mode (it stays,
// faces the hero and swipes within 4). Its tint pulses between two colours.
//
// Plain single precision in the order written; the generator, the frame
// scaling and the frame-time products through the console operations.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kPackHunterClass = 1048;

// The private block (544 bytes; a shorter one does nothing).
namespace pack_hunter_pvar {
inline constexpr uint64_t kHealth = 0x20;        // f32; the hit record starts here
inline constexpr uint64_t kHitWord = 0x24;       // u16 4
inline constexpr uint64_t kArmour = 0x28;        // u8 3
inline constexpr uint64_t kArmourB = 0x29;       // u8 1
inline constexpr uint64_t kRearm = 0x38;         // u32, set by the level: redraw the alert countdown
inline constexpr uint64_t kByte58 = 0x58, kByte5a = 0x5a;
inline constexpr uint64_t kFlash = 0x60;         // the hit-flash record
inline constexpr uint64_t kFlashColour = 0x67;   // its first flash-colour byte
inline constexpr uint64_t kMotion = 0x70;        // the jump record
inline constexpr uint64_t kGravity = 0x80, kAirChange = 0x84, kLaunchSpeed = 0x88, kLaunchUp = 0x8c;
inline constexpr uint64_t kBodyRadius = 0x90, kFlightMode = 0x94, kBodyHeight = 0x98, kFlightByte = 0xad;
inline constexpr uint64_t kApexFrame = 0xc0, kLandFrame = 0xc4;
inline constexpr uint64_t kWalk = 0xd0;          // the walk record
inline constexpr uint64_t kWalkSpeed = 0xe0;     // its current speed
inline constexpr uint64_t kTopSpeed = 0xf4;      // its maximum speed a tick
inline constexpr uint64_t kTarget = 0x120;       // vec4
inline constexpr uint64_t kTargetLink = 0x160;   // u32 row + 1, 0 none
inline constexpr uint64_t kSight = 0x164;        // u32 0 the hero, 1 a moby, 2 none
inline constexpr uint64_t kHome = 0x170;         // vec4
inline constexpr uint64_t kTurnRate = 0x190;
inline constexpr uint64_t kJitter = 0x194;       // f32 radians
inline constexpr uint64_t kJitterDegrees = 0x198;
inline constexpr uint64_t kRange = 0x1a0;
inline constexpr uint64_t kRunSpeed = 0x1a4;     // f32 units a second
inline constexpr uint64_t kTimer = 0x1a8;        // u32 frames
inline constexpr uint64_t kAlert = 0x1ac;        // u32 frames
inline constexpr uint64_t kRegion = 0x1b0;       // i32, negative none
inline constexpr uint64_t kStartAwake = 0x1b4;   // u32
inline constexpr uint64_t kLongestPause = 0x1b8; // u32 frames
inline constexpr uint64_t kLeapPoint = 0x1bc;    // u32 matrix record
inline constexpr uint64_t kAmbushCuboid = 0x1c0; // i32, negative none
inline constexpr uint64_t kTauntReach = 0x1c4;   // f32 0..1
inline constexpr uint64_t kPulse = 0x1c8;        // f32 radians
inline constexpr uint64_t kGuard = 0x1cc;        // u32
inline constexpr uint64_t kHeadScale = 0x1e0;    // the big-head manipulator
inline constexpr uint64_t kBlock = 0x220;
}  // namespace pack_hunter_pvar

namespace pack_hunter_state {
inline constexpr uint8_t kInit = 0, kAsleep = 1, kWaking = 2, kAmbush = 3, kCrouch = 4, kLeap = 5, kWatch = 6,
                         kPause = 7, kChase = 8, kHunt = 9, kTaunt = 10, kSwipe = 11, kHome = 12, kBackOff = 13,
                         kKnocked = 14, kGuard = 15, kGuardSwipe = 16, kThrown = 17;
}

// "U232 1048".
void pack_hunter_update(ServicesContext& ctx, uint64_t row);

// Every member of the hunter's group (group byte below 128) asleep (state
// 1) is woken (state 2).
void pack_hunter_alert_group(ServicesContext& ctx, uint64_t row);

// The heading toward which a chasing hunter at `at` walks round the target
// `target`: its bearing from the target turned to the middle of the free
// arc between the nearest members on either side (the group's members in
// state 8, and the others nearer the target than it). Without a group the
// plain bearing.
float pack_hunter_spread_bearing(const ServicesContext& ctx, uint64_t row);

// Whether the sequence completed a cycle this tick.
bool pack_hunter_cycle_done(const MobyArray& t, uint64_t row);

}  // namespace qz::game
