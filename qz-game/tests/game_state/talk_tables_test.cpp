/*
 * Checks that talk tables are recovered from the sections of a program overlay, and that damaged
 * input is either refused as a whole or loses just the part it hits. The tests start from
 * talk_data(), turn it into sections through an assembled program or directly as words, and hand
 * them to talk_tables_from_overlay(). In the word form, section 0 holds the tables from 0x330000
 * on and section 1 the code whose patterns lead to scripts and item messages. Edits to TalkData
 * come before the sections are made, edits to bytes after.
 */
#include "qz-game/src/game_state/talk_tables.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/tests/support/talk_fixtures.hpp"

namespace qz::game::test {
namespace {

std::vector<int32_t> text_ids(const std::vector<InteractionEntry>& list) {
    std::vector<int32_t> out;
    for (const InteractionEntry& e : list) out.push_back(e.text_id);
    return out;
}

// What talk_data() gives.
void expect_talk_data(const TalkTables& t) {
    const TalkData d = talk_data();
    EXPECT_EQ(t.level_ranges, d.ranges);
    EXPECT_EQ(t.price_table, d.prices);
    EXPECT_EQ(t.item_messages, d.items);
    // This assertion leaves only this helper, not the test that called it. It guards the indexing
    // below against a shorter list.
    ASSERT_EQ(t.node_lists.size(), 52u);
    // The next script starts 60 bytes on: two entries.
    EXPECT_EQ(text_ids(t.node_lists[0]), (std::vector<int32_t>{11, 12}));
    // 100001 ends the script, -100000 stays in it.
    EXPECT_EQ(text_ids(t.node_lists[1]), (std::vector<int32_t>{5, -100000}));
    EXPECT_EQ(t.node_lists[2], t.node_lists[1]);  // one script, two slots
    EXPECT_TRUE(t.node_lists[3].empty());
    EXPECT_EQ(text_ids(t.node_lists[4]), (std::vector<int32_t>{21}));  // condition kind 11 ends it
    // An entry takes 28 bytes, and 448 / 28 = 16. By the same size the 60 bytes of slot 0's script
    // hold two whole entries, 56 bytes, and the 4 left over make no third.
    EXPECT_EQ(t.node_lists[5].size(), 16u);  // the last script: 448 bytes
    EXPECT_EQ(t.node_lists[5][15].text_id, 115);
    EXPECT_EQ(t.node_lists[0][1], d.scripts[0].records[1]);
    EXPECT_EQ(t.price_table[2].second_price(), 2500);
    EXPECT_EQ(t.price_table[15].bolt_price(), 2500);
}

// The conditional yields a reference to the member it picks, so the same data assembly lands in
// either the hidden or the ordinary data. The code routine is added in both layouts.
formats::testing::OverlayProgramLayout talk_layout(bool hidden) {
    formats::testing::OverlayProgramLayout l = formats::testing::reference_layout();
    (hidden ? l.extra_hidden : l.extra_data) = talk_assembly(talk_data());
    l.extra_routines.push_back({"talk_code", 0x30A000, talk_code_assembly()});
    return l;
}

TEST(TalkTables, FromAnAssembledOverlay) {
    const auto* built = formats::testing::overlay_program("talk_tables", talk_layout(false));
    ASSERT_NE(built, nullptr);
    const auto t = talk_tables_from_overlay(built->loaded.overlay.sections);
    ASSERT_TRUE(t.has_value());
    expect_talk_data(*t);
}

TEST(TalkTables, SignatureOnlyInTheHiddenSection) {
    const auto* built = formats::testing::overlay_program("talk_tables_hidden", talk_layout(true));
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(talk_tables_from_overlay(built->loaded.overlay.sections).has_value());
}

TEST(TalkTables, FromWords) {
    const auto t = talk_tables_from_overlay(talk_sections(talk_data()));
    ASSERT_TRUE(t.has_value());
    expect_talk_data(*t);
}

TEST(TalkTables, OverlaysWithoutTables) {
    using Sections = std::vector<formats::OverlaySection>;
    struct Case {
        const char* name;
        std::function<void(TalkData&)> tables;
        std::function<void(Sections&)> sections;
    };
    auto none = [](auto&) {};
    // The ranges begin at byte 1032 with the words 0, 2, 15, so byte 4 * 258 + 4 = 1036 is the low
    // byte of the 2. Turning it into 3 is enough to break the signature.
    const Case cases[] = {
        {"no signature", none, [](Sections& s) { s[0].data[4 * 258 + 4] = 3; }},
        {"signature in a section of word 8", none, [](Sections& s) { s[0].word = 8; }},
        {"record 15 costs 2499", [](TalkData& d) { d.prices[15] = price_record(2499, 1, 0); }, none},
        {"record 15's word at 8 is 0", [](TalkData& d) { d.prices[15] = price_record(2500, 0, 0); }, none},
        {"ranges run past the section", none, [](Sections& s) { s[0].data.resize(1032 + 4 * 19); }},
        {"prices not all before the ranges", none,
         [](Sections& s) {
             // Dropping one word and raising the address by 4 leaves the ranges at their old
             // address, while the first word of the 1032 bytes of prices ahead of them is gone.
             s[0].data.erase(s[0].data.begin(), s[0].data.begin() + 4);
             s[0].address += 4;
         }},
        {"ranges below 1032", none,
         [](Sections& s) {
             // The ranges now start at address 0x100, which is 256. The prices would start 1032
             // bytes earlier, below address zero, where an unsigned subtraction wraps.
             s[0].data.erase(s[0].data.begin(), s[0].data.begin() + 1032);
             s[0].address = 0x100;
         }},
        // A damaged slot count: beyond 4096 slots, or none.
        {"4097 slots", [](TalkData& d) { d.ranges.back() = 4096; }, none},
        {"no slots", [](TalkData& d) { d.ranges.back() = -1; }, none},
        {"billions of slots", [](TalkData& d) { d.ranges.back() = 0x7fffffff; }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkData d = talk_data();
        c.tables(d);
        Sections sections = talk_sections(d);
        c.sections(sections);
        EXPECT_FALSE(talk_tables_from_overlay(sections).has_value());
    }
}

TEST(TalkTables, PartsThatMayBeMissing) {
    // 4096 slots are the most accepted.
    {
        TalkData d = talk_data();
        // The last range word is the highest slot number, so the count is one more: 4095 gives
        // 4096 slots, as 51 gives the fixture's 52.
        d.ranges.back() = 4095;
        const auto t = talk_tables_from_overlay(talk_sections(d));
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->node_lists.size(), 4096u);
        EXPECT_EQ(text_ids(t->node_lists[0]), (std::vector<int32_t>{11, 12}));
    }
    // Without the script pattern every slot is empty.
    {
        auto sections = talk_sections(talk_data());
        sections[1].data[4 * 2] ^= 1;  // 0x00062080 no longer
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->node_lists.size(), 52u);
        for (const auto& list : t->node_lists) EXPECT_TRUE(list.empty());
        EXPECT_EQ(t->item_messages.size(), 74u);
    }
    // Without the item-message pattern the list is empty.
    {
        auto sections = talk_sections(talk_data());
        sections[1].data[4 * 8] = 0x26;
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->item_messages.empty());
        EXPECT_EQ(text_ids(t->node_lists[1]), (std::vector<int32_t>{5, -100000}));
    }
    // A candidate that cannot be read is passed over for the next one.
    {
        auto sections = talk_sections(talk_data());
        uint32_t slots = 0, items = 0;
        talk_words(talk_data(), 0x330000, slots, items);
        const std::vector<uint32_t> code = {0x26030025, 0x3c040050, 0x24840000, 0, 0, 0, 0};
        auto bytes = formats::testing::word_bytes(code);
        // The seven extra words go in front, so their candidate is met before the real one.
        // Lowering the section address by the same 28 bytes keeps the original code at its old
        // addresses.
        sections[1].data.insert(sections[1].data.begin(), bytes.begin(), bytes.end());
        sections[1].address -= static_cast<uint32_t>(bytes.size());
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->item_messages, talk_data().items);
    }
    // The last words of the item messages past the section: no list.
    {
        auto sections = talk_sections(talk_data());
        // Unlike ranges cut off by the section's end, which void the whole result, a cut in the
        // item messages costs just that list.
        sections[0].data.resize(sections[0].data.size() - 4);
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->item_messages.empty());
    }
    // Slot words past the section read as 0.
    {
        TalkData d = talk_data();
        auto sections = talk_sections(d);
        uint32_t slots = 0, items = 0;
        talk_words(d, 0x330000, slots, items);
        sections[0].data.resize(slots - 0x330000 + 4 * 1);  // only slot 0's word
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->node_lists[0].empty());  // its script is gone with the section's end
        EXPECT_TRUE(t->node_lists[1].empty());
    }
}

