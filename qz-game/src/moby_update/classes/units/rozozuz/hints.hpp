// The rozozuz tutorial hints (class 1341): an invisible manager placed once
// on the first playable level. Every tick it watches the hero, the game's
// progress and a few level objects and raises the level's tutorial texts
// through the help requests, each limited by its hint slot (its count, its
// minute stamp, its level mask). It draws nothing and has no collision.
//
// Private block (grown with zeros before a write; a word past its end reads
// as the default given):
//   20 u32  cleared at the start
//   24 i32  a countdown, lowered by one a tick down to 0 (0 past the end)
//   32 i32  the level cuboid of the wall-jump hint's first box (-1 none, 0 past the end)
//   36 i32  its second box
//   40 u32  the wall-jump hint is off while non-zero (0 past the end); cleared at the start
//   44 i32  the wall-jump counter (0 past the end)
//   48 i32  the bolt-crank box, 52 i32 the bolt-crank counter
//   56 i32  the look-stance box, 60 i32 the long-play box
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRozozuzHintsClass = 1341;
// The classes the bolt-crank and the health rules look for.
inline constexpr uint16_t kRozozuzBoltClass = 280, kRozozuzHealthClass = 806;

namespace rozozuz_hints_pvar {
inline constexpr uint64_t kCleared = 20, kCountdown = 24, kWallBoxA = 32, kWallBoxB = 36, kWallOff = 40,
                          kWallCounter = 44, kCrankBox = 48, kCrankCounter = 52, kLookBox = 56, kLongPlayBox = 60;
}  // namespace rozozuz_hints_pvar

// The wall-jump counter: the i32 at 44, 0 when the block is shorter than 48.
int32_t rozozuz_hints_counter(const ServicesContext& ctx, uint64_t row);
// Writes the counter, first growing the block to 48 bytes with zeros.
void rozozuz_hints_set_counter(ServicesContext& ctx, uint64_t row, int32_t value);
// Whether the hero stands in the wall-jump hint's second box (the cuboid at
// 36, 0 past the end of the block; -1 answers false).
bool rozozuz_hints_hero_in_box(const ServicesContext& ctx, uint64_t row);

// The unit's update ("U82").
void rozozuz_hints_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
