/*
 * Checks how submitted hits go into a ring of 64 damage records shared by all mobys. Each moby
 * keeps the index of its latest record, and that entry is current only while its target is still
 * that moby. A new hit is compared with the current entry and written at the ring's head unless it
 * is weaker.
 */
#include "qz-game/src/moby_update/services/damage.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The context is built from the level's own tables, so level must be declared before it. The table
// has three slots, and slots 1 and 2 serve as targets.
struct Level {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).static_moby(14).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    DamageTable& ring() { return level.play->game.damage_table; }
    MobyRecord& moby(uint64_t slot) { return level.play->tick.mobys.records[slot]; }
    void hit(uint64_t target, float strength, Ps2Vec direction = {f(1.0f), f(0.0f), f(0.0f), f(0.0f)}) {
        attack_submit(ctx, target, 0, f(strength), 0x10000, Ps2Vec{f(1.0f), f(2.0f), f(3.0f), f(0.0f)}, direction);
    }
};

TEST(AttackSubmit, TheStrongerHitStays) {
    struct Case {
        const char* name;
        float first, second;
        bool second_written;
    };
    const Case cases[] = {
        {"weaker then stronger", 2.0f, 5.0f, true},
        {"stronger then weaker", 5.0f, 2.0f, false},
        {"equal strengths", 3.0f, 3.0f, true},
        {"zero then zero", 0.0f, 0.0f, true},
        {"zero then negative", 0.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level l;
        l.hit(1, c.first);
        l.hit(1, c.second);
        // A refused hit moves neither the head nor the moby's index. Equal strength counts as
        // strong enough, so the newer of two equal hits stays.
        EXPECT_EQ(l.ring().head, c.second_written ? 2 : 1);
        EXPECT_EQ(l.moby(1).damage_slot, c.second_written ? 1 : 0);
        EXPECT_EQ(l.ring().records[l.moby(1).damage_slot].strength, f(c.second_written ? c.second : c.first));
    }
}

TEST(AttackSubmit, WritesTheRecordAtTheHead) {
    Level l;
    l.ring().head = 63;
    attack_submit(l.ctx, 2, 7, f(4.0f), 0x20, Ps2Vec{Ps2Float::from_bits(0x80000001), f(2.0f), f(3.0f), f(1.0f)},
                  Ps2Vec{f(0.00005f), f(0.0f), Ps2Float::from_bits(0x00400000), f(9.0f)});
    const DamageRecord& r = l.ring().records[63];
    EXPECT_EQ(l.ring().head, 0);  // the ring wraps
    EXPECT_EQ(l.moby(2).damage_slot, 63);
    EXPECT_EQ(r.source_kind, 1u);
    EXPECT_EQ(r.source, 7u);
    EXPECT_EQ(r.target, 2u);
    EXPECT_EQ(r.hit_kind, 0x20);
    EXPECT_EQ(r.strength, f(4.0f));
    // Lanes with a zero exponent become signed zeros.
    EXPECT_EQ(r.hit_point, (Ps2Vec{Ps2Float::from_bits(0x80000000), f(2.0f), f(3.0f), f(1.0f)}));
    // The first lane is tiny but has a nonzero exponent and is kept, while 0x00400000 has a zero
    // exponent and becomes 0.
    EXPECT_EQ(r.direction, (Ps2Vec{f(0.00005f), f(0.0f), f(0.0f), f(9.0f)}));
    // A direction of length 0.00005 is not present; the fourth lane does not count.
    EXPECT_EQ(r.direction_present, 0u);
    EXPECT_EQ(r.extra_index, 0);
    EXPECT_EQ(r.marker, 0);
    // A length of 0.0002 counts as a direction and 0.00005 did not, so the limit lies between
    // them.
    l.hit(1, 1.0f, Ps2Vec{f(0.0f), f(0.0002f), f(0.0f), f(0.0f)});
    EXPECT_EQ(l.ring().records[0].direction_present, 1u);
}

TEST(AttackSubmit, AnEntryTakenOverByAnotherMobyIsNoLongerCurrent) {
    Level l;
    l.hit(1, 9.0f);
    // Equal hits replace each other, so all 64 are written: entries 1 to 63, then 0, which leaves
    // the head at 1.
    for (int i = 0; i < 64; ++i) l.hit(2, 1.0f);  // 64 further records: entry 0 now belongs to moby 2
    // The index is not cleared when its entry is taken over. Only the target stored in the entry
    // shows that it is stale, so readers must go through damage_current_entry.
    EXPECT_EQ(l.moby(1).damage_slot, 0);
    EXPECT_FALSE(damage_current_entry(l.level.play->tick.mobys, l.ring(), 1).has_value());
    l.hit(1, 0.5f);  // no current entry: even a weak hit is written
    EXPECT_EQ(l.moby(1).damage_slot, 1);
    EXPECT_EQ(l.ring().records[1].strength, f(0.5f));
}

TEST(AttackSubmitDeathTest, TargetPastTheTableStops) {
    Level l;
    // Slots run from 0 to 2, so 3 is the first one past the end, and the submit stops the program
    // instead of dropping the hit.
    EXPECT_DEATH(l.hit(3, 1.0f), "index out of bounds: the len is 3 but the index is 3");
}

}  // namespace
}  // namespace qz::game
