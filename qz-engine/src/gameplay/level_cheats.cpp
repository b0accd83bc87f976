/*
 * Reads a level's cheat tables from its overlay and hands them to the tick together with the saved
 * switches. The tables are turned into the tick's shared list only when it holds no codes yet. A
 * failed read or parse ends in empty tables without a message.
 */
#include "qz-engine/src/gameplay/level_cheats.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine::gameplay {

game::CheatList cheat_list_of(const game::CheatTables& tables) {
    std::vector<game::CheatEntry> list;
    const size_t n = std::min(tables.sequences.size(), game::kCheatSequenceCount);
    // Empty sequences keep their place, so event numbers stay equal to indices: with sequence 1
    // empty, sequence 2 is still event 2.
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint8_t>& s = tables.sequences[i];
        list.push_back({std::vector<uint32_t>(s.begin(), s.end()), game::narrow<uint32_t>(i)});
    }
    return std::make_shared<const std::vector<game::CheatEntry>>(std::move(list));
}

void apply_level_cheats(game::TickState& tick, const game::CheatTables& tables, const StartState* start) {
    // A list that already has entries is kept, so calling this again only renews the switches.
    if (!tick.cheats || tick.cheats->empty()) tick.cheats = cheat_list_of(tables);
    if (!start) return;
    const game::StartState& s = start->progress;
    tick.options.cheats_enabled = s.flag_28 != 0 || s.flag_29 != 0 ? 1 : 0;
    tick.options.cheat_progress = s.record_7;
    // The hero holds his own copy of the switches, so both are set together.
    tick.hero.cheat_progress = s.record_7;
}

game::CheatTables level_cheat_tables(const std::filesystem::path& data_dir, uint32_t level, std::string& line) {
    auto overlay = read_level_file(data_dir, level, "overlay.bin");
    if (!overlay.ok()) return {};
    auto reference = read_level_file(data_dir, 1, "overlay.bin");
    Res<MenuData> image = reference.ok() ? load_menu_data(*overlay, *reference) : load_overlay_image(*overlay);
    if (!image.ok()) return {};
    game::CheatTables tables = game::read_cheat_tables(*image);
    const auto codes = std::count_if(tables.sequences.begin(), tables.sequences.end(),
                                     [](const std::vector<uint8_t>& s) { return !s.empty(); });
    // Tables without a move code are still returned with their entries and block; `line` is then
    // left untouched.
    if (codes == 0) return tables;
    line = fmt::format("gameplay: cheat tables: {} move codes, {} entries, {} block bytes\n", codes,
                       tables.entries.size(), tables.block.size());
    return tables;
}

}  // namespace qz::engine::gameplay
