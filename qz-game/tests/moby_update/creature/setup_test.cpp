// Creature set-up routines: the jump start's heading wrap and timers, the
// hopping creature's record and its draw, the idle timer, the timed
// animation selector's countdown, the bounces and the corner choice.
#include "qz-game/src/moby_update/creature/setup.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using test::kMe;
// The creature's own words start 32 bytes into the private block, so an assertion on kHopBlock +
// 64 reads byte 96. The small numbers added to it are byte offsets inside that inner block.
constexpr uint64_t kHopBlock = 32;

using test::steps_between;

// Gives each test one creature of class 60 with zeroed private words and an animation set, so a
// case writes just the words it is about. Tests that need a different block size replace or clear
// the private words themselves.
struct Hopper : test::ArenaRig {
    Hopper() : ArenaRig(3) {
        animated(60);
        moby(kMe).class_id = 60;
        // 600 bytes reach past the highest offset used through this rig, the 32-bit word at 528.
        // The init test clears the block again, because there the size is part of what is checked.
        moby(kMe).pvars.assign(600, 0);
        place(kMe, 120, 120, 8);
    }
    // The offset counts bytes from the start of the private words, not from the hop block; callers
    // add kHopBlock themselves.
    float get(uint64_t at) { return pvar_f32(ctx.table, kMe, at); }
    void set(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, at, v); }
};

TEST(CreatureJumpStart, TheVelocityTheTurnAndTheTimers) {
    // turn_to is the heading plus pi, brought back below pi. The third row starts at 1.0: 1 +
    // 3.1416 = 4.1416, which is past pi, so 2 pi comes off and about -2.1416 remains.
    struct Case {
        float heading, turn_to;
    };
    // pi + pi loses 2 pi; 0 + pi is pi itself, which loses 2 pi as well.
    for (const Case& c : {Case{3.1415927f, 0.0f}, Case{0.0f, -3.1415927f}, Case{1.0f, 1.0f + 3.1415927f - 6.2831855f}}) {
        Hopper s;
        // 0.5 is the speed along the heading and 0.2 the upward speed, both read from the block.
        // The 9.0, like the 2 written next, is a stale value that the jump has to overwrite with
        // 0; on zeroed words that write would not show.
        s.set(kHopBlock + 24, 0.5f), s.set(kHopBlock + 28, 0.2f), s.set(kHopBlock + 68, 9.0f);
        pvar_write_u16(s.ctx.table, kMe, kHopBlock + 62, 2);
        creature_jump_start(s.ctx, kMe, kHopBlock, c.heading, 3, 5, 0);
        // A tolerance is used because adding pi and taking off 2 pi each round in single
        // precision. The velocity below uses the heading as passed, not this turned one.
        EXPECT_NEAR(s.get(kHopBlock + 64), c.turn_to, 1e-6f) << c.heading;
        EXPECT_FLOAT_EQ(s.get(kHopBlock + 0), std::cos(c.heading) * 0.5f);
        EXPECT_EQ(s.get(kHopBlock + 8), 0.2f);
        EXPECT_EQ(s.get(kHopBlock + 12), 1.0f);
        EXPECT_EQ(s.get(kHopBlock + 68), 0.0f);
        EXPECT_EQ(pvar_read_u16(s.ctx.table, kMe, kHopBlock + 44), 300);
        EXPECT_EQ(pvar_read_u16(s.ctx.table, kMe, kHopBlock + 62), 0);
        EXPECT_EQ(s.moby(kMe).pvars[kHopBlock + 60], 1);
        EXPECT_EQ(s.moby(kMe).anim.target_sequence, 3);
    }
}

