// The cheat tables and the hub's page tables read from overlays built in
// code, every fixed place moved by the address map so that an untranslated
// read finds nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "qz-game/src/menus/cheat_tables.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::game {
namespace {

// The fixed places are mapped to these addresses, which lie far enough apart that each table gets
// sections of its own and can be cut short without touching the others.
constexpr uint32_t kCtKeys = 0x400000;    // slots 0 .. 2 here, 3 in a gap, 4 .. 7 in the next section
constexpr uint32_t kCtValues = 0x400100;  // slots 0 .. 5; 6 and 7 unreadable
constexpr uint32_t kCtSequences = 0x410000;
constexpr uint32_t kCtBlock = 0x420000;

// Builds an overlay holding the cheat tables at moved addresses. A test changes keys, sequences,
// block or o first and calls image() last, because image() is what writes those fields into
// sections.
struct CheatOverlay {
    test::MenuOverlay o;
    // One key per slot: 11 is the highest cheat taken and 12 the first refused. The 0 at index 3
    // is never written, since slot 3 lies in the gap between the two sections.
    std::array<uint32_t, 8> keys = {0, 11, 12, 0, 5, 0xFFFFFFFF, 3, 2};
    bool block = true;
    std::vector<std::vector<uint8_t>> sequences = {
        {1, 2, 3, 0, 9},                                      // cut at the zero
        {},                                                   // first byte zero
        {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},  // no zero: all 16
        {12, 0},
    };

