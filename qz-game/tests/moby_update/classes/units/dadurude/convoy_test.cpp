// The convoy of level 11: its registry rows; the head's start (the fighters
// spread over the attack path, the cars, the cleared respawn group); the
// idle lap and the switch to the attack path; the car placement against a
// plain model, the search that finds no point near enough (a head off its
// path, points that are not numbers) ending after a lap; the drip marker;
// the damage (ten takes one car, kind 2 and flag-less records, a hit in
// slot 3 of 8, the eighth loss); the car's drip timer, roll and explosion;
// the sludge drop's splash, trail, shrinking and off-screen removal; a
// headless run of a convoy losing all its cars, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/convoy.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dadurude_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace cvy_pv = convoy_pvar;
namespace cvy_car_pv = convoy_car_pvar;
namespace cvy_sl_pv = convoy_sludge_pvar;
using formats::Ps2Float;
using test::kDadConvoyRow;

// Leaves w at 0 unless it is given; the comparison with an unmoved fighter's start passes 1.
Ps2Vec cv_test_at(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The arena plus the convoy rows, with readers and writers for the words kept in a row's pvars.
// The frame counter starts at 1, and the derived rig's drop ticks share it.
struct ConvoyRig : test::DadurudeArena {
    uint64_t frame = 1;
    ConvoyRig() : DadurudeArena(test::kDadConvoyDynamicSlots, test::kDadConvoyStatics) { add_convoy(); }
    float fv(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    // The pvars hold raw 32-bit words, so the bit cast keeps the sign: the head's voice word after
    // the start reads as -1, not 4294967295.
    int32_t iv(uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    // Signed 16-bit read on the head's own row, since a car's segment start can be negative: -60
    // right after the start.
    int16_t sv(uint64_t at) { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kDadConvoyRow, at)); }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    MobyRecord& head() { return moby(kDadConvoyRow); }
    // Runs the head's update only. Cars and drops stand still unless a test calls their own
    // update, so a drip timer the head has just armed is not yet counted down when it is checked.
    void tick() {
        ctx.frame = frame++;
        dadurude_convoy_update(ctx, kDadConvoyRow);
    }
    // A link holds the car's row plus one. A link of 0 would wrap to the largest uint64_t, so call
    // this only after the head's first tick has spawned the cars.
    uint64_t car(uint64_t k) { return uint64_t(iv(kDadConvoyRow, cvy_pv::kCarLinks + 4 * k) - 1); }
    // Started, then mounted: the attack run's first tick done.
    void attacking() {
        // The first tick does the start and leaves the head idle; hero state 50 is what makes the
        // second one switch to the attack path. A failed ASSERT here leaves only this helper, and
        // the calling test goes on.
        tick();
        ctx.hero.state = 50;
        tick();
        ASSERT_EQ(head().state, convoy_state::kAttack);
    }
    // Queues a damage record on the row; nothing is taken off until the head's next tick reads it.
    // The default mask has a flag set, so a plain hit counts.
    void hit(uint64_t row, float strength, uint64_t kind = 1, uint32_t mask = 0x10000) {
        HitTemplate h;
        h.source_kind = kind;
        h.source = 2;
        h.hit_kind = std::bit_cast<int32_t>(mask);
        h.strength = Ps2Float::from_host(strength);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // Counts the rows of a class that are still in play. States from 128 up mark removed rows,
    // which keep their class id and must be left out.
    size_t running(uint16_t c) {
        size_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s) n += moby(s).class_id == c && moby(s).state < 128;
        return n;
    }
};

TEST(Convoy, RunsFromItsThreeRegistryRows) {
    // The row table and the routine table share one index, so a row added to only one of them
    // would pair a class with another class's routine.
    EXPECT_EQ(kUnitRows[597].name, "U387 1264");
    EXPECT_EQ(kUnitRows[598].name, "U387 1265 car");
    EXPECT_EQ(kUnitRows[599].name, "U387 1524 sludge");
    EXPECT_EQ(unit_routines()[597], &dadurude_convoy_update);
    EXPECT_EQ(unit_routines()[598], &convoy_car_update);
    EXPECT_EQ(unit_routines()[599], &convoy_sludge_update);
}

TEST(Convoy, StartSpreadsFourFightersOnPointsZeroTwentyFiveFiftyAndSeventyFive) {
    ConvoyRig r;
    r.tick();
    const std::vector<Ps2Vec>& attack = r.game().path_table[0];
    for (uint64_t k = 0; k < test::kDadPathFighters; ++k) {
        SCOPED_TRACE(k);
        const uint64_t f = test::kDadFirstPathFighter + k;
        // Fighter k starts on point 25 * k of the 100-point attack path: 0, 25, 50 and 75, each
        // with no fraction and on path 0.
        EXPECT_EQ(r.moby(f).position, attack[25 * k]);
        EXPECT_EQ(r.iv(f, ship_fighter_pvar::kPoint), int32_t(25 * k));
        EXPECT_EQ(r.fv(f, ship_fighter_pvar::kFraction), 0.0f);
        EXPECT_EQ(r.iv(f, ship_fighter_pvar::kPath), 0);
    }
    // A group word of 200 spreads none.
    ConvoyRig q;
    pvar_write_u16(q.ctx.table, kDadConvoyRow, cvy_pv::kFighterGroup, 200);
    q.tick();
    // Fighter 1 is the one to look at: a spread would have put it on point 25, while here it keeps
    // its place from the arena.
    EXPECT_EQ(q.moby(test::kDadFirstPathFighter + 1).position, cv_test_at(500, 500, 60, 1.0f));
}

TEST(Convoy, StartSpawnsEightCarsOnTheIdlePathsFirstPoint) {
    ConvoyRig r;
    // Bit 0x20 is set on the head so that the check for exactly 0x1000 on the cars shows it does
    // not reach them.
    r.head().flags = 0x1020;
    r.tick();
    const MobyRecord& h = r.head();
    EXPECT_EQ(h.state, convoy_state::kIdle);
    EXPECT_EQ(h.position, r.game().path_table[1][0]);
    EXPECT_EQ(h.spawn_mark, 512);
    // Ten for each of the eight cars, the amount that costs one car in the damage tests.
    EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kHealth), 80.0f);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kCarCount), 8);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kVoice), -1);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kPathInUse), 1);
    EXPECT_EQ(r.running(kConvoyCarClass), 8u);
    for (uint64_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const MobyRecord& c = r.moby(r.car(k));
        EXPECT_EQ(c.class_id, kConvoyCarClass);
        EXPECT_EQ(c.scale.to_host(), 4.0f);  // twice the class's scale
        EXPECT_EQ(c.flags, 0x1000);
        EXPECT_EQ(c.spawn_mark, 512);
        EXPECT_EQ(c.activation_distance, 255);
        EXPECT_EQ(c.always_active, 1);
        EXPECT_GE(c.pvars.size(), cvy_car_pv::kBlock);
        // The segment starts one lap below zero: -60 wraps to point 40 on a path of 100 points.
        // Code that uses it as an index has to wrap it first.
        EXPECT_EQ(r.sv(cvy_pv::kSegments + 2 * k), 40 - 100);
        EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kGaps + 4 * k), 0.0f);
    }
}