// A target whose header's first word is 0 is marked (bit 0x20 of the flags
// word) and leaves the grid; one with a value there, or without a header, is not.
TEST(CreatureJumpStart, AnEmptyTargetHeaderMarksTheJump) {
    // The rows separate the two conditions: the target flag decides whether there is a header to
    // look at, and the header's first word decides the mark.
    struct Case {
        const char* what;
        bool target;
        float header_word;
        bool marked;
    };
    for (const Case& c : {Case{"no header", false, 0.0f, false}, Case{"an empty header", true, 0.0f, true},
                          Case{"a header with a value", true, 1.5f, false}}) {
        Hopper s;
        MobyRecord& m = s.moby(kMe);
        if (c.target) m.flags |= moby_flag::kTarget;
        // The offset is written in the no-header case too, so the flag alone makes the difference
        // there. Byte 120 lies beyond the hop block words touched in these tests, the last of
        // which (+80) ends at byte 116, so header and block do not overlap.
        pvar_write_u32(s.ctx.table, kMe, 0, 120);  // the header's offset
        s.set(120, c.header_word);
        m.kept_in_grid = 1;
        // The word starts with another bit set, so the expected 0x24 proves that 0x20 is added to
        // the flags and does not replace them.
        pvar_write_u32(s.ctx.table, kMe, kHopBlock + 36, 0x04);
        creature_jump_start(s.ctx, kMe, kHopBlock, 0.0f, 3, 5, 0);
        EXPECT_EQ(pvar_read_u32(s.ctx.table, kMe, kHopBlock + 36), c.marked ? 0x24u : 0x04u) << c.what;
        EXPECT_EQ(s.moby(kMe).kept_in_grid, c.marked ? 0 : 1) << c.what;
    }
}

TEST(CreatureInit, TheRecordAndOneDraw) {
    Hopper s;
    // With no private words at all, the init has to create the block itself; the size of 128
    // checked below is therefore its own doing.
    s.moby(kMe).pvars.clear();
    // The three bits that must go are set together with 0x8, which must survive. Starting at
    // 0x100E, a plain assignment of 0 would fail the check.
    s.moby(kMe).flags = 0x1006 | 0x8;
    s.moby(kMe).rotation.z = w(0.5f);
    uint32_t model = s.ctx.seed;
    // Replays the draw on a copy of the seed: 15 bits from bit 16 upward, and a remainder of 0
    // modulo 3 means the sound plays. The expectation thus follows the seed and is not fixed to
    // one outcome.
    const bool sound = ((rand_next(model) >> 16) & 0x7FFF) % 3 == 0;
    const size_t events = s.game().moby_events.size();
    const uint32_t before = s.ctx.seed;
    creature_init(s.ctx, kMe);
    // One step is spent whether or not the sound plays, so the random stream that later code sees
    // does not depend on the outcome.
    EXPECT_EQ(steps_between(before, s.ctx.seed), 1);
    EXPECT_EQ(s.game().moby_events.size() - events, sound ? 1u : 0u);
    EXPECT_EQ(s.moby(kMe).pvars.size(), 128u);
    EXPECT_EQ(s.get(kHopBlock + 16), 0.011111112f);
    EXPECT_EQ(pvar_read_u32(s.ctx.table, kMe, kHopBlock + 32), 716u);
    EXPECT_EQ(s.get(kHopBlock + 76), 0.033333335f);
    EXPECT_EQ(s.get(kHopBlock + 80), -1.0f);
    EXPECT_EQ(s.moby(kMe).flags, 0x8) << "0x2, 0x4 and 0x1000 cleared";
    EXPECT_EQ(s.moby(kMe).activation_distance, 255);
    // The init jumps along 0.5 + pi, and the jump start adds pi again before wrapping. That makes
    // 0.5 + 2 pi, which loses 2 pi and lands on the original rotation.
    EXPECT_FLOAT_EQ(s.get(kHopBlock + 64), 0.5f) << "the jump along the reversed heading turns back to it";
    EXPECT_FLOAT_EQ(s.get(kHopBlock + 0), std::cos(0.5f + 3.1415927f) * 0.60610324f);
    // It ends standing: sequence 1 from its first frame, without a blend.
    Hopper fresh;
    // A second creature plays sequence 1 directly, and the whole animation state is compared, so
    // anything left over from the jump's own sequence would show up as a difference.
    ASSERT_TRUE(moby_play_anim(fresh.ctx, kMe, 1, 0, 0));
    EXPECT_EQ(s.moby(kMe).anim, fresh.moby(kMe).anim);
}