    formats::OverlayImage image() {
        o.address_map[kCheatEntryKeys] = kCtKeys;
        o.address_map[kCheatEntryValues] = kCtValues;
        o.address_map[kCheatSequences] = kCtSequences;
        o.address_map[kCheatBlock] = kCtBlock;
        // Twelve bytes hold slots 0 to 2 and the next section starts at byte 16, so bytes 12 to
        // 15, slot 3, belong to neither.
        auto& a = o.section(kCtKeys, 12);
        for (uint32_t i = 0; i < 3; ++i) a.u32(kCtKeys + 4 * i, keys[i]);
        auto& b = o.section(kCtKeys + 16, 16);
        for (uint32_t i = 4; i < 8; ++i) b.u32(kCtKeys + 4 * i, keys[i]);
        // Each value is 100 plus its slot number, so an entry shows which slot it came from: {5,
        // 104} can only be slot 4.
        auto& v = o.section(kCtValues, 24);
        for (uint32_t i = 0; i < 6; ++i) v.u32(kCtValues + 4 * i, 100 + i);
        // Sequences 0 .. 10 readable; 11 past the section.
        auto& s = o.section(kCtSequences, 16 * 11);
        // Slots are 16 bytes apart, and the k < 16 bound keeps a longer test sequence from running
        // into the next slot.
        for (uint32_t i = 0; i < sequences.size(); ++i)
            for (uint32_t k = 0; k < sequences[i].size() && k < 16; ++k)
                s.u8(kCtSequences + 16 * i + k, sequences[i][k]);
        if (block) {
            auto& bl = o.section(kCtBlock, 256);
            // Falling values, 255 at byte 0 and 0 at byte 255, make a block read from a wrong
            // start or in reverse show up at its ends.
            for (uint32_t k = 0; k < 256; ++k) bl.u8(kCtBlock + k, uint8_t(255 - k));
        }
        // The untranslated places hold other values, which must not be read.
        auto& decoy = o.section(kCheatEntryKeys, 0x48);
        // The value 1 is itself a cheat below 12, so keys read from the untranslated place would
        // become entries and fail the comparison instead of being skipped unnoticed.
        for (uint32_t k = 0; k < 0x48; k += 4) decoy.u32(kCheatEntryKeys + k, 1);
        return o.image();
    }
};

TEST(CheatTables, EntriesSkipBadKeysAndNeverTakeTheLastSlot) {
    CheatOverlay f;
    const CheatTables t = read_cheat_tables(f.image());
    // Slot 2 (12), slot 3 (unreadable) and slot 5 (-1) are skipped and the
    // loop goes on; slot 6's value is unreadable (0); slot 7 is valid yet
    // never taken.
    const std::vector<CheatTableEntry> want = {{0, 100}, {11, 101}, {5, 104}, {3, 0}};
    // Comparing whole vectors also fixes the order: entries follow their slots and a skipped slot
    // leaves no hole, so slot 4 gives the third entry.
    EXPECT_EQ(t.entries, want);
}

TEST(CheatTables, SequencesAreCutAtTheirFirstZeroByte) {
    CheatOverlay f;
    const CheatTables t = read_cheat_tables(f.image());
    ASSERT_EQ(t.sequences.size(), 12u);
    EXPECT_EQ(t.sequences[0], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(t.sequences[1].empty());
    EXPECT_EQ(t.sequences[2], std::vector<uint8_t>(16, 7));
    EXPECT_EQ(t.sequences[3], (std::vector<uint8_t>{12}));
    // Slot 10 is inside the section but no symbol is written to it, while slot 11 is beyond its
    // 176 bytes. Both stay in the list as empty sequences, so the index of a sequence is its slot.
    EXPECT_TRUE(t.sequences[10].empty());
    EXPECT_TRUE(t.sequences[11].empty());  // unreadable
}

TEST(CheatTables, TwelveSequencesAreReadAndNoMore) {
    // Thirteen slots readable, each of one symbol: the thirteenth is not a
    // sequence.
    const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(16 * 13, 0);
        // Slot i starts with i + 1, which is never zero, so reading on past the twelfth would add
        // {13}.
        for (size_t i = 0; i < 13; ++i) b[16 * i] = uint8_t(i + 1);
        return b;
    }();
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    const CheatTables t = read_cheat_tables(test::words_overlay(kCheatSequences, kCtSequences, words));
    ASSERT_EQ(t.sequences.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(t.sequences[i], std::vector<uint8_t>{uint8_t(i + 1)}) << i;
}

TEST(CheatTables, TheBlockIsAllOrNothing) {
    CheatOverlay f;
    const CheatTables t = read_cheat_tables(f.image());
    ASSERT_EQ(t.block.size(), 256u);
    EXPECT_EQ(t.block[0], 255);
    EXPECT_EQ(t.block[255], 0);
    CheatOverlay without;
    without.block = false;
    EXPECT_TRUE(read_cheat_tables(without.image()).block.empty());
    // 255 bytes readable are not a block.
    CheatOverlay short_block;
    // The full block is switched off so that image() does not add its own 256-byte section at the
    // same address; the 255-byte section alone then decides the result.
    short_block.block = false;
    short_block.o.section(kCtBlock, 255);
    EXPECT_TRUE(read_cheat_tables(short_block.image()).block.empty());
}

TEST(CheatTables, AnEmptyExecutableGivesNoEntriesAndTwelveEmptySequences) {
    const CheatTables t = read_cheat_tables(formats::OverlayImage{});
    EXPECT_TRUE(t.entries.empty());
    EXPECT_EQ(t.sequences, std::vector<std::vector<uint8_t>>(12));
    EXPECT_TRUE(t.block.empty());
}

TEST(TerminatedWords, StopAtTheTerminatorAnUnreadableWordOrTheLimit) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        size_t limit;
        std::vector<uint32_t> want;
    };
    // Seventy words, none of them the terminator and six more than the limit used, so that neither
    // a terminator nor the section's end can stop the read before the limit does.
    std::vector<uint32_t> long_list(70);
    for (uint32_t k = 0; k < 70; ++k) long_list[k] = k;
    const std::vector<Case> cases = {
        {"terminator first", {0xFFFFFFFF, 1, 2}, 64, {}},
        {"terminator third", {5, 0, 0xFFFFFFFF, 4}, 64, {5, 0}},
        {"section ends", {5, 6}, 64, {5, 6}},
        {"no terminator: the limit", long_list, 64, std::vector<uint32_t>(long_list.begin(), long_list.begin() + 64)},
        {"limit 0", {5}, 0, {}},
        {"limit 1", {5, 6}, 1, {5}},
    };
    for (const Case& c : cases) {
        const formats::OverlayImage image = test::words_overlay(0x500000, 0x500000, c.words);
        EXPECT_EQ(read_terminated_words(image, 0x500000, c.limit), c.want) << c.name;
    }
    EXPECT_TRUE(read_terminated_words(formats::OverlayImage{}, 0x500000, 64).empty());
}