TEST(Convoy, AClearedRespawnGroupRemovesTheHeadBeforeAnyCar) {
    ConvoyRig r;
    r.head().respawn_group = 3;
    // 255 marks group 3 as cleared. The check has to come before the spawning, or the eight cars
    // would stay behind without a head.
    r.groups.states[3] = 255;
    r.tick();
    EXPECT_EQ(r.head().state, moby_state::kRemovedStatic);
    EXPECT_EQ(r.running(kConvoyCarClass), 0u);
}

TEST(Convoy, TheIdleLapMovesTheTrainButHitsDoNotCount) {
    ConvoyRig r;
    r.tick();
    const Ps2Vec start = r.head().position;
    // 60 ticks give 60 / 5 = 12 points at most and 60 / 6 = 10 at least, hence the two bounds.
    for (int k = 0; k < 60; ++k) r.tick();
    // A point in five steps of 0.2 (six where the sum rounds to 1 exactly).
    EXPECT_GE(r.iv(kDadConvoyRow, cvy_pv::kPoint), 10);
    EXPECT_LE(r.iv(kDadConvoyRow, cvy_pv::kPoint), 12);
    EXPECT_NE(r.head().position, start);
    // Thirty would cost health in the attack state. On the idle lap the health stays at 80 and the
    // record stays on the car, whose damage slot is not back at 255, the value for no record.
    r.hit(r.car(0), 30.0f);
    r.tick();
    EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kHealth), 80.0f);
    EXPECT_NE(r.moby(r.car(0)).damage_slot, 255);
    // Mounted: the attack path from its first point, the segments reset.
    r.ctx.hero.state = 50;
    // The switch resets the point but keeps the fraction: 0.5 plus this tick's step of 0.2 gives
    // 0.7, where a reset fraction would give 0.2.
    r.set_f(kDadConvoyRow, cvy_pv::kFraction, 0.5f);
    r.tick();
    EXPECT_EQ(r.head().state, convoy_state::kAttack);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kPathInUse), 0);
    EXPECT_FLOAT_EQ(r.fv(kDadConvoyRow, cvy_pv::kFraction), 0.7f);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kPoint), 0);
}

// Brings an angle back into the range from -pi up to but not including pi by one turn at most.
// That is enough here: both the difference of two atan2 results and the blended heading stay
// within two pi of zero. A NaN takes the first branch and stays NaN.
float cv_model_wrap(float a) {
    if (a >= 3.1415927f || std::isnan(a)) return (a - 3.1415927f) - 3.1415927f;
    if (a < -3.1415927f) return (a + 3.1415927f) + 3.1415927f;
    return a;
}