TEST(CreatureIdleTimerReset, FlipsTheTurnOnBit16AndDrawsTheTimer) {
    // Each round advances the seed by one more step, so eight different draws are tried against
    // the model without choosing seeds by hand.
    for (int round = 0; round < 8; ++round) {
        Hopper s;
        for (int i = 0; i < round; ++i) rand_next(s.ctx.seed);
        // Offset 504 holds the turn in degrees and 500 the same turn in radians: 20 degrees gives
        // about 0.349. The radians have to be worked out after the flip, or their sign would
        // disagree with the degrees.
        s.set(504, 20.0f);
        uint32_t model = s.ctx.seed;
        // The shift binds tighter than the mask, so this tests bit 16 of the draw. It has to come
        // before the timer's draw, since both advance the same model seed.
        const bool flip = (rand_next(model) >> 16 & 1) != 0;
        // The cast drops the fraction, so a draw in 30 to 90 gives whole frames from 30 to 89.
        const int32_t frames = static_cast<int32_t>(ps2_rand_float(model, w(30.0f), w(90.0f)).to_host());
        const int32_t timer = creature_idle_timer_reset(s.ctx, kMe);
        EXPECT_EQ(s.get(504), flip ? -20.0f : 20.0f);
        EXPECT_EQ(s.get(500), s.get(504) * 0.017453292f);
        EXPECT_EQ(timer, frames);
        EXPECT_EQ(pvar_read_u32(s.ctx.table, kMe, 528), static_cast<uint32_t>(frames));
        EXPECT_GE(timer, 30);
        EXPECT_LT(timer, 90);
    }
}

TEST(CreatureTimedAnim, TheCountdownOfAnIdleSequence) {
    // redrawn says whether the countdown was refilled with a random value; in the other rows it
    // just loses 1.
    struct Case {
        uint16_t countdown;
        bool ended;
        uint8_t sequence_after;
        bool redrawn;
    };
    // Idle sequence 2: a countdown of 1 (or 0) picks the next idle sequence 5
    // this tick; 2 only counts down, and an ended sequence then takes its
    // follow-up 7.
    for (const Case& c : {Case{1, false, 5, true}, Case{0, false, 5, true}, Case{2, false, 2, false},
                          Case{2, true, 7, false}}) {
        Hopper s;
        s.moby(kMe).anim.current_sequence = 2;
        s.moby(kMe).anim.target_sequence = 2;
        // Value 2 in the advance flags stands for a sequence that has run to its end this tick.
        s.moby(kMe).anim.advance_flags = c.ended ? 2 : 0;
        pvar_write_u16(s.ctx.table, kMe, 200, c.countdown);
        TimedAnim anim;
        // The three callbacks give different answers, so the target sequence afterwards tells
        // which path ran: 2 means nothing was chosen, 5 the next idle one, 7 the follow-up.
        anim.is_idle = [](uint8_t q) { return q == 2; };
        anim.next_idle = [] { return uint8_t{5}; };
        anim.follow_up = [](uint8_t) { return std::optional<uint8_t>{7}; };
        anim.countdown_offset = 200;
        anim.countdown_16 = true;
        const uint32_t before = s.ctx.seed;
        creature_timed_anim(s.ctx, kMe, anim);
        EXPECT_EQ(s.moby(kMe).anim.target_sequence, c.sequence_after) << c.countdown << c.ended;
        const uint16_t left = pvar_read_u16(s.ctx.table, kMe, 200);
        // A refill costs one draw and lies from 1200 up to, but not including, 2400. With a
        // countdown of 2 the stored word becomes 1, even in the row where the ended sequence moves
        // on to its follow-up.
        if (c.redrawn) {
            EXPECT_EQ(steps_between(before, s.ctx.seed), 1);
            EXPECT_GE(left, 1200);
            EXPECT_LT(left, 2400);
        } else {
            EXPECT_EQ(left, c.countdown - 1);
        }
    }
}

