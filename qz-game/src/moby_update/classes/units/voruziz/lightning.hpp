// Level 14's sky lightning (class 684, "U501 684"). After its start-up it
// strikes again and again: each strike picks one of the first five points of
// its level spline that are in view, grows a jagged bolt with three branches
// down from 350 units up to that point over ten frames, lets it flicker and
// fade, throws glowing particles at the ground point while it is bright,
// plays the thunder once, and waits 180 frames before the next strike. The
// bolt lives in the game state's lightning record; the frame hook of the
// record "U501 684 bolt" turns it into the two ribbon draw lists (core and
// halo) that the record's effect hook hands on. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizLightningClass = 684;
inline constexpr uint32_t kVoruzizLightningHookAddress = 0x2EDC18;
inline constexpr uint32_t kVoruzizLightningFlag = 104;
inline constexpr uint64_t kVoruzizLightningPoints = 40;
inline constexpr uint64_t kVoruzizLightningPrims = 84;  // a list: the bolt's 39 quads and three branches of 15

namespace voruziz_lightning_pvar {
inline constexpr uint64_t kSpline = 0;  // i32 level path of the candidate strike points
}

namespace voruziz_lightning_state {
inline constexpr uint8_t kStart = 0, kWaitFlow = 1, kWaitPending = 2, kStriking = 3;
}

void voruziz_lightning_update(ServicesContext& ctx, uint64_t row);
// A new bolt when none is shown, then one step of the bolt this moby owns
// and its frame hook and draw asked for.
void voruziz_lightning_strike(ServicesContext& ctx, uint64_t row);
// The bolt's core and halo ribbons into the record's draw lists.
void voruziz_lightning_frame_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
