/*
 * Checks two things that a services context hands out: answers about inventory items and random
 * draws. The item tests put the same questions through the base view type to the shared neutral
 * view and to a filled or empty copy, so both must agree wherever the copy holds no data of its
 * own. The draw test builds a small level and ties the context to that level's seed by reference,
 * then compares each draw with one made on a separate seed.
 */
#include "qz-game/src/moby_runtime/services_context.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

// The weapon items' pickup classes and message texts, the same for the
// engine's copy and the context's default view, and nothing outside 10..25.
TEST(InventoryViewTables, PickupClassesAndMessagesOfTheWeaponItems) {
    struct Case {
        uint32_t item;
        uint8_t variant;
        uint16_t pickup;
        int32_t message;
    };
    const Case cases[] = {
        {9, 0, 0, 0},           {10, 0, 226, 21429},    {11, 1, 204, 21432},  {12, 0, 0, 0},
        {13, 0, 222, 21433},    {14, 3, 0, 0},          {15, 0, 1006, 21435}, {16, 0, 214, 21437},
        {17, 2, 225, 21441},    {18, 0, 0, 0},          {19, 0, 213, 21441},  {20, 0, 223, 21443},
        {21, 0, 0, 0},          {22, 0, 0, 0},          {23, 0, 1438, 21445}, {24, 0, 1447, 21447},
        {25, 255, 1449, 21704}, {26, 0, 0, 0},          {36, 0, 0, 0},        {0xFFFFFFFFu, 0, 0, 0},
    };
    // The copy stays empty, so the classes and messages cannot come from its stored item data.
    const InventoryCopy copy;
    for (const Case& c : cases) {
        for (const InventoryView* view : {&neutral_inventory_view(), static_cast<const InventoryView*>(&copy)}) {
            EXPECT_EQ(view->pickup_class(c.item), c.pickup) << "item " << c.item;
            EXPECT_EQ(view->item_message(c.item, c.variant), c.message) << "item " << c.item;
        }
    }
}

// Past item 36 a copy answers the defaults; the neutral view answers them
// for every item.
TEST(InventoryViewTables, DefaultsOutsideTheItems) {
    InventoryCopy copy;
    // Nonzero fills make a stored value distinguishable from a default, which is 0 for four of the
    // getters and -1 for item_value.
    copy.bytes.fill(1);
    copy.amounts.fill(5);
    copy.first_words.fill(6);
    copy.second_words.fill(7);
    copy.values.fill(8);
    copy.pair = {1, 2};
    const InventoryView& neutral = neutral_inventory_view();
    for (const InventoryView* view : {&neutral, static_cast<const InventoryView*>(&copy)}) {
        // Item 36 is the last one the copy stores, so 37 is the first to fall back to defaults.
        const uint32_t item = view == &neutral ? 0 : 37;
        EXPECT_EQ(view->item_byte(item), 0);
        EXPECT_EQ(view->item_amount(item), 0u);
        EXPECT_EQ(view->item_first_word(item), 0);
        EXPECT_EQ(view->item_second_word(item), 0);
        EXPECT_EQ(view->item_value(item), -1);
    }
    EXPECT_EQ(neutral.item_pair(), (std::pair<uint64_t, uint32_t>{~uint64_t{0}, ~uint32_t{0}}));
    EXPECT_EQ(copy.item_value(36), 8);
    EXPECT_EQ(copy.item_pair(), (std::pair<uint64_t, uint32_t>{1, 2}));
}

TEST(ServicesContextDraws, BoolStepsTheLevelSeed) {
    // The context's seed is the level's: a draw through it moves the level's
    // sequence.
    test::SyntheticLevel level = test::SyntheticLevelBuilder().seed(12345).build();
    uint32_t& seed = level.play->tick.seed;
    ServicesContext ctx =
        services_context_new(level.play->tick.mobys, level.play->tick.hero, seed, *level.classes, level.play->game, 0);
    // Despite the name the result is not limited to 0 and 1: the first draw from 12345 gives 2.
    EXPECT_EQ(ps2_rand_bool(ctx), 2);
    EXPECT_EQ(seed, 0xD3DC167Eu);
    int zeros = 0;
    for (int i = 0; i < 64; ++i) {
        // The seed must be copied before the context draws, because that draw advances it and the
        // two sequences would part.
        uint32_t copy = seed;
        const int32_t want = ps2_rand_bool(copy);
        EXPECT_EQ(ps2_rand_bool(ctx), want);
        EXPECT_EQ(seed, copy);
        zeros += want == 0;
    }
    EXPECT_GT(zeros, 0);
}

}  // namespace
}  // namespace qz::game