// Works out each car's place anew from the path points and the stored segment and fraction, then
// compares it with what the head wrote. The cars are checked front to back because each one's
// distance is measured from the one before.
TEST(Convoy, EachCarSitsSevenFromTheOneAheadOnThePath) {
    ConvoyRig r;
    r.attacking();
    for (int k = 0; k < 30; ++k) r.tick();
    const std::vector<Ps2Vec>& path = r.game().path_table[0];
    const auto p = [&](int64_t i) {
        // In C++ the remainder keeps the sign, so a negative segment needs the extra lap: -60 %
        // 100 is -60, plus 100 is 40.
        const Ps2Vec& v = path[size_t(((i % 100) + 100) % 100)];
        return std::array<float, 3>{v.x.to_host(), v.y.to_host(), v.z.to_host()};
    };
    // Each origin: 3.5 along the first matrix row of the moby ahead.
    const auto origin_of = [](const MobyRecord& m) {
        const float x = m.matrix[0].to_host(), y = m.matrix[1].to_host(), z = m.matrix[2].to_host();
        const float l = std::sqrt(x * x + y * y + z * z);
        // Scaling by 3.5 / l makes the offset 3.5 long whatever the moby's scale. A row of zero
        // length gives no offset instead of a division by zero.
        const float k = l == 0.0f ? 0.0f : 3.5f / l;
        return std::array<float, 3>{m.position.x.to_host() + k * x, m.position.y.to_host() + k * y,
                                    m.position.z.to_host() + k * z};
    };
    std::array<float, 3> origin = origin_of(r.head());
    for (uint64_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const MobyRecord& c = r.moby(r.car(k));
        // The car lies between points e and e + 1 at fraction f; point e + 2 is needed only for
        // the next segment's heading.
        const int64_t e = r.sv(cvy_pv::kSegments + 2 * k);
        const float f = r.fv(kDadConvoyRow, cvy_pv::kCarFractions + 4 * k);
        const auto a = p(e), b = p(e + 1), d = p(e + 2);
        const std::array<float, 3> at{c.position.x.to_host(), c.position.y.to_host(), c.position.z.to_host()};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], a[i] + f * (b[i] - a[i]), 1e-3f);
        // Headings point back along the path, from b to a. The difference is wrapped before
        // blending so that the car turns the short way: from 3.0 to -3.0 the difference of -6.0
        // becomes 0.283, and at f = 0.25 the heading is 3.071.
        const float ya = std::atan2(a[1] - b[1], a[0] - b[0]), yb = std::atan2(b[1] - d[1], b[0] - d[0]);
        EXPECT_NEAR(c.rotation.z.to_host(), cv_model_wrap(ya + f * cv_model_wrap(yb - ya)), 1e-5f);
        // The fraction where the distance from the origin, taken as linear
        // between the two points, is 7; the nearer point within 7.
        const auto dist = [&](const std::array<float, 3>& q) {
            return std::hypot(q[0] - origin[0], q[1] - origin[1], q[2] - origin[2]);
        };
        const float de = dist(a), dc = dist(b);
        // The search has to stop on the first segment whose far point is within reach, so point e
        // + 1 is 7 or less from the origin.
        EXPECT_LE(dc, 7.0f);
        // With point e at distance 9 and point e + 1 at 5, the fraction is (9 - 7) / (9 - 5) =
        // 0.5. A point e already within 7 gives 0, and the car sits on it.
        EXPECT_NEAR(f, de > 7.0f ? (de - 7.0f) / (de - dc) : 0.0f, 1e-5f);
        // The next car hangs on this one, so the origin moves down the train.
        origin = origin_of(c);
    }
}

TEST(Convoy, ACarSearchWithNoPointNearEnoughEndsAfterALapAndKeepsTheSlot) {
    struct Case {
        const char* name;
        int points;
        float radius;
    };
    // Points so far apart that the head, between two of them, is more than
    // 10.5 from every one: no point lies within 7 of a car's origin.
    for (const Case c : {Case{"a sparse loop", 12, 400.0f}, Case{"two points", 2, 60.0f}}) {
        // Once the head's fraction has gone from 0.3 to 0.5 it is midway between two points: about
        // 103 from the nearest on the sparse loop and 60 with two points. The offset of 3.5 cannot
        // bring either within 7.
        SCOPED_TRACE(c.name);
        ConvoyRig r;
        r.attacking();
        std::vector<Ps2Vec> sparse;
        for (int k = 0; k < c.points; ++k) {
            const float a = 6.2831855f * float(k) / float(c.points);
            sparse.push_back(cv_test_at(512.0f + c.radius * std::cos(a), 512.0f + c.radius * std::sin(a), 60.0f));
        }
        r.game().path_table.push_back(sparse);
        // Index 2 is the path just pushed, behind the attack path at 0 and the idle path at 1.
        r.set_i(kDadConvoyRow, cvy_pv::kPathInUse, 2);
        r.set_f(kDadConvoyRow, cvy_pv::kFraction, 0.3f);
        std::array<Ps2Vec, 8> before{};
        for (uint64_t k = 0; k < 8; ++k) before[k] = r.moby(r.car(k)).position;
        // Segment starts are 16 bits wide, so an offset of 2 is slot 1; the fractions below are 32
        // bits wide, so an offset of 8 is slot 2.
        const int16_t seg = r.sv(cvy_pv::kSegments + 2);
        const float frac = r.fv(kDadConvoyRow, cvy_pv::kCarFractions + 8);
        r.tick();  // ends
        EXPECT_FLOAT_EQ(r.fv(kDadConvoyRow, cvy_pv::kFraction), 0.5f);  // the head moved on
        // A search that fails must leave the car, its segment start and its fraction as they were;
        // a half-written slot would make the car jump on the next tick.
        for (uint64_t k = 0; k < 8; ++k) EXPECT_EQ(r.moby(r.car(k)).position, before[k]);
        EXPECT_EQ(r.sv(cvy_pv::kSegments + 2), seg);
        EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kCarFractions + 8), frac);
    }
}

