/*
 * Checks the path from a running game to the bytes of a card save and back. Level progress is
 * first committed into the game, then memcard_Save or memcard_prepare_whole_save turns the game
 * into section bytes and places a request for the card task. The task itself is never run here, so
 * the buffers and the request are read straight from the state. The last tests go the other way,
 * from section bytes to a slot summary or into a game. Each test builds its own game and card
 * state, so the order in which they run does not matter.
 */
#include "qz-game/src/memcard/requests.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::game::memcard::test {
namespace {

// Leaves has_map_bits at its default, which the map test relies on being set; a test that wants
// the map bits kept out must clear it.
SaveProgress progress_with(std::vector<PersistentEntry> entries, std::vector<int32_t> offsets) {
    SaveProgress p;
    p.entries = std::move(entries);
    p.level_offsets = std::move(offsets);
    p.save_time = {0, 1, 2, 3, 0, 4, 5, 6};
    p.map_bits.fill(0xab);
    return p;
}

// An entry's index counts from its level's first position, so it lands at offsets[L] + index if
// that stays below offsets[L + 1]. Level 1 starts at 10 and ends before 20, so index 9 goes to 19
// and index 10 is dropped. Level 12 shows a second limit: index 5 lands at 115 + 5 = 120, while
// index 6 is dropped although 121 is still below 125.
TEST(CommitLevelProgress, EntriesOfTheLevelsRangeOnly) {
    struct Case {
        int32_t level;
        std::vector<int32_t> offsets;
        int32_t index;
        int32_t position;  // -1: dropped
    };
    const std::vector<int32_t> tens = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 115, 125, 130,
                                       131, 132, 133, 134, 135, 136};
    // With the first list level 19 starts at 135, beyond the highest position taken here, so its
    // drop says little about the level itself. In this list it would start at 100, a position
    // within reach, and level 18 is accepted at 90, so the level number must cause the drop.
    std::vector<int32_t> low19 = tens;
    low19[18] = 90, low19[19] = 100, low19[20] = 110;
    const Case cases[] = {
        {1, tens, 0, 10},   {1, tens, 9, 19},  {1, tens, 10, -1},  {1, tens, -1, -1},
        {12, tens, 5, 120}, {12, tens, 6, -1}, {0, {0, 5}, 4, 4},  {1, {0, 5}, 0, -1},  // no element L + 1
        {19, tens, 0, -1},  {-1, tens, 0, -1},
        {18, low19, 0, 90}, {19, low19, 0, -1},  // level 19 is never committed
    };
    for (const Case& c : cases) {
        StartState game = card_game_state();
        game.current_level = c.level;
        commit_level_progress(game, progress_with({{c.index, 0x1122334455667788ull, -7}}, c.offsets));
        // The clock is committed even when the entry is dropped or the level is out of range.
        EXPECT_EQ(game.misc_bytes_4, (ConsoleClock{0, 1, 2, 3, 0, 4, 5, 6}));
        // Walks the whole table, so an entry written to a wrong place fails too; for position -1
        // no place may change.
        for (size_t pos = 0; pos < kPersistentEntries; ++pos) {
            const bool here = static_cast<int32_t>(pos) == c.position;
            EXPECT_EQ(persistent_value(game, pos), here ? 0x1122334455667788ull : 0) << c.level << " " << c.index;
            EXPECT_EQ(persistent_extra(game, pos), here ? -7 : 0) << c.level << " " << c.index;
        }
    }
}

TEST(CommitLevelProgress, TheMapBitsOfTheCurrentLevel) {
    StartState game = card_game_state();
    game.current_level = 6;
    SaveProgress p = progress_with({}, {});
    commit_level_progress(game, p);
    EXPECT_EQ(game.levels[6].area_3002, p.map_bits);
    EXPECT_EQ(game.levels[5].area_3002[0], 0);
    // A second game is needed because the first already holds the bits and could not show that
    // they were left out.
    StartState kept = card_game_state();
    kept.current_level = 6;
    p.has_map_bits = 0;
    commit_level_progress(kept, p);
    EXPECT_EQ(kept.levels[6].area_3002[0], 0);
    kept.current_level = 20;
    p.has_map_bits = 1;
    commit_level_progress(kept, p);  // no level 20: nothing
}

