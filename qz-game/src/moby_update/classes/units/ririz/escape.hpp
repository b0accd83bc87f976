// The escape of level 6: for now the countdown's frame hook, which shows the
// frames left on screen each frame the controller queues it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace escape_pvar {
inline constexpr uint64_t kFramesLeft = 0xb4;  // i32: the countdown
}  // namespace escape_pvar

// The countdown text at (250, 375), pulsing between red and grey, for a
// controller whose block is longer than 195 bytes; nothing otherwise.
void escape_countdown_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
