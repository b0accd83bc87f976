// The level-15 giant pad ("U500 1451", classes 1451 and 1899): where the
// hero boards the giant robot body and leaves it. The giant stays hidden
// (out of view, out of the grid, flag 0x1) until the hero, standing at the
// pad in his own body, presses the action button on its message ("15012");
// then the giant shows, the hero takes body 2 inside it and the level flow
// plays its boarding scene. Inside the giant the pad offers the way out
// ("15013"): the giant hides again and the hero is back in body 0. On
// level 18 the pad boards only, and rests once its group is done.
//
// Block (level data, never grown; under 100 bytes the pad does nothing): 96
// the giant (i32 moby row, -1: the pad removes itself); 104 (i32) set to -1
// at start-up when the block holds it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviGiantPadClass = 1451;
inline constexpr uint16_t kRaroviGiantPadSecondClass = 1899;

namespace rarovi_giant_pad_pvar {
inline constexpr uint64_t kGiant = 96;
inline constexpr uint64_t kBlock = 100;
inline constexpr uint64_t kCleared = 104;
}  // namespace rarovi_giant_pad_pvar

namespace rarovi_giant_pad_state {
inline constexpr uint8_t kSetup = 0, kArming = 1, kReady = 2, kDone = 3;
}  // namespace rarovi_giant_pad_state

// The message box owner the pad posts its texts as.
inline constexpr int32_t kRaroviGiantPadOwner = 4;

// "U500 1451".
void rarovi_giant_pad_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