// In state 2 the task takes requests, so a save can be placed at once unless the test sets another
// state or request.
MemcardState bound_state(int32_t slot) {
    MemcardState s = memcard_state_new();
    s.slot = slot;
    s.bound = 1;
    s.task_state = 2;
    return s;
}

// The answer is 1 when a save request waits on return, and also when an unforced save finds no
// slot or automatic saves are off; a forced save without a slot answers 0. A bound save sets flag
// 0x200 even if the task is busy: in state 14 the flag is set, yet no request is placed and the
// answer is 0.
TEST(MemcardSave, WhenItPlacesItsRequest) {
    const SaveProgress p = progress_with({}, {});
    struct Case {
        int32_t slot, autosave_arg;
        uint8_t bound, forced;
        int32_t task_state, request;
        uint8_t answer;
        int32_t request_after;
        uint32_t flags_after;
        uint8_t bound_after;
    };
    const Case cases[] = {
        {-1, 0, 1, 0, 2, -1, 1, -1, 0, 1},      // nothing loaded or saved yet: only the commit
        {-1, 0, 1, 1, 2, -1, 0, -1, 0, 1},
        {2, -1, 1, 0, 2, -1, 1, -1, 0, 1},      // automatic saves off
        {2, 0, 0, 0, 2, -1, 0, -1, 0, 0},       // not bound
        {2, 0, 0, 0, 2, 15, 1, 15, 0, 0},
        {2, 0, 0, 1, 2, -1, 1, 15, 0, 1},       // forced binds, without the flag
        {2, 0, 1, 0, 2, -1, 1, 15, 0x200, 1},
        {2, 0, 1, 0, 14, -1, 0, -1, 0x200, 1},  // busy loading
        {2, 0, 1, 0, 2, 13, 0, 13, 0x200, 1},
        {2, 0, 1, 0, 16, 15, 1, 15, 0x200, 1},  // one already waiting
    };
    for (const Case& c : cases) {
        StartState game = card_game_with_progress(1);
        MemcardState s = bound_state(c.slot);
        s.autosave_arg = c.autosave_arg;
        s.bound = c.bound;
        s.task_state = c.task_state;
        s.task_request = c.request;
        // One byte marks the buffer as untouched. A real section is longer, so its size later
        // tells whether new bytes were built.
        s.section0_bytes = {1};
        EXPECT_EQ(memcard_Save(s, game, c.forced, -1, p), c.answer) << c.slot << " " << c.task_state;
        EXPECT_EQ(s.task_request, c.request_after) << c.slot << " " << c.task_state;
        EXPECT_EQ(s.card_flags, c.flags_after) << c.slot << " " << c.task_state;
        EXPECT_EQ(s.bound, c.bound_after) << c.slot << " " << c.task_state;
        EXPECT_EQ(game.misc_bytes_4, p.save_time);
        // A request 15 that already waited does not count as placed: its section bytes must stay
        // as they were, so the one-byte marker is still expected.
        const bool placed = c.request_after == 15 && c.request != 15;
        EXPECT_EQ(s.section0_bytes.size() > 1, placed) << c.slot << " " << c.task_state;
        if (placed) {
            EXPECT_EQ(s.task_request_arg, c.autosave_arg);
        }
    }
}