// The script pattern as the whole of a section of its own (from its first
// word to its last) is found; a record of condition kind 10 or of text id
// 100000 stays in its script (only kinds above 10 and ids past 100000 end it).
TEST(TalkTables, ThePatternFillingItsSectionAndConditionKindTen) {
    {
        auto sections = talk_sections(talk_data());
        // The copy has to be taken before the flip below, or it would carry the broken word too.
        // Bytes 4 to 23 are words 1 to 5 of the code, so a search that stops one position short of
        // a section's end would miss this pattern.
        formats::OverlaySection pattern = sections[1];
        pattern.address = 0x2c0000;
        pattern.data.assign(sections[1].data.begin() + 4, sections[1].data.begin() + 24);
        sections[1].data[4 * 2] ^= 1;  // the code section's copy no longer matches
        sections.push_back(pattern);
        const auto t = talk_tables_from_overlay(sections);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(text_ids(t->node_lists[0]), (std::vector<int32_t>{11, 12}));
    }
    {
        TalkData d = talk_data();
        // Counting the edits proves that the fixture has exactly one record of kind 11; with none,
        // the checks below would say nothing about the limit.
        int changed = 0;
        for (TalkScript& s : d.scripts)
            for (InteractionEntry& e : s.records)
                if (e.condition == 11) e.condition = 10, ++changed;
        ASSERT_EQ(changed, 1);
        const auto t = talk_tables_from_overlay(talk_sections(d));
        ASSERT_TRUE(t.has_value());
        ASSERT_GE(t->node_lists[4].size(), 2u);
        EXPECT_EQ(t->node_lists[4][1].condition, 10);
    }
    // A text id of exactly 100000 stays in its script too.
    {
        TalkData d = talk_data();
        int changed = 0;
        for (TalkScript& s : d.scripts)
            for (InteractionEntry& e : s.records)
                if (e.text_id == 100001) e.text_id = 100000, ++changed;
        ASSERT_EQ(changed, 1);
        const auto t = talk_tables_from_overlay(talk_sections(d));
        ASSERT_TRUE(t.has_value());
        ASSERT_GE(t->node_lists[1].size(), 3u);
        EXPECT_EQ(t->node_lists[1][2].text_id, 100000);
    }
}

