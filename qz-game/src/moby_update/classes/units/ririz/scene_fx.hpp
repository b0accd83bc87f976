// The cut-scene effect object of level 6 ("U249 1551", class 1551): nothing
// in play; during the first 127 scaled frames of cut-scene 5, with more than
// two actors, it gives the third actor its motion effect every tick. No
// private block.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRirizSceneFxClass = 1551;

void ririz_scene_fx_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