// Travelling from level 3 to level 5: level section 3 is saved, section 0
// and the summary say level 5, the live game stays on level 3.
TEST(MemcardSave, TravelFromThreeToFive) {
    StartState game = card_game_with_progress(4);
    // The destination starts with state 0, so a save that marked it in the live game would show in
    // the comparison with the copy.
    ASSERT_EQ(game.levels[5].state, 0);
    const StartState before = game;
    MemcardState s = bound_state(2);
    SaveProgress p = progress_with({}, {});
    // Without map bits and with the game's own clock the commit changes nothing, so a difference
    // from the copy would come from the travel.
    p.has_map_bits = 0;
    p.save_time = before.misc_bytes_4;
    ASSERT_EQ(memcard_Save(s, game, 0, 5, p), 1);
    EXPECT_EQ(game, before);
    EXPECT_EQ(s.section, 3);
    EXPECT_EQ(s.summaries[2], (SlotSummary{5, game.bolts, 2, game.entry_counter, game.misc_bytes_4, 0}));
    EXPECT_EQ(s.summaries[1], SlotSummary{});
    // The summary kept in memory must equal the one read from the bytes, or the slot would show
    // other values once the card is read again.
    EXPECT_EQ(parse_slot_summary(s.section0_bytes), s.summaries[2]);
    StartState at5 = game;
    at5.current_level = 5;
    EXPECT_EQ(s.section0_bytes, formats::serialize_save_section(build_section_chunks(at5, 0, 0)));
    EXPECT_EQ(s.level_section_bytes, formats::serialize_save_section(build_section_chunks(game, 1, 3)));
    // The sections of levels 3 and 5 must differ, otherwise the match above would not tell which
    // level was saved.
    EXPECT_NE(s.level_section_bytes, formats::serialize_save_section(build_section_chunks(game, 1, 5)));
    // Both sizes must be those of the section table, since a slot file is made of 8 bytes, section
    // 0 and 20 level sections of fixed size.
    EXPECT_EQ(s.section0_bytes.size(), memcard_section_sizes(game)[0]);
    EXPECT_EQ(s.level_section_bytes.size(), memcard_section_sizes(game)[1]);

    // The last slot takes its summary too; a slot past them none.
    for (int32_t slot : {4, 5}) {
        MemcardState last = bound_state(slot);
        // A destination of -1 means no travel, so the summary names the current level, 3.
        ASSERT_EQ(memcard_Save(last, game, 0, -1, p), 1);
        EXPECT_EQ(last.summaries[4].level, slot == 4 ? 3 : 0) << slot;
        EXPECT_EQ(last.summaries[4].bolts, slot == 4 ? game.bolts : 0) << slot;
    }

    // A level past the sections: no level bytes.
    game.current_level = 25;
    MemcardState far = bound_state(0);
    // The save is still answered with 1 and its summary filled, although there is no level section
    // to write.
    ASSERT_EQ(memcard_Save(far, game, 0, -1, p), 1);
    EXPECT_TRUE(far.level_section_bytes.empty());
    EXPECT_EQ(far.summaries[0].level, 25);
}

// This save sets up what memcard_Save needs later: it takes slot 3, binds the game and turns
// autosave_arg from -1 to 0, so saves at level changes are no longer off.
TEST(MemcardSave, TheWholeSaveOfTheSavePage) {
    StartState game = card_game_with_progress(2);
    MemcardState s = memcard_state_new();
    s.autosave_arg = -1;
    memcard_prepare_whole_save(s, game, 3, progress_with({}, {}));
    EXPECT_EQ(s.task_request, kRequestWholeSave);
    EXPECT_EQ(s.task_request_arg, 0);
    EXPECT_EQ(s.slot, 3);
    EXPECT_EQ(s.bound, 1);
    EXPECT_EQ(s.autosave_arg, 0);
    EXPECT_EQ(s.whole_save_bytes.size(), slot_file_size(game));
    StartState back = card_game_state();
    ASSERT_TRUE(restore_save(back, s.whole_save_bytes).ok());
    EXPECT_EQ(back.bolts, game.bolts);
    // Level 2 is not the current level, so its bytes come back only if the file holds more than
    // the level being played.
    EXPECT_EQ(back.levels[2].area_3002, game.levels[2].area_3002);
    // A request that waits stays.
    MemcardState busy = memcard_state_new();
    busy.task_request = 13;
    memcard_prepare_whole_save(busy, game, 1, progress_with({}, {}));
    EXPECT_EQ(busy.task_request, 13);
    // The slot changes all the same, even though no new request is placed.
    EXPECT_EQ(busy.slot, 1);
}

