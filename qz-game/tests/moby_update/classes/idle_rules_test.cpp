// The idle animation rules: the variation picked from one random step, the
// rules at the end of a sequence, the four records, and creatures driven by
// them through the timed animation selector.
#include "qz-game/src/moby_update/classes/idle_rules.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using test::kMe;

// Checks the idle rules in two ways: by calling them directly, and by letting creature_timed_anim
// play the records they build on a moby. Idler supplies that moby with zeroed pvars. The records
// are built from the same ServicesContext whose seed the tests read, so a random pick shows up as
// a step of s.ctx.seed. A row that changes the seed or the moby gets a new Idler, which keeps its
// countdown, seed and sequences out of the next row.
struct Idler : test::ArenaRig {
    Idler() : ArenaRig(3) {
        animated(60);
        moby(kMe).class_id = 60;
        moby(kMe).pvars.assign(400, 0);
        place(kMe, 120, 120, 8);
    }
};

TEST(IdleRules, APickTakesOneRandomStepAndReadsBitSixteen) {
    // Seeds whose next step has bit 16 clear and set, found by stepping.
    for (uint32_t seed : {1u, 2u, 1234u, 99999u, 0xdeadbeefu, 0x7fffffffu}) {
        Idler s;
        s.ctx.seed = seed;
        const uint32_t next = rand_step(seed);
        // Bit 16 set gives 1 and clear gives 2: a step to 0x00010000 picks 1, a step to 0x0002FFFF
        // picks 2.
        EXPECT_EQ(anim_pick_variation(s.ctx), (next & 0x10000u) == 0 ? 2 : 1) << seed;
        EXPECT_EQ(s.ctx.seed, next) << seed;
        EXPECT_EQ(test::steps_between(seed, s.ctx.seed), 1);
    }
}

TEST(IdleRules, TheRulesAtTheEndOfASequence) {
    struct Row {
        uint8_t sequence;
        bool is_idle;
        // An empty optional means no follow-up, so the selector leaves the sequence as it is; 0
        // sends the creature back to idle.
        std::optional<uint8_t> to_idle, one_to_idle;
    };
    const Row rows[] = {{0, true, std::nullopt, std::nullopt},
                        {1, false, 0, 0},
                        {2, false, 0, std::nullopt},
                        {255, false, 0, std::nullopt}};
    Idler s;
    for (const Row& row : rows) {
        EXPECT_EQ(anim_is_idle(row.sequence), row.is_idle) << int(row.sequence);
        EXPECT_EQ(anim_end_to_idle(s.ctx, row.sequence), row.to_idle) << int(row.sequence);
        EXPECT_EQ(anim_end_one_to_idle(s.ctx, row.sequence), row.one_to_idle) << int(row.sequence);
    }
}

TEST(IdleRules, TheFourRecords) {
    struct Row {
        TimedAnim (*record)(ServicesContext&);
        uint64_t offset;
        bool countdown_16;
        bool two;
    };
    const Row rows[] = {{idle_rule_two_variations_u16, 362, true, true},
                        {idle_rule_one_variation_u16, 370, true, false},
                        {idle_rule_two_variations_u32, 324, false, true},
                        {idle_rule_one_variation_u32, 340, false, false}};
    for (const Row& row : rows) {
        Idler s;
        const TimedAnim r = row.record(s.ctx);
        EXPECT_EQ(r.countdown_offset, row.offset);
        EXPECT_EQ(r.countdown_16, row.countdown_16);
        EXPECT_TRUE(r.is_idle(0));
        EXPECT_FALSE(r.is_idle(1));
        // The seed is read after the record is built, so the count below covers next_idle alone.
        const uint32_t before = s.ctx.seed;
        const uint8_t picked = r.next_idle();
        EXPECT_EQ(test::steps_between(before, s.ctx.seed), row.two ? 1 : 0) << row.offset;
        // With two variations the result depends on the seed, so there just the step count is
        // checked; a single variation is 1 without a draw.
        if (!row.two) {
            EXPECT_EQ(picked, 1);
        }
        EXPECT_EQ(r.follow_up(2), row.two ? std::optional<uint8_t>{0} : std::nullopt) << row.offset;
        EXPECT_EQ(r.follow_up(1), std::optional<uint8_t>{0}) << row.offset;
    }
}

TEST(IdleRules, ACreatureIdlesThenPlaysAVariationAndComesBack) {
    struct Row {
        TimedAnim (*record)(ServicesContext&);
        uint64_t offset;
        bool countdown_16;
    };
    const Row rows[] = {{idle_rule_two_variations_u16, 362, true},
                        {idle_rule_one_variation_u16, 370, true},
                        {idle_rule_two_variations_u32, 324, false},
                        {idle_rule_one_variation_u32, 340, false}};
    for (const Row& row : rows) {
        Idler s;
        // A countdown of 1 runs out on the first selector call. The write must have the record's
        // own width, since the selector reads the same offset as 16 or 32 bits.
        if (row.countdown_16) pvar_write_u16(s.ctx.table, kMe, row.offset, 1);
        else pvar_write_u32(s.ctx.table, kMe, row.offset, 1);
        const TimedAnim r = row.record(s.ctx);
        creature_timed_anim(s.ctx, kMe, r);
        const uint8_t played = s.moby(kMe).anim.target_sequence;
        EXPECT_TRUE(played == 1 || played == 2) << row.offset;
        const uint32_t left = row.countdown_16 ? pvar_read_u16(s.ctx.table, kMe, row.offset)
                                               : pvar_read_u32(s.ctx.table, kMe, row.offset);
        // The call that starts a variation also rewinds the countdown, to a value from 1200 to
        // 2399.
        EXPECT_GE(left, 1200u) << row.offset;
        EXPECT_LT(left, 2400u) << row.offset;
        // The variation ends: back to sequence 0.
        s.moby(kMe).anim.current_sequence = played;
        // Nothing advances the animation between the two calls, so the test sets by hand the
        // fields that tell the selector the sequence has ended.
        s.moby(kMe).anim.advance_flags = 2;
        creature_timed_anim(s.ctx, kMe, r);
        EXPECT_EQ(s.moby(kMe).anim.target_sequence, 0) << row.offset;
    }
}

TEST(IdleRules, WithOneVariationASecondSequenceStaysWhenItEnds) {
    // follow_up(2) is empty in both one-variation records, so an ended sequence 2 keeps its
    // target, while an ended 1 would go back to 0.
    for (TimedAnim (*record)(ServicesContext&) : {idle_rule_one_variation_u16, idle_rule_one_variation_u32}) {
        Idler s;
        s.moby(kMe).anim.current_sequence = 2;
        s.moby(kMe).anim.target_sequence = 2;
        s.moby(kMe).anim.advance_flags = 2;
        creature_timed_anim(s.ctx, kMe, record(s.ctx));
        EXPECT_EQ(s.moby(kMe).anim.target_sequence, 2);
    }
    // The two-variation rules take it back.
    Idler s;
    s.moby(kMe).anim.current_sequence = 2;
    s.moby(kMe).anim.target_sequence = 2;
    s.moby(kMe).anim.advance_flags = 2;
    creature_timed_anim(s.ctx, kMe, idle_rule_two_variations_u16(s.ctx));
    EXPECT_EQ(s.moby(kMe).anim.target_sequence, 0);
}

}  // namespace
}  // namespace qz::game
