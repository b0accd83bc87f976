// The gadgetbot's private variables (class 857, a block of 912 bytes): byte
// offsets of the words its routines share. A link is a moby index + 1, 0 for
// none.
#pragma once

#include <cstdint>

namespace qz::game {

inline constexpr uint16_t kGadgetbotClass = 857;

namespace gadgetbot_pvar {
inline constexpr uint64_t kStopPoint = 0x00;      // vec4: where the bot stopped following
inline constexpr uint64_t kWanderA = 0x14;        // f32
inline constexpr uint64_t kWanderB = 0x18;        // f32
inline constexpr uint64_t kWalk = 0x30;           // the walk block's base
inline constexpr uint64_t kProbeRadius = 0x30;    // u32, 1/1024 units
inline constexpr uint64_t kProbeLift = 0x34;      // f32
inline constexpr uint64_t kStepLimit = 0x3c;      // f32: the largest height change in a tick
inline constexpr uint64_t kStuckDistance = 0x40;  // f32
inline constexpr uint64_t kTurnRate = 0x44;       // f32
inline constexpr uint64_t kFallSpeed = 0x48;      // f32
inline constexpr uint64_t kWalkSpeed = 0x54;      // f32
inline constexpr uint64_t kKnock = 0x80;          // the knock-back block's base
inline constexpr uint64_t kHome = 0xe0;           // vec4
inline constexpr uint64_t kProgress = 0xf0;       // vec4: the position at the last progress check
inline constexpr uint64_t kManip = 0x100;         // the joint-0 manipulator block (installed byte at +1)
inline constexpr uint64_t kGlowPoints = 0x140;    // three vec4: joints 1, 2, 3
inline constexpr uint64_t kBubbleLink = 0x170;    // u32
inline constexpr uint64_t kTargetLink = 0x174;    // u32
inline constexpr uint64_t kOfferedLink = 0x178;   // u32: the last assignment's offer
inline constexpr uint64_t kApproachAngle = 0x17c; // f32, radians
inline constexpr uint64_t kFollowTicks = 0x184;   // u32
inline constexpr uint64_t kAssignFrame = 0x18c;   // i32: the frame of the last assignment
inline constexpr uint64_t kScoredCount = 0x192;   // u16
inline constexpr uint64_t kWait = 0x194;          // u32 countdown, frames
inline constexpr uint64_t kOffered = 0x198;       // u16: 1 once offered a target
inline constexpr uint64_t kPending = 0x19a;       // u16: 1 while a search is pending
inline constexpr uint64_t kStandingOn = 0x19c;    // u32 link
inline constexpr uint64_t kScoredLinks = 0x1a0;   // 8 x u32
inline constexpr uint64_t kScores = 0x1c0;        // 8 x f32
inline constexpr uint64_t kRegionIds = 0x1e0;     // 16 x i32 (level data), -1 empty
inline constexpr uint64_t kRegionPoints = 0x220;  // 16 x i32 (level data), -1 none
inline constexpr uint64_t kRegionSlot = 0x27c;    // i32: 0..15, -1 none
inline constexpr uint64_t kPushSpeed = 0x284;     // f32
inline constexpr uint64_t kRiseSpeed = 0x288;     // f32
inline constexpr uint64_t kGlowPhase = 0x28c;     // f32, radians
inline constexpr uint64_t kGlowColour = 0x290;    // u32
inline constexpr uint64_t kGroupStamp = 0x294;    // i32 (level data): the group's stamp offset
inline constexpr uint64_t kGateMobys = 0x2a0;     // 8 x i32 (level data): class-1015 moby indices, -1 none
inline constexpr uint64_t kGateCuboids = 0x2c0;   // 8 x i32 (level data): their cuboids, -1 none
inline constexpr uint64_t kEndPosition = 0x2e0;   // vec4: the position at the end of this tick
inline constexpr uint64_t kLastPosition = 0x2f0;  // vec4: ... and of the tick before
inline constexpr uint64_t kHeightStep = 0x300;    // f32 (level data)
inline constexpr uint64_t kPadLink = 0x304;       // u32
inline constexpr uint64_t kBodyScale = 0x308;     // f32
inline constexpr uint64_t kCandidateGroup = 0x30c;  // i32 (level data): -1 the update order's candidates
inline constexpr uint64_t kRegionCount = 0x310;   // i32 (level data)
inline constexpr uint64_t kBlock = 0x390;
}  // namespace gadgetbot_pvar

// The number of targets a bot keeps scored.
inline constexpr uint32_t kGadgetbotScoredMax = 8;
// The number of region slots.
inline constexpr uint32_t kGadgetbotRegionSlots = 16;

}  // namespace qz::game
