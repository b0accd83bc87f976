/*
 * Serves what the tick left in the hero record and the game state, writing the results to
 * counters, the saved progress and the held-item record. A queue is moved out of its owner before
 * its entries are handled, so an entry is served once and a second call in the same tick finds
 * nothing. Death events take two steps: one function gathers them into a single ordered list, and
 * another applies that list to the progress record, the help log and the mission counts. Functions
 * that may touch the start state or the held-item record report whether they wrote.
 */
#include "qz-engine/src/gameplay/queue_steps.hpp"

#include <bit>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"

namespace qz::engine::gameplay {

namespace {

constexpr uint8_t kRequestWater = 0;
constexpr uint8_t kRequestCheckpoint = 6;
constexpr uint16_t kCountedOnly = 2;
constexpr uint32_t kRecordedBit = 0x80000000u;
// Equals the length of the mission death array, so a mission number below it is a valid index
// there.
constexpr size_t kMissions = 16;

// A counter of the progress record: unsigned 32 bits kept in a signed word.
void raise(int32_t& counter) {
    // The sum is made on the unsigned bits because signed overflow is undefined: 0x7FFFFFFF goes
    // to 0x80000000, which the signed word holds as a negative number.
    counter = std::bit_cast<int32_t>(game::strict_add(std::bit_cast<uint32_t>(counter), 1));
}

// Clears bit 31 and keeps the other 31: 0x80000005 becomes 5, and a mask without the bit comes
// back unchanged.
int32_t without_recorded_bit(int32_t mask) {
    return std::bit_cast<int32_t>(std::bit_cast<uint32_t>(mask) & ~kRecordedBit);
}

std::string optional_text(bool present, unsigned value) {
    return present ? fmt::format("Some({})", value) : std::string("None");
}

}  // namespace

void count_hits(game::GameState& game, HitCounts& counts) {
    for (const game::HitCountRecord& hit : std::exchange(game.tick_queues.hit_records, {})) {
        uint64_t& n = counts[{hit.class_value, hit.value}];
        n = game::strict_add(n, 1);
    }
}

bool copy_level_counter(const game::GameState& game, uint32_t level, game::StartState& state) {
    // Tested on the full level number, before the modulo below folds it into the counter range.
    if (level >= state.levels.size()) return false;
    // With 20 counters, level 23 reads counter 3 but still writes to its own record, 23.
    const int32_t counter = at(game.tick_queues.level_counters, level % game::kLevelCounters);
    int32_t& saved = progress_counter::level_value(at(state.levels, level));
    if (saved == counter) return false;
    saved = counter;
    return true;
}

void serve_engine_requests(game::HeroRecord& hero, game::GameState& game, uint64_t tick) {
    const std::vector<game::CommandRecord> requests = std::exchange(hero.command_records, {});
    hero.command_cursor = 0;
    for (const game::CommandRecord& r : requests) {
        if (r.kind == kRequestWater) {
            // Without water bodies the request is dropped, not kept for a later tick, since the
            // list has already been emptied.
            if (!game.water_state.water_bodies) continue;
            game::WaterBodies& bodies = *game.water_state.water_bodies;
            using formats::ps2_flush_zero;
            game::water_bodies_hit(bodies, ps2_flush_zero(r.values[0]), ps2_flush_zero(r.values[1]),
                                   ps2_flush_zero(r.values[2]), ps2_flush_zero(r.values[3]), 0, bodies.bodies.size(),
                                   true);
        } else if (r.kind == kRequestCheckpoint) {
            // The tick the mark was posted in; no tick has run before the first.
            game.tick_queues.checkpoint_tick = tick == 0 ? 0 : tick - 1;
            game.tick_queues.checkpoint_value = 0;
        }
    }
}

// The packed words are split low part first: a word of 0x00120001 gives tag 1 and class 0x12, and
// a half of 0x0301 gives mission present 1 and mission 3.
std::vector<DeathEvent> take_death_events(game::HeroRecord& hero) {
    std::vector<DeathEvent> events;
    // A checkpoint request's entry holds the event's two words as the
    // console lays them out: tag and class, then presence and mission.
    for (const game::HeroCheckpointEvent& e : std::exchange(hero.checkpoint.events, {}))
        events.push_back({static_cast<uint16_t>(e.word & 0xFFFFu), static_cast<uint16_t>(e.word >> 16),
                          static_cast<uint8_t>(e.half & 0xFFu), static_cast<uint8_t>(e.half >> 8)});
    for (const game::HeroEvent& e : std::exchange(hero.hero_events, {}))
        events.push_back({e.kind, e.class_id, e.valid, e.source});
    return events;
}

DeathEventsDone serve_death_events(std::span<const DeathEvent> events, game::StartState* start,
                                   game::GameState& game, std::array<uint32_t, 16>& mission_deaths, uint32_t level,
                                   uint64_t tick, uint32_t hero_state) {
    DeathEventsDone done;
    // Null without a start state or when the level has no record; the record-wide counters still
    // rise in the latter case.
    game::LevelProgress* record = start && level < start->levels.size() ? &at(start->levels, level) : nullptr;
    for (const DeathEvent& e : events) {
        if (start) {
            done.start_changed = true;
            if (e.tag == kCountedOnly) {
                raise(progress_counter::first(*start));
                if (record) raise(progress_counter::level_first(*record));
                continue;
            }
            raise(progress_counter::second(*start));
            if (record) raise(progress_counter::level_second(*record));
            for (game::ProgressRecord& entry : start->records_16) entry.word = without_recorded_bit(entry.word);
        } else if (e.tag == kCountedOnly) {
            continue;
        }
        for (size_t i = 0; i < game::kHelpLogEntries; ++i) {
            // The entry is a local copy, so the cleared mask takes effect through the write back
            // below.
            game::ProgressRecord entry = game::help_log_entry(game.help_state, i);
            entry.word = without_recorded_bit(entry.word);
            game::set_help_log_entry(game.help_state, i, entry);
        }
        // A mission of 16 or more is not counted, yet the line below still prints its number.
        if (e.mission_present != 0 && e.mission < kMissions) {
            uint32_t& n = at(mission_deaths, e.mission);
            n = game::strict_add(n, 1);
        }
        // The killer class is printed for tag 1 alone; tag 0 with mission 3 reads "killer class
        // None, mission Some(3)".
        done.lines += fmt::format("gameplay: tick {}: Brannik died in state {:#x} (killer class {}, mission {})\n",
                                  tick, hero_state, optional_text(e.tag == 1, e.killer_class),
                                  optional_text(e.mission_present != 0, e.mission));
    }
    return done;
}

bool refresh_held_weapon(HeldWeapon& held, const AmmoTable* table, const game::StartState* start,
                         const game::HeroRecord& hero) {
    const uint32_t item = hero.current_item_id;
    // Item 0, an item past the table and a missing table all give a null entry, which counts as
    // not shown.
    const AmmoEntry* entry = table && item > 0 && item < table->entries.size() ? &table->entries[item] : nullptr;
    const bool shown = entry && entry->present != 0 && hero.active_body == 0;
    HeldWeapon now;
    now.shown = shown ? 1 : 0;
    now.item = game::wrapping_cast<uint16_t>(item);  // the HUD keeps 16 bits
    if (shown) {
        // An item without an ammo slot, or no start state, shows 0 rounds.
        now.ammo = start && item < start->ammo.size() ? std::bit_cast<uint32_t>(start->ammo[item]) : 0;
        now.value = entry->value;
    }
    // While the record is hidden, only becoming shown rewrites it, so changing items unseen
    // returns false. A shown record is rewritten when it hides or when a value differs, such as
    // ammo going from 12 to 11.
    const bool rewrite = held.shown == 0 ? shown
                                         : !shown || held.ammo != now.ammo || held.item != now.item ||
                                               held.value != now.value;
    if (!rewrite) return false;
    held = now;
    return true;
}

}  // namespace qz::engine::gameplay
