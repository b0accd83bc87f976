// The item table: its rows in order, the lookup by id over 8..36 and the
// input-function lookup that starts at id 9.
#include <gtest/gtest.h>

#include <set>

#include "qz-game/src/hero/items/item_table.hpp"

namespace qz::game::test {
namespace {

// Pins the hero's item table against kRows, an expected copy written out by hand, and then probes
// two lookups over the same data. The first test walks both tables in parallel. The second feeds
// ids 0 to 40 to item_by_id and checks the mask of valid ids. The third samples item_input_by_id,
// whose answers follow from the input column here.
struct Row {
    int kind;
    const char* name;
    bool input;
    uint64_t id;
};

// The 22 rows stand in table order, not id order (8, 12, 10, 17 and so on), so a reordered table
// fails even if its lookups still work.
const Row kRows[] = {
    {1, "wrench", false, 8},          {2, "Vivavezev", true, 12},        {1, "Vure Redar", true, 10},
    {1, "Zara Revur", true, 17},      {1, "Vivid Orevi", true, 25},      {1, "Zovod ov Orav", true, 20},
    {1, "Dodirudid", false, 16},      {1, "Roridev", true, 15},          {1, "Z.E.V.I.", false, 23},
    {1, "Rovudedevu", false, 11},     {1, "Rodoz Aved", false, 19},      {1, "Dora Dezeri", false, 9},
    {1, "Zazaroz", false, 14},        {1, "Vazor-e-Vid", false, 21},     {1, "Dodovovi", true, 18},
    {1, "Zadazeru", false, 13},       {1, "Dadudedurerevu", false, 22},  {1, "Reruzurave", false, 26},
    {1, "Dezuz Urarador", false, 27}, {0, "Zuvovuzaz", true, 31},        {0, "PDA", true, 32},
    {1, "board weapon", true, 36},
};

TEST(HeroItems, TheRowsInTheirOrder) {
    // The sizes must match before the loop, which indexes kRows by the length of kHeroItems.
    ASSERT_EQ(std::size(kRows), kHeroItems.size());
    for (size_t i = 0; i < kHeroItems.size(); ++i) {
        const HeroItemEntry& e = kHeroItems[i];
        EXPECT_EQ(static_cast<int>(e.kind), kRows[i].kind) << i;
        EXPECT_EQ(e.name, kRows[i].name) << i;
        EXPECT_EQ(e.has_input, kRows[i].input) << i;
        EXPECT_EQ(e.item_id, kRows[i].id) << i;
    }
}

TEST(HeroItems, LookupByIdFindsTheRowOfEveryIdThatHasOne) {
    const std::set<uint64_t> without{24, 28, 29, 30, 33, 34, 35};
    for (uint64_t id = 0; id <= 40; ++id) {
        const HeroItemEntry* e = item_by_id(id);
        const bool has_row = id >= 8 && id <= 36 && !without.contains(id);
        ASSERT_EQ(e != nullptr, has_row) << id;
        if (e) {
            EXPECT_EQ(e->item_id, id);
        }
    }
    EXPECT_EQ(item_by_id(~uint64_t{0}), nullptr);
    EXPECT_EQ(item_by_id(uint64_t{8} + (uint64_t{1} << 32)), nullptr) << "the whole id is compared";
    // Ids 8 to 36 give 29 bits. Bit 16 is id 24, bits 20 to 22 are ids 28 to 30, and bits 25 to 27
    // are ids 33 to 35.
    EXPECT_EQ(item_valid_mask(), 0x1FFFFFFFu & ~((1u << 16) | (7u << 20) | (7u << 25))) << "bit id - 8";
}

TEST(HeroItems, TheInputLookupStartsAtNineAndNeedsAnInputFunction) {
    struct Case {
        uint64_t id;
        bool found;
    };
    // Ids 9 and 16 have rows but no input function, while 24 and 37 have no row; both kinds of
    // miss answer null.
    const Case cases[] = {{8, false}, {9, false}, {10, true}, {12, true}, {15, true}, {16, false},
                          {18, true}, {24, false}, {31, true}, {32, true}, {36, true}, {37, false}};
    for (const Case& c : cases) EXPECT_EQ(item_input_by_id(c.id) != nullptr, c.found) << c.id;
}

}  // namespace
}  // namespace qz::game::test
