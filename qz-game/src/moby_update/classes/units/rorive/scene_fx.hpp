// The cut-scene effect object of level 5 ("U220 1550", class 1550): nothing
// in play; while cut-scene 10 or 11 plays with more than three actors it
// gives the fourth actor its motion effect every tick. No private block.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRoriveSceneFxClass = 1550;

void rorive_scene_fx_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
