// The damage ring: the replacement rule of hits handed in and of attacks
// (strengths compared as numbers), the rule of the collision submissions
// (strength words compared as signed integers), the ring's wrap and the
// records each kind of hit writes.
#include "qz-game/src/game_state/damage.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Builds a hit in which only the strength varies. The other values are mostly different from each
// other, so a check on a record can tell which field went where.
HitTemplate hit_of(Ps2Float strength) {
    HitTemplate h;
    h.source_kind = 3;
    h.source = 44;
    h.direction = {f(0.0f), f(1.0f), f(0.0f), f(0.0f)};
    h.hit_kind = 2;
    h.strength = strength;
    h.direction_present = 1;
    h.hit_value = -5;
    h.byte_a = 7;
    h.byte_b = 8;
    return h;
}

enum class Rule { Submit, Attack, Ray, Sphere };

// The second hit on slot 1 after a first of strength `first`: written or not.
bool second_written(Rule rule, Ps2Float first, Ps2Float second) {
    // A new level for each call means an empty ring, so the first hit finds no entry to compare
    // with and is written whatever its strength.
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    // Ray and sphere hits are dropped on a moby without this flag. The head would then stay at 0
    // and the strengths would never be compared.
    level.table.records[1].flags = moby_flag::kTakesHits;
    ServicesContext ctx = level.context(1);
    DamageTable& ring = level.game.damage_table;
    auto submit = [&](Ps2Float s) {
        switch (rule) {
            case Rule::Submit: damage_submit(level.table, ring, 1, hit_of(s)); break;
            case Rule::Attack: attack_submit(ctx, 1, 0, s, 1, Ps2Vec{}, Ps2Vec{}); break;
            case Rule::Ray: ray_hit_submit(level.table, ring, 1, hit_of(s), Ps2Vec{}, -1); break;
            case Rule::Sphere: sphere_hit_submit(level.table, ring, 1, hit_of(s)); break;
        }
    };
    submit(first);
    submit(second);
    // The head moves on by one for each record written. The first hit takes it to 1, so 2 means
    // the second was written too and 1 means it was dropped.
    const bool written = ring.head == 2;
    EXPECT_EQ(level.table.records[1].damage_slot, written ? 1 : 0);
    return written;
}

TEST(DamageRules, EachRuleWhereItHolds) {
    struct Case {
        const char* name;
        Ps2Float first, second;
        bool numbers;   // damage_submit and attack_submit
        bool patterns;  // ray and sphere submissions
    };
    // Both have a zero exponent, so as numbers they count as equal zeros and the second is
    // written. As signed integers 0x80000003 is far below 5, so the second is dropped.
    const Ps2Float subnormal_a{0x00000005}, subnormal_b{0x80000003};
    // Negative strengths separate the two rules, because a larger magnitude gives a larger signed
    // pattern. For -1 and -2 the words are 0xBF800000 and 0xC0000000: the second number is lower,
    // but the second integer is higher. Equal strengths are written under both rules, so a hit is
    // dropped only when it is strictly weaker. -0 equals +0 as a number, yet its word 0x80000000
    // is the lowest signed integer.
    const Case cases[] = {
        {"2 then 5", f(2.0f), f(5.0f), true, true},
        {"5 then 2: weaker", f(5.0f), f(2.0f), false, false},
        {"equal", f(3.0f), f(3.0f), true, true},
        {"0 then 0", f(0.0f), f(0.0f), true, true},
        {"two subnormals", subnormal_a, subnormal_b, true, false},
        {"-1 then -2: weaker as a number, a larger pattern", f(-1.0f), f(-2.0f), false, true},
        {"-1 then -0.5: stronger as a number, a smaller pattern", f(-1.0f), f(-0.5f), true, false},
        {"-1 then 0", f(-1.0f), f(0.0f), true, true},
        {"1 then -1", f(1.0f), f(-1.0f), false, false},
        {"+0 then -0", f(0.0f), f(-0.0f), true, false},
        // An exponent of 255 is a finite number on the console: no infinity,
        // no NaN, so the weaker of two such strengths is dropped.
        {"a larger then a smaller exponent-255 strength", Ps2Float{0x7FA00000}, Ps2Float{0x7F900000}, false, false},
        {"a smaller then a larger exponent-255 strength", Ps2Float{0x7F900000}, Ps2Float{0x7FA00000}, true, true},
        {"an exponent-255 strength then 1", Ps2Float{0x7FC00000}, f(1.0f), false, false},
        {"1 then an exponent-255 strength", f(1.0f), Ps2Float{0x7F800000}, true, true},
        {"the largest negative then a negative exponent-255 strength", Ps2Float{0xFF7FFFFF}, Ps2Float{0xFF800001},
         false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(second_written(Rule::Submit, c.first, c.second), c.numbers) << c.name << " (submit)";
        EXPECT_EQ(second_written(Rule::Attack, c.first, c.second), c.numbers) << c.name << " (attack)";
        EXPECT_EQ(second_written(Rule::Ray, c.first, c.second), c.patterns) << c.name << " (ray)";
        EXPECT_EQ(second_written(Rule::Sphere, c.first, c.second), c.patterns) << c.name << " (sphere)";
    }
}

// An entry belongs to a moby only until the ring comes round to it. After that the lookup has to
// notice that the entry holds another moby's hit.
TEST(DamageRing, SixtyFourLaterTheEntryIsAnotherMobys) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    DamageTable& ring = level.game.damage_table;
    damage_submit(level.table, ring, 1, hit_of(f(9.0f)));
    ASSERT_TRUE(damage_current_entry(level.table, ring, 1));
    // The strengths rise from 0 to 62, so none is dropped as weaker than moby 2's previous one.
    // With the first hit this makes 64 writes, and the head wraps from 63 back to 0.
    for (int i = 0; i < 63; ++i) damage_submit(level.table, ring, 2, hit_of(f(float(i))));
    EXPECT_EQ(ring.head, 0);
    EXPECT_EQ(damage_current_entry(level.table, ring, 1), std::optional<uint8_t>(0));
    // This is the 65th write. It lands in entry 0 and takes it from moby 1; 100 is above 62, so it
    // is not dropped.
    damage_submit(level.table, ring, 2, hit_of(f(100.0f)));
    EXPECT_EQ(damage_current_entry(level.table, ring, 1), std::nullopt);
    // With no current entry any strength is written.
    damage_submit(level.table, ring, 1, hit_of(f(-50.0f)));
    // The 65th write used entry 0, so this hit goes to entry 1, although -50 is far below moby 1's
    // earlier 9.
    EXPECT_EQ(level.table.records[1].damage_slot, 1);
}

