// The level-10 flying creatures on the nest field: the hit intake and its
// limits, the sensing ranges and the home leash, the path markers, the
// blocked hover step, the modes, the group's turns, the bob, the swoop's aim
// and the bite's one landing.
#include <bit>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/nest_field.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ctp = dodiv_creature_pvar;
using creature_host::point;
using creature_host::pvar_f32;
using creature_host::set_pvar_f32;
using DcField = test::NestField;

// Rows in the field's moby table. The creature under test sits in kDcA. kDcD holds the copy that
// the transition test plays the expected sequence on, so that nothing else may be put there in
// that test.
constexpr uint64_t kDcA = 1, kDcB = 2, kDcD = 4;

// Runs one update of the row with the routine its class calls for, and leaves the animation where
// it stands. Tests that set animation flags by hand, or compare the animation a transition has
// just started, need this rather than ct_tick.
void ct_update(DcField& f, uint64_t row) {
    if (f.moby(row).class_id == kDodivNestCreatureClass) dodiv_creature_hover_update(f.ctx, row);
    else dodiv_creature_swoop_update(f.ctx, row);
}
// Runs a whole tick for the given rows, one row after the other in the order listed. That order
// matters for groups, where the row updated first gets to act first.
void ct_tick(DcField& f, std::initializer_list<uint64_t> rows) {
    for (uint64_t r : rows) {
        // A removed creature is skipped, so a loop may go on ticking a row whose creature is
        // already gone.
        if (moby_state::is_removed(f.moby(r).state)) continue;
        ct_update(f, r);
        // The state is read again because the update itself may have removed the creature. The
        // advance comes after the update, so each update sees the animation as the tick before
        // left it.
        if (!moby_state::is_removed(f.moby(r).state)) moby_anim_advance(f.ctx, r);
    }
}
// The last argument is a byte offset into the row's pvars: the tests add 4 to reach the next word
// and 16 to reach the next vector. Signed values such as the countdowns and the path index pass
// through as uint32_t and are cast by the caller.
uint32_t ct_u32(DcField& f, uint64_t row, uint64_t at) { return pvar_read_u32(f.ctx.table, row, at); }
void ct_set_u32(DcField& f, uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(f.ctx.table, row, at, v); }
float ct_f(DcField& f, uint64_t row, uint64_t at) { return pvar_f32(f.ctx.table, row, at); }

// A nest creature past its first tick, dormant, the hero far away.
void ct_dormant_nest(DcField& f, uint64_t row, float x = 110, float y = 110) {
    // The first tick takes the creature out of state 0 into kDormant. ASSERT_EQ returns from this
    // helper alone, so after a failure here the calling test still runs on, and its later failures
    // may only be a consequence of this one.
    f.nest_creature(row, x, y);
    ct_tick(f, {row});
    ASSERT_EQ(f.moby(row).state, dodiv_nest_state::kDormant);
}

// ---- Hits -------------------------------------------------------------------------

struct DcHitCase {
    const char* name;
    // Given as bits rather than as a float so that infinity and both signs of NaN reach the hit
    // exactly as written.
    uint32_t strength_bits;
    bool kills;
    float health;  // afterwards
};
// The health starts at 1. A quarter (0x3E800000) leaves 1 - 0.25 = 0.75. The NaN with its sign set
// counts as -3.4028235e38, so taking it off adds to the health: 1 + 3.4028235e38 rounds back to
// 3.4028235e38, and the creature is hurt rather than killed.
const DcHitCase kDcHitCases[] = {
    {"equal to the health", 0x3F800000u, true, 0.0f},
    {"infinite", 0x7F800000u, true, 0.0f},
    {"NaN, read as the largest positive value", 0x7FC00000u, true, 0.0f},
    {"a quarter", 0x3E800000u, false, 0.75f},
    {"NaN with the sign, read as the largest negative value", 0xFFC00000u, false, 3.4028235e38f},
};

TEST(DodivCreatureHit, DamageAtLeastTheHealthKillsElseItHurts) {
    // Both classes go through the same cases, since they share the health rules and differ only in
    // the number of the dying state (11 or 13) and the sequence of the death (5 or 4).
    for (const uint16_t cls : {kDodivNestCreatureClass, kDodivSwooperClass}) {
        for (const DcHitCase& c : kDcHitCases) {
            SCOPED_TRACE(fmt::format("class {}: {}", cls, c.name));
            DcField f(4);
            if (cls == kDodivNestCreatureClass) ct_dormant_nest(f, kDcA);
            else {
                f.swooper(kDcA, 110, 110, 0);
                ct_tick(f, {kDcA});
            }
            f.hit(kDcA, std::bit_cast<float>(c.strength_bits), false);
            // An update without the animation advance, so that the sequence and the flash are
            // checked just as the hit left them.
            ct_update(f, kDcA);
            const MobyRecord& m = f.moby(kDcA);
            // 255 marks a slot with no hit waiting. It must be back at 255 whether the hit killed
            // or hurt, or the same hit would still be waiting at the next tick.
            EXPECT_EQ(m.damage_slot, 255);
            EXPECT_EQ(ct_f(f, kDcA, ctp::kHealth), c.health);
            if (c.kills) {
                EXPECT_EQ(m.state, cls == kDodivNestCreatureClass ? 11 : 13);
                EXPECT_EQ(ct_f(f, kDcA, ctp::kHealth), 0.0f);
                EXPECT_EQ(m.flags & moby_flag::kCollected, 0);
                EXPECT_EQ(creature_host::pvar_u8(f.ctx.table, kDcA, ctp::kFlashRed), 120);
                EXPECT_EQ(m.anim.target_sequence, cls == kDodivNestCreatureClass ? 5 : 4);
            } else {
                EXPECT_NE(m.state, cls == kDodivNestCreatureClass ? 11 : 13);
                // A hurt creature gets a countdown of 60 and the stronger flash of 250, against
                // 120 for a kill. It also keeps the kCollected flag, which a kill clears.
                EXPECT_EQ(pvar_read_u16(f.ctx.table, kDcA, ctp::kHurt), 60);
                EXPECT_EQ(creature_host::pvar_u8(f.ctx.table, kDcA, ctp::kFlashRed), 250);
                EXPECT_NE(m.flags & moby_flag::kCollected, 0);
            }
        }
    }
}

TEST(DodivCreatureHit, ASwooperIgnoresItsOwnClassAndEndsInABurst) {
    struct Case {
        uint16_t attacker;
        bool hurt;
    };
    for (const Case c : {Case{kDodivSwooperClass, false}, Case{kDodivNestCreatureClass, true},
                         Case{0xFFFF, true}}) {  // 0xFFFF: a source row past the table, long gone
        SCOPED_TRACE(c.attacker);
        DcField f(4);
        f.swooper(kDcA, 110, 110, 0);
        ct_tick(f, {kDcA});
        // The first index past the table stands for an attacker that is no longer there. It has no
        // class to compare, so the hit has to count.
        const uint64_t source = c.attacker == 0xFFFF ? f.ctx.table.size() : kDcB;
        // Only the class number is written. No creature is set up in this row, which is enough
        // because the attacker is told apart by its class.
        if (source == kDcB) f.moby(kDcB).class_id = c.attacker;
        // Half the health, so that a hit which counts leaves 0.5 and cannot be mistaken for a
        // kill.
        attack_submit(f.ctx, kDcA, source, creature_host::w(0.5f), 0x10000, point(110, 110, 8), point(1, 0, 0));
        ct_update(f, kDcA);
        // The slot is emptied even when the hit comes from the swooper's own class. An ignored hit
        // is used up, not left waiting for the next tick.
        EXPECT_EQ(f.moby(kDcA).damage_slot, 255);
        EXPECT_EQ(ct_f(f, kDcA, ctp::kHealth), c.hurt ? 0.5f : 1.0f);
    }
    // The kill: the flight falls to the floor and the creature is removed.
    DcField f(4);
    f.swooper(kDcA, 110, 110, 0);
    ct_tick(f, {kDcA});
    f.hit(kDcA, 1.0f, true);
    ct_tick(f, {kDcA});
    ASSERT_FALSE(f.game().moby_events.empty());
    EXPECT_EQ(f.game().moby_events.back().sound, 2) << "the death cry";
    EXPECT_EQ(f.game().moby_events.back().kind, 0u) << "played once";
    // At 60 ticks a second the cap is ten seconds. It turns a creature that never reaches the
    // floor into a failure instead of an endless loop.
    int ticks = 0;
    while (!moby_state::is_removed(f.moby(kDcA).state) && ticks < 600) ct_tick(f, {kDcA}), ++ticks;
    EXPECT_LT(ticks, 600);
    // One entry, as the removal must be recorded once however long the fall took.
    EXPECT_EQ(f.game().destroyed_ids.size(), 1u);
}