TEST(Convoy, AClosedGapTellsItsCarAndALinkOffTheTableIsSkipped) {
    struct Case {
        float gap;
        size_t events;
    };
    // A gap shrinks toward zero by 1/12, about 0.083, a tick. One of 0.05 on either side closes at
    // once and sends one event, 0.5 only drops to 0.417, and a gap that is already 0 sends
    // nothing.
    for (const Case c : {Case{0.05f, 1}, Case{-0.05f, 1}, Case{0.5f, 0}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.gap);
        ConvoyRig r;
        r.tick();
        // Gaps are four bytes apart, so this is slot 1, whose car is expected in the event.
        r.set_f(kDadConvoyRow, cvy_pv::kGaps + 4, c.gap);
        // Slot 2 links the row one past the table: no car.
        r.set_i(kDadConvoyRow, cvy_pv::kCarLinks + 8, int32_t(r.ctx.table.size() + 1));
        // This gap would close in the same tick, so an event sent for the bad link would raise the
        // count above the expected one.
        r.set_f(kDadConvoyRow, cvy_pv::kGaps + 8, 0.05f);
        r.game().moby_events.clear();
        r.tick();
        size_t closed = 0;
        // The head's own events are left out; only closed-gap events on other rows count.
        for (const MobyEvent& e : r.game().moby_events) closed += e.sound == 0 && e.kind == 0 && e.slot != kDadConvoyRow;
        EXPECT_EQ(closed, c.events);
        if (c.events == 1) {
            EXPECT_EQ(r.game().moby_events[0].slot, r.car(1));
        }
        EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kGaps + 4), c.gap == 0.5f ? 0.5f - 1.0f / 12.0f : 0.0f);
    }
}

TEST(Convoy, ADripMarkerArmsAStillTimerOnly) {
    struct Case {
        int32_t timer;
        uint32_t flow_mode;
        bool event;
        int32_t after;
    };
    // Segment 19 leads to the drip stretch from point 20 on.
    const Case cases[] = {{0, 0, true, 60}, {0, 2, false, 60}, {30, 0, false, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        SCOPED_TRACE(c.flow_mode);
        ConvoyRig r;
        r.attacking();
        // Runs the head until the first car's segment start reaches 20, with a limit so that a
        // train that never gets there fails the ASSERT instead of hanging. The cars' own update
        // does not run here, so the loop clears the timer by hand.
        for (int k = 0; k < 200 && r.sv(cvy_pv::kSegments) != 20; ++k) {
            r.set_i(r.car(0), cvy_car_pv::kDripTimer, 0);
            r.tick();
        }
        ASSERT_EQ(r.sv(cvy_pv::kSegments), 20);
        r.game().moby_events.clear();
        // Back one point so the next search ends on the marked point again.
        r.set_i(r.car(0), cvy_car_pv::kDripTimer, c.timer);
        r.game().flow_mode = c.flow_mode;
        pvar_write_u16(r.ctx.table, kDadConvoyRow, cvy_pv::kSegments, 19);
        r.tick();
        ASSERT_EQ(r.sv(cvy_pv::kSegments), 20);
        size_t drips = 0;
        for (const MobyEvent& e : r.game().moby_events) drips += e.slot == r.car(0) && e.sound == 2;
        EXPECT_EQ(drips, c.event ? 1u : 0u);
        // Still the full 60, or the untouched 30, because counting down is the car's work and not
        // the head's.
        EXPECT_EQ(r.iv(r.car(0), cvy_car_pv::kDripTimer), c.after);
    }
}

TEST(Convoy, DamageTenAtFullHealthTakesOneCarKindTwoAndFlaglessRecordsDoNot) {
    struct Case {
        const char* name;
        uint64_t kind;
        uint32_t mask;
        float strength;
        float health;
        int32_t cars;
        bool slot_cleared;
    };
    // With eight cars, the first goes when the health is down to 70: ten reaches it, nine stops at
    // 71. A hit of 500 takes the health to 0, not below, yet costs one car in that tick. A kind 2
    // record stays on the car, while one without flags is cleared but takes nothing.
    const Case cases[] = {
        {"ten takes one", 1, 0x10000, 10.0f, 70.0f, 7, true},
        {"nine takes none", 1, 0x10000, 9.0f, 71.0f, 8, true},
        {"kind 2 counts nothing", 2, 0x10000, 10.0f, 80.0f, 8, false},
        {"no flags clears only", 1, 0, 10.0f, 80.0f, 8, true},
        {"more than the health", 1, 0x1, 500.0f, 0.0f, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvoyRig r;
        r.attacking();
        r.hit(r.car(0), c.strength, c.kind, c.mask);
        r.tick();
        EXPECT_EQ(r.fv(kDadConvoyRow, cvy_pv::kHealth), c.health);
        EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kCarCount), c.cars);
        EXPECT_EQ(r.moby(r.car(0)).damage_slot == 255, c.slot_cleared);
        // The hit was on the first car, but it is the last in the train that comes loose.
        EXPECT_EQ(r.moby(r.car(7)).state, c.cars == 7 ? convoy_car_state::kDetached : convoy_car_state::kInTrain);
        // Hint 86 changes from 0 to -1 with the loss of a car and must stay as it is without one.
        EXPECT_EQ(hint_slot(r.game(), 86).shown, c.cars == 7 ? -1 : 0);
    }
}