// The countdown is a signed word of its width: a value with the top bit set
// is below 1, so it ends this tick like 1 does, where an unsigned count would
// still have tens of thousands of ticks to go. The largest positive value
// only counts down.
TEST(CreatureTimedAnim, ACountdownWithItsTopBitSetEndsThisTick) {
    // left is compared in the rows that merely count down; the 0 in the redrawn rows is a filler,
    // because a random refill has no fixed value.
    struct Case {
        bool short_word;
        uint32_t countdown;
        bool redrawn;
        uint32_t left;  // when not redrawn
    };
    // The same edges are tried at both widths. Read as signed, 0x8000 is -32768 and 0xFFFF is -1,
    // both below 1. 0x7FFF is 32767 and becomes 0x7FFE.
    const Case cases[] = {
        {true, 0, true, 0},
        {true, 1, true, 0},
        {true, 2, false, 1},
        {true, 0x7FFF, false, 0x7FFE},
        {true, 0x8000, true, 0},
        {true, 0xFFFF, true, 0},
        {false, 0, true, 0},
        {false, 1, true, 0},
        {false, 2, false, 1},
        {false, 0x7FFFFFFF, false, 0x7FFFFFFE},
        {false, 0x80000000, true, 0},
        {false, 0xFFFFFFFF, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.short_word ? "16-bit " : "32-bit ") << std::hex << c.countdown);
        Hopper s;
        s.moby(kMe).anim.current_sequence = 2;
        s.moby(kMe).anim.target_sequence = 2;
        // Set 0xAAAA in the word's neighbours, so a write of the wrong width shows.
        pvar_write_u32(s.ctx.table, kMe, 196, 0xAAAAAAAAu);
        pvar_write_u32(s.ctx.table, kMe, 204, 0xAAAAAAAAu);
        if (c.short_word) {
            // Fills the upper half of the word, bytes 202 and 203, with the pattern before the
            // 16-bit countdown goes into the lower half. A 32-bit store by the routine would wipe
            // that half and fail the check at 202.
            pvar_write_u32(s.ctx.table, kMe, 200, 0xAAAA0000u);
            pvar_write_u16(s.ctx.table, kMe, 200, static_cast<uint16_t>(c.countdown));
        } else {
            pvar_write_u32(s.ctx.table, kMe, 200, c.countdown);
        }
        TimedAnim anim;
        anim.is_idle = [](uint8_t q) { return q == 2; };
        anim.next_idle = [] { return uint8_t{5}; };
        anim.follow_up = [](uint8_t) { return std::optional<uint8_t>{7}; };
        anim.countdown_offset = 200;
        anim.countdown_16 = c.short_word;
        const uint32_t before = s.ctx.seed;
        creature_timed_anim(s.ctx, kMe, anim);
        const uint32_t left = c.short_word ? pvar_read_u16(s.ctx.table, kMe, 200) : pvar_read_u32(s.ctx.table, kMe, 200);
        if (c.redrawn) {
            EXPECT_EQ(s.moby(kMe).anim.target_sequence, 5);
            EXPECT_EQ(steps_between(before, s.ctx.seed), 1);
            EXPECT_GE(left, 1200u);
            EXPECT_LT(left, 2400u);
        } else {
            EXPECT_EQ(s.moby(kMe).anim.target_sequence, 2);
            // A plain count-down leaves the seed untouched: the draw belongs to the refill and is
            // not made on each tick.
            EXPECT_EQ(s.ctx.seed, before);
            EXPECT_EQ(left, c.left);
        }
        EXPECT_EQ(pvar_read_u32(s.ctx.table, kMe, 196), 0xAAAAAAAAu);
        EXPECT_EQ(pvar_read_u32(s.ctx.table, kMe, 204), 0xAAAAAAAAu);
        if (c.short_word) {
            EXPECT_EQ(pvar_read_u16(s.ctx.table, kMe, 202), 0xAAAA);
        }
    }
}

// Each row drops the creature straight down and checks the rebound and the state, where 1 means it
// came to rest. On bare level -0.04 returns as 0.02 and rests, while -0.2 returns as 0.1 and goes
// on. Off a moby -0.04 returns as 0.048, that is 1.2 times the speed, without resting. Surface
// word 0x1001 returns the full 0.04, but 0x101F behaves like no surface kind.
TEST(PvarBounceVelocity, TheLevelRestsASlowBounceAMobyNever) {
    struct Case {
        uint64_t kind;
        uint16_t class_id;  // of the struck moby
        uint32_t surface;
        float vz, expected_vz;
        uint8_t state;
    };
    const uint32_t none = 0xFFFFFFE0u;  // negative: no surface kind
    for (const Case& c : {Case{kHitLevel, 0, none, -0.04f, 0.02f, 1}, Case{kHitLevel, 0, none, -0.2f, 0.1f, 0},
                          Case{kHitMoby, 9, none, -0.04f, 0.048f, 0}, Case{kHitLevel, 0, 0x1001, -0.04f, 0.04f, 0},
                          Case{kHitLevel, 0, 0x101F, -0.04f, 0.02f, 1}}) {
        Hopper s;
        s.moby(2).class_id = c.class_id;
        set_pvar_vec(s.ctx.table, kMe, 0, {0, 0, c.vz, 0});
        // The struck moby's index is filled in for level hits as well, so the kind has to decide
        // which rule applies, not the index.
        CollisionResult hit;
        hit.kind = c.kind;
        hit.moby_index = 2;
        hit.surface_word = c.surface;
        // The normal is deliberately 5 long. Reflecting with it unnormalised would scale the
        // result by 25, so the expected speeds hold only if its length is taken out first.
        hit.normal = point(0, 0, 5);
        pvar_bounce_velocity(s.ctx, kMe, hit, 44);
        EXPECT_NEAR(s.get(8), c.expected_vz, 1e-6f) << c.kind << " " << c.surface << " " << c.vz;
        EXPECT_EQ(s.moby(kMe).state, c.state) << c.kind << " " << c.surface << " " << c.vz;
    }
}