TEST(MenuHubTables, ReadsItsListsThroughTheAddressMap) {
    CheatOverlay f;
    constexpr uint32_t kShift = 0x100000;
    for (uint32_t a : {kHubWidgetKey, kHubListA, kHubListB, kHubAddressC, kHubAddressD}) f.o.address_map[a] = a + kShift;
    for (uint32_t a : kHubStepLists) f.o.address_map[a] = a + kShift;
    auto& a = f.o.section(kHubListA + kShift, 8 * 4);  // word 8 unreadable
    for (uint32_t i = 0; i < 8; ++i) a.u32(kHubListA + kShift + 4 * i, 0xA0 + i);
    auto& b = f.o.section(kHubListB + kShift, 6 * 4);
    for (uint32_t i = 0; i < 6; ++i) b.u32(kHubListB + kShift + 4 * i, 0xB0 + i);
    // The first list holds three words; the second starts with the
    // terminator; the last three lists are unreadable.
    auto& c = f.o.section(0x1B9618 + kShift, 0x1B96C8 - 0x1B9618 + 8);
    // This section runs from the first list to two words past the start of the second, 0xB0 + 8 =
    // 184 bytes. The 1 after the second list's terminator must not be read.
    c.u32(0x1B9618 + kShift, 7);
    c.u32(0x1B9618 + kShift + 4, 8);
    c.u32(0x1B9618 + kShift + 8, 9);
    c.u32(0x1B9618 + kShift + 12, 0xFFFFFFFF);
    c.u32(0x1B96C8 + kShift, 0xFFFFFFFF);
    c.u32(0x1B96C8 + kShift + 4, 1);
    const formats::OverlayImage image = f.image();

    std::map<uint32_t, WidgetEntry> widgets;
    widgets[kHubWidgetKey].payload[0] = 0x55;  // untranslated: not this one
    widgets[kHubWidgetKey + kShift].payload[0] = 0x77;
    // The second payload word differs from the first so that the value 0x77 can only come from
    // payload[0] of the translated entry.
    widgets[kHubWidgetKey + kShift].payload[1] = 0x99;
    const MenuHubTables h = menu_hub_tables_new(image, widgets);
    EXPECT_EQ(h.widget_value, 0x77u);
    EXPECT_EQ(h.list_a, (std::array<uint32_t, 9>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0}));
    EXPECT_EQ(h.list_b, (std::array<uint32_t, 6>{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}));
    EXPECT_EQ(h.cheats, read_cheat_tables(image));
    ASSERT_EQ(h.lists_c.size(), 5u);
    EXPECT_EQ(h.lists_c[0], (HubWordList{0x1B9618, {7, 8, 9}}));
    EXPECT_EQ(h.lists_c[1], (HubWordList{0x1B96C8, {}}));
    for (size_t k = 2; k < 5; ++k) {
        // A list's source stays the fixed address even when nothing could be read, whereas
        // widget_address, list_a_address, address_c and address_d below hold translated addresses.
        EXPECT_EQ(h.lists_c[k].source, kHubStepLists[k]);
        EXPECT_TRUE(h.lists_c[k].words.empty());
    }
    EXPECT_EQ(h.widget_address, kHubWidgetKey + kShift);
    EXPECT_EQ(h.list_a_address, kHubListA + kShift);
    EXPECT_EQ(h.address_c, kHubAddressC + kShift);
    EXPECT_EQ(h.address_d, kHubAddressD + kShift);
    EXPECT_EQ(h.track_a, -2);
    EXPECT_EQ(h.track_b, -2);
    EXPECT_EQ(h.counters, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(h.flags, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(h.ready, 1);
    // Without the widget the value is 0.
    EXPECT_EQ(menu_hub_tables_new(image, {}).widget_value, 0u);
}

}  // namespace
}  // namespace qz::game
