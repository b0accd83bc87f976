// The snapshot of the moby table as the frame hands it out: the table's own
// records with the game state's blend snapshots, grid and shared level record.
#pragma once

#include "qz-game/src/moby_runtime/anim_snapshot.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

MobyAnimSnapshot moby_anim_snapshot(const MobyArray& table, const GameState& state);

}  // namespace qz::game