TEST(PvarBounceVelocity, AMobyOfTheClassScalesTheZSpeed) {
    Hopper s;
    s.moby(2).class_id = 44;
    set_pvar_vec(s.ctx.table, kMe, 0, {1, 0, -0.5f, 0});
    uint32_t model = s.ctx.seed;
    // For the class passed as the last argument there is no reflection: the downward speed keeps
    // its sign and is scaled by a random factor near 1, while x stays as it was.
    const float k = ps2_rand_float(model, w(0.9f), w(1.1f)).to_host();
    CollisionResult hit;
    hit.kind = kHitMoby;
    hit.moby_index = 2;
    hit.normal = point(0, 0, 1);
    pvar_bounce_velocity(s.ctx, kMe, hit, 44);
    // Exact equality is fine here, because multiplying by 0.5 changes the exponent and rounds
    // nothing.
    EXPECT_EQ(s.get(8), -0.5f * k);
    EXPECT_EQ(s.get(0), 1.0f);
}

TEST(MobyResetAt, PlacesTheChildAndSharesTheBudget) {
    // The child asks for its own size, at least 1, and the parent pays from what it has. 5 against
    // 3 gives the child 3 and leaves 0; 0 against 4 gives 1 and leaves 3; 2 against 9 leaves 7. A
    // parent at 0 is special: both end with 1.
    struct Case {
        int16_t child, parent;
        int16_t child_after, parent_after;
    };
    for (const Case& c : {Case{5, 3, 3, 0}, Case{0, 4, 1, 3}, Case{7, 0, 1, 1}, Case{2, 9, 2, 7}}) {
        Hopper s;
        s.moby(2).class_id = 60;
        s.moby(2).reward_pool_size = c.child;
        s.moby(kMe).reward_pool_size = c.parent;
        // The slot, state and scene state start at values that differ from their reset ones, so
        // each check below proves a write.
        s.moby(2).damage_slot = 4;
        s.moby(2).state = 7;
        s.moby(2).scene_state = 3;
        moby_reset_at(s.ctx, kMe, 2, {10, 20, 30, 40}, true, 90, 126);
        const MobyRecord& m = s.moby(2);
        EXPECT_EQ(m.reward_pool_size, c.child_after) << c.child << "," << c.parent;
        EXPECT_EQ(s.moby(kMe).reward_pool_size, c.parent_after) << c.child << "," << c.parent;
        EXPECT_EQ(m.position, point(10, 20, 30, 0)) << "the fourth word 0";
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.scene_state, 0);
        EXPECT_EQ(m.damage_slot, 255);
        EXPECT_EQ(m.activation_distance, 90);
        EXPECT_EQ(m.spawn_mark, 126);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.applied_sequence, 0) << "reset to 255, then the grid refresh took sequence 0's bounds";
        EXPECT_EQ(m.reserved_7f80, 0x7F80);
    }
}

