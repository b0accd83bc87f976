// The level's talk tables and talk slots, installed when a level starts and
// again after a death: the characters' scripts read from the level's
// overlay, the placed mobys that carry a talk slot, and the progress
// snapshot the interaction screens show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-engine/src/level/level_seed_data.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine::gameplay {

// The level's overlay, read and parsed ("reading <path>: ...", "parsing the
// overlay: ...").
Res<formats::LevelOverlay> load_vendor_overlay(const std::filesystem::path& data_dir, uint32_t level);

// The (moby row, talk slot) pairs of the placed mobys whose word at 0x74 is
// not -1 and that the moby table created (`instance_map`: per placed
// instance, its moby row).
std::vector<std::pair<uint64_t, int32_t>> talk_slot_pairs(std::span<const formats::MobyInstanceRecord> placed,
                                                          std::span<const std::optional<uint64_t>> instance_map);

// Installs the level's talk tables in the game state (a level without them
// keeps the previous ones and its talk stays off), takes the level block's
// list and word when the level carries the block, enters the talk slots
// and refreshes the progress snapshot when there is a progress record.
// Returns the lines for standard output and standard error.
struct InteractionInstall {
    std::string out;
    std::string err;
};
InteractionInstall install_interaction_tables(game::GameState& game, const std::filesystem::path& data_dir,
                                              uint32_t level, std::span<const formats::MobyInstanceRecord> placed,
                                              std::span<const std::optional<uint64_t>> instance_map,
                                              const StartState* start,
                                              const std::optional<LevelBlock>& block = std::nullopt);

// Shares the level's message texts (as the HUD read them, in the game's
// language) as the game state's text table, which the talk, the prompts and
// the captions look their texts up in; none (a level without texts): every
// lookup gives the missing message's text.
void install_level_text(game::GameState& game, std::span<const formats::TextMessage> messages);

}  // namespace qz::engine::gameplay