TEST(SlotSummaries, FromTheFixedOffsets) {
    StartState game = card_game_with_progress(3);
    const auto bytes = formats::serialize_save_section(build_section_chunks(game, 0, 0));
    EXPECT_EQ(parse_slot_summary(bytes),
              (SlotSummary{3, game.bolts, game.bolt_doubling, game.entry_counter, game.misc_bytes_4, 0}));
    // Cut at 40 bytes: level and bolts, the rest 0, damaged.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 40);
    EXPECT_EQ(parse_slot_summary(cut), (SlotSummary{3, game.bolts, 0, 0, {}, 1}));
    struct Case {
        size_t size;
        SlotSummary want;
    };
    // Each pair of sizes lies around the end of a field, which is read only when all its bytes are
    // there: the level ends at byte 20, the bolts at 32, the doubling at 44, the entry counter at
    // 56 and the clock at 72. At 72 every field is read, but the section is still cut, so damaged
    // stays 1.
    const Case cases[] = {
        {19, {0, 0, 0, 0, {}, 1}},
        {20, {3, 0, 0, 0, {}, 1}},
        {31, {3, 0, 0, 0, {}, 1}},
        {32, {3, game.bolts, 0, 0, {}, 1}},
        {43, {3, game.bolts, 0, 0, {}, 1}},
        {44, {3, game.bolts, 2, 0, {}, 1}},
        {55, {3, game.bolts, 2, 0, {}, 1}},
        {56, {3, game.bolts, 2, game.entry_counter, {}, 1}},
        {71, {3, game.bolts, 2, game.entry_counter, {}, 1}},
        {72, {3, game.bolts, 2, game.entry_counter, game.misc_bytes_4, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_slot_summary(std::span(bytes).first(c.size)), c.want) << c.size;
    // A wrong checksum: damaged, the fields still read.
    auto bad = bytes;
    // The flipped byte lies behind the bolts, which end at byte 32, so they can still be compared.
    bad[bad.size() - 20] ^= 1;
    EXPECT_EQ(parse_slot_summary(bad).damaged, 1);
    EXPECT_EQ(parse_slot_summary(bad).bolts, game.bolts);
}

TEST(LoadSaveSection, ErrorCounts) {
    StartState game = card_game_with_progress(5);
    const auto sec0 = formats::serialize_save_section(build_section_chunks(game, 0, 0));
    const auto lvl7 = formats::serialize_save_section(build_section_chunks(game, 1, 7));
    // Loads go into a game without progress, so matching values must come from the bytes.
    StartState back = card_game_state();
    EXPECT_EQ(load_save_section(back, 0, 0, sec0), 0);
    EXPECT_EQ(load_save_section(back, 1, 7, lvl7), 0);
    EXPECT_EQ(back.bolts, game.bolts);
    EXPECT_EQ(back.levels[7].area_3002, game.levels[7].area_3002);
    // Loading level 7 must leave its neighbour as a fresh game has it.
    EXPECT_EQ(back.levels[6].area_3002, card_game_state().levels[6].area_3002);
    const std::vector<uint8_t> junk = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    EXPECT_EQ(load_save_section(back, 0, 0, junk), 1);
    auto bad = sec0;
    bad[20] ^= 1;  // the checksum no longer matches
    EXPECT_GE(load_save_section(back, 0, 0, bad), 1);
}

}  // namespace
}  // namespace qz::game::memcard::test
