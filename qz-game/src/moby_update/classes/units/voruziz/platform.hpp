// Two level-14 units that prepare their moby for shared code: the path
// platform "U487 903" (the built-in path platform in its variant 2: hidden
// until the hero enters its cuboid, then travelling its level path) and the
// tower segment "U456" (class 1397: a small creature record, changed once
// when the folding tower, having folded, sets its state to 2).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizPlatformClass = 903;  // the segment's class is kVoruzizTowerSegmentClass

namespace voruziz_platform_pvar {
inline constexpr uint64_t kBlock = 224;
}

namespace voruziz_segment_pvar {
inline constexpr uint64_t kHealth = 32;  // u32: the creature record's health word (0.0)
inline constexpr uint64_t kWord = 36;    // u16
inline constexpr uint64_t kKind = 40;    // u8: 4
inline constexpr uint64_t kFolded = 62;  // u16: 0, 5 once the tower has folded
inline constexpr uint64_t kLeast = 64;   // a shorter block is left alone
}  // namespace voruziz_segment_pvar

void voruziz_platform_update(ServicesContext& ctx, uint64_t row);
void voruziz_tower_segment_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