TEST(DodivCreatureHit, WhileDyingHitsAreIgnored) {
    DcField f(4);
    ct_dormant_nest(f, kDcA);
    f.hit(kDcA, 1.0f, false);
    ct_tick(f, {kDcA});
    ASSERT_EQ(f.moby(kDcA).state, dodiv_nest_state::kDying);
    f.hit(kDcA, 1.0f, false);
    // The slot is noted after the second hit and compared with itself below. Had the intake run,
    // it would have been set to 255, as it is for a living creature.
    const uint8_t slot = f.moby(kDcA).damage_slot;
    ct_update(f, kDcA);
    EXPECT_EQ(f.moby(kDcA).damage_slot, slot) << "the slot is left alone while dying";
}

// ---- Sensing ----------------------------------------------------------------------

TEST(DodivCreatureSense, TheRangeOfTheTick) {
    struct Case {
        const char* name;
        // The mode and the state are written straight into the creature and no tick is run, so the
        // case tests the choice of range alone. The patroller's case also runs on a nest creature:
        // the range does not depend on the class.
        uint32_t mode;
        uint8_t state;
        int32_t alert;
        float range;
    };
    // An alert countdown above zero gives 18 in place of both the 12 of flight and the 8 of sleep.
    // In the last case it is running too, yet the patroller keeps its 42.
    const Case cases[] = {
        {"flying", 1, 5, 0, 12.0f},         {"flying, alerted", 1, 5, 50, 18.0f},
        {"dormant", 1, 1, 0, 8.0f},          {"dormant, alerted: not the dormant range", 1, 1, 50, 18.0f},
        {"the patroller's fixed range", 2, 9, 50, 42.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.nest_creature(kDcA, 110, 110);
        ct_set_u32(f, kDcA, ctp::kMode, c.mode);
        f.moby(kDcA).state = c.state;
        ct_set_u32(f, kDcA, ctp::kAlertTimer, uint32_t(c.alert));
        dodiv_creature_sense(f.ctx, kDcA, 0.0f);
        EXPECT_EQ(ct_f(f, kDcA, ctp::kRangeNow), c.range);
    }
}

TEST(DodivCreatureSense, TheLeashIsMeasuredFromHomeAndTheHeroStandsIn) {
    struct Case {
        const char* name;
        // All on the line y = 110, so distances are plain differences. With the flying range of 12
        // and the hero at 115, a home at 110 is 5 away and passes, while a home at 100 is 15 away
        // and fails, though the creature itself is only 5 from him. A hero at 122 with a home at
        // 110 is exactly 12 away and still counts.
        float x, hero_x, home_x;
        bool found;
    };
    const Case cases[] = {
        {"near the creature and home", 110, 115, 110, true},
        {"near the creature, past the range from home", 110, 115, 100, false},
        {"near the creature, the range from home exactly", 118, 122, 110, true},
        {"out of range", 110, 140, 110, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.nest_creature(kDcA, c.x, 110);
        // State 5 without an alert gives the range of 12 that the cases are built on.
        f.moby(kDcA).state = 5;
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(c.home_x, 110, 8, 0));
        f.hero_at(c.hero_x, 110);
        dodiv_creature_sense(f.ctx, kDcA, 0.0f);
        // Kind 2 means no target. The index checked next is the hero's row plus one, and it is
        // filled in even then, so code reading the record has to look at the kind and not at the
        // index.
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kTargetKind) != 2u, c.found);
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kTargetIndex), f.ctx.hero_slot + 1) << "the hero, found or not";
    }
}

TEST(DodivCreatureSense, TheTargetRecordIsTheSearchsAndTheAreaKeepsTheHeroIn) {
    struct Case {
        const char* name;
        // An index into the path table, which has 3 entries in this field. A negative index or one
        // of 3 and above names no area, and then the hero is not checked against one.
        int32_t area;
        float hero_x;
        bool found;
    };
    // The hero is 2 or 6 from the creature and from its home, well inside the range of 12. Only
    // the area can turn him away here.
    const Case cases[] = {
        {"no area", -1, 126, true},
        {"inside the area", test::kUnitTerritory, 122, true},
        {"outside the area", test::kUnitTerritory, 126, false},
        {"an area one past the table: no check", 3, 126, true},
        {"an area far past the table: no check", 99, 126, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.nest_creature(kDcA, 120, 110);
        f.moby(kDcA).state = 5;
        // Home is put at the creature's own position so that the leash cannot decide any case.
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(120, 110, 8, 0));
        ct_set_u32(f, kDcA, ctp::kArea, uint32_t(c.area));
        f.hero_at(c.hero_x, 110);
        dodiv_creature_sense(f.ctx, kDcA, 0.0f);
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kTargetKind) != 2u, c.found);
        // The four vectors are the search's own, asked with the same range.
        TargetPick pick;
        // The same bounds the sensing has to apply. Without the size test, the indices 3 and 99
        // would ask the search for an area that does not exist.
        const bool checked = c.area >= 0 && uint64_t(c.area) < f.game().path_table.size();
        creature_find_target(pick, f.ctx, kDcA, 12.0f, {}, checked ? 1u : 0u, c.area);
        // Position and rotation lie side by side, 16 bytes apart, and so do the two aim points.
        // They are compared in the case without a target as well, so the record must be written
        // whatever the search finds.
        EXPECT_EQ(pvar_read_vec4(f.ctx.table, kDcA, ctp::kTargetPosition), pick.position);
        EXPECT_EQ(pvar_read_vec4(f.ctx.table, kDcA, ctp::kTargetPosition + 16), pick.rotation);
        EXPECT_EQ(pvar_read_vec4(f.ctx.table, kDcA, ctp::kTargetAim), pick.aim_point);
        EXPECT_EQ(pvar_read_vec4(f.ctx.table, kDcA, ctp::kTargetAim + 16), pick.aim_point_alt);
    }
}

TEST(DodivCreatureSense, AnAlertRequestStartsACountdownOfThreeToFourSeconds) {
    // A single seed would show one length of the countdown only. Eight different ones spread the
    // draw over the span from 180 to 240.
    for (const uint32_t seed : {1u, 0x12345u, 0x7FFF0000u, 0xFFFF0000u, 0xBEEFu, 0x600DF00Du, 0x5u, 0xC0FFEEu}) {
        SCOPED_TRACE(seed);
        DcField f(4);
        ct_dormant_nest(f, kDcA);
        // The value is not a count or a length: 7 here and 1 in the draws' table both ask for a
        // single countdown.
        ct_set_u32(f, kDcA, ctp::kAlertRequest, 7);
        // Set right before the update, so that the length is drawn from this seed and not from one
        // the field was built with.
        f.ctx.seed = seed;
        ct_update(f, kDcA);
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kAlertRequest), 0u) << "the request is taken";
        const int32_t n = int32_t(ct_u32(f, kDcA, ctp::kAlertTimer));
        EXPECT_GE(n, 179) << "180 to 240, less the tick's own step";
        EXPECT_LE(n, 239);
        // The request has to be taken before the range is chosen. In the other order this tick
        // would still use the dormant 8.
        EXPECT_EQ(ct_f(f, kDcA, ctp::kRangeNow), 18.0f) << "the alerted range at once";
    }
}

