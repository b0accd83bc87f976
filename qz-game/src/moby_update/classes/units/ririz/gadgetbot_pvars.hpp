// The gadgetbot's private variables (class 857, a block of 912 bytes): byte
// offsets of the words its routines share. A link is a moby index + 1, 0 for
// none.
#pragma once

#include <cstdint>

namespace qz::game {

inline constexpr uint16_t kGadgetbotClass = 857;

namespace gadgetbot_pvar {
inline constexpr uint64_t kGlowPoints = 0x140;    // three vec4: joints 1, 2, 3
inline constexpr uint64_t kTargetLink = 0x174;    // u32
inline constexpr uint64_t kOfferedLink = 0x178;   // u32: the last assignment's offer
inline constexpr uint64_t kApproachAngle = 0x17c; // f32, radians
inline constexpr uint64_t kAssignFrame = 0x18c;   // i32: the frame of the last assignment
inline constexpr uint64_t kScoredCount = 0x192;   // u16
inline constexpr uint64_t kOffered = 0x198;       // u16: 1 once offered a target
inline constexpr uint64_t kPending = 0x19a;       // u16: 1 while a search is pending
inline constexpr uint64_t kScoredLinks = 0x1a0;   // 8 x u32
inline constexpr uint64_t kScores = 0x1c0;        // 8 x f32
inline constexpr uint64_t kRegionIds = 0x1e0;     // 16 x i32 (level data), -1 empty
inline constexpr uint64_t kRegionPoints = 0x220;  // 16 x i32 (level data), -1 none
inline constexpr uint64_t kRegionSlot = 0x27c;    // i32: 0..15, -1 none
inline constexpr uint64_t kGlowPhase = 0x28c;     // f32, radians
inline constexpr uint64_t kGlowColour = 0x290;    // u32
inline constexpr uint64_t kGroupStamp = 0x294;    // i32 (level data): the group's stamp offset
inline constexpr uint64_t kRegionCount = 0x310;   // i32 (level data)
inline constexpr uint64_t kBlock = 0x390;
}  // namespace gadgetbot_pvar

// The number of targets a bot keeps scored.
inline constexpr uint32_t kGadgetbotScoredMax = 8;
// The number of region slots.
inline constexpr uint32_t kGadgetbotRegionSlots = 16;

}  // namespace qz::game