TEST(Convoy, AHitInSlotThreeDropsTheLastCarThereAndTheSlotsBehindMoveUp) {
    ConvoyRig r;
    r.attacking();
    for (int k = 0; k < 20; ++k) r.tick();
    std::array<float, 8> gap{};
    for (uint64_t k = 0; k < 8; ++k) {
        // Gives every slot its own gap, from 0 to 3.5, so that the shift by one slot can be told
        // from a slot that kept its value.
        r.set_f(kDadConvoyRow, cvy_pv::kGaps + 4 * k, 0.5f * float(k));
        gap[k] = 0.5f * float(k);
    }
    const uint64_t hit = r.car(3), last = r.car(7);
    r.hit(hit, 10.0f);
    r.game().moby_events.clear();
    r.tick();
    const MobyRecord& l = r.moby(last);
    EXPECT_EQ(l.state, convoy_car_state::kDetached);
    // The last car takes over the hit car's place and turn, so the burst shows where the hit
    // landed even though the hit car's row lives on.
    EXPECT_EQ(l.position, r.moby(hit).position);
    EXPECT_EQ(l.rotation, r.moby(hit).rotation);
    EXPECT_EQ(l.kept_in_grid, 0);
    const float spin = r.fv(last, cvy_car_pv::kSpinA);
    // The spin is drawn between 20 and 60 degrees a second, turned into radians a tick: about
    // 0.0058 up to 0.0175.
    EXPECT_GE(spin, 20.0f * 0.0174532924f * 0.0166666675f);
    EXPECT_LT(spin, 60.0f * 0.0174532924f * 0.0166666675f);
    size_t hit_events = 0;
    for (const MobyEvent& e : r.game().moby_events) hit_events += e.slot == hit && e.sound == 1 && e.kind == 0;
    EXPECT_EQ(hit_events, 1u);
    EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kCarCount), 7);
    // The car rows stay; slot 3 now closes on slot 4's old placement.
    EXPECT_EQ(r.car(3), hit);
    EXPECT_EQ(r.car(7), last);
    EXPECT_GT(r.fv(kDadConvoyRow, cvy_pv::kGaps + 12), 0.0f);
    // Slot 6 took slot 7's segment start, which slot 7 (gone) keeps too.
    EXPECT_EQ(r.sv(cvy_pv::kSegments + 12), r.sv(cvy_pv::kSegments + 14));
    // Each slot takes the gap of the one behind it and closes by one step in the same tick: slot 4
    // gets slot 5's 2.5 and ends at 2.417. The loop stops at slot 6, the last one still in use.
    for (uint64_t k = 4; k < 7; ++k) EXPECT_NEAR(r.fv(kDadConvoyRow, cvy_pv::kGaps + 4 * k), gap[k + 1] - 1.0f / 12.0f, 1e-6f);
    // The detached car bursts on its own next tick, then stays hidden.
    convoy_car_update(r.ctx, last);
    EXPECT_EQ(l.state, convoy_car_state::kExploded);
    EXPECT_EQ(l.always_active, 0);
    EXPECT_NE(l.flags & 0x1, 0);
    EXPECT_EQ(r.running(1925) + r.running(1926) + r.running(1927), 3u);
    const uint32_t seed = r.ctx.seed;
    // A car in the train with a timer of 9 would take a random step. The unchanged seed shows that
    // an exploded car no longer rolls for drops.
    r.set_i(last, cvy_car_pv::kDripTimer, 9);
    convoy_car_update(r.ctx, last);
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(Convoy, TheEighthLossDestroysTheHead) {
    ConvoyRig r;
    r.attacking();
    for (int loss = 0; loss < 8; ++loss) {
        SCOPED_TRACE(loss);
        // The head has to last until the eighth hit; being removed early would end the test here.
        ASSERT_EQ(r.head().state, convoy_state::kAttack);
        r.game().moby_events.clear();
        // Slot 0 is a valid target all eight times, since the losses come off the end of the
        // train. The eighth hit takes the last ten of the 80 health, and the head goes in that
        // same tick.
        r.hit(r.car(0), 10.0f);
        r.tick();
        EXPECT_EQ(r.iv(kDadConvoyRow, cvy_pv::kCarCount), 7 - loss);
    }
    EXPECT_EQ(r.head().state, moby_state::kRemovedStatic);
    size_t head_events = 0;
    // The events were cleared before the last hit, so this counts only those of the final loss.
    for (const MobyEvent& e : r.game().moby_events) head_events += e.slot == kDadConvoyRow && e.sound == 2;
    EXPECT_EQ(head_events, 1u);
    EXPECT_EQ(r.running(1538) + r.running(1539) + r.running(1924), 3u);
}

TEST(ConvoyCar, TheDripTimerRollsWhileItRuns) {
    struct Case {
        int32_t timer;
        int32_t after;
        int steps;
    };
    // The timer is counted down first and rolls only if something is left: 2 becomes 1 and takes
    // one random step, 1 becomes 0 and takes none. A negative timer is set to 0 without a roll.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {-5, 0, 0}, {2, 1, 1}, {60, 59, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        ConvoyRig r;
        r.tick();
        const uint64_t car = r.car(0);
        r.moby(car).always_active = 0;  // no drop: the roll's step alone
        r.set_i(car, cvy_car_pv::kDripTimer, c.timer);
        const uint32_t before = r.ctx.seed;
        convoy_car_update(r.ctx, car);
        EXPECT_EQ(r.iv(car, cvy_car_pv::kDripTimer), c.after);
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), c.steps);
        // The position is stored on every update, timer or not. A stale one would give the next
        // drop the speed of a jump the car did not make.
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, car, cvy_car_pv::kPrevious), r.moby(car).position);
    }
}

// A seed whose next step rolls a drop (r15 a multiple of 12).
uint32_t cv_drip_seed() {
    // Tries seeds upward until the generator's next 15-bit value divides by 12. Seed 1 gives
    // 16838, which leaves 2; seed 9 is the first that fits, with 20472 = 12 * 1706.
    for (uint32_t s = 1;; ++s)
        if (((s * 1103515245u + 12345u) >> 16 & 0x7fffu) % 12 == 0) return s;
}

