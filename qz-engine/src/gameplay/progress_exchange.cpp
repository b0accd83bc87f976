/*
 * Carries progress between the saved start state, the hero status and the running game around a
 * tick. progress_before copies the saved values into the hero record and the game state's mirrors,
 * progress_after copies back what the tick changed, and progress_writes drains the game's change
 * log into the start state. Most steps that write reach their resource through
 * resource_bypass_change and then call resource_mut only if something differed, which is what
 * reports the change to the world. Each copy helper therefore returns whether it changed anything,
 * and those results must not be lost on the way up.
 */
#include "qz-engine/src/gameplay/progress_exchange.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/help_voice.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/gameplay/play_trace.hpp"
#include "qz-engine/src/gameplay/progress_bits.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/queue_steps.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/hero/melee/wrench_swing.hpp"

namespace qz::engine::gameplay {

namespace {

using game::ProgressKind;

constexpr size_t kCheats = 12;
// An event kind of 0 is a cheat switched off and 1 one switched on; 2 means that no toggle is
// waiting.
constexpr uint8_t kNoCheat = 2;
constexpr int32_t kCheatMessage = 0x4fbf;
constexpr uint32_t kCheatMessageTicks = 180;

// The metal detector's 32 caches of a level: two four-bit counters a byte,
// the odd cache in the high nibble. They share the level's 16 bytes with
// the detector's flags, which the game state mirrors before each tick.
void raise_dig_counter(game::LevelProgress& level, uint64_t cache) {
    // Caches count from 1. Zero has to be turned away before the subtraction below, which would
    // wrap around in unsigned arithmetic.
    if (cache < 1 || cache > 32) return;
    uint8_t& b = level.flags_3008[(cache - 1) / 2];
    const unsigned shift = cache % 2 == 1 ? 4 : 0;
    const unsigned n = (b >> shift) & 0xFu;
    // The counter stops at 15, because one more would carry into the other cache's nibble. With
    // the byte at 0x2F, cache 1 raises it to 0x3F, while cache 2 is already full and leaves it
    // alone.
    if (n < 15) b = uint8_t((b & ~(0xFu << shift)) | (n + 1) << shift);
}

constexpr size_t kAudioEntryKindAt = 48;
constexpr uint32_t kMaskEntryKind = 175;
constexpr size_t kVendorEntries = 8;
// Only the low 48 bits count, so a melee value with nothing but higher bits set is treated as
// zero.
constexpr uint64_t kMeleeValueMask = 0xFFFF'FFFF'FFFFull;  // the hero's 48-bit held-wrench value

// The hero's per-item counters added into the start state's (unsigned
// 32-bit) array and zeroed, when any is not 0; true then.
bool add_item_counters(std::array<uint32_t, game::kHeroProgressItems>& hero,
                       std::array<int32_t, game::kProgressItems>& into) {
    if (std::all_of(hero.begin(), hero.end(), [](uint32_t c) { return c == 0; })) return false;
    // The loop runs over the hero's array, so the target must be at least as long. The sum is
    // formed unsigned and its bits stored back as signed, so a total above 2147483647 reads as
    // negative there.
    for (size_t i = 0; i < hero.size(); ++i)
        into[i] = static_cast<int32_t>(game::strict_add(static_cast<uint32_t>(into[i]), hero[i]));
    // Without this the next call would add the same counts a second time.
    hero.fill(0);
    return true;
}

void print_lines(const std::string& lines) {
    if (lines.empty()) return;
    std::fputs(lines.c_str(), stdout);
    // Flushed at once, so the lines show up promptly even when stdout is redirected and fully
    // buffered.
    std::fflush(stdout);
}

}  // namespace

// Gives the text used in the "game write" lines. The doubled braces are fmt's escape for a single
// one: level 3 with bolt 1 reads "GoldBolt { level: 3, index: 1 }".
std::string game_write_text(const game::ProgressChange& w) {
    switch (w.kind) {
        case ProgressKind::ClearFlag: return fmt::format("ClearFlag({})", w.index);
        case ProgressKind::Flag: return fmt::format("Flag({}, {})", w.index, w.small);
        case ProgressKind::GoldWeapon: return fmt::format("GoldWeapon({})", w.index);
        case ProgressKind::UnlockPlanet: return fmt::format("UnlockPlanet({})", w.index);
        case ProgressKind::Talked: return fmt::format("Talked({}, {})", w.index, w.value);
        case ProgressKind::GoldBolt: return fmt::format("GoldBolt {{ level: {}, index: {} }}", w.index, w.extra);
        case ProgressKind::GiveItem: return fmt::format("GiveItem {{ item: {}, equip: {} }}", w.index, w.small);
        case ProgressKind::SkillPoint: return fmt::format("SkillPoint({})", w.index);
        case ProgressKind::Owned: return fmt::format("Owned({}, {})", w.index, w.small);
        case ProgressKind::Acquired: return fmt::format("Acquired({}, {})", w.index, w.small);
        case ProgressKind::MaxHp: return fmt::format("MaxHp({})", w.value);
        case ProgressKind::MetalDetectorDig:
            return fmt::format("MetalDetectorDig {{ level: {}, cache: {} }}", w.index, w.small);
    }
    // Reached by the kinds that have no case above; they show their name and index only.
    return fmt::format("{}({})", game::progress_kind_name(w.kind), w.index);
}

// Applies one logged change. The index comes from the game logic, so it is checked against the
// array it addresses, and a write that falls outside is dropped silently. The meaning of the index
// depends on the kind: a flag, an item, a planet or a level.
void apply_game_write(game::StartState& s, const game::ProgressChange& w) {
    const uint64_t i = w.index;
    switch (w.kind) {
        case ProgressKind::ClearFlag:
            if (i < s.progress_bytes.size()) s.progress_bytes[i] = 0;
            break;
        case ProgressKind::Flag:
            if (i < s.progress_bytes.size()) s.progress_bytes[i] = w.small;
            break;
        case ProgressKind::GoldWeapon:
            if (i < s.gold_weapon_flags.size()) s.gold_weapon_flags[i] = 1;
            break;
        case ProgressKind::UnlockPlanet:
            if (i < s.planet_flags.size()) game::unlock_planet(s, uint32_t(i));
            break;
        case ProgressKind::Talked:
            if (i < s.interaction_records.size()) s.interaction_records[i][0] = w.value;
            break;
        case ProgressKind::GoldBolt:
            // Here the index is the level and the extra value is the bolt's place within it, 0 to
            // 3; both have to be in range.
            if (i < s.levels.size() && w.extra <= 3) s.levels[i].gold_bolts[w.extra] = 1;
            break;
        case ProgressKind::GiveItem: break;  // the item gift after the writes
        case ProgressKind::SkillPoint:
            if (i < s.story_flags.size()) s.story_flags[i] = 1;
            break;
        case ProgressKind::Owned:
            if (i < s.owned_items.size()) s.owned_items[i] = w.small;
            break;
        case ProgressKind::Acquired:
            if (i < s.obtained_items.size()) s.obtained_items[i] = w.small;
            break;
        case ProgressKind::MaxHp: progress_field::max_hit_points(s) = w.value; break;
        case ProgressKind::MetalDetectorDig:
            // The small value is the cache number; raise_dig_counter ignores it unless it is 1 to
            // 32.
            if (i < s.levels.size()) raise_dig_counter(s.levels[i], w.small);
            break;
    }
}

// Rebuilds the game state's copies from the start state in full, so anything written only to these
// copies is lost at the next call. A lasting change has to reach the start state, for instance
// through the change log.
void refresh_progress_snapshot(game::GameState& g, const game::StartState& s) {
    // The game state's owned items are filled from the obtained flags, while the hero's owned
    // items come from the start state's owned_items in exchange_before_tick. The two lists can
    // differ.
    g.owned_items.assign(s.obtained_items.begin(), s.obtained_items.end());
    g.level_bytes.assign(s.progress_bytes.begin(), s.progress_bytes.end());
    g.gold_weapon_flags.assign(s.gold_weapon_flags.begin(), s.gold_weapon_flags.end());
    int32_t collected = 0;
    // The per-level lists are filled with push_back below, so they would grow with every call if
    // they were not emptied first.
    g.gold_bolt_flags.clear();
    g.level_flags16.clear();
    for (const game::LevelProgress& level : s.levels) {
        // Counts set flags over all levels: {1, 0, 1, 0} in one and {0, 1, 0, 0} in another give
        // 3. Any nonzero flag counts as one bolt.
        for (uint8_t f : level.gold_bolts) collected += f != 0 ? 1 : 0;
        g.gold_bolt_flags.push_back(level.gold_bolts);
        g.level_flags16.push_back(level.flags_3008);
    }
    g.gold_bolt_count = collected;
    g.interaction_values.clear();
    for (const auto& record : s.interaction_records) g.interaction_values.push_back(record[0]);
    g.planet_flags.assign(s.planet_flags.begin(), s.planet_flags.end());
    g.story_flags.assign(s.story_flags.begin(), s.story_flags.end());
}

namespace exchange_field {
std::array<int32_t, 4> hero_values(const game::StartState& s) {
    return {s.word_1004, s.word_1005, s.word_1008, s.word_1009};
}
// The order must stay the same as in hero_values. If only one of the two changed, values would
// move to another field on the way back from the hero.
void set_hero_values(game::StartState& s, const std::array<int32_t, 4>& v) {
    s.word_1004 = v[0];
    s.word_1005 = v[1];
    s.word_1008 = v[2];
    s.word_1009 = v[3];
}
}  // namespace exchange_field

// Either pointer may be null, and the fields it would supply then keep their defaults, except that
// the wrench counts as drawn. After the tick item_state_back and status_back return the same
// fields to their two sources.
game::ItemSelection item_state_of(const StartState* start, const HeroStatus* status) {
    game::ItemSelection items;
    items.wrench_drawn = 1;
    if (status) {
        items.requested = static_cast<uint32_t>(status->hand_item);
        items.drone_launch = status->flag;
    }
    if (start) {
        const game::StartState& s = start->progress;
        items.selected = static_cast<uint32_t>(exchange_field::selected_item(s));
        items.previous = static_cast<uint32_t>(exchange_field::previous_item(s));
        items.wrench_drawn = static_cast<uint32_t>(exchange_field::wrench_drawn(s));
    }
    return items;
}

void take_item_table(const AmmoTable& table, Play& play) {
    std::array<uint8_t, game::kHeroProgressItems>& presence = play.game.tick.hero.progress.item_presence;
    // The shorter length wins; presence entries past the end of the table keep what they had.
    const size_t n = std::min(table.entries.size(), presence.size());
    for (size_t i = 0; i < n; ++i) presence[i] = table.entries[i].present;
    // The presence flags are refreshed on every call, but the records are taken only while the
    // play state has none, so a later table does not replace them.
    if (play.item_records.empty()) play.item_records = table.records;
}

std::optional<std::array<uint32_t, 2>> mask_pair_of(const AudioState& audio) {
    const auto word = [](const std::array<uint8_t, 56>& e, size_t at) {
        // Joins four bytes with the lowest first, whatever the host's byte order: AF 00 00 00
        // gives 175.
        return uint32_t{e[at]} | uint32_t{e[at + 1]} << 8 | uint32_t{e[at + 2]} << 16 | uint32_t{e[at + 3]} << 24;
    };
    for (const std::array<uint8_t, 56>& e : audio.entries)
        if (word(e, kAudioEntryKindAt) == kMaskEntryKind) return std::array<uint32_t, 2>{word(e, 0), word(e, 4)};
    return std::nullopt;
}

void exchange_before_tick(const StartState& start, Play& play) {
    const game::StartState& s = start.progress;
    game::HeroRecord& hero = play.game.tick.hero;
    game::GameState& g = play.game.game;
    // Counts, owned items and the first 37 gold-item flags.
    hero.item_counts = s.ammo;
    hero.owned_items = s.owned_items;
    // Owning the Reradazozi lets the boots slot wear them on a magnetic floor.
    hero.has_reradazozi = qz::at(s.owned_items, game::item_id::kReradazozi) != 0 ? 1 : 0;
    // Owning the grind boots lets the boots slot wear them while grinding.
    hero.equipment.grind_boots = qz::at(s.owned_items, game::item_id::kGrindBoots) != 0 ? 1 : 0;
    // The count is the size of the destination, 37, so the source must hold at least that many
    // flags.
    std::copy_n(s.gold_weapon_flags.begin(), play.progress.gold_items.size(), play.progress.gold_items.begin());
    // Two flags, and the mirrors (the 40 gold-item flags among them).
    g.progress_mirrors.hydropack_owned = progress_field::hydropack_owned(s) != 0 ? 1 : 0;
    // The same flag is the hero's own: the water states thrust with the
    // Doviv-Oviv and the pack slot switches to it in water only while set.
    hero.has_hydro_pack = g.progress_mirrors.hydropack_owned;
    g.progress_mirrors.second_map = second_map_flag(s) != 0 ? 1 : 0;
    refresh_progress_snapshot(g, s);
    // The option slot.
    const game::ProgressSummary summary = game::progress_summary(s);
    OptionSlot& slot = play.progress.option_slot;
    slot.record = slot_record_init(summary);
    slot.values = {summary.word_35, summary.word_36};
    slot.flag = summary.word_35 != 0 || summary.word_36 != 0 ? 1 : 0;
    // Has to come after the slot's record is set, or the second copy would lag one exchange
    // behind.
    play.progress.option_record = slot.record;
    g.progress_mirrors.option_values = slot.values;
    // The help logs, with a copy in the hero record, and what else the help
    // block reads of the start state.
    game::help_log_load(s, g);
    // Copied after the load above so that the hero record gets the logs as just loaded.
    hero.progress.help_logs = g.help_state.area;
    const Options options = options_of(s);
    game::HelpProgress& help = g.help_state.progress;
    help.level = s.current_level;
    help.play_time = start.tick_counter;
    help.options = {uint8_t{options.helpdesk_text}, uint8_t{options.helpdesk_voice}};
    const int32_t count = progress_field::completions(s);
    // Help is held back only when the challenge byte is set and the low byte of the completion
    // count is not 0. A count of 256 has a low byte of 0 and so still allows it, although the full
    // count is passed on below.
    help.allowed = exchange_field::challenge_byte(s) != 0 && (count & 0xFF) != 0 ? 0 : 1;
    help.challenge_count = count;
    g.progress_mirrors.max_hit_points = static_cast<uint32_t>(progress_field::max_hit_points(s));
    g.progress_mirrors.direct_boot = progress_field::direct_boot(s) != 0 ? 1 : 0;
    // The hero's four kept values.
    hero.progress.kept_values = exchange_field::hero_values(s);
}

VendorList read_vendor_list(const ItemTableSource& source, ExchangeNeighbours& neighbours) {
    auto level = read_level_file(source.data_dir, source.start_level, "overlay.bin");
    // A failed read gives null, not an empty list. progress_before asks again while the pointer is
    // null, so a failure is retried, whereas a list that was built but is empty counts as read.
    if (!level.ok()) return nullptr;
    // Level 1's overlay serves as the reference for loading the menu data. If it can't be read,
    // the level's own overlay is loaded alone instead of giving up.
    auto reference = read_level_file(source.data_dir, 1, "overlay.bin");
    Res<MenuData> image = reference.ok() ? load_menu_data(*level, *reference) : load_overlay_image(*level);
    if (!image.ok()) return nullptr;
    std::vector<VendorEntry> list = neighbours.build_vendor_list(*image);
    if (list.size() > kVendorEntries) list.resize(kVendorEntries);
    return std::make_shared<const std::vector<VendorEntry>>(std::move(list));
}

// The way in for the status words; status_back returns them after the tick.
void status_into_hero(const HeroStatus& status, game::HeroRecord& hero) {
    hero.progress.status_words = status.words;
    hero.progress.status_half = status.half;
}

bool item_state_back(const game::ItemSelection& items, StartState& start) {
    game::StartState& s = start.progress;
    bool changed = false;
    const auto back = [&changed](int32_t& into, uint32_t value) {
        // Compared as signed values because the start state stores them so. An equal value is left
        // alone and does not count as a change.
        if (into == static_cast<int32_t>(value)) return;
        into = static_cast<int32_t>(value);
        changed = true;
    };
    back(exchange_field::selected_item(s), items.selected);
    back(exchange_field::previous_item(s), items.previous);
    back(exchange_field::wrench_drawn(s), items.wrench_drawn);
    return changed;
}

bool status_back(const game::ItemSelection& items, const game::HeroRecord& hero, HeroStatus& status) {
    // The four fields are assigned without individual tests, and comparing with this copy then
    // shows whether any of them really changed.
    const HeroStatus before = status;
    status.hand_item = static_cast<int32_t>(items.requested);
    status.flag = items.drone_launch;
    status.words = hero.progress.status_words;
    status.half = hero.progress.status_half;
    return status != before;
}

ExchangeBack exchange_after_tick(StartState& start, HeroStatus* status, Play& play, ExchangeNeighbours& neighbours) {
    game::StartState& s = start.progress;
    game::HeroRecord& hero = play.game.tick.hero;
    ExchangeBack done;
    // The start state still holds the values given to the hero before the tick, so a difference
    // here means that the tick changed them.
    if (exchange_field::hero_values(s) != hero.progress.kept_values) {
        exchange_field::set_hero_values(s, hero.progress.kept_values);
        done.start_changed = true;
    }
    if (s.ammo != hero.item_counts) {
        s.ammo = hero.item_counts;
        done.start_changed = true;
    }
    // The call stands left of the || on purpose. With the operands swapped, a change already noted
    // would short-circuit it, and the counters would be neither added nor zeroed this time.
    done.start_changed = add_item_counters(hero.progress.item_counters_first, exchange_field::item_counters_first(s)) ||
                         done.start_changed;
    done.start_changed =
        add_item_counters(hero.progress.item_counters_second, exchange_field::item_counters_second(s)) ||
        done.start_changed;
    // The hero's melee counters into their statistics records: the wrench's
    // entry of the item records; the jump attack's and the comet strike's
    // records have no place named in the record yet.
    {
        // The flush writes straight into the records and its result is not used here, so a copy is
        // kept to find out whether it changed any.
        const std::array<game::ProgressRecord, game::kProgressItems> before = s.records_18;
        game::melee_stats_flush(hero, game::MeleeStatsTarget{s.records_18, nullptr, {}, start.tick_counter,
                                                             play.game.game.frame_time_factor, s.current_level});
        done.start_changed = done.start_changed || s.records_18 != before;
    }
    // A melee value of zero in its low 48 bits leaves nothing to settle, and without a status
    // there is nowhere to put that part of the result.
    if (status && (hero.progress.melee_value & kMeleeValueMask) != 0) {
        // The settling's part of the start state: the held-wrench word and the three words.
        const int32_t wrench_before = progress_field::held_wrench(s);
        const std::array<uint64_t, 3> words_before = start.melee_words;
        const HeroStatus status_before = *status;
        // May alter the start state and the status together, which is why the copies above are
        // taken first and both are compared afterwards.
        neighbours.melee_sync_start_state(hero, start, *status);
        play.game.game.progress_mirrors.melee_words = start.melee_words;
        done.start_changed = done.start_changed || progress_field::held_wrench(s) != wrench_before ||
                             start.melee_words != words_before;
        done.status_changed = *status != status_before;
    }
    return done;
}

ProgressWrites apply_progress_writes(StartState& start, HeroStatus* status, game::GameState& game, uint64_t tick,
                                     const ItemTableSource& source) {
    // Takes the whole log and leaves an empty one, so each change is applied once. Without this
    // the same gifts would be given again on the next tick.
    const std::vector<game::ProgressChange> writes = std::exchange(game.change_log, {});
    // All plain writes are applied before the second loop gives any item, so a gift sees the flags
    // of the whole batch, even of changes logged after it.
    for (const game::ProgressChange& w : writes) apply_game_write(start.progress, w);
    ProgressWrites result;
    // Any logged change counts, including one that apply_game_write dropped for its index and a
    // gift that could not be applied.
    result.start_changed = !writes.empty();
    std::string& out = result.lines;
    for (const game::ProgressChange& w : writes) {
        out += fmt::format("interact: tick {}: game write {}\n", tick, game_write_text(w));
        if (w.kind != ProgressKind::GiveItem) continue;
        std::optional<formats::BootTables> tables;
        // The tables are read from the boot file for each gift, so the cost falls only on ticks
        // that give an item. If either read fails, the optional stays empty and the gift ends in
        // the "not applied" line.
        if (auto boot = read_data_file(source.data_dir, source.data_dir / "boot/SCUS_010.01"); boot.ok())
            if (auto read = read_level_boot_tables(*boot, source.data_dir, source.start_level); read.ok())
                tables = std::move(read).value();
        if (tables && status && w.index < game::kProgressItems) {
            // give_item works on a report, not on the status itself, so the status is turned into
            // one first and updated from it afterwards.
            game::ProgressReport report = progress_report_of(*status);
            game::give_item(start.progress, uint32_t(w.index), w.small != 0, game::progress_item_tables(*tables),
                            report);
            const HeroStatus before = *status;
            set_from_report(*status, report);
            // Accumulated with ||, so that a later gift that changes nothing does not hide an
            // earlier one that did.
            result.status_changed = result.status_changed || *status != before;
        } else {
            out += fmt::format("interact: GiveItem({}) not applied (no item tables or session)\n", w.index);
        }
    }
    // The running game's bolt count wins over the saved one; it is compared separately because it
    // does not travel through the change log.
    if (start.progress.bolts != game.bolts) {
        start.progress.bolts = game.bolts;
        result.start_changed = true;
    }
    return result;
}

std::string serve_cheat_toggle(StartState* start, game::Play& play) {
    // Taking the event puts a default one in its place, so a toggle is served once.
    const game::CheatEvent toggle = std::exchange(play.tick.cheat_event, game::CheatEvent{});
    if (toggle.kind == kNoCheat) return {};
    if (start) {
        // Checked before the index is used on the two arrays below. An index of 12 or more ends in
        // the fatal line; without a start state nothing is stored and the index is only printed.
        if (toggle.value >= kCheats)
            fatal_line(fmt::format("{}:{}: cheat index {} is past the {} cheats", __FILE__, __LINE__, toggle.value,
                                   kCheats));
        start->progress.record_37[toggle.value] = 1;           // seen
        start->progress.record_7[toggle.value] = toggle.kind;  // its state
    }
    game::GameState& g = play.game;
    g.message_seq = game::strict_add(g.message_seq, 1);
    // The kind flips the lowest bit: 0x4fbf for a cheat switched off, 0x4fbe for one switched on.
    g.message_id = kCheatMessage ^ int32_t{toggle.kind};
    g.message_frames = kCheatMessageTicks;
    return fmt::format("cheats: tick {}: cheat {} {} (the move entry 0x2285a0)\n", play.tick.frame, toggle.value,
                       toggle.kind == 1 ? "enabled" : "disabled");
}

void GameplayTickSteps::respawn(platform::World& w, Play& play) {
    rebuild_after_death_reload(play, w.resource_mut<StartState>(), w.resource_mut<HeroStatus>());
}

void GameplayTickSteps::death_reload(platform::World& w, Play& play) {
    // The qualified name is needed: inside this method a bare death_reload would find the member
    // itself, not the free function.
    const DeathReloadLines lines = gameplay::death_reload(w, play, source_.data_dir);
    print_lines(lines.out);
    if (!lines.err.empty()) {
        std::fputs(lines.err.c_str(), stderr);
        std::fflush(stderr);
    }
}

void GameplayTickSteps::progress_before(platform::World& w, Play& play) {
    const StartState* start = w.resource<StartState>();
    const HeroStatus* status = w.resource<HeroStatus>();
    // The selection is rebuilt from the saved values each time, so whatever is not copied back in
    // progress_after does not survive to the next tick.
    play.game.tick.items = item_state_of(start, status);
    if (const AmmoTable* table = w.resource<AmmoTable>()) take_item_table(*table, play);
    // Built once, as soon as an audio state with a fitting entry is there. While the list is still
    // empty, each call looks again.
    if (play.progress.byte_masks.empty())
        if (const AudioState* audio = w.resource<AudioState>())
            if (const auto pair = mask_pair_of(*audio))
                play.progress.byte_masks = neighbours_->byte_mask_from_pairs((*pair)[0], (*pair)[1]);
    if (start) {
        exchange_before_tick(*start, play);
        if (!play.progress.vendor_list) play.progress.vendor_list = read_vendor_list(source_, *neighbours_);
    }
    if (status) status_into_hero(*status, play.game.tick.hero);
}

void GameplayTickSteps::progress_after(platform::World& w, Play& play) {
    StartState* start = w.resource_bypass_change<StartState>();
    HeroStatus* status = w.resource_bypass_change<HeroStatus>();
    bool start_changed = start && item_state_back(play.game.tick.items, *start);
    // Must run before exchange_after_tick. That call may settle the wrench into the status, and
    // copying the hero's words over it afterwards could undo part of the result.
    bool status_changed = status && status_back(play.game.tick.items, play.game.tick.hero, *status);
    if (start) {
        const ExchangeBack back = exchange_after_tick(*start, status, play, *neighbours_);
        start_changed = start_changed || back.start_changed;
        status_changed = status_changed || back.status_changed;
    }
    // The values are already written through the bypass pointers. These two calls ignore their
    // result and serve only to mark the resources as changed.
    if (start_changed) w.resource_mut<StartState>();
    if (status_changed) w.resource_mut<HeroStatus>();
    if (play.game.tick.cheat_event.kind == kNoCheat) {
        play.game.tick.cheat_event = game::CheatEvent{};
        return;
    }
    print_lines(serve_cheat_toggle(w.resource_mut<StartState>(), play.game));
}

void GameplayTickSteps::trace_line(platform::World& w, Play& play) {
    std::fputs(play_trace_line(play_trace_values(w, play)).c_str(), stdout);
    std::fflush(stdout);
}

void GameplayTickSteps::progress_writes(platform::World& w, Play& play) {
    StartState* start = w.resource_bypass_change<StartState>();
    // Leaves before the log is drained, so changes logged without a start state wait until there
    // is one.
    if (!start) return;
    HeroStatus* status = w.resource_bypass_change<HeroStatus>();
    const ProgressWrites done = apply_progress_writes(*start, status, play.game.game, play.game.tick.frame, source_);
    // Called on its own line so that the || below cannot skip the copy when the writes have
    // already changed something.
    const bool counter = copy_level_counter(play.game.game, play.level, start->progress);
    if (done.start_changed || counter) w.resource_mut<StartState>();
    if (done.status_changed) w.resource_mut<HeroStatus>();
    print_lines(done.lines);
}

void GameplayTickSteps::drain_hits(platform::World&, Play& play) { count_hits(play.game.game, play.hit_counts); }

void GameplayTickSteps::water_and_checkpoints(platform::World&, Play& play) {
    serve_engine_requests(play.game.tick.hero, play.game.game, play.tick());
}

void GameplayTickSteps::death_events(platform::World& w, Play& play) {
    // The events are taken off the hero even when there is no start state; they are then served
    // with a null progress pointer.
    const std::vector<DeathEvent> events = take_death_events(play.game.tick.hero);
    if (events.empty()) return;
    StartState* start = w.resource_bypass_change<StartState>();
    const DeathEventsDone done = serve_death_events(events, start ? &start->progress : nullptr, play.game.game,
                                                    play.mission_deaths, play.level, play.tick(),
                                                    play.game.tick.hero.state);
    if (done.start_changed) w.resource_mut<StartState>();
    print_lines(done.lines);
}

void GameplayTickSteps::held_weapon_refresh(platform::World& w, Play& play) {
    HeldWeapon* held = w.resource_bypass_change<HeldWeapon>();
    if (!held) return;
    const StartState* start = w.resource<StartState>();
    if (refresh_held_weapon(*held, w.resource<AmmoTable>(), start ? &start->progress : nullptr, play.game.tick.hero))
        w.resource_mut<HeldWeapon>();
}

void GameplayTickSteps::help_and_voice(platform::World& w, Play& play, const TickResult& result) {
    if (!w.has_resource<HelpVoice>()) {
        HelpVoice help;
        help.data_dir = source_.data_dir;
        w.insert_resource(std::move(help));
    }
    // Looked up only after the insertion above, which guarantees that the resource exists and
    // makes the dereference valid. The local object has been moved from by then.
    HelpVoice& help = *w.resource_bypass_change<HelpVoice>();
    serve_help_and_voice(play, help, w.resource_mut<AudioState>(), w.resource<StartState>(), result);
}

void GameplayTickSteps::help_log_to_start_state(platform::World& w, Play& play) {
    StartState* start = w.resource_bypass_change<StartState>();
    if (!start) return;
    // Both saves have to run every time. The logs are saved first into a variable, and
    // save_progress_bits stands on the left of the ||, so neither can be short-circuited.
    const bool logs = save_help_logs(play, *start);
    if (save_progress_bits(play.game.game, play.level, start->progress) || logs) w.resource_mut<StartState>();
}

void GameplayTickSteps::map_step(platform::World& w, Play& play, const TickResult& result) {
    const game::HeroRecord& hero = play.game.tick.hero;
    if (!map_step_due(result.outcome, hero)) return;
    LevelMap* map = w.resource_bypass_change<LevelMap>();
    // The map resource can exist before its logic does, so both are tested before the step is
    // made.
    if (!map || !map->logic) return;
    map->logic->map_step(play.game.game.map_state, map_step_record(hero, play.level, w.resource<StartState>()));
}

}  // namespace qz::engine::gameplay
