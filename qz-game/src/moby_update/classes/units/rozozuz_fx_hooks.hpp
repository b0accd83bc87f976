// Effect hooks of level 1 whose records have no update of their own: what
// the effect pass draws for the mobys that queue them.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

inline constexpr uint16_t kGlowQuadRecord = 255;  // "1510 glow"

// "1510 glow": one quad whose four corners the owning unit keeps as twelve
// floats at private offsets 40 to 87, uvs (0, 0) (0, 1) (1, 0) (1, 1), red
// (255, 32, 32, 32) at every corner; effect texture 11, mode 1. None for a
// row outside the table or a block of 87 bytes or less.
FxBatch glow_quad_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