// A child whose class makes it a target: its first header gets the value of
// its half-word 4 and two cleared words at 48 and 52; later headers stay.
TEST(MobyResetAt, TheChildsFirstTargetHeaderIsReset) {
    // The target flag comes from the class template and is never set on the child by the test.
    // Finding it afterwards shows that the reset applies the class's flags before it looks for a
    // header.
    MobySpawnTemplate target;
    target.extra_flags = moby_flag::kTarget;
    test::ArenaRig s(3, test::SyntheticLevelBuilder().class_template(60, target));
    s.animated(60);
    s.moby(2).class_id = 60;
    s.moby(2).pvars.assign(256, 0);
    pvar_write_u32(s.ctx.table, 2, 0, 64);    // the first header
    pvar_write_u32(s.ctx.table, 2, 12, 128);  // the second
    // The half-word is an integer and the header's first word a float, so 7 at byte 68 must arrive
    // as 7.0 at byte 64, not as copied bits.
    pvar_write_u16(s.ctx.table, 2, 64 + 4, 7);
    // Marks both headers with 9.0, so the cleared words of the first and the untouched ones of the
    // second can be told apart.
    for (const uint64_t at : {64u + 48u, 64u + 52u, 128u, 128u + 48u}) set_pvar_f32(s.ctx.table, 2, at, 9.0f);
    moby_reset_at(s.ctx, kMe, 2, {10, 20, 30, 40}, false, 90, 126);
    EXPECT_EQ(s.moby(2).flags & moby_flag::kTarget, moby_flag::kTarget);
    EXPECT_EQ(pvar_f32(s.ctx.table, 2, 64), 7.0f);
    EXPECT_EQ(pvar_f32(s.ctx.table, 2, 64 + 48), 0.0f);
    EXPECT_EQ(pvar_f32(s.ctx.table, 2, 64 + 52), 0.0f);
    EXPECT_EQ(pvar_f32(s.ctx.table, 2, 128), 9.0f);
    EXPECT_EQ(pvar_f32(s.ctx.table, 2, 128 + 48), 9.0f);
}

// A child that carries a capture record loses its progress, its flight
// countdown and its record state, and nothing around them; the reset makes
// a removed child live first, so its record counts. A child that is no
// capture candidate keeps every byte.
TEST(MobyResetAt, AChildsCaptureRecordLosesItsProgressCountdownAndState) {
    struct Case {
        uint8_t candidate, state;
    };
    for (const Case c : {Case{1, 0}, Case{1, moby_state::kRemoved}, Case{0, 0}}) {
        test::ArenaRig s(3);
        s.animated(577);
        MobyRecord& child = s.moby(2);
        child.class_id = 577;
        // The record's offset is asked for while the child is a candidate, because value() throws
        // on an empty optional. The case's own candidate flag is put in afterwards.
        child.hero_candidate = 1;
        // A non-zero pattern makes both a missing clear and a stray write visible in the
        // byte-by-byte comparison.
        child.pvars.assign(400, 0xAB);
        const uint64_t r = capture_record_offset(s.ctx, 2).value();
        child.hero_candidate = c.candidate;
        child.state = c.state;
        moby_reset_at(s.ctx, kMe, 2, {10, 20, 30, 40}, false, 90, 126);
        // Walks bytes 96 to 159 of the record. Ten of them may turn to 0: two of the state and
        // four each of the progress and the countdown.
        for (uint64_t at = r + 96; at < r + 160; ++at) {
            const uint64_t k = at - r;
            const bool cleared = c.candidate == 1 && ((k >= capture_field::kState && k < capture_field::kState + 2) ||
                                                      (k >= capture_field::kProgress && k < capture_field::kProgress + 4) ||
                                                      (k >= capture_field::kCountdown && k < capture_field::kCountdown + 4));
            EXPECT_EQ(s.moby(2).pvars[at], cleared ? 0 : 0xAB) << "record byte " << k << " candidate "
                                                                 << int(c.candidate) << " state " << int(c.state);
        }
    }
}

TEST(PickThreeCorners, ChosenInOrder) {
    // Each corner has its own value, so the results show which index was used in which place; 3,
    // 0, 2 must not come back sorted.
    const std::array<std::array<float, 3>, 4> p = {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
    const auto r = pick_three_corners(3, 0, 2, p);
    EXPECT_EQ(r[0], p[3]);
    EXPECT_EQ(r[1], p[0]);
    EXPECT_EQ(r[2], p[2]);
    // With four corners the highest valid index is 3. The bad index sits in second place, after a
    // valid one, and the routine has to abort with this message. The death test runs the call in a
    // child process, so the test program goes on.
    EXPECT_DEATH(pick_three_corners(0, 4, 1, p), "index out of bounds: the len is 4 but the index is 4");
}

}  // namespace
}  // namespace qz::game
