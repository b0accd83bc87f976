/*
 * Builds the start state from a save template and updates it as levels are entered and left.
 * apply_level_progress is the centre: it hands out the first weapon through give_item, tidies the
 * quick-select ring, opens the planet through unlock_planet and then updates the level's record.
 * The item tables taken from the boot data decide which items belong on the ring, how much
 * ammunition they start with and how they are announced.
 */
#include "qz-game/src/game_state/progress.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/save_sections.hpp"

namespace qz::game {

using formats::Ps2Float;

namespace {

constexpr uint8_t kEmptySlot = 255;
// The bit just above the six that hold the item number; masking with 0x3f removes it, so 74 and 10
// are both item 10.
constexpr uint8_t kRingMark = 0x40;
constexpr uint32_t kFirstWeapon = 10;
constexpr int32_t kEntryStep = 180;
constexpr int32_t kTimeUnit = 600;

// The end-game ring and new-item notices.
constexpr std::array<int32_t, 8> kEndNewItems = {15, 12, 13, 11, 17, 10, 16, 19};
constexpr std::array<uint8_t, 12> kEndRing = {10, 16, 15, 20, 17, 14, 11, 18, 13, 25, 24, 19};

bool is_level_item(const ProgressItemTables& tables, int32_t item) {
    return std::find(tables.level_items.begin(), tables.level_items.end(), item) != tables.level_items.end();
}

// The first quick-select slot that is empty or already holds `item`.
std::optional<size_t> ring_slot_for(const StartState& state, int32_t item) {
    for (size_t i = 0; i < state.quick_select.size(); ++i) {
        const uint8_t s = state.quick_select[i];
        // An empty slot ahead of the one holding the item wins, as the search stops at the first
        // match of either sort.
        if (s == kEmptySlot || (s & 0x3f) == item) return i;
    }
    return std::nullopt;
}

}  // namespace

ProgressItemTables progress_item_tables(const formats::BootTables& boot) {
    ProgressItemTables t;
    for (size_t i = 0; i < t.level_items.size(); ++i) t.level_items[i] = wrapping_cast<int32_t>(boot.vendor_items[i]);
    for (size_t i = 0; i < kProgressItems; ++i) {
        t.has_ammo[i] = boot.item_records[i].u16(8) != 0 ? 1 : 0;
        t.max_ammo[i] = boot.item_records[i].u16(14);
        t.item_kinds[i] = wrapping_cast<int32_t>(boot.item_definition_words[i]);
    }
    return t;
}

formats::FResult<StartState> game_state_from_save_template(std::span<const SaveSectionEntry> global_sections,
                                                           std::span<const SaveSectionEntry> level_sections,
                                                           formats::Bytes template_bytes) {
    StartState state;
    state.global_sections.assign(global_sections.begin(), global_sections.end());
    state.level_sections.assign(level_sections.begin(), level_sections.end());
    // restore_save gets the state with both section lists already in place.
    QZ_TRY(SaveBlockCounts counts, restore_save(state, template_bytes));
    // Any non-zero count fails the whole load. The sum is 64-bit so that large counts cannot wrap
    // round to zero.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    if (total != 0)
        return formats::FormatError::msg(
            fmt::format("save template restored with errors [{}]", fmt::join(counts, ", ")));
    return state;
}

void give_item(StartState& state, uint32_t item, bool notice, const ProgressItemTables& tables,
               ProgressReport& report) {
    // Marked as obtained even when already owned; the ammunition, ring and notice steps below
    // happen just on the first gift.
    at(state.obtained_items, item) = 1;
    if (at(state.owned_items, item) != 0) return;
    state.owned_items[item] = 1;
    if (tables.has_ammo[item] != 0 && state.ammo[item] < tables.max_ammo[item]) state.ammo[item] = tables.max_ammo[item];

    const int32_t p = narrow<int32_t>(item);
    // Item 0 is excluded because 0 in the level list means no item. If the ring has neither an
    // empty slot nor one with this item, the ring is left as it is.
    if (p != 0 && is_level_item(tables, p)) {
        if (const auto slot = ring_slot_for(state, p)) state.quick_select[*slot] = narrow<uint8_t>(p + 64);
    }

    const int32_t kind = tables.item_kinds[item];
    // With a notice, kinds 2 and 3 go to their own report fields and skip the new-item list, while
    // other kinds are listed. Without one, just kind 0 is listed.
    if (notice) {
        if (kind == 2) {
            report.notice_kind2 = p;
            return;
        }
        if (kind == 3) {
            report.notice_kind3 = p;
            return;
        }
        if (kind == 0) report.item_given = p;
    } else if (kind != 0) {
        return;
    }

    // Takes the first free entry, 0 meaning free; when the list is full the item is not added.
    for (int32_t& slot : state.new_item_slots) {
        if (slot == 0) {
            slot = p;
            return;
        }
    }
}

void unlock_planet(StartState& state, uint32_t planet) {
    if (at(state.planet_flags, planet) == 1) return;
    // The planets already open are counted before the new flag is set, so the count is the new
    // planet's place: with three open it goes to planet_order[3].
    size_t open = 0;
    for (uint8_t f : state.planet_flags) open += f != 0 ? 1 : 0;
    state.planet_flags[planet] = 1;
    at(state.planet_order, open) = narrow<int32_t>(planet);
}

uint32_t apply_level_progress(StartState& state, uint32_t level, const ProgressItemTables& tables,
                              ProgressReport& report) {
    // Levels past 18 get every item and a fixed ring instead of the step-by-step grants below.
    if (level > 18) {
        state.owned_items.fill(1);
        state.obtained_items.fill(1);
        std::copy(kEndNewItems.begin(), kEndNewItems.end(), state.new_item_slots.begin());
        for (size_t i = 0; i < kEndRing.size(); ++i) state.quick_select[i] = kEndRing[i] | kRingMark;
        if (level == 19) unlock_planet(state, 19);
    } else {
        if (state.owned_items[kFirstWeapon] == 0) {
            give_item(state, kFirstWeapon, true, tables, report);
            state.quick_select[0] = kFirstWeapon | kRingMark;
            state.weapon_words[0] = kFirstWeapon;
        }
        // Empties slots whose item is neither the first weapon nor one of the level items. An
        // empty slot masks to 63, not to 255.
        for (uint8_t& slot : state.quick_select) {
            const int32_t held = slot & 0x3f;
            bool kept = held == static_cast<int32_t>(kFirstWeapon);
            for (size_t i = 0; i < 19 && !kept; ++i) kept = tables.level_items[i] != 0 && tables.level_items[i] == held;
            if (!kept) slot = kEmptySlot;
        }
        const int32_t l = tables.level_items[level];
        if (l != 0) {
            const auto slot = ring_slot_for(state, l);
            // The level's own item goes in without the ring mark, which give_item adds when it
            // writes the item. A slot that already holds it is left alone.
            if (slot && state.quick_select[*slot] == kEmptySlot) state.quick_select[*slot] = narrow<uint8_t>(l);
        }
        if (level != 0) unlock_planet(state, level);
    }

    // The counters wrap as the console's own do, also when a save brings
    // them close to their limits.
    state.entry_counter = wrapping_add(state.entry_counter, kEntryStep);
    report.word = state.word_19;
    // Clears whatever give_item reported above, so these fields leave this function as zero.
    report.item_given = 0;
    report.notice_kind2 = 0;
    report.notice_kind3 = 0;
    report.zeros = {0, 0};
    if (state.weapon_words[0] == 0) state.weapon_words[0] = kFirstWeapon;
    state.weapon_words[2] = 0;
    // Levels above 19 stop here, which also keeps the shift below in range.
    if (level > 19) return wrapping_cast<uint32_t>(state.word_19);

    LevelProgress& record = at(state.levels, level);
    if (record.state == 0) record.state = 1;
    // A count of -1 is frozen. A count of 32767 wraps to -32768 and can climb from there to -1,
    // where it stays.
    if (record.visit_count != -1) record.visit_count = wrapping_add(record.visit_count, int16_t{1});
    // The half rounds the scaled time before the division cuts it to whole units: 1799.6 becomes
    // 1800 and gives 3, where 1799 would give 2. The record keeps the largest result.
    const Ps2Float time = ps2_int_to_float(state.word_1003) * report.scale + ps2::kHalf;
    const int32_t d = formats::ps2_float_to_int(time) / kTimeUnit;
    if (record.best_time < d) record.best_time = wrapping_cast<int16_t>(d);
    // Sets the level's own bit and the top bit: level 3 adds 0x80000008.
    record.visited_mask |= (uint32_t{1} << level) | 0x80000000u;
    return record.visited_mask;
}

void set_level_flag_state(StartState& state, int32_t level) {
    if (level < 0) return;
    // A negative current level becomes a huge unsigned number here, fails the tests against 18 and
    // so marks nothing.
    const uint32_t b = wrapping_cast<uint32_t>(state.current_level);
    bool mark = true;
    if (level == 1 && b == 0) {
        state.levels[0].state = 2;
        mark = false;
    } else if (level == 0) {
        // Going to level 0 marks the level being left just when level 0's own record has been
        // started.
        mark = b <= 18 && state.levels[0].state != 0;
    } else {
        mark = b <= 18;
    }
    if (mark) {
        // Levels 7 and 14 are not marked while the next planet is still locked. Otherwise a move
        // from 5 to 6 sets level 5's state to 2.
        const bool held = (b == 7 && state.planet_flags[8] == 0) || (b == 14 && state.planet_flags[15] == 0);
        if (!held) at(state.levels, b).state = 2;
    }
    state.current_level = level;
}

ProgressSummary progress_summary(const StartState& state) {
    // Just the low byte of a word counts, so 256 reads as 0 and its flag stays clear.
    auto low = [](int32_t w) { return static_cast<uint8_t>(wrapping_cast<uint8_t>(w)); };
    auto flag = [](uint32_t v) { return static_cast<uint8_t>(v != 0 ? 1 : 0); };
    ProgressSummary s;
    // Capped at 2: a word of 0x105 has low byte 5 and gives 2.
    s.level = std::min<uint64_t>(low(state.words_21_27[6]), 2);
    s.word_35 = state.words_34_36[1];
    s.word_36 = state.words_34_36[2];
    s.flags = {flag(low(state.words_21_27[4])), flag(low(state.words_21_27[5])), flag(state.flag_28),
               flag(state.flag_29),            flag(state.flag_33),            flag(low(state.words_34_36[0])),
               flag(state.record_7[4]),        flag(state.record_7[5])};
    return s;
}

}  // namespace qz::game