TEST(ConvoyCar, AStillCarsDropFallsWithTheBiasAndTheRandomPushOnly) {
    struct Case {
        uint32_t room;
        bool drop;
    };
    // A drop needs more than 70 free rows: 71 lets it spawn, 70 does not.
    for (const Case c : {Case{71, true}, Case{70, false}}) {
        SCOPED_TRACE(c.room);
        ConvoyRig r;
        r.tick();
        const uint64_t car = r.car(0);
        MobyRecord& m = r.moby(car);
        m.always_active = 1;
        m.matrix = {};
        // With an identity matrix the drop's offset in the car's frame is the same in the world,
        // so the checks can expect plain -0.8 in x and -6 in z.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = Ps2Float::from_host(1.0f);
        // The previous position equals the present one, so the car adds no speed of its own to the
        // drop.
        pvar_write_vec4(r.ctx.table, car, cvy_car_pv::kPrevious, m.position);
        // The timer goes from 10 to 9 and so still rolls; the seed chosen below makes that roll
        // succeed.
        r.set_i(car, cvy_car_pv::kDripTimer, 10);
        r.ctx.table.free_count = c.room;
        r.ctx.seed = cv_drip_seed();
        const size_t drops = r.running(kConvoySludgeClass);
        convoy_car_update(r.ctx, car);
        ASSERT_EQ(r.running(kConvoySludgeClass), drops + (c.drop ? 1 : 0));
        if (!c.drop) continue;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            const MobyRecord& d = r.moby(s);
            if (d.class_id != kConvoySludgeClass || d.state >= 128) continue;
            EXPECT_EQ(d.state, convoy_sludge_state::kFalling);
            EXPECT_FLOAT_EQ(d.position.x.to_host(), m.position.x.to_host() - 0.8f);
            EXPECT_FLOAT_EQ(d.position.z.to_host(), m.position.z.to_host() - 6.0f);
            const Ps2Vec v = pvar_read_vec4(r.ctx.table, s, cvy_sl_pv::kVelocity);
            // Adding 2/60 takes the downward bias out again. What is left is the random push,
            // shorter than 4/60.
            const float px = v.x.to_host(), py = v.y.to_host(), pz = v.z.to_host() + 0.033333335f;
            EXPECT_LT(std::sqrt(px * px + py * py + pz * pz), 0.06666667f + 1e-6f);
            EXPECT_GE(d.scale.to_host(), 0.5f);
            EXPECT_LT(d.scale.to_host(), 1.0f);
        }
    }
}

// ---- The sludge drop --------------------------------------------------------------------

struct SludgeRig : ConvoyRig {
    uint64_t drop = 0;
    void spawn(float z, float vz = 0.0f, float size = 1.0f) {
        const size_t before = ctx.table.size();
        (void)before;
        spawn_convoy_sludge(ctx, size, cv_test_at(500, 500, z), cv_test_at(0.01f, 0.0f, vz));
        // Testing before the decrement lets the unsigned counter pass through row 0 without
        // wrapping. The last match wins, so with several drops in play this finds the lowest row.
        for (uint64_t s = ctx.table.size(); s-- > 0;)
            if (moby(s).class_id == kConvoySludgeClass && moby(s).state < 128) drop = s;
    }
    void tick_drop() {
        ctx.frame = frame++;
        convoy_sludge_update(ctx, drop);
    }
};

TEST(ConvoySludge, ADropBelowTheLiquidSplashesInItsFirstTick) {
    SludgeRig r;
    r.spawn(test::kDadLiquid - 1.0f, -0.1f);
    const uint32_t before = r.ctx.seed;
    r.frame = 3;  // not a floating drop's fourth
    r.tick_drop();
    EXPECT_EQ(r.moby(r.drop).state, convoy_sludge_state::kFloating);
    // The fall speed first gains 1/240, and the splash then keeps a quarter: -0.1042 becomes
    // -0.0260. Quartering first would give a different value.
    EXPECT_FLOAT_EQ(r.fv(r.drop, cvy_sl_pv::kVelocity + 8), (-0.1f - 0.0041666674f) * 0.25f);
    // Eight droplets of five draws, four rings of four (no particle system).
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 8 * 5 + 4 * 4);
    EXPECT_EQ(r.game().particle_types.counts[35], 8u);
    EXPECT_EQ(r.game().particle_types.counts[46], 4u);
    // The horizontal speed loses 1/900 a tick.
    EXPECT_FLOAT_EQ(r.fv(r.drop, cvy_sl_pv::kVelocity), 0.01f * 0.25f - 0.0011111113f);
}

TEST(ConvoySludge, ATrailOnlyAboveThreeOverTheLiquid) {
    struct Case {
        float z;
        bool rolls;
    };
    // Twenty ticks from rest fall at most 20 * 21 / 2 / 240 = 0.875, so the low drop stays above
    // the liquid and no splash adds random steps. Ninety ticks fall about 17, so the high one
    // stays far above the trail limit.
    for (const Case c : {Case{test::kDadLiquid + 2.0f, false}, Case{test::kDadLiquid + 50.0f, true}}) {
        SCOPED_TRACE(c.z);
        SludgeRig r;
        r.spawn(c.z);
        int trails = 0;
        // Twenty ticks fall less than one unit; ninety less than twenty.
        for (int k = 0; k < (c.rolls ? 90 : 20); ++k) {
            const uint32_t before = r.ctx.seed;
            r.tick_drop();
            const int steps = test::steps_between(before, r.ctx.seed);
            if (!c.rolls) {
                EXPECT_EQ(steps, 0);
                continue;
            }
            // The roll; a trail draws nine more and its spawn one.
            ASSERT_TRUE(steps == 1 || steps == 11) << steps;
            trails += steps == 11;
        }
        if (c.rolls) {
            EXPECT_GT(trails, 15);
            EXPECT_LT(trails, 45);
        }
    }
}

