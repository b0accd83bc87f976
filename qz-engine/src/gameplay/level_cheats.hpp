// The level's move codes and the cheat switches handed to the tick at level
// start: the twelve sequences of the level overlay's cheat tables, the
// switches of the saved progress, and recognition switched on while either
// of the progress flags 28 and 29 is set.
#pragma once

#include <filesystem>
#include <string>

#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/menus/cheat_tables.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {

// Entry i is sequence i (event i).
game::CheatList cheat_list_of(const game::CheatTables& tables);
// The tick's cheat fields at level start: the codes when it has none yet,
// the switches and the recognition flag from the start state (none: off).
void apply_level_cheats(game::TickState& tick, const game::CheatTables& tables, const StartState* start);
// The cheat tables of the level's overlay (through the reference overlay's
// address map when level 1's overlay reads); empty tables when the overlay
// is missing or does not parse. With a move code, `line` gets the line the
// level start prints.
game::CheatTables level_cheat_tables(const std::filesystem::path& data_dir, uint32_t level, std::string& line);

}  // namespace qz::engine::gameplay