// Four kinds of hit go to one moby with strengths 1, 2, 3 and 4. The rising order matters: a
// weaker hit would be dropped, and the records after it would each sit one entry lower.
TEST(DamageRecords, WhatEachSubmissionWrites) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    level.table.records[1].flags = moby_flag::kTakesHits;
    DamageTable& ring = level.game.damage_table;
    ServicesContext ctx = level.context(1);
    engine_hit_submit(ctx, 1, hit_of(f(1.0f)));
    // The point's fourth component is given as 4 so that the check below can show it being
    // replaced by zero.
    ray_hit_submit(level.table, ring, 1, hit_of(f(2.0f)), Ps2Vec{f(1.0f), f(2.0f), f(3.0f), f(4.0f)}, 6);
    sphere_hit_submit(level.table, ring, 1, hit_of(f(3.0f)));
    attack_submit(ctx, 1, 12, f(4.0f), 9, Ps2Vec{f(5.0f), Ps2Float{0x00400000}, f(6.0f), f(1.0f)},
                  Ps2Vec{Ps2Float{0x80000001}, f(0.00001f), f(0.0f), f(0.0f)});
    const auto& r = ring.records;
    EXPECT_EQ(r[0].source_kind, 3u);
    EXPECT_EQ(r[0].source, 44u);
    EXPECT_EQ(r[0].hit_point, Ps2Vec{});
    EXPECT_EQ(r[0].direction, hit_of(f(1.0f)).direction);
    EXPECT_EQ(r[0].extra_index, 0);
    EXPECT_EQ(r[0].hit_value, -5);
    EXPECT_EQ(r[0].byte_b, 8);
    EXPECT_EQ(r[0].marker, 0);
    EXPECT_EQ(r[1].hit_point, (Ps2Vec{f(1.0f), f(2.0f), f(3.0f), ps2::kZero}));
    EXPECT_EQ(r[1].extra_index, 6);
    EXPECT_EQ(r[2].hit_point, (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}));
    EXPECT_EQ(r[2].extra_index, 0);
    // The caller passes no source kind for an attack; the submission fills in 1 itself.
    EXPECT_EQ(r[3].source_kind, 1u);
    EXPECT_EQ(r[3].source, 12u);
    EXPECT_EQ(r[3].hit_kind, 9);
    EXPECT_EQ(r[3].hit_point, (Ps2Vec{f(5.0f), ps2::kZero, f(6.0f), f(1.0f)})) << "zero exponents flushed";
    // The flush keeps the sign bit: 0x80000001 becomes 0x80000000, a negative zero.
    EXPECT_EQ(r[3].direction.x, Ps2Float{0x80000000});
    EXPECT_EQ(r[3].direction_present, 0u) << "a length of 0.00001 is not above 0.0001";
    EXPECT_EQ(r[3].strength, f(4.0f));
    EXPECT_EQ(level.table.records[1].damage_slot, 3);
    EXPECT_EQ(ring.head, 4);
}