TEST(DodivCreatureSense, ThePatrollerSeesOnlyInsideItsCuboid) {
    struct Case {
        const char* name;
        // The box spans 120 to 140 across both ways and 6 to 14 in height. The sides do not belong
        // to it: a hero at x 120 exactly is outside. An index that names no cuboid hides him
        // everywhere, unlike an area index past its table, which lifts the check.
        int32_t cuboid;
        float hero_x, hero_y, hero_z;
        bool found;
    };
    // The box: 130 +- 10 across both ways, 10 +- 4 up.
    const Case cases[] = {
        {"inside", test::kNestPatrolCuboid, 131, 130, 8, true},
        {"above the box", test::kNestPatrolCuboid, 131, 130, 14.5f, false},
        {"below the box", test::kNestPatrolCuboid, 131, 130, 5.5f, false},
        {"past its first side", test::kNestPatrolCuboid, 141, 130, 8, false},
        {"short of its first side", test::kNestPatrolCuboid, 119.5f, 130, 8, false},
        {"past its second side", test::kNestPatrolCuboid, 131, 141, 8, false},
        {"short of its second side", test::kNestPatrolCuboid, 131, 119, 8, false},
        {"on its first side exactly", test::kNestPatrolCuboid, 120, 130, 8, false},
        {"no such cuboid", 99, 131, 130, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.swooper(kDcA, 130, 130, 2);
        // State 9 is patrolling. The hero is about 11 away at most, far inside the patroller's
        // range of 42, so a case that finds nothing can only have been decided by the box.
        f.moby(kDcA).state = 9;
        ct_set_u32(f, kDcA, ctp::kCuboid, uint32_t(c.cuboid));
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(130, 130, 10, 0));
        f.hero_at(c.hero_x, c.hero_y, c.hero_z);
        dodiv_creature_sense(f.ctx, kDcA, 1.0f);
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kTargetKind) != 2u, c.found);
    }
}

// ---- The path -------------------------------------------------------------------

TEST(DodivNestCreature, MarkersPauseAndWakeTheNamedGroups) {
    struct Case {
        const char* name;
        // Carried in the w of the path point. Zero and below let the creature fly on; anything
        // above pauses it. The whole part then picks the wake word, counted from 1: 2.9 becomes 2
        // and picks index 1, while 0.5 becomes 0 and 5 is past the four words, so both wake
        // nobody.
        float marker;
        bool pauses;
        int woken;  // index of the wake word, -1 none
    };
    const Case cases[] = {
        {"zero passes", 0.0f, false, -1}, {"negative passes", -1.0f, false, -1},
        {"a half pauses", 0.5f, true, -1}, {"1 wakes the first", 1.0f, true, 0},
        {"2.9 wakes the second", 2.9f, true, 1}, {"4 wakes the fourth", 4.0f, true, 3},
        {"5 pauses only", 5.0f, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(8);
        // Only the first point is marked. The second gives the creature somewhere to go, so that
        // reaching the first does not end the path.
        f.game().path_table.push_back({point(110, 110, 12, c.marker), point(120, 110, 12, 0)});
        const int32_t path = int32_t(f.game().path_table.size() - 1);
        f.nest_creature(kDcA, 110, 110, path);
        // One sleeper for each wake word, in rows 2 to 5, each in a group of its own, so that
        // waking the wrong group shows. They lie over 20 away from the creature. The words are 4
        // bytes apart and hold the sleeper's row.
        for (uint64_t k = 0; k < 4; ++k) {
            const uint64_t sleeper = 2 + k;
            ct_dormant_nest(f, sleeper, 90 + 4 * float(k), 90);
            f.group(uint8_t(10 + k), {sleeper});
            ct_set_u32(f, kDcA, ctp::kWake + 4 * k, uint32_t(sleeper));
        }
        ct_tick(f, {kDcA});
        // Set after the first tick, which would otherwise choose the state itself.
        f.moby(kDcA).state = dodiv_nest_state::kPath;
        // 0.2 short of the first point and so inside the reach of one unit: the next tick counts
        // as the arrival.
        f.moby(kDcA).position = point(110.2f, 110, 12, 0);
        ct_tick(f, {kDcA});
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kNextPoint), 1u);
        EXPECT_EQ(f.moby(kDcA).state, c.pauses ? dodiv_nest_state::kMarked : dodiv_nest_state::kPath);
        if (!c.pauses) continue;
        // Flag 2 tells the state that its sequence has run out. It stands in for playing the pause
        // to its end, and ct_update follows so that no animation advance comes between.
        f.moby(kDcA).anim.advance_flags = 2;
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state, dodiv_nest_state::kPath);
        // The sleepers get no tick of their own here. A state of 2 (waking) was therefore written
        // by the creature on the path, and the others must still be at 1 (dormant).
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(f.moby(uint64_t(2 + k)).state, k == c.woken ? 2 : 1) << "sleeper " << k;
    }
}

TEST(DodivNestCreature, TheLastPointMarkedEndsThePathAfterThePause) {
    DcField f(4);
    // The first point is also the last one, and it is marked. The pause has to come before the end
    // of the path, or the marker would be lost.
    f.game().path_table.push_back({point(110, 110, 12, 1)});
    f.nest_creature(kDcA, 110, 110, int32_t(f.game().path_table.size() - 1));
    ct_tick(f, {kDcA});
    f.moby(kDcA).state = dodiv_nest_state::kPath;
    f.moby(kDcA).position = point(110.2f, 110, 12, 0);
    ct_tick(f, {kDcA});
    EXPECT_EQ(f.moby(kDcA).state, dodiv_nest_state::kMarked) << "arrival pauses first";
    f.moby(kDcA).anim.advance_flags = 2;
    ct_update(f, kDcA);
    EXPECT_EQ(f.moby(kDcA).state, dodiv_nest_state::kToGoal);
    const Ps2Vec home = pvar_read_vec4(f.ctx.table, kDcA, ctp::kHome);
    // Home takes the floor's height of 8 and not the creature's 12. The goals are measured from
    // it, so home at flying height would lift them all by 4.
    EXPECT_EQ(home.z.to_host(), 8.0f) << "home on the floor below";
    // Then the first goal at once: within 3 of home across, 5 to 7 above it.
    ct_update(f, kDcA);
    ct_update(f, kDcA);
    EXPECT_EQ(f.moby(kDcA).state, dodiv_nest_state::kToGoal);
    const Ps2Vec goal = pvar_read_vec4(f.ctx.table, kDcA, ctp::kGoal);
    // Measured from x 110.2, where the creature was, and not from the path point at 110.
    const float gx = goal.x.to_host() - 110.2f, gy = goal.y.to_host() - 110.0f;
    EXPECT_LE(host::sqrt_f32(gx * gx + gy * gy), 3.0f);
    // 8 + 5 = 13 at the lowest and below 8 + 7 = 15 at the highest.
    EXPECT_GE(goal.z.to_host(), 13.0f);
    EXPECT_LT(goal.z.to_host(), 15.0f);
    // Two seconds of hovering, set together with the goal.
    EXPECT_EQ(ct_u32(f, kDcA, ctp::kHoverTimer), 120u);
}

TEST(DodivNestCreature, AMissingPathLeavesItWaiting) {
    for (const int32_t path : {-1, 3, 40}) {  // none, one past the table, far past it
        DcField f(4);
        f.nest_creature(kDcA, 110, 110, path);
        ct_tick(f, {kDcA});
        f.moby(kDcA).state = dodiv_nest_state::kPath;
        const Ps2Vec before = f.moby(kDcA).position;
        // Ten ticks without a path to follow must neither move the creature nor pass for the end
        // of a path, which would have sent it on to kToGoal.
        for (int i = 0; i < 10; ++i) ct_tick(f, {kDcA});
        EXPECT_EQ(f.moby(kDcA).state, dodiv_nest_state::kPath);
        EXPECT_EQ(f.moby(kDcA).position, before);
    }
}

