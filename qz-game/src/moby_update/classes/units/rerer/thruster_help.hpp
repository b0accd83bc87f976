// The hover help of level 12 ("U391 help", class 422): an invisible watcher
// of the hero's hovering (hero state 129) that queues three hints: the
// first-use hint (help 12003, record 109) while the hero has never hovered
// and stands in its level cuboid, the steering hint (help 12004, record 110)
// when the hero hovers long without steering, and the hint of item 4 (help
// 12000, record 62) once the hero owns it. It raises story flag 20 while
// its watched group has no member alive.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rerer_thruster_help_pvar {
inline constexpr uint64_t kCuboid = 0;      // i32 level cuboid of the first-use hint, -1 none
inline constexpr uint64_t kHoverTicks = 4;  // u32 hover ticks since the last steered hover
inline constexpr uint64_t kSteerTicks = 8;  // u32 consecutive steered hover ticks
inline constexpr uint64_t kGroup = 12;      // i32 watched group (group 0 for a shorter block)
}  // namespace rerer_thruster_help_pvar

inline constexpr uint16_t kRererThrusterHelpClass = 422;
inline constexpr uint32_t kRererThrusterHelpHoverState = 129;
inline constexpr uint32_t kRererThrusterHelpFlag = 20;

void rerer_thruster_help_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
