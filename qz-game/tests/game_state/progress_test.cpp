/*
 * Checks the rules that move a game's progress record forward: building it from a save template,
 * giving items, opening planets, entering and leaving levels, and summing up. Most tests set a few
 * fields of a StartState, call one function and compare the fields it may write as well as those
 * it must leave alone. Item rules come from the small table set built here instead of real game
 * data, so expected values can be worked out by hand. Entering a level ties the rest together: it
 * gives items, opens the planet, and fills both the state and a ProgressReport that carries a time
 * scale from call to call.
 */
#include "qz-game/src/game_state/progress.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/tests/support/save_fixtures.hpp"

namespace qz::game::test {
namespace {

using formats::Ps2Float;

// Level items: 11 at level 1, 12 at 2, 13 at 3, 14 at 4, 20 at 19.
ProgressItemTables tables() {
    // The index of level_items is the level and the value its item; the other three tables are
    // indexed by item. A 0 means the level has no item, so item 0 matches many entries and has to
    // be kept out of the ring explicitly. Items 10 and 16 are left out on purpose: tests below
    // rely on them not being level items.
    ProgressItemTables t;
    t.level_items = {0, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20};
    t.has_ammo[11] = 1;
    t.max_ammo[11] = 40;
    t.max_ammo[14] = 9;  // no ammunition flag: the maximum is not used
    t.item_kinds[12] = 2;
    t.item_kinds[13] = 3;
    t.item_kinds[15] = 1;
    return t;
}

std::vector<uint8_t> template_of(const StartState& s) {
    // The sizes must come from the same state as the records, because a restore compares the
    // file's size words with those its own tables ask for.
    auto file = formats::write_save_file(save_file_from_records(save_level_records(s)), save_section_sizes(s));
    EXPECT_TRUE(file.ok());
    return *file;
}

TEST(ProgressTemplate, BuildsTheRecord) {
    const StartState filled = filled_state(9);
    // The section tables are passed in separately since the restore needs them to read the bytes;
    // they have to be the ones the template was written with.
    auto built = game_state_from_save_template(filled.global_sections, filled.level_sections, template_of(filled));
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(*built, filled);
}

TEST(ProgressTemplate, ErrorsOfTheRestore) {
    const StartState tables_only = state_with_tables(full_global_table(), full_level_table());
    std::array<FixtureBlock, kProgressLevels> levels;
    levels.fill(fixture_block_of(tables_only.level_sections));
    // The error list has 21 counts, the global block first and then 20 levels, so level 0 is the
    // second number. One absent section counts twice there: once for itself and once for the
    // block's size total.
    levels[0].erase(levels[0].begin());  // level 0 without its 3001 section: missing, and the size total
    auto r = game_state_from_save_template(tables_only.global_sections, tables_only.level_sections,
                                           fixture_save(tables_only, fixture_block_of(tables_only.global_sections), levels));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "save template restored with errors [0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                                   "0, 0, 0, 0, 0, 0]");
    // The size check's own error is passed on.
    auto sizes = game_state_from_save_template(tables_only.global_sections, {}, template_of(tables_only));
    // With an empty level table the level size asked for no longer equals the size word in the
    // file, so the call fails on the sizes and gives no list of counts.
    ASSERT_FALSE(sizes.ok());
    EXPECT_EQ(sizes.error().message(), "save file: section sizes differ from the chunk tables");
}

TEST(ProgressItemTables, FromTheBootTables) {
    formats::BootTables boot;
    // All bits set must come out as -1, which shows that the item of a level is read as a signed
    // number.
    boot.vendor_items[3] = 0xffffffffu;
    boot.item_records[5].bytes[8] = 1;
    // The maximum is a little-endian u16 at byte 14: 0x34 then 0x12 reads as 0x1234.
    boot.item_records[5].bytes[14] = 0x34;
    boot.item_records[5].bytes[15] = 0x12;
    boot.item_records[6].bytes[9] = 1;  // the high byte of the u16 at 8
    boot.item_definition_words[7] = 3;
    const ProgressItemTables t = progress_item_tables(boot);
    EXPECT_EQ(t.level_items[3], -1);
    EXPECT_EQ(t.has_ammo[5], 1);
    // Here the u16 is 0x0100. The flag has to be a test for non-zero, since narrowing the value to
    // a byte would give 0.
    EXPECT_EQ(t.has_ammo[6], 1);
    EXPECT_EQ(t.has_ammo[4], 0);
    EXPECT_EQ(t.max_ammo[5], 0x1234);
    EXPECT_EQ(t.item_kinds[7], 3);
}

TEST(ProgressGiveItem, Cases) {
    // One call of give_item: setup runs on a state whose ring is empty, and check sees the state
    // and the report after the call.
    struct Case {
        const char* name;
        uint32_t item;
        bool notice;
        std::function<void(StartState&)> setup;
        std::function<void(const StartState&, const ProgressReport&)> check;
    };
    const std::vector<Case> cases = {
        {"level item with ammunition", 11, true, [](StartState& s) { s.ammo[11] = 3; },
         [](const StartState& s, const ProgressReport& r) {
             EXPECT_EQ(s.owned_items[11], 1);
             EXPECT_EQ(s.obtained_items[11], 1);
             // A first gift raises ammunition to the item's maximum, here from 3 to 40.
             EXPECT_EQ(s.ammo[11], 40);
             // 64 is the ring mark added to the item number, so slot 0 holds 75. The item gets it
             // because level_items lists 11.
             EXPECT_EQ(s.quick_select[0], 11 + 64);
             EXPECT_EQ(r.item_given, 11);
             EXPECT_EQ(s.new_item_slots[0], 11);
         }},
        {"ammunition above the maximum stays", 11, false, [](StartState& s) { s.ammo[11] = 99; },
         [](const StartState& s, const ProgressReport& r) {
             // The maximum is a floor for the gift and not a cap: 99 is more than 40 and is not
             // lowered.
             EXPECT_EQ(s.ammo[11], 99);
             EXPECT_EQ(r.item_given, 0);
             EXPECT_EQ(s.new_item_slots[0], 11);
         }},
        {"no ammunition flag", 14, false, [](StartState&) {},
         [](const StartState& s, const ProgressReport&) { EXPECT_EQ(s.ammo[14], 0); }},
        {"ring slot already holding the item", 11, false,
         [](StartState& s) { s.quick_select = {3, 11, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}; },
         [](const StartState& s, const ProgressReport&) {
             // The search stops at the first slot that is empty or already holds the item, marked
             // or not. Slot 1 gains the mark and the empty slot 2 is not used, so the item does
             // not appear twice.
             EXPECT_EQ(s.quick_select[1], 11 + 64);
             EXPECT_EQ(s.quick_select[2], 255);
         }},
        {"full ring", 11, false, [](StartState& s) { s.quick_select.fill(2); },
         [](const StartState& s, const ProgressReport&) { EXPECT_EQ(s.quick_select[11], 2); }},
        {"not a level item", 16, false, [](StartState&) {},
         [](const StartState& s, const ProgressReport&) {
             // Being a level item matters only for the ring; item 16 still enters the new-item
             // list.
             EXPECT_EQ(s.quick_select[0], 255);
             EXPECT_EQ(s.new_item_slots[0], 16);
         }},
        {"item 0 never enters the ring", 0, false,
         [](StartState&) {}, [](const StartState& s, const ProgressReport&) { EXPECT_EQ(s.quick_select[0], 255); }},
        {"already owned: only the obtained flag", 11, true,
         [](StartState& s) {
             // Ownership is what makes a gift a repeat. Ammunition stays at 1 although the maximum
             // is 40, and even with the notice flag nothing is reported.
             s.owned_items[11] = 1;
             s.ammo[11] = 1;
         },
         [](const StartState& s, const ProgressReport& r) {
             EXPECT_EQ(s.obtained_items[11], 1);
             EXPECT_EQ(s.ammo[11], 1);
             EXPECT_EQ(s.quick_select[0], 255);
             EXPECT_EQ(r, ProgressReport{});
             EXPECT_EQ(s.new_item_slots[0], 0);
         }},
        {"kind 2 notice", 12, true, [](StartState&) {},
         [](const StartState& s, const ProgressReport& r) {
             // Kinds 2 and 3 each have their own report field in place of item_given, and neither
             // takes a new-item slot.
             EXPECT_EQ(r.notice_kind2, 12);
             EXPECT_EQ(r.item_given, 0);
             EXPECT_EQ(s.new_item_slots[0], 0);
         }},
        {"kind 3 notice", 13, true, [](StartState&) {},
         [](const StartState& s, const ProgressReport& r) {
             EXPECT_EQ(r.notice_kind3, 13);
             EXPECT_EQ(s.new_item_slots[0], 0);
         }},
        {"kind 2 without the notice flag", 12, false, [](StartState&) {},
         [](const StartState& s, const ProgressReport& r) {
             // The kind alone keeps the item out of the new-item list; the notice flag only
             // decides whether it is reported.
             EXPECT_EQ(r.notice_kind2, 0);
             EXPECT_EQ(s.new_item_slots[0], 0);
         }},
        {"kind 1 with the notice flag: no report", 15, true, [](StartState&) {},
         [](const StartState& s, const ProgressReport& r) {
             // Kind 1 is the reverse of kinds 2 and 3: it is listed as new but not reported, even
             // when a notice is asked for.
             EXPECT_EQ(r, ProgressReport{});
             EXPECT_EQ(s.new_item_slots[0], 15);
         }},
        {"new-item slots full", 16, false, [](StartState& s) { s.new_item_slots.fill(1); },
         [](const StartState& s, const ProgressReport&) { EXPECT_EQ(s.new_item_slots[7], 1); }},
        {"first free new-item slot", 16, false, [](StartState& s) { s.new_item_slots = {1, 2, 0, 4, 0, 0, 0, 0}; },
         [](const StartState& s, const ProgressReport&) { EXPECT_EQ(s.new_item_slots[2], 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartState s;
        // 255 marks an empty ring slot, while 0 marks an empty new-item slot. The fill comes
        // before setup so that a case can put its own ring in place.
        s.quick_select.fill(255);
        c.setup(s);
        ProgressReport r;
        give_item(s, c.item, c.notice, tables(), r);
        c.check(s, r);
    }
    StartState s;
    ProgressReport r;
    // Items run from 0 to 36, so 37 is the first index refused. The death test runs the call in a
    // child process, and s and r here stay as they were.
    EXPECT_DEATH(give_item(s, 37, false, tables(), r), "index out of bounds: the len is 37 but the index is 37");
}

TEST(ProgressUnlockPlanet, OrderOfOpening) {
    StartState s;
    unlock_planet(s, 5);
    // The second call finds the flag set and must not add the planet to the order again, so slot 1
    // stays 0.
    unlock_planet(s, 5);
    EXPECT_EQ(s.planet_flags[5], 1);
    EXPECT_EQ(s.planet_order[0], 5);
    EXPECT_EQ(s.planet_order[1], 0);
    StartState t;
    t.planet_flags[0] = t.planet_flags[3] = 1;
    // Two planets are open, so the new one goes to slot 2. Slots 0 and 1 are still 0 and the -7 is
    // overwritten, which shows that the slot follows from the number of open planets and not from
    // a search for a free one.
    t.planet_order[2] = -7;
    unlock_planet(t, 5);
    EXPECT_EQ(t.planet_order[2], 5);
    EXPECT_DEATH(unlock_planet(t, 20), "index out of bounds: the len is 20 but the index is 20");
}

TEST(ProgressApplyLevel, EnteringLevels) {
    StartState s;
    // The first four slots cover an empty slot, a marked item that is no level item, an unmarked
    // level item, and 63, which is past the last item and is cleared too.
    s.quick_select = {255, 16 | 0x40, 12, 63, 255, 255, 255, 255, 255, 255, 255, 255};
    s.word_19 = 4321;
    s.word_1003 = 36000;
    s.levels[2].visit_count = 4;
    // A smaller time is already stored and 60 replaces it, so the field does not keep the minimum.
    s.levels[2].best_time = 10;
    ProgressReport report;
    // A stale value, to show that entering a level wipes what an earlier call left in the report.
    report.item_given = 99;
    const uint32_t mask = apply_level_progress(s, 2, tables(), report);
    // Item 10 given first, in slot 0, and selected.
    EXPECT_EQ(s.owned_items[10], 1);
    EXPECT_EQ(s.weapon_words[0], 10);
    // Slot 1 held item 16, not a level item: cleared; slot 2 held 12, kept.
    // Level 2's item goes into the first slot that is empty or holds it:
    // the cleared slot 1 comes first.
    EXPECT_EQ(s.quick_select, (std::array<uint8_t, 12>{10 | 0x40, 12, 12, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(s.planet_flags[2], 1);
    // Each entry adds 180, so the second call below brings the counter to 360.
    EXPECT_EQ(s.entry_counter, 180);
    // The report holds word 19 and zeros afterwards.
    EXPECT_EQ(report, (ProgressReport{4321, 0, 0, 0, {0, 0}, formats::ps2::kOne}));
    EXPECT_EQ(s.levels[2].state, 1);
    EXPECT_EQ(s.levels[2].visit_count, 5);
    EXPECT_EQ(s.levels[2].best_time, 60);  // (36000 + 0.5) truncated, / 600
    // The mask is the level's own bit plus the top bit, 0x80000004 for level 2; it is both
    // returned and stored.
    EXPECT_EQ(mask, (1u << 2) | 0x80000000u);
    EXPECT_EQ(s.levels[2].visited_mask, mask);

    // Level 3: its item goes into the first empty slot, without the ring mark.
    s.weapon_words[2] = 8;
    // A visit count of -1 freezes the count and the time: word_1003 would still give 60, yet 90
    // stays. The ring, the weapon words and the entry counter are updated all the same.
    s.levels[3].visit_count = -1;
    s.levels[3].best_time = 90;
    // Entering turns state 0 into 1 but must not take a 2 back to 1.
    s.levels[3].state = 2;
    apply_level_progress(s, 3, tables(), report);
    EXPECT_EQ(s.quick_select[3], 13);
    EXPECT_EQ(s.weapon_words[2], 0);
    EXPECT_EQ(s.levels[3].visit_count, -1);
    EXPECT_EQ(s.levels[3].best_time, 90);
    EXPECT_EQ(s.levels[3].state, 2);
    EXPECT_EQ(s.entry_counter, 360);

    // Level 5 has no item (0): no slot takes anything; level 0 neither.
    for (const uint32_t level : {5u, 0u}) {
        // Slots from 4 on are still empty, so an unchanged ring means the 0 in the table was
        // skipped and not that there was no room.
        const std::array<uint8_t, 12> ring = s.quick_select;
        apply_level_progress(s, level, tables(), report);
        EXPECT_EQ(s.quick_select, ring) << level;
    }
}

TEST(ProgressApplyLevel, TimeUsesTheReportScale) {
    StartState s;
    s.word_1003 = 1199;
    ProgressReport report;
    report.scale = Ps2Float::from_host(0.5f);  // 599.5 + 0.5 is 600: one unit
    apply_level_progress(s, 0, tables(), report);
    EXPECT_EQ(s.levels[0].best_time, 1);
    EXPECT_EQ(s.planet_flags[0], 0);  // level 0 opens no planet
    StartState t;
    // 1198 * 0.5 + 0.5 is 599.5, cut to 599 and so below one unit of 600. This depends on the
    // first call keeping the scale when it resets the report; at a scale of 1 the result would be
    // 1.
    t.word_1003 = 1198;
    apply_level_progress(t, 0, tables(), report);
    EXPECT_EQ(t.levels[0].best_time, 0);
}

TEST(ProgressApplyLevel, EndOfTheGame) {
    // A fixed ring with every slot marked. It holds items such as 16 and 25 that level_items does
    // not list, so the filter used on entering other levels does not apply to it.
    const std::array<uint8_t, 12> ring = {10 | 0x40, 16 | 0x40, 15 | 0x40, 20 | 0x40, 17 | 0x40, 14 | 0x40,
                                          11 | 0x40, 18 | 0x40, 13 | 0x40, 25 | 0x40, 24 | 0x40, 19 | 0x40};
    // 19 is the last level with a record. 20 is one past it, and must give the same items without
    // touching any level record or planet 19.
    for (uint32_t level : {19u, 20u}) {
        SCOPED_TRACE(level);
        StartState s;
        s.word_19 = 77;
        ProgressReport report;
        const uint32_t r = apply_level_progress(s, level, tables(), report);
        EXPECT_EQ(s.quick_select, ring);
        EXPECT_EQ(s.new_item_slots, (std::array<int32_t, 8>{15, 12, 13, 11, 17, 10, 16, 19}));
        for (size_t i = 0; i < kProgressItems; ++i) EXPECT_TRUE(s.owned_items[i] == 1 && s.obtained_items[i] == 1);
        EXPECT_EQ(s.weapon_words[0], 10);
        EXPECT_EQ(s.entry_counter, 180);
        if (level == 19) {
            EXPECT_EQ(s.planet_flags[19], 1);
            EXPECT_EQ(r, 0x80080000u);
            EXPECT_EQ(s.levels[19].state, 1);
        } else {
            EXPECT_EQ(s.planet_flags[19], 0);
            // With no level bit to return, level 20 hands back word_19 unchanged.
            EXPECT_EQ(r, 77u);
            for (const LevelProgress& l : s.levels) EXPECT_EQ(l, LevelProgress{});
        }
    }
}

// After entering a level the first weapon word is item 10 only where it
// was 0, and the third is cleared; the second is left alone.
TEST(ProgressApplyLevel, TheWeaponWords) {
    struct Case {
        uint32_t level;
        std::array<int32_t, 3> before, after;
    };
    // Giving item 10 on level 5 selects it over the 13 already there. At level 20 item 10 is given
    // as well, but a first word of 12 is kept and only a 0 becomes 10.
    const Case cases[] = {
        {20, {12, 0, 8}, {12, 0, 0}},
        {20, {0, 5, 8}, {10, 5, 0}},
        {20, {0, 0, 0}, {10, 0, 0}},
        {5, {13, 7, 9}, {10, 7, 0}},  // item 10 not owned yet: given and selected
    };
    for (const Case& c : cases) {
        StartState s;
        std::copy(c.before.begin(), c.before.end(), s.weapon_words.begin());
        ProgressReport report;
        apply_level_progress(s, c.level, tables(), report);
        EXPECT_EQ((std::array<int32_t, 3>{s.weapon_words[0], s.weapon_words[1], s.weapon_words[2]}), c.after)
            << c.level << " " << c.before[0] << " " << c.before[1];
    }
}

// The entry counter and the visit count wrap at their widths as the
// console's do; a visit count that reaches -1 stays there.
TEST(ProgressApplyLevel, SavedCountersWrap) {
    struct Case {
        int32_t entry, entry_after;
        int16_t visits, visits_after;
    };
    // 180 is 0xb4, so 0x7fffffc0 becomes 0x80000074, and 0x7fffff4b is the last value that does
    // not wrap. The two halves of a row are independent. A count of 32767 wraps to -32768 and goes
    // on up; only -1 holds it.
    const Case cases[] = {
        {0x7fffffc0, static_cast<int32_t>(0x80000074u), 32767, -32768},
        {0x7fffff4b, 0x7fffffff, -32768, -32767},
        {0x7fffff4c, static_cast<int32_t>(0x80000000u), -2, -1},
        {-180, 0, -1, -1},
    };
    for (const Case& c : cases) {
        StartState s;
        s.entry_counter = c.entry;
        s.levels[1].visit_count = c.visits;
        ProgressReport report;
        apply_level_progress(s, 1, tables(), report);
        EXPECT_EQ(s.entry_counter, c.entry_after) << c.entry;
        EXPECT_EQ(s.levels[1].visit_count, c.visits_after) << c.visits;
    }
}

TEST(ProgressLevelFlag, Cases) {
    struct Case {
        const char* name;
        int32_t current;
        int32_t next;
        std::function<void(StartState&)> setup;
        // The level being left, whose state may change; for the negative current level it is 0, to
        // show that no record is written by mistake.
        int32_t level_checked;
        uint8_t state_after;
        int32_t current_after;
    };
    // Leaving a level sets its state to 2 only under conditions: the level is at most 18, level 0
    // has been entered when the target is 0, and for levels 7 and 14 the next planet is open. The
    // current level changes even where the state does not, and only a negative target stops both.
    const std::vector<Case> cases = {
        {"negative: nothing at all", 3, -1, [](StartState& s) { s.levels[3].state = 1; }, 3, 1, 3},
        {"1 from 0: level 0 left", 0, 1, [](StartState& s) { s.levels[0].state = 0; }, 0, 2, 1},
        {"0 from a level", 5, 0, [](StartState& s) { s.levels[5].state = 1; s.levels[0].state = 1; }, 5, 2, 0},
        {"0 while level 0 never entered", 5, 0, [](StartState& s) { s.levels[5].state = 1; }, 5, 1, 0},
        {"0 from beyond 18", 19, 0, [](StartState& s) { s.levels[0].state = 1; s.levels[19].state = 1; }, 19, 1, 0},
        {"another level", 4, 9, [](StartState& s) { s.levels[4].state = 1; }, 4, 2, 9},
        {"from beyond 18", 19, 3, [](StartState& s) { s.levels[19].state = 1; }, 19, 1, 3},
        {"from 7 with planet 8 closed", 7, 2, [](StartState& s) { s.levels[7].state = 1; }, 7, 1, 2},
        {"from 7 with planet 8 open", 7, 2, [](StartState& s) { s.levels[7].state = 1; s.planet_flags[8] = 1; }, 7, 2, 2},
        {"from 14 with planet 15 closed", 14, 2, [](StartState& s) { s.levels[14].state = 1; }, 14, 1, 2},
        {"from a negative current level", -3, 2, [](StartState&) {}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartState s;
        // This must be set before the call, which takes the level being left from here and then
        // overwrites it.
        s.current_level = c.current;
        c.setup(s);
        set_level_flag_state(s, c.next);
        EXPECT_EQ(s.levels[c.level_checked].state, c.state_after);
        EXPECT_EQ(s.current_level, c.current_after);
    }
}

TEST(ProgressSummary, Fields) {
    StartState s;
    EXPECT_EQ(progress_summary(s), ProgressSummary{});
    // The index is the section number minus 21, so [6] is word 27.
    s.words_21_27[6] = 0x105;  // low byte 5, at most 2
    s.words_21_27[4] = 0x100;  // low byte 0: not set
    s.words_21_27[5] = 3;
    s.flag_29 = 1;
    s.words_34_36 = {0x200, -4, 8};
    s.record_7[5] = 9;
    // The words -4 and 8 pass through with their sign, while the flags are reduced to 0 or 1: the
    // stored 3 and 9 do not appear as such.
    EXPECT_EQ(progress_summary(s), (ProgressSummary{2, -4, 8, {0, 1, 0, 1, 0, 0, 0, 1}}));
    s.words_21_27[6] = 1;
    // A value under the cap of 2 comes through as it is.
    EXPECT_EQ(progress_summary(s).level, 1u);
}

}  // namespace
}  // namespace qz::game::test