TEST(DodivNestCreature, ABlockedHoverStepEndsTheFlightWithoutMoving) {
    // The probe is a sphere of 0.4 about the point stepped to; the floor
    // lies at z 8.
    struct Case {
        const char* name;
        // The step is 0.0667 long, and the sphere at its end must stay clear of the floor. From
        // 8.2 downward it ends at 8.133, whose sphere reaches to 7.733 and is blocked. Level
        // flight at 8.45 reaches to 8.05 and passes; at 8.35 it reaches to 7.95 and is blocked
        // although the creature does not go down at all.
        float z, goal_x, goal_z;
        bool blocked;
    };
    const Case cases[] = {
        {"into the floor", 8.2f, 110, 6.0f, true},
        {"up", 10.0f, 110, 12.0f, false},
        {"along the floor, 0.45 above it", 8.45f, 115, 8.45f, false},
        {"along the floor, 0.35 above it", 8.35f, 115, 8.35f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.nest_creature(kDcA, 110, 110);
        ct_tick(f, {kDcA});
        f.moby(kDcA).state = dodiv_nest_state::kToGoal;
        f.moby(kDcA).position = point(110, 110, c.z, 0);
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kGoal, point(c.goal_x, 110, c.goal_z, 0));
        ct_update(f, kDcA);
        // A blocked step goes to kHover, where a new goal is drawn, so the creature does not keep
        // pushing at the same obstacle.
        EXPECT_EQ(f.moby(kDcA).state, c.blocked ? dodiv_nest_state::kHover : dodiv_nest_state::kToGoal);
        const float x = f.moby(kDcA).position.x.to_host(), z = f.moby(kDcA).position.z.to_host();
        if (c.blocked) {
            // Compared exactly, as a blocked step may not move the creature even by a fraction.
            // The stored step has to be cleared too, so that nothing is left over to fly.
            EXPECT_EQ(x, 110.0f);
            EXPECT_EQ(z, c.z);
            EXPECT_EQ(pvar_read_vec4(f.ctx.table, kDcA, ctp::kHoverStep), Ps2Vec{});
        } else {
            const float dx = c.goal_x - 110.0f, dz = c.goal_z - c.z;
            const float len = host::sqrt_f32(dx * dx + dz * dz);
            // The step has the same length whatever the distance to the goal: with the goal 5 away
            // along x, the creature comes to 110.0667.
            EXPECT_NEAR(x, 110.0f + dx / len * 0.06666667f, 1e-5f);
            EXPECT_NEAR(z, c.z + dz / len * 0.06666667f, 1e-5f);
        }
    }
}

// ---- Modes and the block ------------------------------------------------------------

TEST(DodivCreature, ModesAtTheFirstTick) {
    struct Case {
        uint16_t cls;
        uint32_t mode;
        int state;  // -1 removed
    };
    // Each class accepts its own modes. The nest creature runs in mode 1 only, the swooper roams
    // in mode 0 and patrols in mode 2, and both are removed in the other's mode. Mode 3 is not the
    // same as a removal: the swooper stays in state 0.
    const Case cases[] = {
        {kDodivNestCreatureClass, 0, -1}, {kDodivNestCreatureClass, 1, 1}, {kDodivNestCreatureClass, 2, -1},
        {kDodivSwooperClass, 0, 3},       {kDodivSwooperClass, 1, -1},     {kDodivSwooperClass, 2, 9},
        {kDodivSwooperClass, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("class {} mode {}", c.cls, c.mode));
        DcField f(4);
        if (c.cls == kDodivNestCreatureClass) f.nest_creature(kDcA, 110, 110);
        else f.swooper(kDcA, 110, 110, c.mode);
        // Written for both classes, because nest_creature takes no mode. It has to be in place
        // before the first update, which is the one that reads it.
        ct_set_u32(f, kDcA, ctp::kMode, c.mode);
        ct_update(f, kDcA);
        if (c.state < 0) {
            EXPECT_TRUE(moby_state::is_removed(f.moby(kDcA).state));
        } else {
            EXPECT_EQ(f.moby(kDcA).state, c.state);
        }
    }
}

TEST(DodivCreature, ABlockShortOfItsLengthDoesNothing) {
    // One byte short and exactly long enough, to pin the limit on both sides.
    for (const uint64_t size : {uint64_t{ctp::kBlock} - 1, uint64_t{ctp::kBlock}}) {
        DcField f(4);
        f.swooper(kDcA, 110, 110, 0);
        f.moby(kDcA).pvars.resize(size);
        // The generator serves as a witness. A swooper's first tick always draws its bob phase, so
        // an unchanged seed shows that the update turned back before doing anything.
        const uint32_t seed = f.ctx.seed;
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state != 0, size == ctp::kBlock) << size;
        EXPECT_EQ(f.ctx.seed != seed, size == ctp::kBlock) << size;
    }
}

// ---- The swooper ---------------------------------------------------------------------

TEST(DodivSwooper, TheGroupTakesTurns) {
    DcField f(4);
    f.swooper(kDcA, 110, 110, 0);
    f.swooper(kDcB, 112, 110, 0);
    f.group(3, {kDcA, kDcB});
    // About 8.5 from the first swooper and 7.2 from the second: both have him in range, and only
    // the group's rule can keep one of them back.
    f.hero_at(116, 104);
    ct_tick(f, {kDcA, kDcB});
    for (uint64_t r : {kDcA, kDcB}) {
        f.moby(r).state = dodiv_swoop_state::kPausing;
        // A pause this long cannot run out during the test. Leaving kPausing therefore means that
        // the hero was engaged.
        ct_set_u32(f, r, ctp::kPause, 1000);
    }
    ct_tick(f, {kDcA, kDcB});
    EXPECT_EQ(f.moby(kDcA).state, dodiv_swoop_state::kFacing);
    EXPECT_EQ(f.moby(kDcB).state, dodiv_swoop_state::kPausing);
    // Only the second swooper is ticked from here on. Its hold of 5 already lost one in the tick
    // in which the first engaged, since the first was updated before it, so it is free at the
    // fourth tick counted here.
    int later = 0;
    while (f.moby(kDcB).state == dodiv_swoop_state::kPausing && later < 20) ct_tick(f, {kDcB}), ++later;
    EXPECT_EQ(later, 4) << "held 5 ticks, counting the one of the engagement";
}

TEST(DodivSwooper, TheBobIsFiveDegreesATickAndTheStatesSeeTheHeightWithoutIt) {
    DcField f(4);
    f.swooper(kDcA, 110, 110, 0);
    // More than 50 away, so that the swooper stays in its pause for the whole run.
    f.hero_at(150, 150);
    ct_tick(f, {kDcA});
    f.moby(kDcA).state = dodiv_swoop_state::kPausing;
    ct_set_u32(f, kDcA, ctp::kPause, 1000);
    const auto base = [&] {
        // The position holds the height plus 0.125 times the cosine of the phase. Taking that off
        // gives the height the states work with, which must not drift as the bob goes round.
        return f.moby(kDcA).position.z.to_host() - 0.125f * host::cos_f32(ct_f(f, kDcA, ctp::kBobPhase));
    };
    const float z0 = base();
    // A full turn takes 360 / 5 = 72 ticks, so 100 ticks are sure to pass the place where the
    // phase wraps.
    for (int i = 0; i < 100; ++i) {
        const float before = ct_f(f, kDcA, ctp::kBobPhase);
        ct_tick(f, {kDcA});
        float step = ct_f(f, kDcA, ctp::kBobPhase) - before;
        // On the tick of the wrap the plain difference is about -6.196. Adding a full turn gives
        // back the 0.0873 of any other tick.
        if (step < 0) step += 6.2831855f;
        EXPECT_NEAR(step, 5.0f * 0.017453292f, 1e-5f);
        EXPECT_NEAR(base(), z0, 1e-4f);
    }
}

