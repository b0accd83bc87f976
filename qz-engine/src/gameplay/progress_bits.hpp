// The level progress the game logic keeps while a level runs, saved into the
// progress record after every tick: the destroyed mobys of every level as
// the level's killed bits, and the current level's slot values.
#pragma once

#include <cstdint>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/progress.hpp"

namespace qz::engine::gameplay {

// Every (level, spawn id) of the game state's destroyed set whose level has
// a record and whose id is a bit of it (0 to 2047) sets that bit. Of the
// current level's 64 slots, each whose entry in the game state's slot table
// is not 0 takes it as its first value, and each that the per-level value
// map holds under (level, slot) takes that as its second. True when a value
// changed.
bool save_progress_bits(const game::GameState& game, uint32_t level, game::StartState& state);

}  // namespace qz::engine::gameplay