TEST(TalkTables, WordRunsAndPriceRecords) {
    const auto sections = talk_sections(talk_data());
    EXPECT_EQ(console_word_run(sections, 0x330000 + 1032, 3), (std::vector<uint32_t>{0, 2, 15}));
    // A run of no words is a valid empty answer, distinct from no answer: an empty optional would
    // not equal an empty vector.
    EXPECT_EQ(console_word_run(sections, 0x330000, 0), std::vector<uint32_t>{});
    EXPECT_FALSE(console_word_run(sections, 0x32fffc, 2).has_value());
    // The second word would lie at 0xfffffffc + 4, which wraps to 0 in 32 bits.
    EXPECT_FALSE(console_word_run(sections, 0xfffffffc, 2).has_value());
    // Records are 24 bytes, so record 15 starts 360 bytes in, and 43 of them fill the 1032 bytes
    // up to the ranges.
    const auto prices = read_price_records(sections, 0x330000 + 24 * 15, 2);
    ASSERT_TRUE(prices.has_value());
    EXPECT_EQ((*prices)[0].bolt_price(), 2500);
    EXPECT_EQ((*prices)[0].word_8(), 1u);
    EXPECT_EQ((*prices)[0].second_price(), 900);
    EXPECT_FALSE(read_price_records(sections, 0x32fff0, 1).has_value());
}

}  // namespace
}  // namespace qz::game::test
