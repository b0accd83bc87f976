// The vazera help manager (class 1324): an invisible manager that raises the
// level's help texts and a few story events when the hero enters trigger
// boxes (level cuboids named by its private block), owns certain items or
// makes certain moves. Each text is limited by its hint slot, each story
// event by its flag; it keeps a copy of the hero's position every tick.
//
// Private block (grown with zeros before a write; a word past its end reads
// as 0):
//   0 u32   the level group the group rules watch (above 255: those rules off)
//   16, 20, 24, 28, 64, 68, 72, 76, 92 i32  trigger boxes (-1 none)
//   32, 36, 40 f32  the hero's position, 44 the word after it
//   48 i32  the swing counter, 80 i32 the ride counter
//   84 i32  the story step, 88 i32 set once box 64 was entered
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazeraHelpClass = 1324;
// The class the hero rides while the ride texts count.
inline constexpr uint16_t kVazeraHelpRideClass = 615;

namespace vazera_help_pvar {
inline constexpr uint64_t kGroup = 0, kBoxGroup = 16, kBoxItem = 20, kBoxSwingOff = 24, kBoxSwing = 28, kHero = 32,
                          kHeroW = 44, kSwingCounter = 48, kBoxSeen = 64, kBoxReward = 68, kBoxStoryStart = 72,
                          kBoxStoryEnd = 76, kRideCounter = 80, kStoryStep = 84, kSeen = 88, kBoxOwned = 92;
}  // namespace vazera_help_pvar

// The unit's update ("U119 help").
void vazera_help_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
