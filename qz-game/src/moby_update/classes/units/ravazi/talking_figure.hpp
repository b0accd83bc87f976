// The talking figure of level 3 ("U145 909", class 909): it stands with head
// and body following the hero, turns round to face him when he speaks to it
// (unless progress value 20 was already set when it was placed) and has him
// stand 2.7 ahead of it. A conversation that ends with result 2 gives the
// hero item 2 with its pickup message and message 3015, switches on the
// class-997 moby its block names, moves the hero and his checkpoint to the
// placed record its block names and asks for the level-flow request of kind
// 5; any other end queues its respawn group's reset and stores the
// checkpoint there. Its class-1012 moby is woken whenever its group is done.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRavaziFigureClass = 909;
inline constexpr uint16_t kRavaziFigureSwitchClass = 997;

// The interaction block lies at 0 (its result at 4, its current entry at
// 54), the head and body records from 64 on, the figure's own words after
// them and the glance point and countdowns after those.
namespace ravazi_figure_field {
inline constexpr uint64_t kResult = 4;        // u16 the conversation's result (2: the item)
inline constexpr uint64_t kEntry = 54;        // u16 the current entry, 0xFFFF none
inline constexpr uint64_t kHead = 64;         // the head's and then the body's manipulator records
inline constexpr uint64_t kFacing = 320;      // i32 1 once it has turned to face the hero
inline constexpr uint64_t kSwitch = 324;      // i32 row of the class-997 moby, negative none
inline constexpr uint64_t kLinked = 328;      // i32 row of the class-1012 moby
inline constexpr uint64_t kPlace = 332;       // i32 placed record of the hero's new place, negative none
inline constexpr uint64_t kGlance = 336;      // four f32
inline constexpr uint64_t kWatchTimer = 352, kGlanceTimer = 356;
inline constexpr uint64_t kBlock = 368;
}  // namespace ravazi_figure_field

namespace ravazi_figure_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalking = 2;
}

inline constexpr uint32_t kRavaziFigureItem = 2;
inline constexpr uint16_t kRavaziFigureItemResult = 2;
inline constexpr int32_t kRavaziFigureMessage = 3015;
// The progress value that, set before the figure is placed, keeps its
// placed heading.
inline constexpr uint64_t kRavaziFigureProgress = 20;

void voruziz_bolt_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