TEST(ConvoySludge, AFloatingDropOfTheDefaultScaleShrinksAwayInSixtyTicks) {
    SludgeRig r;
    r.spawn(test::kDadLiquid - 0.5f);
    MobyRecord& d = r.moby(r.drop);
    // Setting the state by hand skips the fall and the splash, so only the floating drop's
    // shrinking is at work.
    d.state = convoy_sludge_state::kFloating;
    // Sixty steps of 1/60 leave the rounding's remainder, below the step:
    // the next tick takes it and removes the drop.
    for (int k = 0; k < 59; ++k) r.tick_drop();
    EXPECT_NEAR(d.scale.to_host(), 1.0f / 60.0f, 1e-6f);
    r.tick_drop();
    EXPECT_LT(d.state, 128);
    EXPECT_GT(d.scale.to_host(), 0.0f);
    EXPECT_LT(d.scale.to_host(), 1e-6f);
    r.tick_drop();
    EXPECT_EQ(d.state, moby_state::kRemoved);
    EXPECT_EQ(d.scale.to_host(), 0.0f);
}

TEST(ConvoySludge, ANegativeScaleShrinksTowardZeroToo) {
    SludgeRig r;
    r.spawn(test::kDadLiquid - 0.5f);
    MobyRecord& d = r.moby(r.drop);
    d.state = convoy_sludge_state::kFloating;
    d.scale = Ps2Float::from_host(-0.5f);
    r.frame = 1;
    r.tick_drop();
    // The step goes toward zero from either side: -0.5 becomes about -0.483, where a plain
    // subtraction would make the drop grow.
    EXPECT_FLOAT_EQ(d.scale.to_host(), -0.5f + 1.0f / 60.0f);
}

TEST(ConvoySludge, WithAParticleSystemTheTrailBubblesAndRingsAreFilled) {
    SludgeRig r;
    ParticleSystem particles;
    // With a system attached the spawns are really filled in; the parameters of each trail puff
    // are then recorded in the run, and the rings and bubbles are looked up in the pool.
    r.ctx.particles = &particles;
    r.spawn(test::kDadLiquid + 50.0f, 0.0f);
    for (int k = 0; k < 30; ++k) r.tick_drop();
    const std::vector<Type02Params>& trail = r.run.particles.type02;
    ASSERT_GT(trail.size(), 2u);
    // The blends' weights are drawn: the colours differ from one to the next.
    std::set<uint32_t> starts, ends;
    for (const Type02Params& q : trail) starts.insert(q.start_colour), ends.insert(q.end_colour);
    EXPECT_GT(starts.size(), 1u);
    EXPECT_GT(ends.size(), 1u);
    for (const Type02Params& q : trail) {
        EXPECT_EQ(q.start_size.to_host(), 1.0f);
        EXPECT_EQ(q.end_size.to_host(), 2.0f);
        EXPECT_GE(q.end_velocity[2].to_host(), 2.0f / 60.0f - 1e-6f);
        EXPECT_LT(q.end_velocity[2].to_host(), 4.0f / 60.0f);
        // Only the lowest byte of the start colour may vary. The end colour below has its upper
        // two bytes fixed and its lowest held between 0x80 and 0xc0.
        EXPECT_EQ(q.start_colour & 0xffffff00u, 0x4010c000u);
        EXPECT_GE(q.start_colour & 0xffu, 0x40u);
        EXPECT_EQ(q.end_colour & 0xffff0000u, 0x20100000u);
        EXPECT_GE(q.end_colour & 0xffu, 0x80u);
        EXPECT_LE(q.end_colour & 0xffu, 0xc0u);
        EXPECT_GE(q.time_a, 8);
        EXPECT_LT(q.time_a, 12);
        EXPECT_GE(q.time_b, 40);
        EXPECT_LE(q.time_b, 60);
        EXPECT_GE(q.time_c, 24);
        EXPECT_LT(q.time_c, 36);
        const float speed = std::hypot(q.velocity[0].to_host(), q.velocity[1].to_host(), q.velocity[2].to_host());
        EXPECT_LE(speed, 0.033333335f + 0.3f);
    }
    // Floating: a ring and a bubble every fourth tick.
    MobyRecord& d = r.moby(r.drop);
    d.state = convoy_sludge_state::kFloating;
    // Frame 40 is one of a floating drop's fourth ticks. The state was again set by hand, so no
    // splash adds rings, and the counts of one below are exact.
    r.frame = 40;
    r.tick_drop();
    size_t rings = 0, bubbles = 0;
    for (const Particle& q : particles.particles) {
        if (q.is_free()) continue;
        if (q.type() == 46) {
            ++rings;
            EXPECT_EQ(q.depth_window(), 68);
            EXPECT_GE(q.frames(), 30);
            EXPECT_LT(q.frames(), 90);
            EXPECT_EQ(q.colour() & 0xffff00ffu, 0x20000080u);
        }
        if (q.type() == 34) {
            ++bubbles;
            EXPECT_EQ(q.colour() & 0xff00ff00u, 0x6000c000u);
            // A small upward push, at most 1/60 long.
            const float vx = q.f32(32).to_host(), vy = q.f32(36).to_host(), vz = q.f32(40).to_host();
            EXPECT_LE(std::sqrt(vx * vx + vy * vy + vz * vz), 0.0166666675f + 1e-6f);
            EXPECT_GE(vz, 0.0f);
        }
    }
    EXPECT_EQ(rings, 1u);
    EXPECT_EQ(bubbles, 1u);
}

