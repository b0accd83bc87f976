// The mobys the boss ship puts into play. Here its shield of phase 4
// ("388 shield 352"): it grows and fades in while the boss is present,
// then shrinks and fades out and is removed; its texture scrolls.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vizod_shield_pvar {
inline constexpr uint64_t kBoss = 0;    // link
inline constexpr uint64_t kFade = 4;    // f32, 0 to 1
inline constexpr uint64_t kScroll = 8;  // i32, 12-bit angle
inline constexpr uint64_t kBlock = 16;
}  // namespace vizod_shield_pvar

namespace vizod_shield_state {
inline constexpr uint8_t kNew = 0, kFadingIn = 1, kUp = 2, kFadingOut = 3, kDone = 4;
}

void vizod_ship_shield_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
