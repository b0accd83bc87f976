/*
 * Fills the game state with what talking to characters needs, turning failures into printed lines
 * rather than returned errors. The install step loads the overlay, looks for talk tables in its
 * sections, then applies the level block, the slot pairs and the progress snapshot. A failed
 * overlay skips only the talk tables; the later steps still run. Tables and texts are held through
 * pointers to const, so installing replaces them whole instead of editing them in place.
 */
#include "qz-engine/src/gameplay/interaction_tables.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"

namespace qz::engine::gameplay {

Res<formats::LevelOverlay> load_vendor_overlay(const std::filesystem::path& data_dir, uint32_t level) {
    auto bytes = read_level_file(data_dir, level, "overlay.bin");
    if (!bytes) return Err{std::move(bytes).error()};
    auto overlay = formats::read_level_overlay(*bytes);
    // The parse error is rebuilt from its message so that it can carry the context; a read error
    // is passed on as it came.
    if (!overlay) return Err{Error(overlay.error().message()).context("parsing the overlay")};
    return std::move(overlay).value();
}

std::vector<std::pair<uint64_t, int32_t>> talk_slot_pairs(std::span<const formats::MobyInstanceRecord> placed,
                                                          std::span<const std::optional<uint64_t>> instance_map) {
    std::vector<std::pair<uint64_t, int32_t>> pairs;
    for (size_t i = 0; i < placed.size() && i < instance_map.size(); ++i) {
        const int32_t slot = placed[i].i32(0x74);
        // Only -1 means no slot, so slot 0 counts. Slots {-1, 4, 7} with rows {0, none, 2} give
        // the single pair (2, 7).
        if (slot != -1 && instance_map[i]) pairs.emplace_back(*instance_map[i], slot);
    }
    return pairs;
}

InteractionInstall install_interaction_tables(game::GameState& game, const std::filesystem::path& data_dir,
                                              uint32_t level, std::span<const formats::MobyInstanceRecord> placed,
                                              std::span<const std::optional<uint64_t>> instance_map,
                                              const StartState* start, const std::optional<LevelBlock>& block) {
    InteractionInstall r;
    auto overlay = load_vendor_overlay(data_dir, level);
    if (!overlay) {
        r.err += fmt::format("interact: overlay not read ({}): NPC talk disabled\n", overlay.error().alternate());
    } else if (std::optional<game::TalkTables> tables = game::talk_tables_from_overlay(overlay->sections); !tables) {
        r.err += "interact: talk tables not found in the overlay: NPC talk disabled\n";
    } else {
        size_t lists = 0;
        // Must come before the tables are moved into the game state below. Empty lists are left
        // out of the printed count.
        for (const auto& l : tables->node_lists) lists += l.empty() ? 0 : 1;
        r.out += fmt::format("interact: talk tables: {} node lists, level ranges [{}]\n", lists,
                             fmt::join(tables->level_ranges, ", "));
        game.level_tables = std::make_shared<const game::TalkTables>(std::move(*tables));
    }
    install_level_block_list(game, block);
    const auto pairs = talk_slot_pairs(placed, instance_map);
    std::string listed;
    for (const auto& [moby, slot] : pairs) listed += fmt::format("{}({}, {})", listed.empty() ? "" : ", ", moby, slot);
    r.out += fmt::format("interact: {} talk slots (instance +0x74): [{}]\n", pairs.size(), listed);
    // Keyed by moby row: if two pairs name the same row, the later one wins.
    for (const auto& [moby, slot] : pairs) game.interaction_slots[moby] = slot;
    if (start) refresh_progress_snapshot(game, start->progress);
    return r;
}

void install_level_text(game::GameState& game, std::span<const formats::TextMessage> messages) {
    // Copies the messages, so the span need not outlive the call.
    game.text_table = std::make_shared<const game::TextTable>(messages.begin(), messages.end());
}

}  // namespace qz::engine::gameplay