TEST(DodivSwooper, TheSwoopDivesFromAboveAndClimbsFromLevel) {
    struct Case {
        const char* name;
        float z;
        bool dives;
    };
    for (const Case c : {Case{"above", 14.0f, true}, Case{"level", 12.0f, false}}) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.swooper(kDcA, 110, 110, 0);
        // From 14 over a hero at 8 the aim lies at 8 - 4 x 6 + 0.5 = -15.5, far under the floor,
        // which gives a steep dive. Level at 12 it lies at 12.5, so the swooper rises a little.
        f.hero_at(118, 110, c.dives ? 8.0f : 12.0f);
        ct_tick(f, {kDcA});
        f.moby(kDcA).state = dodiv_swoop_state::kSwooping;
        f.moby(kDcA).position = point(110, 110, c.z, 0);
        set_pvar_f32(f.ctx.table, kDcA, ctp::kBobPhase, 1.5707964f);  // no bob
        ct_update(f, kDcA);
        // The step is a vector, with its height 8 bytes in. The bounds are loose on purpose: this
        // test is about the direction, and the exact length is checked higher up, away from the
        // ground.
        const float dz = ct_f(f, kDcA, ctp::kStep + 8);
        if (c.dives) {
            EXPECT_LT(dz, -0.1f);
        } else {
            EXPECT_GT(dz, 0.0f);
        }
    }
}

TEST(DodivSwooper, TheBiteLandsOnFrameTwentyOnlyWithinReachAndNotWhenTheTargetIsLost) {
    // The rig's class has its one joint at the origin: the head is the
    // swooper's position, and the hero's sphere (radius 0.6) is met by the
    // bite's (0.4) within 1.0.
    struct Case {
        const char* name;
        float hero_x;
        // With home at 140 the hero at 110.9 is 29.1 from it, past the range of 12. The target is
        // lost although he is within reach of the bite.
        float home_x;  // past the range from the hero: the target is lost
        int bites;
    };
    for (const Case c : {Case{"within reach", 110.9f, 110.0f, 1}, Case{"out of reach", 111.05f, 110.0f, 0},
                         Case{"lost", 110.9f, 140.0f, 0}}) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.swooper(kDcA, 110, 110, 0);
        f.hero_at(c.hero_x, 110);
        f.solid(f.ctx.hero_slot, 0.6f);
        f.follow(f.ctx.hero_slot);
        ct_tick(f, {kDcA});
        // Moved only after the first tick, so that the start is the same in all three cases.
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(c.home_x, 110, 8, 0));
        f.moby(kDcA).state = dodiv_swoop_state::kBiting;
        f.moby(kDcA).position = point(110, 110, 8, 0);
        // Sequence 2 from frame 4, as the swoop starts it, but without a blend, so that the frames
        // count from the first tick.
        moby_play_anim(f.ctx, kDcA, 2, 4, 0);
        int bites = 0, bite_tick = -1;
        DamageRecord bite;
        float heading = 0.0f;
        // The loop ends when the state leaves kBiting, or after 40 ticks if it does not.
        for (int i = 0; i < 40 && f.moby(kDcA).state == dodiv_swoop_state::kBiting; ++i) {
            // Emptied before every tick, so that a hit found afterwards was made in that tick.
            // Otherwise one bite could be counted again and again.
            f.moby(f.ctx.hero_slot).damage_slot = 255;
            ct_tick(f, {kDcA});
            if (const auto e = damage_current_entry(f.ctx.table, f.game().damage_table, f.ctx.hero_slot)) {
                ++bites;
                bite_tick = i;
                bite = f.game().damage_table.records[*e];
                heading = f.moby(kDcA).rotation.z.to_host();
            }
        }
        EXPECT_EQ(bites, c.bites);
        if (c.bites == 1) {
            // At one frame a tick, 20 - 4 = 16 ticks, with one to spare on either side.
            EXPECT_NEAR(bite_tick, 16, 1) << "frame 20 from frame 4";
            EXPECT_EQ(bite.source_kind, 1u);
            EXPECT_EQ(bite.source, kDcA);
            EXPECT_EQ(bite.hit_kind, 1);
            EXPECT_EQ(bite.strength.to_host(), 1.0f);
            EXPECT_EQ(bite.direction_present, 1u);
            // The bite carries the attacker's class as its value, and hit kind 1. The lunge,
            // tested further down, uses another kind, no value and no push.
            EXPECT_EQ(uint16_t(bite.hit_value), kDodivSwooperClass);
            EXPECT_EQ(bite.byte_a, 0);
            EXPECT_EQ(bite.byte_b, 1);
            // The push runs along the heading at length 1 with 1 upward. Its w holds a marker,
            // compared by its bits, which tells how the vector is to be read.
            EXPECT_NEAR(bite.direction.x.to_host(), host::cos_f32(heading), 1e-5f);
            EXPECT_NEAR(bite.direction.y.to_host(), host::sin_f32(heading), 1e-5f);
            EXPECT_EQ(bite.direction.z.to_host(), 1.0f);
            EXPECT_EQ(bite.direction.w.bits, kPlanarPushMarker);
        }
        // The swooper flies home after the sequence in all three cases, whether it hit, missed or
        // lost the hero.
        EXPECT_EQ(f.moby(kDcA).state, dodiv_swoop_state::kFlyingHome);
    }
}

TEST(DodivSwooper, TheSwoopAimsFourTimesAsFarBelowTheTargetAsItIsAbove) {
    // Above the target, out of the ground's way: the aim H = Tz - 4 (z - Tz)
    // + 0.5, the step 1/6 long toward (T.x, T.y, H), flown along the heading.
    struct Case {
        float z, target_z;
    };
    for (const Case c : {Case{20.0f, 19.0f}, Case{16.0f, 15.5f}, Case{14.0f, 14.0f}}) {
        SCOPED_TRACE(c.z);
        DcField f(4);
        f.swooper(kDcA, 110, 110, 0);
        f.hero_at(118, 110, c.target_z);
        ct_tick(f, {kDcA});
        f.moby(kDcA).state = dodiv_swoop_state::kSwooping;
        f.moby(kDcA).position = point(110, 110, c.z, 0);
        // The hero lies straight along +x, so the line to fly is the offset of 15 degrees by
        // itself. A heading already there keeps the turn out of the result.
        f.moby(kDcA).rotation.z = creature_host::w(0.2617994f);  // already on the offset line
        set_pvar_f32(f.ctx.table, kDcA, ctp::kSwoopOffset, 0.2617994f);
        set_pvar_f32(f.ctx.table, kDcA, ctp::kBobPhase, 1.5707964f);  // no bob to take off
        ct_update(f, kDcA);
        // From 20 over a target at 19 the aim is 19 - 4 + 0.5 = 15.5. At the same height both
        // branches come to z + 0.5.
        const float aim = c.target_z < c.z ? c.target_z - 4.0f * (c.z - c.target_z) + 0.5f : c.z + 0.5f;
        const float dx = 8.0f, dz = aim - c.z;
        const float len = host::sqrt_f32(dx * dx + dz * dz);
        // For the first case dz is -4.5 and the length is the root of 64 + 20.25, about 9.18, so
        // the step goes down by 4.5 / 9.18 / 6 = 0.0817.
        EXPECT_NEAR(ct_f(f, kDcA, ctp::kStep + 8), dz / len / 6.0f, 2e-6f);
        // The part across is turned onto the heading rather than toward the target: 0.1453 x
        // cos(15 degrees) = 0.1403 for the first case.
        EXPECT_NEAR(ct_f(f, kDcA, ctp::kStep), dx / len / 6.0f * host::cos_f32(f.moby(kDcA).rotation.z.to_host()), 2e-6f);
    }
}

