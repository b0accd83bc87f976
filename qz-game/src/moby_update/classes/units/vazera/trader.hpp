// The vazera trader (class 786) and its companion (class 56) at its hand: it
// talks to the hero through its interaction block, offers a help hint to a
// hero without item 5, and, once its trade is done (item 5 handed over), is
// gone on every later visit. Dialog result 0 marks its group done and commits
// a level cuboid; result 2 puts it away, asks the level flow for its step 10
// and leads to the trade. A camera move (state 3, set from outside) blends
// the scene camera between two level cuboids and fades out and in again.
//
// Private variables (grown to 392 bytes every tick):
//   0..63    the interaction block (4 i16: the dialog result)
//   336 i32  the level cuboid committed after result 0
//   340 i32  the cuboid that widens the conversation's reach
//   344, 348 i32 the camera move's two level cuboids
//   362 i16  the idle animation's countdown
//   376 i32  the companion's row (0: none)
//   380 f32  the fade level; 384 f32 the blend position; 388 its speed
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazeraTraderClass = 786, kVazeraTraderCompanionClass = 56;

namespace vazera_trader_pvar {
inline constexpr uint64_t kResult = 4, kCommit = 336, kReach = 340, kCameraFrom = 344, kCameraTo = 348,
                          kCompanion = 376, kFade = 380, kBlend = 384, kBlendSpeed = 388, kBlock = 392;
}  // namespace vazera_trader_pvar

namespace vazera_trader_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kTalking = 2, kCamera = 3, kFadeBack = 4, kTraded = 5;
}  // namespace vazera_trader_state

// Commits level cuboid n (its position and its angles) as the restart
// point; nothing for a negative n or a cuboid the level lacks.
void trader_apply_cuboid(ServicesContext& ctx, int32_t index);

// The trader's update ("U114 786").
void zezadu_small_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
