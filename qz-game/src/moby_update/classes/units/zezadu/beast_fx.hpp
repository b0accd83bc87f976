// The swamp beast's effects that are not mobys: the quads of its beam, its
// shimmer, its fire line and its shock rings, drawn from the beast's (or the
// ring's) private block and the game state's beast-effect block. Plain
// single precision, the ring's angle steps in console additions.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

// The effect records' console addresses.
namespace beast_fx_hook {
inline constexpr uint32_t kRing = 0x30dcf0, kFireLine = 0x312420, kShimmer = 0x312dc8, kTongue = 0x317910,
                          kBeam = 0x3131b0;
}

// The draw of the record at `address` for the moby: the beam's own list,
// one batch for the others, none for a moby outside the table, a block
// shorter than the draw needs or another address.
std::vector<FxPrimBatch> zezadu_beast_fx_hook_draw(const MobyArray& table, const GameState& game, uint32_t address,
                                                   uint64_t moby);

// The draws themselves (the beast's index; the ring's for the ring).
std::vector<FxPrimBatch> zezadu_beast_fx_beam_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_fire_line_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_shimmer_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_ring_draw(const MobyArray& table, const GameState& game, uint64_t moby);

// ((x + pi) / 2 pi - its whole part) * 2 pi - pi, in that order.
float beast_fx_wrap(float x);

}  // namespace qz::game
