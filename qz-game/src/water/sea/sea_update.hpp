// The sea and liquid update (update kind 77): the class routine of every moby
// of one of the 27 sea kinds, the update code's table parameter its row.
// Each tick it animates the kind's slot in the game state (phases, heights,
// fade) from the kind's record and the hero's position and queues a draw
// call for the moby, which the engine's sea renderer consumes to draw the
// kind that frame. The lava of level 8 also watches the hero fall through
// its surface: the hero snapshot is marked, a splash and a burst of sparks
// rise. Plain single precision, but for the sparks' lifetimes (a console
// product).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// The draw call of row `row`: row x 256 + 6, on the moby.
constexpr uint32_t sea_draw_call_code(uint64_t row) { return static_cast<uint32_t>(row * 256 + 6); }

// Adds rate / 60 (rate x 0.016666668) to each phase; a phase above 1 then
// has 1 taken off, one below -1 has 1 added.
void sea_phase_pair_advance(std::array<float, 2>& phases, const std::array<float, 2>& rate);

void sea_update(ServicesContext& ctx, uint64_t slot, uint8_t entry);

}  // namespace qz::game
