// The three zurorad talking characters (classes 1130, 1144, 1283). Each
// stands at its place idling with head and body tracking, talks to the hero
// through its interaction block, records the outcome and, at its end, plays
// its cinematic or shows its message and leaves the level through a
// level-flow request.
//
//   1130: its interaction block at +32; after the first conversation it
//         stands at the level matrix named at +384 (level byte 44 keeps it
//         there on later visits); outcome 3 plays cinematic 10, shows
//         message 8008 and commits the hero's place.
//   1144: its block at +32; the hero coming within 8 marks its group done;
//         outcome 4 plays cinematic 9.
//   1283: its block at +0; entry state 2 commits the level matrix named at
//         +72 and wakes the moby named at +80; outcome 3 asks for the level
//         flow's step 10 and then hands over item 27; outcome 4 takes the
//         hero's health bar away.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kZuroradTalker1130Class = 1130, kZuroradTalker1144Class = 1144,
                          kZuroradTalker1283Class = 1283;

namespace zurorad_talker_pvar {
// The interaction blocks.
inline constexpr uint64_t kBlock1130 = 32, kBlock1144 = 32, kBlock1283 = 0;
// Fields inside a block.
inline constexpr uint64_t kOutcome = 4, kFinalMark = 8, kRadius = 12, kEntry = 54, kScript = 68;
inline constexpr uint64_t kPlace1130 = 384;
inline constexpr uint64_t kCommit1283 = 72, kWake1283 = 80;
inline constexpr uint64_t kSize1130 = 400, kSize1144 = 412, kSize1283 = 380;
}  // namespace zurorad_talker_pvar

void talker_1130_update(ServicesContext& ctx, uint64_t row);
void talker_1144_update(ServicesContext& ctx, uint64_t row);
void talker_1283_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
