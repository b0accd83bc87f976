// The drip moby: what its spawn writes and draws, the hero's light word, and
// no draw when no slot is free.
#include "qz-game/src/water/ripple_drip.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// Builds a level with one record in use, number 0, which stands in for the hero, and the requested
// number of free slots. The 0x5151 marks its light word, and the template's scale of 0.5 gives the
// spawn something to multiply.
test::MobyRunLevel drip_level(uint64_t free_slots) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, free_slots);
    l.table.records[0].render_word = 0x5151;
    MobySpawnTemplate t;
    t.scale = f(0.5f);
    l.classes->templates[kDripClass] = t;
    return l;
}

TEST(SpawnDrip, WritesTheDripAndDrawsItsHeadingAndSpin) {
    test::MobyRunLevel l = drip_level(2);
    ServicesContext ctx = l.context(5);
    // Kept so the spawn's random draws can be replayed afterwards from the same point.
    const uint32_t start = ctx.seed;
    ASSERT_TRUE(spawn_drip(ctx, 0.2f, v4(1, 2, 3, 4)));
    uint32_t s = start;
    // The replay must keep this order, heading before spin, because each draw advances the seed.
    // The equal seeds below then prove that nothing else was drawn.
    const Ps2Float heading = ps2_rand_angle(s);
    const Ps2Float spin = ps2_rand_float(s, Ps2Float{0x3b4de32fu}, Ps2Float{0x3d80adfdu});
    EXPECT_EQ(ctx.seed, s);
    // Slot 0 belongs to the hero, so it can double as the value for no drip found.
    uint64_t slot = 0;
    for (uint64_t i = 0; i < ctx.table.records.size(); ++i)
        if (ctx.table.records[i].class_id == kDripClass) slot = i;
    ASSERT_NE(slot, 0u);
    const MobyRecord& m = ctx.table[slot];
    EXPECT_EQ(m.position, v4(1, 2, 3, 4));
    EXPECT_EQ(m.rotation.x, f(0));
    EXPECT_EQ(m.rotation.z, heading);
    EXPECT_EQ(m.spawn_mark, 64);
    EXPECT_EQ(m.activation_distance, 255);
    // The size argument multiplies the template's scale: 0.2 x 0.5 = 0.1.
    EXPECT_EQ(m.scale, f(0.2f * 0.5f));
    ASSERT_TRUE(ctx.hero_found);
    EXPECT_EQ(m.render_word, 0x5151u);  // the hero moby's light word
    const uint32_t words[] = {0, 0, 0xbc888889u, 0, 0x3b88888au, 120};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pvar_read_u32(ctx.table, slot, 4 * i), words[i]) << i;
    // The second draw lands at byte 28; the word at byte 24 is not checked.
    EXPECT_EQ(pvar_read_u32(ctx.table, slot, 28), spin.bits);
}

TEST(SpawnDrip, NoFreeSlotDrawsNothing) {
    test::MobyRunLevel full = drip_level(0);
    ServicesContext ctx = full.context(5);
    // A refused spawn must leave the seed alone, or every later draw of the tick would shift.
    const uint32_t start = ctx.seed;
    EXPECT_FALSE(spawn_drip(ctx, 0.2f, v4(0, 0, 0)));
    EXPECT_EQ(ctx.seed, start);
}

}  // namespace
}  // namespace qz::game