TEST(DodivNestCreature, ArrivalIsWithinOneOfThePoint) {
    struct Case {
        float x;
        uint32_t next;
    };
    // At 0.999 the point is reached and the next one taken. At exactly 1 it is not.
    for (const Case c : {Case{110.999f, 1}, Case{111.0f, 0}}) {
        SCOPED_TRACE(c.x);
        DcField f(4);
        f.nest_creature(kDcA, 110, 110);
        ct_update(f, kDcA);
        // The path is added after the first update, which ran without one, and the creature is
        // then put into kPath by hand.
        f.game().path_table.push_back({point(110, 110, 12, 0), point(100, 110, 12, 0)});
        ct_set_u32(f, kDcA, ctp::kPath, uint32_t(f.game().path_table.size() - 1));
        f.moby(kDcA).state = dodiv_nest_state::kPath;
        f.moby(kDcA).position = point(c.x, 110, 12, 0);
        ct_update(f, kDcA);
        EXPECT_EQ(ct_u32(f, kDcA, ctp::kNextPoint), c.next);
    }
}

// ---- Transitions: the sequence each one starts ----------------------------------------

// What a transition is set up from: the creature in row kDcA of a fresh field.
struct DcTransitionCase {
    const char* name;
    uint16_t cls;
    uint32_t mode;
    // Runs after the first tick. A null pointer means that the first tick is itself the transition
    // under test.
    void (*set_up)(DcField&);
    uint8_t state;  // afterwards
    uint8_t sequence;
    // The frame the sequence begins at and the length of the blend into it, passed to
    // moby_play_anim as they stand.
    int32_t start, blend;
    int sound;  // the event of the tick, -1 none
    int32_t then_blend = -1;  // the death: the launch plays the sequence again, unscaled
};

// 2 away from the creature's place at (110, 110), inside even the dormant range of 8.
void tr_near_hero(DcField& f) { f.hero_at(112, 110); }
// Puts the creature in the state with its sequence run out. Cases that also start a sequence do
// that first, so that the flag set here is the last thing written to the animation.
void tr_ended(DcField& f, uint8_t state) {
    f.moby(kDcA).state = state;
    f.moby(kDcA).anim.advance_flags = 2;
}
// Places the creature 0.2 from (110, 110), so with next at 0 and a point there it arrives in the
// coming tick. A next of 1 leaves that point behind it.
void tr_path(DcField& f, std::initializer_list<Ps2Vec> points, uint8_t state, uint32_t next) {
    f.game().path_table.push_back(points);
    ct_set_u32(f, kDcA, ctp::kPath, uint32_t(f.game().path_table.size() - 1));
    ct_set_u32(f, kDcA, ctp::kNextPoint, next);
    f.moby(kDcA).state = state;
    f.moby(kDcA).position = point(110.2f, 110, 12, 0);
}
void tr_playing(DcField& f, uint8_t sequence) { moby_play_anim(f.ctx, kDcA, sequence, 0, 0); }
// A patroller at the cuboid's height with the hero in the box 5 away.
void tr_patrol(DcField& f, uint8_t state) {
    // Home is the creature's own place, at the middle of the box, and the hero at (135, 130) is
    // inside it. Cases that need him nearer or farther move him after this call.
    f.moby(kDcA).state = state;
    f.moby(kDcA).position = point(130, 130, 10, 0);
    pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(130, 130, 10, 0));
    f.hero_at(135, 130);
    tr_playing(f, 3);
}

// The columns after the set-up are the state, the sequence, its start frame, the blend and the
// sound. The bite begins at frame 4 with a blend of 5 when a swoop leads to it, but at frame 0
// with a blend of 2 when a chase does. Only the swooper makes a sound when it dies.
const DcTransitionCase kDcTransitions[] = {
    {"the roamer starts", kDodivSwooperClass, 0, nullptr, 3, 3, 0, 10, -1},
    {"the patroller starts", kDodivSwooperClass, 2, nullptr, 9, 3, 0, 10, -1},
    {"the nest creature dies", kDodivNestCreatureClass, 1, [](DcField& f) { f.hit(kDcA, 1.0f, false); }, 11, 5, 0,
     10, -1, 1},
    {"the swooper dies", kDodivSwooperClass, 0, [](DcField& f) { f.hit(kDcA, 1.0f, false); }, 13, 4, 0, 10, 2, 1},
    {"the nest wakes", kDodivNestCreatureClass, 1, [](DcField& f) { tr_near_hero(f); }, 2, 1, 0, 10, -1},
    {"the waking ends", kDodivNestCreatureClass, 1, [](DcField& f) { tr_ended(f, 2); }, 4, 4, 0, 10, -1},
    {"an unmarked last point ends the path", kDodivNestCreatureClass, 1,
     [](DcField& f) { tr_path(f, {point(110, 110, 12, 0)}, 5, 0); }, 10, 4, 0, 10, -1},
    {"the pause ends", kDodivNestCreatureClass, 1,
     [](DcField& f) {
         // The creature is already waiting at the first point, whose marker of 0.5 wakes nobody,
         // so that the end of the pause is the only thing to happen.
         tr_path(f, {point(110, 110, 12, 0.5f), point(120, 110, 12, 0)}, 6, 1);
         f.moby(kDcA).anim.advance_flags = 2;
     },
     5, 4, 0, 10, -1},
    {"the facing ends in the swoop", kDodivSwooperClass, 0,
     [](DcField& f) {
         tr_near_hero(f);
         tr_playing(f, 1);
         tr_ended(f, 6);
     },
     7, 3, 0, 10, -1},
    {"the swoop reaches the hero", kDodivSwooperClass, 0,
     [](DcField& f) {
         // One unit away and nearly at his height, close enough for the swoop to turn into the
         // bite within this tick.
         f.hero_at(111, 110);
         f.moby(kDcA).state = 7;
         f.moby(kDcA).position = point(110, 110, 8.5f, 0);
     },
     8, 2, 4, 5, 0},
    {"the bite ends", kDodivSwooperClass, 0,
     [](DcField& f) {
         tr_near_hero(f);
         tr_playing(f, 2);
         tr_ended(f, 8);
     },
     5, 3, 0, 20, -1},
    {"the chase reaches the hero", kDodivSwooperClass, 2,
     [](DcField& f) {
         tr_patrol(f, 10);
         // Overrides the 5 units of tr_patrol with 1.
         f.hero_at(131, 130);
     },
     11, 2, 0, 2, 0},
    {"the hero's phase 7 ends the lunge", kDodivSwooperClass, 2,
     [](DcField& f) {
         tr_patrol(f, 11);
         tr_playing(f, 2);
         // The sequence has only just begun and the hero is in the box, so the phase alone ends
         // the lunge.
         f.ctx.hero.state_phase = 7;
     },
     12, 3, 0, 2, -1},
};

TEST(DodivCreatureTransitions, EachStartsItsSequence) {
    for (const DcTransitionCase& c : kDcTransitions) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        if (c.cls == kDodivNestCreatureClass) f.nest_creature(kDcA, 110, 110);
        else f.swooper(kDcA, 110, 110, c.mode);
        if (c.set_up != nullptr) {
            ct_update(f, kDcA);
            c.set_up(f);
        }
        // The twin: the creature's record as it stands, playing what the
        // transition should start.
        f.moby(kDcD) = f.moby(kDcA);
        // Counted after the set-up, so that only sounds of the tick itself are held against the
        // case.
        const size_t events = f.game().moby_events.size();
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state, c.state);
        // The twin was copied before the update and so blends from the very same pose. Playing the
        // sequence on it gives the whole expected animation record without spelling out its
        // fields.
        moby_play_anim(f.ctx, kDcD, c.sequence, c.start, c.blend);
        // A death plays its sequence twice within one tick. The second blend starts from what the
        // first one left, so the twin has to repeat both in order.
        if (c.then_blend >= 0) moby_play_anim(f.ctx, kDcD, c.sequence, 0, c.then_blend);
        formats::MobyAnimState got = f.moby(kDcA).anim;
        const formats::MobyAnimState& want = f.moby(kDcD).anim;
        got.speed = want.speed;  // the state's own speed factor
        // The single fields are checked ahead of the whole record, so that a failure names the
        // part that differs.
        EXPECT_EQ(got.target_sequence, want.target_sequence);
        EXPECT_EQ(got.step.bits, want.step.bits) << "the blend";
        EXPECT_EQ(got, want) << "the start frame and the rest";
        if (c.sound < 0) {
            EXPECT_EQ(f.game().moby_events.size(), events);
        } else {
            ASSERT_EQ(f.game().moby_events.size(), events + 1);
            EXPECT_EQ(f.game().moby_events.back().sound, c.sound);
            EXPECT_EQ(f.game().moby_events.back().kind, 0u) << "played once";
        }
    }
}

