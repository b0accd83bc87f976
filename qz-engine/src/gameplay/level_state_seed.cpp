/*
 * Copies level, travel and saved-progress data into the game state at level start, one independent
 * step per function. The steps write straight into the state they are given and hand back nothing,
 * while the entry check, the ripple builders and the progress lookup return values for the caller
 * to place. Absent input mostly means an early return that leaves the state as it was. The landing
 * latch is the one piece of process-wide state here, kept atomic and apart from the game state.
 */
#include "qz-engine/src/gameplay/level_state_seed.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/queue_steps.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"
#include "core/src/checked.hpp"

namespace qz::engine::gameplay {

namespace {

std::atomic<bool> g_landing_latch{false};

constexpr size_t kLevelFlags = 2048;

}  // namespace

void apply_start_level_flags(game::GameState& state, const game::StartState& start) {
    for (size_t level = 0; level < start.levels.size(); ++level) {
        const std::array<uint8_t, 256>& bits = start.levels[level].killed_bits;
        // Bits are read lowest first within each byte, so k = 19 tests bit 3 of byte 2. The 256
        // bytes give exactly the 2048 flags, which keeps k / 8 in range.
        for (size_t k = 0; k < kLevelFlags; ++k)
            if ((bits[k / 8] >> (k % 8) & 1) != 0)
                state.destroyed_ids.insert({static_cast<int32_t>(level), static_cast<int16_t>(k)});
    }
}

bool travel_landing_latched() { return g_landing_latch.load(); }
void set_travel_landing_latch(bool latched) { g_landing_latch.store(latched); }

bool entered_by_ship_landing(const TravelState* travel, bool landing_latch) {
    // A set latch wins over both travel flags, so the answer is then false whatever the travel
    // state holds.
    if (!travel || landing_latch) return false;
    const bool pending = travel->transition.has_value();
    return pending ? travel->arrival != 0 : travel->landing != 0;
}

LevelRippleData clone_ripple_data(const LevelRippleData& data) { return LevelRippleData{data.records}; }

game::RippleModule ripple_module_new(const LevelRippleData& data) {
    game::RippleModule module;
    module.records = data.records;
    module.state = game::kRippleNotInitialised;
    return module;
}

void install_level_assets(game::GameState& state, const LevelData& level) {
    state.level_resources.records = level.shared_assets;
}

void install_level_block(game::GameState& state, const std::optional<LevelBlock>& block) {
    if (!block) return;
    // The list and the word go through the shared helper, so this path and the talk tables' copy
    // stay in step.
    install_level_block_list(state, block);
    state.level_seed.block_present = 1;
    state.level_seed.block_bytes = block->bytes;
}

void install_level_block_list(game::GameState& state, const std::optional<LevelBlock>& block) {
    if (!block) return;
    // A new vector is allocated rather than the old one edited, so whoever still holds the earlier
    // pointer keeps its contents unchanged.
    state.help_state.shared_words = std::make_shared<const std::vector<uint64_t>>(block->list);
    state.level_seed.block_word = block->word;
}

void seed_start_state_values(game::GameState& state, const game::StartState& start, uint32_t level) {
    state.bolts = start.bolts;
    state.bolt_drop_state.back() = start.bolt_doubling;
    state.gold_weapons_at_entry.assign(start.gold_weapon_flags.begin(), start.gold_weapon_flags.end());
    // Bolts, doubling word and gold flags are already set by now; only the per-level values below
    // need a record.
    if (level >= start.levels.size()) return;
    const game::LevelProgress& record = start.levels[level];
    // The counter slot wraps, while the pair keys below keep the full level number.
    at(state.tick_queues.level_counters, level % game::kLevelCounters) =
        progress_counter::level_value(record);
    for (size_t slot = 0; slot < record.short_pairs.size(); ++slot) {
        const int16_t high = record.short_pairs[slot][1];
        // A zero half writes nothing, so an entry already stored under that key stays.
        if (high != 0) state.destroyed_by_level[{static_cast<int32_t>(level), uint64_t{slot}}] = high;
    }
}

formats::SpawnProgress start_level_entry(const StartState* start, uint32_t level) {
    if (!start || level >= start->progress.levels.size()) return game::level_entry_record(std::nullopt);
    const std::vector<std::vector<uint8_t>> table = moby_level_table(*start);
    return game::level_entry_record(std::span<const uint8_t>(table[level]));
}

void seed_instance_groups(game::GameState& state, std::span<const formats::MobyInstanceRecord> placed,
                          const AdoptedInstance* adopted, const StartState* start, uint32_t level) {
    // The adopted index is capped to the list: with 8 placed mobys, index 5 walks the first 5 and
    // index 12 all 8.
    const uint64_t n = adopted && adopted->present != 0 ? std::min<uint64_t>(adopted->index, placed.size())
                                                        : placed.size();
    formats::SpawnProgress entry = start_level_entry(start, level);
    const std::vector<formats::SpawnEntry> entries =
        formats::instance_group_entries(placed, static_cast<size_t>(n), entry);
    std::vector<game::InstanceGroupEntry> groups;
    groups.reserve(entries.size());
    for (const formats::SpawnEntry& e : entries) groups.push_back({e.start_value, e.kept_value, e.group_slot, e.spawn});
    state.level_seed.instance_groups = std::move(groups);
    // Read after the walk above, which fills the slot table in this same entry.
    state.level_seed.group_slots = entry.group_slots;
}

}  // namespace qz::engine::gameplay