TEST(ConvoySludge, SixteenTicksOffScreenRemoveItOneOnScreenResets) {
    SludgeRig r;
    r.spawn(test::kDadLiquid + 2.0f);
    MobyRecord& d = r.moby(r.drop);
    d.always_active = 0;
    // Fifteen ticks are one short of the limit. The single tick on screen must clear the counter,
    // or the second fifteen would remove the drop too early.
    for (int k = 0; k < 15; ++k) r.tick_drop();
    EXPECT_LT(d.state, 128);
    d.always_active = 1;
    r.tick_drop();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, r.drop, cvy_sl_pv::kOffScreen), 0);
    d.always_active = 0;
    for (int k = 0; k < 15; ++k) r.tick_drop();
    EXPECT_LT(d.state, 128);
    r.tick_drop();
    EXPECT_EQ(d.state, moby_state::kRemoved);
}

// ---- A convoy losing all its cars --------------------------------------------------------------

// The head starts on its idle lap, the hero mounts at tick 60, and from tick
// 120 a hit on a random car every 40 ticks takes the train apart; the cars
// drip on the marked stretches and the drops fall into the liquid.
struct ConvoyRun {
    ConvoyRig rig;
    void tick(uint64_t t) {
        rig.ctx.frame = t + 1;
        if (t == 60) rig.ctx.hero.state = 50;
        // The state check ends the hits once the head is gone. One car goes every 40 ticks from
        // 120, so the eighth falls at tick 400 and the rest of the run lets the remaining drops
        // play out.
        if (t >= 120 && t % 40 == 0 && rig.head().state == convoy_state::kAttack) {
            const int32_t n = rig.iv(kDadConvoyRow, cvy_pv::kCarCount);
            // The target follows from the tick alone, which keeps the run repeatable: tick 120
            // with eight cars hits slot 3, tick 160 with seven hits slot 4. The remainder keeps it
            // among the cars still in the train.
            if (n > 0) rig.hit(rig.car((t / 40) % uint64_t(n)), 10.0f);
        }
        // Rows run in ascending order and the size is read on each pass, so a row spawned above
        // the current one is updated in the same tick. Changing the order changes the digests.
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s) {
            MobyRecord& m = rig.moby(s);
            if (m.state >= 128) continue;
            // Treats every row as on screen: the cars can drip, and drops are not removed by their
            // off-screen counter.
            m.always_active = 1;
            if (m.class_id == kConvoyHeadClass) dadurude_convoy_update(rig.ctx, s);
            else if (m.class_id == kConvoyCarClass) convoy_car_update(rig.ctx, s);
            else if (m.class_id == kConvoySludgeClass) convoy_sludge_update(rig.ctx, s);
            else if (m.class_id == kShipFighterClass && s >= test::kDadFirstPathFighter) ship_fighter_update(rig.ctx, s);
        }
    }
};

// Feeds the seed, the event and deferred-call counts, the particle counts and then every row,
// removed ones included, into the digest. The order is part of the result: moving or adding a
// value changes all the pinned numbers.
void convoy_digest(Digest& d, const std::unique_ptr<ConvoyRun>& r) {
    const GameState& g = r->rig.game();
    d.add(r->rig.ctx.seed, uint64_t(g.moby_events.size()), uint64_t(g.deferred.calls.size()), g.particle_types.failed);
    for (const auto& [k, v] : g.particle_types.counts) d.add(uint64_t(k), v);
    const MobyArray& t = r->rig.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s)
        d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].scale, t[s].pvars);
}

// The name must equal the one given to the matching check. A wanted change in behaviour, or in
// what the digest takes in, means taking these values anew.
const test::GoldenDigests kConvoyGoldens[] = {
    {"ConvoyLosesAllCars", 600, 0x1660354b23fee780,
     {0x0fd9aaae8f8825b9, 0xcc9f6a8e2eea204a, 0x4106b93fe97f7d14, 0xbb1bd692cefd07a8, 0x0f7e344b7c26fafa,
      0x0bce7a41497442a5, 0x89ecedd5de05c078, 0x25e886901902a110, 0x462a9eef0728dab3, 0xbffc6ee7939114f9,
      0x6f4967afc4fb7a92}},
};

TEST(ConvoyHeadless, LosesAllItsCarsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ConvoyRun>(); };
    const auto tick = [](std::unique_ptr<ConvoyRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, convoy_digest, 600);
    // Each run builds its own world, so anything carried over from one run to the next would show
    // up as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, convoy_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kConvoyGoldens, "ConvoyLosesAllCars", digests));
    // Nearly every tick must differ from the others; a run that stalls early would repeat its
    // digest and fall below 590.
    EXPECT_GE(test::distinct_digests(digests), 590u);
    auto r = build();
    size_t drops = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        tick(r, t);
        // Keeps the highest number of drops seen at once, since they may all be gone by the last
        // tick.
        drops = std::max(drops, r->rig.running(kConvoySludgeClass));
    }
    EXPECT_EQ(r->rig.head().state, moby_state::kRemovedStatic);
    size_t exploded = 0;
    for (uint64_t s = 0; s < r->rig.ctx.table.size(); ++s)
        exploded += r->rig.moby(s).class_id == kConvoyCarClass && r->rig.moby(s).state == convoy_car_state::kExploded;
    // Exploded cars keep their rows, so all eight can still be counted after the head has been
    // removed.
    EXPECT_EQ(exploded, 8u);
    EXPECT_GT(drops, 0u);
}

}  // namespace
}  // namespace qz::game