TEST(DodivSwooper, TheLungeGoesOnWhileTheHeroIsFarTheSequenceRunsAndThePhaseIsNotSeven) {
    // Just below 7, just above it and the resting 0. The lunge must end for 7 alone, not for every
    // phase from 7 on.
    for (const uint32_t phase : {0u, 6u, 8u}) {
        SCOPED_TRACE(phase);
        DcField f(4);
        f.swooper(kDcA, 130, 130, 2);
        ct_update(f, kDcA);
        tr_patrol(f, 11);
        tr_playing(f, 2);
        f.ctx.hero.state_phase = phase;
        // One update without an advance, so that the sequence is still running and the hero is
        // still 5 away.
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state, dodiv_swoop_state::kLunging);
    }
}

TEST(DodivSwooper, TheBiteStartsOnlyWithinTwoOfTheHerosHeight) {
    // The hero record's height decides (not the target's): it is set from
    // where a twin run leaves the swooper after its step.
    struct Case {
        const char* name;
        float below;  // the hero's height under the swooper's after the step
        uint8_t state;
    };
    // The limit itself is outside: 1.99 bites, 2.0 does not.
    for (const Case c : {Case{"just within", 1.99f, dodiv_swoop_state::kBiting},
                         Case{"exactly two", 2.0f, dodiv_swoop_state::kFlyingHome},
                         Case{"just past", 2.01f, dodiv_swoop_state::kFlyingHome}}) {
        SCOPED_TRACE(c.name);
        // Both fields are set up by the same steps, so the swooper in the second one moves exactly
        // as the twin did and ends at the height measured there.
        const auto set_up = [](DcField& f) {
            f.swooper(kDcA, 110, 110, 0);
            ct_update(f, kDcA);
            f.hero_at(111, 110, 12);
            f.moby(kDcA).state = dodiv_swoop_state::kSwooping;
            f.moby(kDcA).position = point(110, 110, 12, 0);
        };
        DcField twin(4);
        set_up(twin);
        ct_update(twin, kDcA);
        // The bob is taken off, since the comparison is made with the height without it.
        const float z = twin.moby(kDcA).position.z.to_host() - 0.125f * host::cos_f32(ct_f(twin, kDcA, ctp::kBobPhase));
        DcField f(4);
        set_up(f);
        // Only the hero's record is changed. His row in the table stays at 12, so the swooper
        // still steers and steps as the twin did, and the height difference is the only thing that
        // varies.
        f.ctx.hero.position.z = creature_host::w(z - c.below);
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state, c.state);
    }
}

TEST(DodivCreatureHit, OnlyTheSwooperScalesItsDeathLaunchByThePush) {
    // A marked push of (2, 0, 3) (weight class 0 keeps it as it is): the
    // swooper flies off at 2 x 0.116666675 across and 3 x 0.16666667 up, the
    // nest creature at the plain launch speeds.
    struct Case {
        uint16_t cls;
        float across, up;
    };
    // The swooper should come out at 0.2333 across and 0.5 up, the nest creature at 0.1167 and
    // 0.1667 for the very same hit.
    for (const Case c : {Case{kDodivSwooperClass, 2.0f * 0.116666675f, 3.0f * 0.16666667f},
                         Case{kDodivNestCreatureClass, 0.116666675f, 0.16666667f}}) {
        SCOPED_TRACE(c.cls);
        DcField f(4);
        if (c.cls == kDodivNestCreatureClass) {
            ct_dormant_nest(f, kDcA);
        } else {
            f.swooper(kDcA, 110, 110, 0);
            ct_tick(f, {kDcA});
        }
        f.hit(kDcA, 1.0f, true, 2.0f, 3.0f);
        ct_update(f, kDcA);
        ASSERT_EQ(f.moby(kDcA).state, c.cls == kDodivNestCreatureClass ? 11 : 13);
        // The launch speeds lie inside the flight block, the one across at byte 24 and the one
        // upward at byte 28.
        EXPECT_NEAR(ct_f(f, kDcA, ctp::kFlight + 24), c.across, 1e-6f);
        EXPECT_NEAR(ct_f(f, kDcA, ctp::kFlight + 28), c.up, 1e-6f);
    }
}

TEST(DodivSwooper, TheLungeStrikesWithin0Point2OfTheHead) {
    // The patroller at the cuboid's height facing the hero (a sphere of 0.45
    // half a unit lower, under the mover's own probe) steps 0.1 toward him
    // to x 130.1, then strikes: the hero's sphere within 0.65 of the head is
    // hit (0.60 away), farther is not (0.70).
    struct Case {
        const char* name;
        float hero_x;  // the swooper ends its step at 130.1, z 9.99
        bool hit;
    };
    // The head ends at x 130.1 and z 9.99, the hero's centre is at z 9.5. For 130.45 the distance
    // is the root of 0.35 squared plus 0.49 squared, about 0.60; for 130.6 it is about 0.70. The
    // limit is 0.2 + 0.45 = 0.65.
    for (const Case c : {Case{"within", 130.45f, true}, Case{"beyond", 130.6f, false}}) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        f.swooper(kDcA, 130, 130, 2);
        ct_update(f, kDcA);
        tr_patrol(f, 11);
        tr_playing(f, 2);
        f.moby(kDcA).rotation.z = creature_host::w(0.0f);
        set_pvar_f32(f.ctx.table, kDcA, ctp::kBobPhase, 1.5707964f);  // no bob to take off
        // Replaces the place tr_patrol gave him, which is too far for a strike in this tick.
        f.hero_at(c.hero_x, 130, 9.5f);
        f.solid(f.ctx.hero_slot, 0.45f);
        f.follow(f.ctx.hero_slot);
        // Emptied so that an entry found after the update can only come from the lunge.
        f.moby(f.ctx.hero_slot).damage_slot = 255;
        ct_update(f, kDcA);
        const auto e = damage_current_entry(f.ctx.table, f.game().damage_table, f.ctx.hero_slot);
        ASSERT_EQ(e.has_value(), c.hit);
        if (!c.hit) continue;
        const DamageRecord& r = f.game().damage_table.records[*e];
        EXPECT_EQ(r.source_kind, 1u);
        EXPECT_EQ(r.source, kDcA);
        EXPECT_EQ(r.hit_kind, 0x10001);
        EXPECT_EQ(r.strength.to_host(), 1.0f);
        // The whole vector is zero, its w included, so it has no push marker either. The bite
        // differs in this.
        EXPECT_EQ(r.direction, Ps2Vec{}) << "no push";
        EXPECT_EQ(r.hit_value, 0);
    }
}

// ---- Draws: the generator steps of one tick, by routine and case --------------------

struct DcDrawCase {
    const char* name;
    uint16_t cls;
    uint32_t mode;
    // A null pointer measures the first tick itself. An empty function measures the second one,
    // which is why the dormant case has one.
    void (*set_up)(DcField&);  // after the first tick
    // How far the generator has moved, not what was drawn. An extra or missing draw would shift
    // every later random value in the game.
    int steps;
};