TEST(DamageRecords, AttackStrengthWithAZeroExponentIsStoredAsAZeroOfItsSign) {
    for (const uint32_t bits : {0x80000003u, 0x00400000u}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
        level.table.records[1].flags = moby_flag::kTakesHits;
        ServicesContext ctx = level.context(1);
        attack_submit(ctx, 1, 0, Ps2Float{bits}, 1, Ps2Vec{}, Ps2Vec{});
        // Masking with the top bit gives the expected word: 0x80000003 is stored as 0x80000000 and
        // 0x00400000 as 0.
        EXPECT_EQ(level.game.damage_table.records[0].strength.bits, bits & 0x80000000u) << std::hex << bits;
    }
}

TEST(DamageRecords, QueryHitsNeedFlag4000) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    DamageTable& ring = level.game.damage_table;
    ray_hit_submit(level.table, ring, 1, hit_of(f(2.0f)), Ps2Vec{}, -1);
    sphere_hit_submit(level.table, ring, 1, hit_of(f(2.0f)));
    EXPECT_EQ(ring.head, 0);
    // 255 is the byte of a moby that has no entry. A dropped hit must leave it alone, as well as
    // the head.
    EXPECT_EQ(level.table.records[1].damage_slot, 255);
    damage_submit(level.table, ring, 1, hit_of(f(2.0f)));
    EXPECT_EQ(ring.head, 1) << "hits handed in need no flag";
}

TEST(DamageRingDeathTest, AShortRingOrASlotPastTheTableStops) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    DamageTable& ring = level.game.damage_table;
    // Slot 1 is valid in this table of two records, so the first call can stop only on the ring
    // index.
    ring.records.resize(10);
    ring.head = 12;
    EXPECT_DEATH(damage_submit(level.table, ring, 1, hit_of(f(1.0f))),
                 "index out of bounds: the len is 10 but the index is 12");
    // With a valid head again, the slot is the one index out of bounds. Death statements run in a
    // child process, so the ring here is as these lines set it.
    ring.head = 0;
    EXPECT_DEATH(damage_submit(level.table, ring, 5, hit_of(f(1.0f))),
                 "index out of bounds: the len is 2 but the index is 5");
}

// The direction counts as given only above a length of 0.0001: exactly
// 0.0001 is not, 0.00015 is, on whichever axis it lies.
TEST(DamageRecords, AnAttackDirectionCountsOnlyAboveATenThousandth) {
    const float t = 0.0001f;
    // The rows with t test the limit itself only if squaring and taking the root gives back the
    // same float. If rounding moved it, they would test a value beside the limit.
    ASSERT_EQ(std::sqrt(t * t), t);
    struct Case {
        float x, y, z;
        uint32_t present;
    };
    // In the last row neither component passes 0.0001 alone, but the length is about 0.000113, so
    // the direction counts. The combined length decides, not the largest component.
    const Case cases[] = {
        {t, 0, 0, 0}, {0, t, 0, 0}, {0, 0, -t, 0}, {0.00015f, 0, 0, 1}, {0, -0.00015f, 0, 1}, {0, 0, 0.00015f, 1},
        {0, 0, 0, 0}, {0.00008f, 0.00008f, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty ring, so its hit goes to entry 0. The flag for taking
        // hits is not set, and the attack is recorded all the same.
        test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
        ServicesContext ctx = level.context(1);
        attack_submit(ctx, 1, 0, f(1.0f), 1, Ps2Vec{}, Ps2Vec{f(c.x), f(c.y), f(c.z), f(0.0f)});
        EXPECT_EQ(level.game.damage_table.records[0].direction_present, c.present) << c.x << " " << c.y << " " << c.z;
    }
}

// A damage-slot byte equal to the ring's length names no entry: every
// submission writes, and the moby then points at the entry written.
TEST(DamageRecords, ASlotByteOfTheRingsLengthIsNoEntry) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    DamageTable& ring = level.game.damage_table;
    // Valid entries are 0 to 63, so 64 is the first byte value that names none.
    ASSERT_EQ(ring.records.size(), 64u);
    level.table.records[1].damage_slot = 64;
    EXPECT_FALSE(damage_current_entry(level.table, ring, 1).has_value());
    // A strength of -5 would lose to an empty record's zero, so the write shows that nothing was
    // compared.
    damage_submit(level.table, ring, 1, hit_of(f(-5.0f)));
    EXPECT_EQ(ring.head, 1);
    EXPECT_EQ(level.table.records[1].damage_slot, 0);
}

}  // namespace
}  // namespace qz::game
