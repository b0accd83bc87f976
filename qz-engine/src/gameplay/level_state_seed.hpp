// Level start's seeding of the game state from the loaded level, the
// progress play begins with and the travel that brought the hero here: the
// level flags of every level, how the level was entered, the per-level
// value record and address set, the ripple module, the level's shared
// assets, the progress values of the level and the placed mobys' groups.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_seed_data.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/moby/spawn_rule.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine {
struct LevelData;
}

namespace qz::engine::gameplay {

// For every level record and every set bit k of its flag bitmap (its
// killed-ever bits), flag k of that level.
void apply_start_level_flags(game::GameState& state, const game::StartState& start);

// The level-entry kind of a level entered with the ship landing.
inline constexpr uint32_t kShipLandingEntry = 6;

// The travel module's landing latch: process-wide, clear until the travel
// module sets it (its plug-in owns it; nothing here sets it).
bool travel_landing_latched();
void set_travel_landing_latch(bool latched);

// Whether this level was entered by a ship arrival: with a travel state and
// the landing latch clear, its arrival flag while an entry is pending, or its
// landing flag while none is.
bool entered_by_ship_landing(const TravelState* travel, bool landing_latch);

// The ripple module's own copy of the level's ripple data, and the module
// made from it: a fresh table and its state word not yet initialised.
LevelRippleData clone_ripple_data(const LevelRippleData& data);
game::RippleModule ripple_module_new(const LevelRippleData& data);

// The level's four shared assets, as new references (absent ones stay
// absent).
void install_level_assets(game::GameState& state, const LevelData& level);

// The level block into the game state: its list (a new shared copy) as the
// help block's shared words, its word, its bytes, and the present byte 1;
// without the block nothing changes.
void install_level_block(game::GameState& state, const std::optional<LevelBlock>& block);
// The talk tables' copy of it: the list and the word only.
void install_level_block_list(game::GameState& state, const std::optional<LevelBlock>& block);

// What the start state gives the level's game state: the bolt count, the
// bolt-doubling word, the 40 gold-item flags and, when it has a record of
// the level, the level's counter (slot level mod 20) and, per slot word with
// a non-zero high half, that half under (level, slot).
void seed_start_state_values(game::GameState& state, const game::StartState& start, uint32_t level);

// The level's progress view: its record's when the start state has one,
// else an empty one.
formats::SpawnProgress start_level_entry(const StartState* start, uint32_t level);

// The group entries of the placed instances before the adopted one (all of
// them without an adoption) and the slot table they filled, into the game
// state.
void seed_instance_groups(game::GameState& state, std::span<const formats::MobyInstanceRecord> placed,
                          const AdoptedInstance* adopted, const StartState* start, uint32_t level);

}  // namespace qz::engine::gameplay