// The swooper draws its bob phase before it looks at its mode, so even the one that is removed
// takes a step. The nest creature draws nothing at its start.
const DcDrawCase kDcDrawCases[] = {
    {"the nest creature's first tick", kDodivNestCreatureClass, 1, nullptr, 0},
    {"dormant", kDodivNestCreatureClass, 1, [](DcField&) {}, 0},
    {"an alert request: the countdown", kDodivNestCreatureClass, 1,
     [](DcField& f) { ct_set_u32(f, kDcA, ctp::kAlertRequest, 1); }, 1},
    {"a hover goal: radius, angle, height", kDodivNestCreatureClass, 1,
     [](DcField& f) { f.moby(kDcA).state = dodiv_nest_state::kHover; }, 3},
    {"hovering on", kDodivNestCreatureClass, 1,
     [](DcField& f) {
         // The timer is left at zero, so the hover is over at once and a goal is drawn. With 50 on
         // it, as in the next case, nothing may be drawn.
         f.moby(kDcA).state = dodiv_nest_state::kHover;
         ct_set_u32(f, kDcA, ctp::kHoverTimer, 50);
     },
     0},
    {"the roamer's first tick: the bob phase", kDodivSwooperClass, 0, nullptr, 1},
    {"a removed swooper's first tick: the bob phase still", kDodivSwooperClass, 1, nullptr, 1},
    {"an unknown mode's first tick: the bob phase", kDodivSwooperClass, 3, nullptr, 1},
    {"the patroller's first tick: bob, two angles, offset and countdown", kDodivSwooperClass, 2, nullptr, 5},
    {"the pause ends: a roaming goal", kDodivSwooperClass, 0,
     [](DcField& f) {
         f.moby(kDcA).state = dodiv_swoop_state::kPausing;
         // The last tick of the pause: the countdown reaches zero in this update and the goal is
         // drawn in the same one.
         ct_set_u32(f, kDcA, ctp::kPause, 1);
     },
     3},
    {"the facing ends: the swoop's side", kDodivSwooperClass, 0,
     [](DcField& f) {
         f.hero_at(112, 110);
         tr_playing(f, 1);
         tr_ended(f, 6);
     },
     1},
    {"the patrol's offset runs out: offset and countdown", kDodivSwooperClass, 2,
     [](DcField& f) { ct_set_u32(f, kDcA, ctp::kPatrolTimer, 1); }, 2},
};

TEST(DodivCreatureDraws, EachRoutineTakesItsSteps) {
    for (const DcDrawCase& c : kDcDrawCases) {
        SCOPED_TRACE(c.name);
        DcField f(4);
        if (c.cls == kDodivNestCreatureClass) f.nest_creature(kDcA, 110, 110);
        else f.swooper(kDcA, 110, 110, c.mode);
        if (c.set_up != nullptr) {
            ct_update(f, kDcA);
            c.set_up(f);
        }
        // Read after the set-up, so that the draws of the first tick are not counted.
        const uint32_t before = f.ctx.seed;
        ct_update(f, kDcA);
        EXPECT_EQ(test::steps_between(before, f.ctx.seed), c.steps);
    }
}

TEST(DodivCreature, TheAlertCountdownStepsDownToZero) {
    struct Case {
        int32_t before, after;
    };
    // Zero stays at zero, and a negative value goes to zero rather than further down.
    for (const Case c : {Case{5, 4}, Case{2, 1}, Case{1, 0}, Case{0, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.before);
        DcField f(4);
        ct_dormant_nest(f, kDcA);
        ct_set_u32(f, kDcA, ctp::kAlertTimer, uint32_t(c.before));
        ct_update(f, kDcA);
        EXPECT_EQ(int32_t(ct_u32(f, kDcA, ctp::kAlertTimer)), c.after);
    }
}

TEST(DodivNestCreature, PathZeroIsAPath) {
    DcField f(4);
    // 0 is a valid index; no path is -1. A test for nonzero in place of one for not negative would
    // leave this creature waiting.
    f.nest_creature(kDcA, 110, 110, 0);
    ct_update(f, kDcA);
    f.moby(kDcA).state = dodiv_nest_state::kPath;
    // The point lies 14 back along both axes, which is the direction -3/4 pi. Facing it from the
    // start leaves no turn to delay the flight within the five ticks.
    f.moby(kDcA).rotation.z = creature_host::w(-2.3561945f);  // facing path 0's first point at (96, 96)
    const Ps2Vec before = f.moby(kDcA).position;
    for (int i = 0; i < 5; ++i) ct_tick(f, {kDcA});
    EXPECT_NE(f.moby(kDcA).position, before) << "it flies toward the path's point";
}

TEST(DodivCreatureHit, OnlyTheNestCreatureRaisesStoryFlag16AndOnlyWhenTheWordIsSet) {
    struct Case {
        uint16_t cls;
        uint32_t word;
        bool raised;
    };
    for (const Case c : {Case{kDodivNestCreatureClass, 1, true}, Case{kDodivNestCreatureClass, 0, false},
                         Case{kDodivSwooperClass, 1, false}}) {
        SCOPED_TRACE(fmt::format("class {} word {}", c.cls, c.word));
        DcField f(4);
        if (c.cls == kDodivNestCreatureClass) {
            ct_dormant_nest(f, kDcA);
        } else {
            f.swooper(kDcA, 110, 110, 0);
            ct_tick(f, {kDcA});
        }
        // Written just before the hit, since the death in the next update is what reads it.
        f.game().console_globals[0x161f38] = c.word;
        f.hit(kDcA, 1.0f, false);
        ct_update(f, kDcA);
        const auto& flags = f.game().story_flags;
        // The flags may not reach as far as index 16 when nothing has been raised, so the size is
        // tested first and a short list counts as not raised.
        EXPECT_EQ(flags.size() > 16 && flags[16] != 0, c.raised);
    }
}

TEST(DodivSwooper, TheOffsetLineIsWrappedOnceBelowMinusPi) {
    // The target just below the -x axis: its direction near -pi, less the
    // offset of 15 degrees, is brought round to near +2.9; a heading already
    // there barely turns.
    DcField f(4);
    f.swooper(kDcA, 110, 110, 0);
    f.hero_at(100, 109.9f, 8);
    ct_tick(f, {kDcA});
    f.moby(kDcA).state = dodiv_swoop_state::kSwooping;
    f.moby(kDcA).position = point(110, 110, 8.5f, 0);
    set_pvar_f32(f.ctx.table, kDcA, ctp::kSwoopOffset, -0.2617994f);
    // No turning speed is carried in, so any change of heading comes from this one update.
    set_pvar_f32(f.ctx.table, kDcA, ctp::kTurnRate, 0.0f);
    // The direction is about -3.132, less 0.262 gives -3.393, and one full turn added brings it to
    // 2.890. Without the wrap the line would seem a whole turn away from the heading.
    const float aim = host::atan2_f32(-0.1f, -10.0f) - 0.2617994f + 6.2831855f;
    f.moby(kDcA).rotation.z = creature_host::w(aim);
    ct_update(f, kDcA);
    EXPECT_NEAR(f.moby(kDcA).rotation.z.to_host(), aim, 0.01f);
}

TEST(DodivSwooper, ThePatrolTurnsToTheChaseOnlyBeyondThree) {
    struct Case {
        float hero_x;
        uint8_t state;
    };
    // Exactly 3 away the patrol goes on; at 3.5 the chase begins. Both places are inside the box,
    // so the hero is seen either way.
    for (const Case c : {Case{133.0f, dodiv_swoop_state::kPatrolling}, Case{133.5f, dodiv_swoop_state::kChasing}}) {
        SCOPED_TRACE(c.hero_x);
        DcField f(4);
        f.swooper(kDcA, 130, 130, 2);
        ct_update(f, kDcA);
        f.moby(kDcA).state = dodiv_swoop_state::kPatrolling;
        f.moby(kDcA).position = point(130, 130, 10, 0);
        pvar_write_vec4(f.ctx.table, kDcA, ctp::kHome, point(130, 130, 10, 0));
        set_pvar_f32(f.ctx.table, kDcA, ctp::kBobPhase, 1.5707964f);  // no bob to take off
        f.hero_at(c.hero_x, 130, 10);
        ct_update(f, kDcA);
        EXPECT_EQ(f.moby(kDcA).state, c.state);
    }
}

}  // namespace
}  // namespace qz::game
