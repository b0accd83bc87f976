// The fighter's drop: the spawned pickup's block, bytes, state and place,
// its lighting taken from the hero's moby (or left without one), and no
// spawn when the table is full.
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;

constexpr uint16_t kDropTestClass = 228;

Ps2Vec drop_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

// The first free slot of the table, where the drop lands.
uint64_t drop_free_slot(const MobyArray& t) {
    for (uint64_t i = 0; i < t.size(); ++i)
        if (t[i].state == moby_state::kFree) return i;
    // The table's size stands for "none free", so check the result against it before using it as
    // an index.
    return t.size();
}

TEST(FighterDrop, ThePickupIsPlacedShownAndLitLikeTheHero) {
    // The hero's moby gets the same distinctive colour and render word in both passes. With
    // hero_found false the drop must still show a fresh record's defaults, which proves that the
    // flag, and not the hero's values, decides the copy.
    for (const bool hero : {true, false}) {
        SCOPED_TRACE(hero);
        test::ZidediArena r;
        r.ctx.hero_found = hero;
        r.moby(r.ctx.hero_slot).colour = {10, 20, 30, 40};
        r.moby(r.ctx.hero_slot).render_word = 0xABCD;
        // Looked up before the spawn: the drop fills this slot, so a later search would pass over
        // it.
        const uint64_t slot = drop_free_slot(r.ctx.table);
        ASSERT_LT(slot, r.ctx.table.size());
        ASSERT_TRUE(spawn_fighter_drop(r.ctx, drop_point(400, 410, 300), kDropTestClass));
        const MobyRecord& m = r.moby(slot);
        EXPECT_EQ(m.class_id, kDropTestClass);
        EXPECT_GE(m.pvars.size(), 28u);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.scene_state, 0);
        EXPECT_EQ(m.position, drop_point(400, 410, 300));
        EXPECT_EQ(m.colour, hero ? (std::array<uint8_t, 4>{10, 20, 30, 40}) : MobyRecord{}.colour);
        EXPECT_EQ(m.render_word, hero ? 0xABCDu : MobyRecord{}.render_word);
    }
}

TEST(FighterDrop, AHeroSlotPastTheTableLendsNoLight) {
    test::ZidediArena r;
    r.ctx.hero_found = true;
    // One past the last valid index, with hero_found still true, so only a check of the slot
    // against the table's size can hold the light back.
    r.ctx.hero_slot = r.ctx.table.size();
    const uint64_t slot = drop_free_slot(r.ctx.table);
    ASSERT_TRUE(spawn_fighter_drop(r.ctx, drop_point(5, 6, 7), kDropTestClass));
    EXPECT_EQ(r.moby(slot).colour, MobyRecord{}.colour);
}

TEST(FighterDrop, NothingWhenNoSlotIsFree) {
    test::ZidediArena r;
    for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
        if (r.moby(i).state == moby_state::kFree) r.moby(i).state = 1;
    // Copied after the slots are filled, so the comparison below covers just the refused spawn: it
    // must leave every record as it was.
    const MobyArray before = r.ctx.table;
    EXPECT_FALSE(spawn_fighter_drop(r.ctx, drop_point(1, 2, 3), kDropTestClass));
    EXPECT_TRUE(r.ctx.table.records == before.records);
}

}  // namespace
}  // namespace qz::game
