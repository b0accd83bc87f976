/*
 * Checks how an inventory view is put together from an item list, an optional selected pair,
 * optional per-item values and the hero's record. A fresh view takes only words and selection and
 * leaves values at all ones and counts and owned flags at 0. inventory_view_copy then lays values
 * over it, load_pass_inventory builds all parts in one call, and inventory_refreshed replaces the
 * hero's parts in an existing view.
 */
#include "qz-game/src/inventory/inventory_view.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {
namespace {

// Entry i holds 1000 + i at byte 12 and 2000 + i at byte 14; the other bytes
// are noise the view must not read.
std::vector<ItemListEntry> second_list(size_t n) {
    std::vector<ItemListEntry> list(n);
    for (size_t i = 0; i < n; ++i) {
        // Noise in the unused bytes makes a read at a wrong offset give a wrong word instead of a
        // harmless 0.
        list[i].fill(0xAB);
        const uint16_t a = uint16_t(1000 + i), b = uint16_t(2000 + i);
        // Both words are stored low byte first: entry 0 holds 1000 = 0x03E8 as 0xE8, 0x03.
        list[i][12] = uint8_t(a);
        list[i][13] = uint8_t(a >> 8);
        list[i][14] = uint8_t(b);
        list[i][15] = uint8_t(b >> 8);
    }
    return list;
}

TEST(InventoryView, TheWordsComeFromTheFirst37EntriesOfTheList) {
    struct Case {
        size_t entries;
        size_t filled;
    };
    // The list may be shorter or longer than the view: missing entries read as 0, and of 40
    // entries the last three are ignored.
    const Case cases[] = {{0, 0}, {5, 5}, {37, 37}, {40, 37}};
    for (const Case& c : cases) {
        const std::vector<ItemListEntry> list = second_list(c.entries);
        const InventoryCopy v = inventory_view_new(list, std::nullopt);
        for (uint32_t i = 0; i < kInventoryItems; ++i) {
            const bool set = i < c.filled;
            // The order is the reverse of the bytes: the first word comes from byte 14 and the
            // second from byte 12.
            EXPECT_EQ(v.item_first_word(i), set ? 2000 + i : 0) << c.entries << " entries, slot " << i;
            EXPECT_EQ(v.item_second_word(i), set ? 1000 + i : 0) << c.entries << " entries, slot " << i;
            EXPECT_EQ(v.item_value(i), -1) << "all ones until set";
            EXPECT_EQ(v.item_amount(i), 0u) << "no counts in the view of a tick";
            EXPECT_EQ(v.item_byte(i), 0) << "no owned flags in the view of a tick";
        }
    }
}

TEST(InventoryView, TheSelectionIsAllOnesWithoutOne) {
    // All ones in both halves stands for no selection, so a pair of zeros remains an ordinary
    // value.
    EXPECT_EQ(inventory_view_new({}, std::nullopt).item_pair(), (ItemPair{~uint64_t{0}, ~uint32_t{0}}));
    EXPECT_EQ(inventory_view_new({}, ItemPair{0x1122334455667788ull, 7}).item_pair(),
              (ItemPair{0x1122334455667788ull, 7}));
}

TEST(InventoryView, PerItemValuesFillTheFirstSlotsOnly) {
    struct Case {
        size_t values;
        size_t filled;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {37, 37}, {50, 37}};
    for (const Case& c : cases) {
        std::vector<uint32_t> values(c.values);
        // Values travel as raw float bits. 0.5 and up have the sign bit clear, so no filled slot
        // can be mistaken for the -1 of an unset one.
        for (size_t i = 0; i < c.values; ++i) values[i] = std::bit_cast<uint32_t>(float(i) + 0.5f);
        const InventoryCopy base = inventory_view_new(second_list(2), ItemPair{1, 2});
        // The base already has words and a selection, so the checks after the loop can tell laying
        // values over a view from building a new one.
        const InventoryCopy v = inventory_view_copy(base, values);
        for (uint32_t i = 0; i < kInventoryItems; ++i) {
            const int32_t want = i < c.filled ? std::bit_cast<int32_t>(float(i) + 0.5f) : -1;
            EXPECT_EQ(v.item_value(i), want) << c.values << " values, slot " << i;
        }
        EXPECT_EQ(v.item_first_word(1), 2001) << "the rest of the view is kept";
        EXPECT_EQ(v.item_pair(), (ItemPair{1, 2}));
    }
}

TEST(InventoryView, TheLoadPassViewTakesCountsAndOwnedFlagsFromTheHero) {
    HeroRecord hero;
    hero.owned_items[0] = 1;
    hero.owned_items[3] = 0x80;  // any nonzero byte is owned
    // Index 36 is the last of the 37 items, so the checks on it catch a copy that stops one short.
    hero.owned_items[36] = 2;
    hero.item_counts[0] = 40;
    hero.item_counts[3] = -1;  // the block is copied as it is
    hero.item_counts[36] = 7;
    const std::vector<ItemListEntry> list = second_list(4);
    const std::vector<uint32_t> values = {0x3F800000u, 0x40000000u};

    const InventoryCopy v = load_pass_inventory(list, std::span<const uint32_t>(values), std::nullopt, hero);
    EXPECT_EQ(v.item_byte(0), 1);
    EXPECT_EQ(v.item_byte(1), 0);
    // The flag is reduced to 0 or 1, so 0x80 reads as 1, while the count of -1 keeps its bits and
    // reads as 0xFFFFFFFF.
    EXPECT_EQ(v.item_byte(3), 1);
    EXPECT_EQ(v.item_byte(36), 1);
    EXPECT_EQ(v.item_amount(0), 40u);
    EXPECT_EQ(v.item_amount(3), 0xFFFFFFFFu);
    EXPECT_EQ(v.item_amount(36), 7u);
    EXPECT_EQ(v.item_value(1), 0x40000000);
    // Two values were given, so slot 2 is the first left unset.
    EXPECT_EQ(v.item_value(2), -1);
    EXPECT_EQ(v.item_first_word(3), 2003);
    EXPECT_EQ(v.item_pair(), kNoItemPair);

    // Counts and flags come from the hero whether or not there is a value list, and a given
    // selection is passed through.
    const InventoryCopy none = load_pass_inventory(list, std::nullopt, ItemPair{5, 6}, hero);
    EXPECT_EQ(none.item_value(0), -1) << "without a value list every value stays all ones";
    EXPECT_EQ(none.item_pair(), (ItemPair{5, 6}));
    EXPECT_EQ(none.item_amount(36), 7u);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The copy the moby run and the hero code's services context get: the
// hero's counts and owned flags replace the snapshot's, nothing else moves.
TEST(InventoryView, TheRefreshTakesTheHerosCountsAndOwnedFlags) {
    InventoryCopy snapshot = inventory_view_new(second_list(2), ItemPair{3, 4});
    snapshot.amounts[5] = 99;  // stale: the hero's count wins
    snapshot.bytes[6] = 1;     // stale: the hero no longer owns item 6
    // The hero has no say over values, so this one must survive the refresh, as must the words and
    // the selection.
    snapshot.values[7] = 0x41200000;
    HeroRecord hero;
    hero.item_counts[5] = 12;
    hero.item_counts[36] = -2;
    hero.owned_items[0] = 0xFF;
    hero.owned_items[36] = 1;

    const InventoryCopy v = inventory_refreshed(snapshot, hero);
    struct Case {
        uint32_t item;
        uint32_t amount;
        uint8_t owned;
    };
    // Item 5 takes the hero's 12 over the old 99, and item 6 loses its flag because the hero's
    // zeros are copied too and not skipped. Item 37 lies one past the last and reads as 0 for
    // both.
    const Case cases[] = {{0, 0, 1}, {5, 12, 0}, {6, 0, 0}, {36, 0xFFFFFFFEu, 1}, {37, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(v.item_amount(c.item), c.amount) << "item " << c.item;
        EXPECT_EQ(v.item_byte(c.item), c.owned) << "item " << c.item;
    }
    EXPECT_EQ(v.item_value(7), 0x41200000);
    EXPECT_EQ(v.item_first_word(1), 2001);
    EXPECT_EQ(v.item_pair(), (ItemPair{3, 4}));
}

}  // namespace
}  // namespace qz::game
