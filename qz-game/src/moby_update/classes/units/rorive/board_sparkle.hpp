// The board sparkle emitter of level 5 ("U203 1139", class 1139): an
// invisible moby that, while the hero rides the hoverboard and the emitter is
// in the camera's view, leaves three type-67 trail sparkles on itself every
// tick. Its first tick hides it and stops its animation. Out of view (or
// without a camera) it draws no random numbers at all. No private block.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// "U203 1139".
void rorive_board_sparkle_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
