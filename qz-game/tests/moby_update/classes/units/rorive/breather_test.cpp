// The breather on its U-shaped territory: how it starts, the target tests,
// rivals, the stroll's draws, the staggered waypoint search, the breath's
// draws and requests, the strike, hits and the line-of-sight filter, the
// scene hide, the alert, and a run of three breathers and two rivals pinned
// tick by tick.
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/breather_territory.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace brt_pv = breather_pvar;
namespace brt_st = breather_state;

// Exercises the breather's update and its helper routines on a small territory, one rule at a
// time, and then in a scripted run of 1200 ticks. Most tests place a breather, spend one tick on
// its start, overwrite the state, pvars or hero position that matter, run one update or helper,
// and read the record back. State passes between the steps through the moby table, the game's
// tables and ctx.seed, so random behaviour is checked by replaying the generator from a seed saved
// before the call. Neither the frame number nor the animation moves on by itself: a test that
// depends on them sets or advances them.
constexpr uint64_t kBreA = 1, kBreB = 2, kBreC = 3, kRivalA = 4, kRivalB = 5;

// The hero is parked at (150, 150), away from the places where the breathers start, so that a test
// has to bring him near on purpose. The fixed seed makes the draws of the start repeatable.
struct BreatherField : test::BreatherTerritory {
    BreatherField() {
        hero_at(150, 150);
        ctx.seed = 0x5EED623u;
    }
    void update(uint64_t row) { rorive_breather_update(ctx, row); }
    // A breather that has taken its first tick (state 1, home at the point).
    void started(uint64_t row, float x, float y) {
        // The start tick writes home, health and the walk block, so pvars and states a test wants
        // to force have to be written after this call.
        breather(row, x, y);
        update(row);
    }
    // The pvar holds the row plus one, so that 0 can mean no target: row 2 is stored as 3.
    void target(uint64_t row, uint64_t t) { i32(row, brt_pv::kTarget, int32_t(t + 1)); }
    void heading(uint64_t row, float h) { moby(row).rotation.z = test::f32(h); }
};

// The generator as the console steps it, written out for the tests.
uint32_t bre_next(uint32_t s) { return s * 1103515245u + 12345u; }

// ---- Start -------------------------------------------------------------------------

TEST(Breather, TheFirstTickTakesItsBranch) {
    struct Case {
        const char* what;
        uint32_t dormant;
        int32_t trigger;
        int32_t graph;
        uint8_t state;
        bool aim_target;
        float z;
        bool marked;
    };
    // The dormant switch is looked at before the trigger row, as the fourth row shows. The sinking
    // takes 20 from the placed height, 8 - 20 = -12, while home keeps 8.
    const Case cases[] = {
        {"no trigger: idle", 0, -1, test::kBreatherGraph, brt_st::kIdle, true, 8.0f, true},
        {"a trigger row: waiting", 0, 6, test::kBreatherGraph, brt_st::kWaitTrigger, false, 8.0f, true},
        {"dormant: sunk by 20", 1, -1, test::kBreatherGraph, brt_st::kDormant, false, -12.0f, true},
        {"dormant wins over a trigger", 1, 6, test::kBreatherGraph, brt_st::kDormant, false, -12.0f, true},
        {"a graph past the table: no marks", 0, -1, 40, brt_st::kIdle, true, 8.0f, false},
        {"a negative graph reads as 0 (a path of the table)", 0, -1, -3, brt_st::kIdle, true, 8.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.breather(kBreA, 90, 112);
        r.i32(kBreA, brt_pv::kStartDormant, int32_t(c.dormant));
        r.i32(kBreA, brt_pv::kTriggerRow, c.trigger);
        r.i32(kBreA, brt_pv::kGraph, c.graph);
        r.update(kBreA);
        const MobyRecord& m = r.moby(kBreA);
        EXPECT_EQ(int(m.state), int(c.state));
        // Flag 0x1000 marks the breather as something to aim at. Only the start that leads
        // straight to idle sets it; a waiting or dormant one goes without.
        EXPECT_EQ((m.flags & 0x1000) != 0, c.aim_target);
        EXPECT_EQ(m.position.z.to_host(), c.z);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHome + 8), 8.0f) << "home is the placed point";
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth), 2.0f);
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kWalk), 614);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kWalk + 8), 2.0f);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kWalk + 12), 2.0f);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kWalk + 0x1c), 0.3f) << "acceleration of the default block";
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kTopSpeed), 0.100000009f);
        EXPECT_EQ(m.always_active != 0, c.dormant == 0) << "the dormant one loses its shadow";
        // The start stores each waypoint's sight mask in the w word of its path point, so non-zero
        // words there show that the graph was processed. With graph 40, past the table, none are
        // expected.
        const PathPoints& g = r.game().path_table[test::kBreatherGraph];
        bool any = false;
        for (const Ps2Vec& p : g) any = any || p.w.bits != 0;
        EXPECT_EQ(any, c.marked) << "the waypoints' sight masks";
        // A negative graph index marks path 0 (its walls' 1.0 replaced by
        // masks), never path 1.
        const bool zero_marked = r.game().path_table[0][2].w.bits != test::f32(1.0f).bits;
        EXPECT_EQ(zero_marked, c.graph < 0);
        // Path 1 must stay untouched in each case, which also rules out that -3 is taken as its
        // absolute value or clamped to 1.
        for (const Ps2Vec& p : r.game().path_table[1]) EXPECT_EQ(p.w.bits, 0u);
    }
}

TEST(Breather, ANegativeTerritoryIsRegionZero) {
    // Region 0 is the unit arena's square 96..124 (solid walls); region 1 its
    // entrance path (no solid edges). The wall clamp of the approach shows
    // which one the breather keeps to.
    struct Case {
        int32_t territory;
        bool pushed;
    };
    for (const Case& c : {Case{-4, true}, Case{0, true}, Case{1, false}}) {
        // The start is at y 96.3, only 0.3 from the square's edge at 96. The goal has the same y,
        // so walking toward it does not raise y; a rise to 96.6 can come only from the clamp,
        // which keeps 0.6 from solid walls.
        BreatherField r;
        r.started(kBreA, 110, 96.3f);
        r.i32(kBreA, brt_pv::kTerritory, c.territory);
        // Row 1 searches when the low two bits of frame ^ row are zero; 0 ^ 1 = 1, so the
        // hand-written walk goal survives and the zero goal passed in is not used.
        r.ctx.frame = 0;  // no search for row 1
        r.f32(kBreA, brt_pv::kWalkGoal, 115);
        r.f32(kBreA, brt_pv::kWalkGoal + 4, 96.3f);
        breather_approach_step(r.ctx, kBreA, 0.0f, {0, 0, 0, 0});
        EXPECT_EQ(r.moby(kBreA).position.y.to_host() >= 96.6f - 1e-4f, c.pushed) << c.territory;
    }
}

TEST(Breather, TheStartDrawsThePulseAndTheMirrorBit) {
    // Two generator steps: the pulse angle from the first (the start comes
    // after the tick's pulse step, so the angle is kept as drawn), the mirror
    // flag from bit 16 of the second.
    for (uint32_t seed : {1u, 2u, 3u, 0x1234567u}) {
        BreatherField r;
        r.ctx.seed = seed;
        r.breather(kBreA, 90, 112);
        r.update(kBreA);
        const uint32_t first = bre_next(seed), second = bre_next(first);
        // Bits 16 to 27 of the first step, less 2048, scaled to [-pi, pi). A field of 3072 gives
        // 1024 and so pi / 2.
        const float angle = (float(int32_t((first >> 16) & 0xfffu) - 2048) * 3.1415927f) / 2048.0f;
        EXPECT_NEAR(r.get_f(kBreA, brt_pv::kPulse), angle, 2e-6f) << seed;
        EXPECT_EQ((r.moby(kBreA).flags & 0x8000) != 0, (second & 0x10000u) != 0) << seed;
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 2) << "nothing else is drawn";
        // The next tick steps it by 9 degrees, wrapped into [-pi, pi).
        r.update(kBreA);
        // From 3.1 the step leads to 3.25708, which wraps to -3.02611. Pi is taken off twice in
        // single precision rather than 2 pi once.
        float phase = angle + 0.15707964f;
        if (phase >= 3.1415927f) phase = (phase - 3.1415927f) - 3.1415927f;
        EXPECT_NEAR(r.get_f(kBreA, brt_pv::kPulse), phase, 4e-6f) << seed;
    }
}

// ---- Target tests --------------------------------------------------------------------

TEST(Breather, ReachIsStrictlyBelowThree) {
    struct Case {
        float dx, dy, dz;
        bool reach;
    };
    // The limit itself is out: 1.8 and 2.4 make exactly 3, while 1.8 and 2.3 make 2.92 and pass
    // although the target is 9 higher.
    const Case cases[] = {{2.99f, 0, 0, true}, {3.0f, 0, 0, false}, {0, -3.0f, 0, false},
                          {1.8f, 2.4f, 0, false}, {1.8f, 2.3f, 9.0f, true} /* height ignored */};
    for (const Case& c : cases) {
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.place(kBreB, 90 + c.dx, 112 + c.dy, 8 + c.dz);
        r.target(kBreA, kBreB);
        EXPECT_EQ(breather_target_in_reach(r.ctx.table, kBreA), c.reach) << c.dx << " " << c.dy;
    }
    // Without a target, or with a row past the table, the origin is the target.
    BreatherField r;
    // Placed at (1, 1), 1.41 from the origin, so that a missing target read as the origin comes
    // out as within reach.
    r.started(kBreA, 1.0f, 1.0f);
    r.i32(kBreA, brt_pv::kTarget, 0);
    EXPECT_TRUE(breather_target_in_reach(r.ctx.table, kBreA));
    // Stored as row + 1, so size() + 1 names the row just past the last one. It reads as four
    // zeros, like no target at all.
    r.i32(kBreA, brt_pv::kTarget, int32_t(r.ctx.table.size() + 1));
    EXPECT_EQ(breather_target(r.ctx.table, kBreA), (std::array<float, 4>{}));
}

TEST(Breather, FacingFoldsTheGapTheShortWayRound) {
    struct Case {
        float heading;
        float bearing;  // of the target seen from the breather
        float limit;
        bool facing;
    };
    const float pi = 3.1415927f;
    // The limits are 45, 15 and 90 degrees. For 3.0 against -3.0 the plain difference is 6.0;
    // folded by 2 pi it is 0.283 and counts as facing. The last row shows that a gap equal to the
    // limit does not.
    const Case cases[] = {
        {0.0f, 0.7f, 0.7853982f, true},
        {0.0f, 0.8f, 0.7853982f, false},
        {3.0f, -3.0f, 0.7853982f, true},  // across the half turn: 0.28 apart
        {-3.0f, 3.0f, 0.2617994f, false},
        {1.0f, 1.0f + 0.25f, 0.2617994f, true},
        {0.0f, pi * 0.5f, pi * 0.5f, false},  // equal to the limit: not facing
    };
    for (const Case& c : cases) {
        BreatherField r;
        r.started(kBreA, 100, 90);
        // Five units out along the wanted bearing, so the angle from breather to target is the
        // row's value whatever the heading.
        r.place(kBreB, 100 + 5 * std::cos(c.bearing), 90 + 5 * std::sin(c.bearing), 8);
        r.target(kBreA, kBreB);
        r.heading(kBreA, c.heading);
        EXPECT_EQ(breather_facing_target(r.ctx.table, kBreA, c.limit), c.facing) << c.heading << " " << c.bearing;
    }
}

// ---- Rivals ------------------------------------------------------------------------

TEST(Breather, ARivalReplacesTheTargetOnlyWhenStrictlyNearer) {
    struct Case {
        const char* what;
        float hero_x, hero_y;    // the hero (row 0), in range of home (105, 90)
        float rival_x, rival_y;  // the first rival
        uint16_t flags;
        uint8_t state;
        int64_t expected;  // the target row, -1 the hero
    };
    // Distances are taken from home at (105, 90). With the hero 3 away, a rival at 1.5 wins, one
    // at 3 does not, and one at 7 does not.
    const Case cases[] = {
        {"nearer: the rival", 108, 90, 106.5f, 90, 0x1000, 1, kRivalA},
        {"as far as the hero: the hero stays", 108, 90, 102, 90, 0x1000, 1, -1},
        {"farther: the hero", 108, 90, 98, 90, 0x1000, 1, -1},
        {"nearer without flag 0x1000: ignored", 108, 90, 106, 90, 0, 1, -1},
        {"nearer in state 127: ignored", 108, 90, 106, 90, 0x1000, 127, -1},
        {"hero out of sight: a far rival still", 150, 150, 215, 90, 0x1000, 1, kRivalA},
        {"120 away (3-D): no rival", 150, 150, 225, 90, 0x1000, 1, -1},
        {"119 away flat but 20 below: no rival", 150, 150, 224, 90, 0x1000, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreC, 105, 90);
        r.hero_at(c.hero_x, c.hero_y);
        r.rival(kRivalA, c.rival_x, c.rival_y);
        // The row with x 224 is the one that needs a height: 119 flat and 20 down make 120.7,
        // beyond the 120 limit that the flat distance alone would meet.
        if (c.rival_x == 224) r.moby(kRivalA).position.z = test::f32(-12.0f);
        r.moby(kRivalA).flags = c.flags;
        r.moby(kRivalA).state = c.state;
        r.group(test::kBreatherRivalGroup, {kRivalA});
        r.i32(kBreC, brt_pv::kRivals, test::kBreatherRivalGroup);
        r.update(kBreC);
        // A row's -1 stands for the hero, whose row is known only from the context; the pvar again
        // holds the row plus one.
        const int64_t want = c.expected < 0 ? int64_t(r.ctx.hero_slot) : c.expected;
        EXPECT_EQ(r.get_i(kBreC, brt_pv::kTarget), want + 1);
        if (c.expected >= 0) {
            // The sight value is 1 for a rival. Elsewhere in these tests it is 0 for a hero who is
            // seen and 2 when there is no target to go for.
            EXPECT_EQ(r.get_i(kBreC, brt_pv::kSight), 1);
        }
    }
}

TEST(Breather, OfTwoRivalsAsNearTheFirstInTheListWins) {
    BreatherField r;
    r.started(kBreC, 105, 90);
    r.rival(kRivalA, 105, 95);
    r.rival(kRivalB, 105, 85);
    // Both rivals are 5 away. The list names the higher row first, so a search in row order, or
    // one that let a tie replace the first find, would give the other answer.
    r.group(test::kBreatherRivalGroup, {kRivalB, kRivalA});
    r.i32(kBreC, brt_pv::kRivals, test::kBreatherRivalGroup);
    r.update(kBreC);
    EXPECT_EQ(r.get_i(kBreC, brt_pv::kTarget), int32_t(kRivalB + 1));
    // Group 0 is a group like any other.
    BreatherField z;
    z.started(kBreC, 105, 90);
    z.rival(kRivalA, 104, 90);
    z.group(0, {kRivalA});
    z.i32(kBreC, brt_pv::kRivals, 0);
    z.hero_at(108, 90);
    z.update(kBreC);
    EXPECT_EQ(z.get_i(kBreC, brt_pv::kTarget), int32_t(kRivalA + 1));
    // A group above 127 reads as group 255: none.
    r.i32(kBreC, brt_pv::kRivals, 133);
    r.update(kBreC);
    EXPECT_EQ(r.get_i(kBreC, brt_pv::kTarget), int32_t(r.ctx.hero_slot + 1)) << "the hero by default";
}

// ---- The stroll -----------------------------------------------------------------------

TEST(Breather, AStrollIsDrawnOnlyOnAnOddDraw) {
    // The seeds of both kinds, found with the generator written out.
    uint32_t odd = 0, even = 0;
    // Runs until both kinds have turned up; later seeds overwrite earlier ones of the same kind,
    // which does no harm since any of them serves.
    for (uint32_t s = 1; odd == 0 || even == 0; ++s) {
        // The 15-bit draw is reduced by 255 first and its parity taken after that, so the parity
        // of the draw itself does not decide: 256 leaves 1 and is odd, 255 leaves 0 and is even.
        const uint32_t r = (bre_next(s) >> 16) & 0x7fffu;
        (r % 255u % 2u != 0 ? odd : even) = s;
    }
    struct Case {
        const char* what;
        uint32_t seed;
        bool needs_shadow;
        uint8_t shadow;
        int steps;
        uint8_t state;
    };
    const Case cases[] = {
        {"odd: a stroll (a draw and a direction of three)", odd, true, 1, 4, brt_st::kStroll},
        {"even: no stroll, one draw", even, true, 1, 1, brt_st::kIdle},
        {"no shadow: no draw at all", odd, true, 0, 0, brt_st::kIdle},
        {"the trigger wait's stroll ignores the shadow", odd, false, 0, 4, brt_st::kStroll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.moby(kBreA).always_active = c.shadow;
        // Cleared so that the idle state found here afterwards must have been stored by the stroll
        // as the state to return to.
        r.moby(kBreA).scene_state = 0;
        r.ctx.seed = c.seed;
        breather_maybe_stroll(r.ctx, kBreA, 77, c.needs_shadow);
        // Four steps are the deciding draw and the three for the direction. When the shadow is
        // required and absent, the seed does not move at all.
        EXPECT_EQ(test::steps_between(c.seed, r.ctx.seed), c.steps);
        const MobyRecord& m = r.moby(kBreA);
        EXPECT_EQ(int(m.state), int(c.state));
        EXPECT_EQ(int(m.anim.target_sequence), c.state == brt_st::kStroll ? 1 : 0);
        if (c.state != brt_st::kStroll) continue;
        EXPECT_EQ(int(m.scene_state), int(brt_st::kIdle)) << "the state to come back to";
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBreA, brt_pv::kStroll), 77);
        const float dx = r.get_f(kBreA, brt_pv::kWalkGoal) - 90.0f, dy = r.get_f(kBreA, brt_pv::kWalkGoal + 4) - 112.0f;
        // The goal is drawn around home at (90, 112), where the breather also stands; the small
        // excess allows for rounding.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 4.0001f) << "within 4 of home";
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kWalkGoal + 8), 8.0f);
    }
}

TEST(Breather, TheStrollEndsByArrivalAfterSixtyOrAfterAHundredAndEighty) {
    struct Case {
        const char* what;
        float goal_dx;
        uint16_t counter;  // before the tick
        bool ends;
    };
    // The counter is raised before it is compared, so 60 becomes 61 and ends an arrived stroll
    // while 59 becomes 60 and does not. The time limit works alike at 180. 0x8000 read as a signed
    // value is -32768, below both limits even at the point.
    const Case cases[] = {
        {"at the point, counter 61", 0.5f, 60, true},
        {"at the point, counter 60", 0.5f, 59, false},
        {"far, counter 181", 3.5f, 180, true},
        {"far, counter 180", 3.5f, 179, false},
        {"a counter past 32767 is negative: no end", 0.5f, 0x8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.hero_at(150, 150);
        r.moby(kBreA).state = brt_st::kStroll;
        // The return state is taken from scene_state; waiting for the trigger is put there so that
        // a fixed return to idle would be noticed.
        r.moby(kBreA).scene_state = brt_st::kWaitTrigger;
        r.f32(kBreA, brt_pv::kWalkGoal, 90 + c.goal_dx);
        r.f32(kBreA, brt_pv::kWalkGoal + 4, 112);
        pvar_write_u16(r.ctx.table, kBreA, brt_pv::kStroll, c.counter);
        r.update(kBreA);
        EXPECT_EQ(int(r.moby(kBreA).state), int(c.ends ? brt_st::kWaitTrigger : brt_st::kStroll));
    }
}

// ---- The approach --------------------------------------------------------------------

TEST(Breather, TheWaypointSearchRunsOneTickInFourStaggeredByRow) {
    BreatherField r;
    r.started(kBreA, 90, 112);
    r.started(kBreB, 120, 112);
    std::array<std::vector<uint64_t>, 2> searched;
    // Twelve frames are three full rounds of four. A search falls on the frames whose low two bits
    // equal those of the row, 1, 5, 9 for row 1 and 2, 6, 10 for row 2, so neighbouring rows do
    // not search on the same tick.
    for (uint64_t frame = 0; frame < 12; ++frame) {
        r.ctx.frame = frame;
        for (uint64_t row : {kBreA, kBreB}) {
            r.f32(row, brt_pv::kWalkGoal, -1.0f);  // a mark the search overwrites
            // A detour of 0 keeps the walk plain; the goal given is in the left arm, and any
            // search has to replace the mark with a real coordinate.
            breather_approach_step(r.ctx, row, 0.0f, {92, 112, 8, 1});
            if (r.get_f(row, brt_pv::kWalkGoal) != -1.0f) searched[row - 1].push_back(frame);
        }
    }
    EXPECT_EQ(searched[0], (std::vector<uint64_t>{1, 5, 9}));
    EXPECT_EQ(searched[1], (std::vector<uint64_t>{2, 6, 10}));
}

TEST(Breather, TheApproachTakesTheWaypointsRoundTheNotch) {
    // From the left arm to the right arm the straight way crosses the notch:
    // the goal becomes a waypoint of the graph, and the walk stays inside.
    BreatherField r;
    r.started(kBreA, 90, 112);
    r.ctx.frame = 1;  // a search tick of row 1
    breather_approach_step(r.ctx, kBreA, 0.0f, {120, 112, 8, 1});
    const float gx = r.get_f(kBreA, brt_pv::kWalkGoal), gy = r.get_f(kBreA, brt_pv::kWalkGoal + 4);
    EXPECT_FALSE(gx == 120.0f && gy == 112.0f) << "not the goal itself";
    EXPECT_LT(gy, 126.0f);
    // No way at all (a goal outside every waypoint's sight): no target.
    BreatherField n;
    n.started(kBreA, 90, 112);
    // Without waypoints nothing can lead round the notch, and the straight line is barred as
    // before.
    n.game().path_table[test::kBreatherGraph].clear();
    n.ctx.frame = 1;
    // Reset first, so the 2 read below comes from this call and not from the start tick.
    n.i32(kBreA, brt_pv::kSight, 0);
    breather_approach_step(n.ctx, kBreA, 0.0f, {120, 112, 8, 1});
    EXPECT_EQ(n.get_i(kBreA, brt_pv::kSight), 2);
}

TEST(Breather, TheTopSpeedRampsByASixHundredthAndSlowsNearTheGoal) {
    struct Case {
        const char* what;
        float goal_dx;   // along the heading +x
        float start;     // the top speed before
        float expected;  // after
    };
    // The speed moves by 1/600 a tick and stops at its goal instead of passing it: 0.0995 +
    // 0.00167 would overshoot 0.1 and is set to it, and 0.0175 - 0.00167 would fall under 1/60 and
    // is set to that.
    const Case cases[] = {
        {"far: up by 0.0016666669", 10.0f, 0.05f, 0.05f + 0.0016666669f},
        {"far, close to full: set to it", 10.0f, 0.0995f, 0.100000009f},
        {"within 3: down toward 1/60", 2.5f, 0.05f, 0.05f - 0.0016666669f},
        {"exactly 3 counts as near", 3.0f, 0.0175f, 0.016666668f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.ctx.frame = 0;  // no search for row 1: the goal is the walk goal
        r.f32(kBreA, brt_pv::kWalkGoal, 90 + c.goal_dx);
        r.f32(kBreA, brt_pv::kWalkGoal + 4, 112);
        r.f32(kBreA, brt_pv::kTopSpeed, c.start);
        breather_approach_step(r.ctx, kBreA, 0.0f, {0, 0, 0, 0});
        EXPECT_FLOAT_EQ(r.get_f(kBreA, brt_pv::kTopSpeed), c.expected);
    }
    // Facing away from the goal the goal speed is the slow one too.
    BreatherField r;
    r.started(kBreA, 90, 112);
    // The goal is 5 away, beyond the slow-down distance of 3, so the lower speed here is due to
    // the heading alone.
    r.heading(kBreA, 3.1f);
    r.f32(kBreA, brt_pv::kWalkGoal, 95);
    r.f32(kBreA, brt_pv::kWalkGoal + 4, 112);
    r.f32(kBreA, brt_pv::kTopSpeed, 0.05f);
    breather_approach_step(r.ctx, kBreA, 0.0f, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(r.get_f(kBreA, brt_pv::kTopSpeed), 0.05f - 0.0016666669f);
}

TEST(Breather, TheDetourIsTakenWhenItsProbeStaysClearOfTheWalls) {
    // The breather faces its walk goal ahead along +x, so only a detour
    // turns it this tick. The probe point lies 1.5 detours round at the
    // goal's distance; the test point 0.6 from the breather, away from the
    // goal toward the probe; the detour is taken when no wall lies between.
    struct Case {
        const char* what;
        float y;       // of the breather (x 105) and its goal
        float goal_x;
        float detour;  // pvar 0x294, also the detour handed over
        bool turns;
    };
    // With the breather at y 90, a goal 10 away and a detour of 0.3, the probe lies 0.45 radians
    // round, at (114.0, 94.35), short of the wall at y 98. The test point is offset 0.6 along the
    // line from the goal to the probe, which raises y by 0.585: from 97.7 it reaches 98.285, past
    // the wall, but from 97.37 only 97.955, so there the wall lies between it and the probe.
    const Case cases[] = {
        {"open ground: turned", 90, 115, 0.3f, true},
        {"the probe in the notch past its wall: not turned", 95, 115, 1.0f, false},
        {"the same detour the other way round: clear", 95, 115, -1.0f, true},
        {"probe and test point both past the wall: turned", 97.7f, 113, 0.3f, true},
        {"the probe past the notch's far wall: not turned", 97.7f, 115, 0.3f, false},
        {"the test point just short of the wall: not turned", 97.37f, 113, 0.3f, false},
        {"no detour: no probe", 90, 115, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreC, 105, c.y);
        r.ctx.frame = 0;  // no search for row 3
        // Heading 0 points exactly at the goal and the turn rate is cleared, so ordinary steering
        // has nothing to correct and a heading other than 0 must come from the detour.
        r.heading(kBreC, 0.0f);
        r.f32(kBreC, brt_pv::kTurnRate, 0.0f);
        // The probe reads the pvar and the turn uses the argument, so both get the same value.
        r.f32(kBreC, brt_pv::kDetour, c.detour);
        r.f32(kBreC, brt_pv::kWalkGoal, c.goal_x);
        r.f32(kBreC, brt_pv::kWalkGoal + 4, c.y);
        r.f32(kBreC, brt_pv::kWalkGoal + 8, 8);
        breather_approach_step(r.ctx, kBreC, c.detour, {0, 0, 0, 0});
        const float h = r.moby(kBreC).rotation.z.to_host();
        EXPECT_EQ(h != 0.0f, c.turns) << h;
        if (c.turns) {
            // A positive detour turns the heading up, a negative one down, so the sign is checked
            // and not only that it turned.
            EXPECT_EQ(h > 0.0f, c.detour > 0.0f) << "toward the detour's side";
        }
    }
    // A goal within 5: no probe.
    BreatherField n;
    n.started(kBreC, 105, 90);
    n.ctx.frame = 0;
    n.heading(kBreC, 0.0f);
    n.f32(kBreC, brt_pv::kDetour, 0.3f);
    // The goal is exactly 5 away, which still counts as near; the detour of 0.3 over open ground
    // would otherwise turn it.
    n.f32(kBreC, brt_pv::kWalkGoal, 110);
    n.f32(kBreC, brt_pv::kWalkGoal + 4, 90);
    breather_approach_step(n.ctx, kBreC, 0.3f, {0, 0, 0, 0});
    EXPECT_EQ(n.moby(kBreC).rotation.z.to_host(), 0.0f);
}

TEST(Breather, TheWallClampPausesFiveFramesFarFromWalls) {
    BreatherField r;
    r.started(kBreC, 105, 90);  // 6 from the nearest wall
    r.ctx.frame = 0;            // (0 ^ 3) & 3 != 0: no search
    r.f32(kBreC, brt_pv::kWalkGoal, 105);
    r.f32(kBreC, brt_pv::kWalkGoal + 4, 92);
    breather_approach_step(r.ctx, kBreC, 0.0f, {0, 0, 0, 0});
    EXPECT_EQ(r.get_i(kBreC, brt_pv::kWallPause), 5);
    // Near a wall the clamp pushes the point out to 0.6 and sets no pause.
    BreatherField n;
    // Only 0.3 from the wall at y 84, so it is pushed to 84.6. The goal shares this y, so the walk
    // itself does not explain the rise.
    n.started(kBreC, 105, 84.3f);
    n.f32(kBreC, brt_pv::kWalkGoal, 110);
    n.f32(kBreC, brt_pv::kWalkGoal + 4, 84.3f);
    breather_approach_step(n.ctx, kBreC, 0.0f, {0, 0, 0, 0});
    // A pause here would leave the breather unclamped for frames while it is close to the wall.
    EXPECT_EQ(n.get_i(kBreC, brt_pv::kWallPause), 0);
    EXPECT_GE(n.moby(kBreC).position.y.to_host(), 84.6f - 1e-4f);
}

// ---- The breath and the strike ------------------------------------------------------

TEST(Breather, TheBurstMakesNineDrawsBeforeEachOfItsSixtyRequests) {
    for (bool with_system : {false, true}) {
        SCOPED_TRACE(with_system ? "with the particle system" : "without one");
        BreatherField r;
        ParticleSystem particles;
        if (with_system) r.run.install(r.ctx, &particles);
        r.started(kBreA, 90, 112);
        r.heading(kBreA, 0.5f);
        // A factor other than 1, so that frame counts which missed the scaling would be half the
        // expected size.
        r.game().frame_time_factor = test::f32(2.0f);
        const uint32_t before = r.ctx.seed;
        breather_breath_burst(r.ctx, kBreA);
        // Each of the 60 requests takes nine draws for its values and one more for the spawn. The
        // total is the same without a particle system, so the random sequence does not depend on
        // whether one is installed.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 600) << "540 and one per spawn";
        if (!with_system) {
            // Without a system the requests are only counted by type, so there are no parameters
            // to compare and the seed check above has to do.
            EXPECT_EQ(r.game().particle_types.counts[2], 60u);
            continue;
        }
        const std::vector<Type02Params>& sent = r.run.particles.type02;
        ASSERT_EQ(sent.size(), 60u);
        // Replay the draws with the generator's own routine.
        uint32_t seed = before;
        // Captures the seed by reference, so each call moves the replay on by one step, in the
        // order the calls are written.
        const auto draw = [&](float a, float b) {
            return ps2_rand_float(seed, test::f32(a), test::f32(b)).to_host();
        };
        for (size_t k = 0; k < 60; ++k) {
            SCOPED_TRACE(k);
            // The variables of one declaration are initialised from left to right, which fixes the
            // order of the draws as x, y, z. As arguments of a single call the order would be open
            // and the replay could drift.
            const float ox = draw(-0.065f, 0.065f), oy = draw(-0.065f, 0.065f), oz = draw(-0.065f, 0.065f);
            const float dx = draw(-0.016666668f, 0.016666668f), dy = draw(-0.016666668f, 0.016666668f),
                        dz = draw(-0.016666668f, 0.016666668f);
            const float f1 = draw(5, 10), f2 = draw(10, 12), f3 = draw(60, 72);
            // Leaving this out would shift the replay by one step for each particle, and from the
            // second request on nothing would match.
            rand_next(seed);  // the fake's draw
            const Type02Params& q = sent[k];
            EXPECT_FLOAT_EQ(q.position.x.to_host(), 90.0f + ox);
            EXPECT_FLOAT_EQ(q.position.y.to_host(), 112.0f + oy);
            EXPECT_FLOAT_EQ(q.position.z.to_host(), 8.0f + oz);
            EXPECT_EQ(q.end_velocity[0].to_host(), dx);
            EXPECT_EQ(q.end_velocity[1].to_host(), dy);
            EXPECT_EQ(q.end_velocity[2].to_host(), dz);
            // The frame counts doubled by the factor, truncated.
            EXPECT_EQ(q.time_a, int32_t(f1 * 2.0f));
            EXPECT_EQ(q.time_b, int32_t(f2 * 2.0f));
            EXPECT_EQ(q.time_c, int32_t(f3 * 2.0f));
            // The speed of 0.1 points along the heading of 0.5, without a vertical part; the
            // random part is in the end velocity instead.
            EXPECT_NEAR(q.velocity[0].to_host(), 0.1f * std::cos(0.5f), 1e-6f);
            EXPECT_NEAR(q.velocity[1].to_host(), 0.1f * std::sin(0.5f), 1e-6f);
            EXPECT_EQ(q.velocity[2].to_host(), 0.0f);
            // The first 30 are the large ones, and the last 30 have a tenth of their size and a
            // different colour. The two halves share the same draws and velocity rule.
            const bool big = k < 30;
            EXPECT_EQ(q.start_size.to_host(), big ? 0.43f : 0.043f);
            EXPECT_EQ(q.end_size.to_host(), big ? 0.63f : 0.063f);
            EXPECT_EQ(q.start_colour, big ? 0x2010c020u : 0x8040ff80u);
            EXPECT_EQ(q.end_colour, big ? 0x1010c020u : 0x8040ff80u);
            EXPECT_EQ(q.options, -1);
        }
        // The replay ends where the burst left the generator, so no draw was overlooked after the
        // last request.
        EXPECT_EQ(seed, r.ctx.seed);
    }
}

TEST(Breather, TheStrikeHitsAFacedTargetWithinThreeAndTwoHigh) {
    struct Case {
        const char* what;
        float dx, dy, dz;
        float heading;
        uint32_t item_mode;
        bool hit;
    };
    // The limits are strict in reach and height, so exactly 3 away or exactly 2 up misses. The
    // angle limit lies between the two rows at 14 and 16 degrees, in line with the 15 degrees used
    // in the facing test.
    const Case cases[] = {
        {"ahead at 2", 2, 0, 0, 0.0f, 0, true},
        {"at 3: out of reach", 3, 0, 0, 0.0f, 0, false},
        {"2 high: out", 2, 0, 2, 0.0f, 0, false},
        {"14 degrees off", 2 * std::cos(0.2443f), 2 * std::sin(0.2443f), 0, 0.0f, 0, true},
        {"16 degrees off", 2 * std::cos(0.2793f), 2 * std::sin(0.2793f), 0, 0.0f, 0, false},
        {"item mode 6: the lighter flag word", 2, 0, 0, 0.0f, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 100, 90);
        r.place(kBreB, 100 + c.dx, 90 + c.dy, 8 + c.dz);
        r.target(kBreA, kBreB);
        r.heading(kBreA, c.heading);
        // Item mode 6 changes only the flag word of the hit, 0x10000 instead of 0x10001; the
        // strength stays 1.
        r.ctx.hero.item_mode = c.item_mode;
        breather_strike(r.ctx, kBreA);
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kBreB);
        ASSERT_EQ(e.has_value(), c.hit);
        if (!c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kBreA);
        EXPECT_EQ(d.hit_kind, c.item_mode == 6 ? 0x10000 : 0x10001);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.direction.w.bits, kPlanarPushMarker);
        // The hit point is the target's own position raised by 0.75, while the direction follows
        // the attacker's heading and lies flat.
        EXPECT_EQ(d.hit_point.x.to_host(), 100 + c.dx);
        EXPECT_EQ(d.hit_point.y.to_host(), 90 + c.dy);
        EXPECT_EQ(d.hit_point.z.to_host(), 8 + c.dz + 0.75f);
        EXPECT_FLOAT_EQ(d.direction.x.to_host(), std::cos(c.heading));
        EXPECT_EQ(d.direction.z.to_host(), 0.0f);
    }
    // A target in the table's last row is struck too.
    {
        BreatherField r;
        r.started(kBreA, 100, 90);
        // The largest valid row, stored as size(); a bound taken one too low would treat it as
        // past the table.
        const uint64_t last = r.ctx.table.size() - 1;
        r.place(last, 102, 90, 8);
        r.moby(last).state = 1;
        r.target(kBreA, last);
        breather_strike(r.ctx, kBreA);
        EXPECT_TRUE(damage_current_entry(r.ctx.table, r.game().damage_table, last).has_value());
    }
    // Past frame 1.5 of the sequence nothing is struck.
    BreatherField r;
    r.started(kBreA, 100, 90);
    r.place(kBreB, 102, 90, 8);
    r.target(kBreA, kBreB);
    // The target is straight ahead at 2, which was struck in the first case, so only the position
    // in sequence 3 can prevent the hit here.
    moby_play_anim(r.ctx, kBreA, 3, 0, 0);
    for (int k = 0; k < 2; ++k) moby_anim_advance(r.ctx, kBreA);
    breather_strike(r.ctx, kBreA);
    EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kBreB).has_value());
}

// ---- Hits --------------------------------------------------------------------------

TEST(Breather, HitsFromMobysPassTheLineOfSightFilterAsTheSourceAllows) {
    // The arena's wall is the plane y = 160 (z 8..16). The breather stands
    // just before it; the source moby just behind it, or far away.
    struct Case {
        const char* what;
        uint16_t source_class;
        float source_y;
        bool reacts;
    };
    // The breather is at y 158.5, so a source at 162 has the wall between them, and one at 186 is
    // 27.5 away, past the range in which the line is tested. For class 71 the source position is
    // also behind the wall, but the line goes to the hero at y 150.
    const Case cases[] = {
        {"behind the wall: blocked", 300, 162, false},
        {"class 186 always passes", 186, 162, true},
        {"more than 24 away: not tested", 300, 186, true},
        {"in front of the wall: clear", 300, 157, true},
        {"a class whose template has kind 5 always passes", 301, 162, true},
        {"a template of another kind: tested", 302, 162, false},
        {"the hero's class: the line to his head (before the wall)", 71, 162, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 100, 158.5f);
        r.hero_at(100, 150);
        // Two templates that differ only in class and kind: 5 lets the hit through untested, 4
        // does not.
        r.level.level.classes->templates[301] = MobySpawnTemplate{.kind_word = 5};
        r.level.level.classes->templates[302] = MobySpawnTemplate{.kind_word = 4};
        r.place(kBreB, 100, c.source_y, 8.2f);
        r.moby(kBreB).class_id = c.source_class;
        r.moby(kBreB).state = 1;
        HitTemplate h;
        // Kind 1 with a row names a moby as the source, which the filter then looks up for its
        // class and position.
        h.source_kind = 1;
        h.source = kBreB;
        h.hit_kind = 0x10000;
        h.strength = test::f32(1.0f);
        h.direction_present = 1;
        h.direction = test::vec(0, -1, 1);
        damage_submit(r.ctx.table, r.game().damage_table, kBreA, h);
        r.update(kBreA);
        // Lost health is taken as the sign that the hit came through; a blocked one leaves the
        // starting 2.0.
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth) < 2.0f, c.reacts);
        EXPECT_EQ(r.moby(kBreA).damage_slot, 255) << "the slot is cleared whatever";
    }
}

TEST(Breather, HealthReachingZeroKillsAndTheDeathThrowIgnoresHits) {
    BreatherField r;
    r.started(kBreA, 100, 90);
    r.hit(kBreA, 1.0f, true);
    r.update(kBreA);
    ASSERT_EQ(int(r.moby(kBreA).state), int(brt_st::kKnockedBack)) << "a hit that leaves health: knock-back";
    // The health left after one hit also tells its damage, 2.0 - left, without the test having to
    // know the damage formula.
    const float left = r.get_f(kBreA, brt_pv::kHealth);
    ASSERT_GT(left, 0.0f);
    EXPECT_EQ(creature_host::pvar_u8(r.ctx.table, kBreA, brt_pv::kFlash + 7), 120);
    EXPECT_EQ(r.get_f(kBreA, brt_pv::kApexFrame), 5.0f);
    // The same hit with the health set to exactly its damage kills.
    BreatherField k;
    k.started(kBreA, 100, 90);
    // Set to exactly the damage, so the health ends at 0.0. This checks that zero counts as dead
    // and not only values below it.
    k.f32(kBreA, brt_pv::kHealth, 2.0f - left);
    k.hit(kBreA, 1.0f, true);
    k.update(kBreA);
    EXPECT_EQ(int(k.moby(kBreA).state), int(brt_st::kDeathThrow));
    EXPECT_EQ(k.get_f(kBreA, brt_pv::kHealth), 0.0f);
    EXPECT_EQ(k.moby(kBreA).flags & 0x1000, 0) << "no aim target any more";
    // The death throw differs from the knock-back in its apex frame, 5.5 against 5, and in its
    // flash value, 240 against 120.
    EXPECT_EQ(k.get_f(kBreA, brt_pv::kApexFrame), 5.5f);
    EXPECT_EQ(creature_host::pvar_u8(k.ctx.table, kBreA, brt_pv::kFlash + 7), 240);
    // In the death throw a hit changes nothing, but the slot is cleared.
    k.hit(kBreA, 1.0f, true);
    k.update(kBreA);
    EXPECT_EQ(k.get_f(kBreA, brt_pv::kHealth), 0.0f);
    EXPECT_EQ(k.moby(kBreA).damage_slot, 255);
}

TEST(Breather, AKnockBackLandingWithNoWayHomeExplodesWithoutDebris) {
    for (bool way_home : {true, false}) {
        SCOPED_TRACE(way_home ? "a way home" : "no way home");
        BreatherField r;
        // Knocked along +x across the left arm: it lands inside, near its wall.
        r.started(kBreA, 86, 112);
        r.hit(kBreA, 1.0f, true, 1.0f, 1.0f);
        r.update(kBreA);
        ASSERT_EQ(int(r.moby(kBreA).state), int(brt_st::kKnockedBack));
        if (!way_home) {
            // Home beyond the notch and a graph without points.
            r.f32(kBreA, brt_pv::kHome, 120);
            r.game().path_table[test::kBreatherGraph].clear();
        }
        // Taken before the flight so that rows in use earlier are not mistaken for something the
        // landing made.
        const std::vector<bool> before = r.live();
        // The animation is advanced after each update because the flight depends on it; the cap of
        // 200 ticks stops the loop if the state is not left. A breather that is gone must not be
        // animated any more, hence the test in between.
        for (int k = 0; k < 200 && r.moby(kBreA).state == brt_st::kKnockedBack; ++k) {
            r.update(kBreA);
            if (!r.gone(kBreA)) moby_anim_advance(r.ctx, kBreA);
        }
        EXPECT_EQ(r.gone(kBreA), !way_home);
        if (way_home) {
            // A landing from which home can be reached returns to the chase rather than to idle.
            EXPECT_EQ(int(r.moby(kBreA).state), int(brt_st::kChase));
        }
        bool debris = false;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (!before[s] && !r.gone(s))
                for (uint16_t c : kBreatherDebrisClasses) debris = debris || r.moby(s).class_id == c;
        // Expected in both rounds: the explosion after a knock-back makes no debris, unlike the
        // one that ends a death throw.
        EXPECT_FALSE(debris);
    }
}

TEST(Breather, TheDeathThrowLandsInAnExplosionAndThreePieces) {
    BreatherField r;
    r.started(kBreA, 100, 90);
    // Less than the hit takes, so the first update goes straight into the death throw.
    r.f32(kBreA, brt_pv::kHealth, 0.01f);
    r.hit(kBreA, 1.0f, true);
    const std::vector<bool> before = r.live();
    for (int k = 0; k < 300 && !r.gone(kBreA); ++k) {
        r.update(kBreA);
        if (!r.gone(kBreA)) moby_anim_advance(r.ctx, kBreA);
    }
    ASSERT_TRUE(r.gone(kBreA));
    std::vector<uint16_t> made;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (!before[s] && !r.gone(s))
            for (uint16_t c : kBreatherDebrisClasses)
                if (r.moby(s).class_id == c) made.push_back(c);
    // The pieces are collected in the order of their table rows, so this checks one of each class
    // and also that 1754 took the lowest row and 1756 the highest.
    EXPECT_EQ(made, (std::vector<uint16_t>{1754, 1755, 1756}));
}

TEST(Breather, AFlightFallingOutOfTheWorldEndsBelowItsFloor) {
    // Thrown off the arena's edge (x 80) where no ground lies below: the
    // knock-back ends below z 2, the death throw below z 0, both without
    // debris or explosion pieces.
    struct Case {
        float health;
        float floor;
    };
    // A health of 50 survives the hit and gives the knock-back with its floor at 2; 0.01 does not
    // and gives the death throw with its floor at 0.
    for (const Case& c : {Case{50.0f, 2.0f}, Case{0.01f, 0.0f}}) {
        SCOPED_TRACE(c.floor);
        BreatherField r;
        r.started(kBreA, 81, 100);
        r.f32(kBreA, brt_pv::kHealth, c.health);
        r.hit(kBreA, 1.0f, true, -1.0f, 1.0f);
        const std::vector<bool> before = r.live();
        float last = 8.0f;
        for (int k = 0; k < 600 && !r.gone(kBreA); ++k) {
            // Read before the update, so after the loop it is the height at which the final tick
            // began. That must still be at or above the floor, while the record, readable after
            // its removal, shows the height below it.
            last = r.moby(kBreA).position.z.to_host();
            r.update(kBreA);
            if (!r.gone(kBreA)) moby_anim_advance(r.ctx, kBreA);
        }
        ASSERT_TRUE(r.gone(kBreA));
        EXPECT_GE(last, c.floor) << "alive while at or above its floor";
        EXPECT_LT(r.moby(kBreA).position.z.to_host(), c.floor);
        // The table's size is the answer for no new row.
        EXPECT_EQ(r.made_since(before), r.ctx.table.size()) << "nothing spawned";
    }
}

// ---- The preamble ---------------------------------------------------------------------

TEST(Breather, AScenehidesItOnlyWhenItWasShownAndShowsItOnModeZero) {
    struct Step {
        uint32_t mode;
        uint16_t extra_flags;  // set before the tick
        uint16_t hidden;       // flags & 0x41 after it
        uint32_t marker;
    };
    const Step steps[] = {
        {2, 0, 0x41, 1},  // hidden by the scene
        {1, 0, 0x41, 1},  // mode 1 does not show it
        {0, 0, 0, 0},     // shown again
        {2, 0x1, 0x01, 0} /* hidden by other code: not marked */,
        {0, 0, 0x01, 0} /* and not shown */,
    };
    // One breather goes through all the steps, since each row depends on the marker left by the
    // one before: it tells a breather hidden by the scene, which mode 0 shows again, from one
    // hidden by others, which stays hidden.
    BreatherField r;
    r.started(kBreA, 90, 112);
    for (const Step& s : steps) {
        r.game().flow_mode = s.mode;
        r.moby(kBreA).flags |= s.extra_flags;
        r.update(kBreA);
        EXPECT_EQ(r.moby(kBreA).flags & 0x41, s.hidden) << s.mode;
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kSceneHidden), int32_t(s.marker)) << s.mode;
    }
    // A block shorter than 736 bytes: nothing at all.
    BreatherField n;
    n.breather(kBreA, 90, 112);
    // One byte short of the full block. The update must leave before it reads a pvar or draws, so
    // state, flags and seed are all compared.
    n.moby(kBreA).pvars.resize(kBreatherBlock - 1);
    n.game().flow_mode = 2;
    const uint32_t seed = n.ctx.seed;
    n.update(kBreA);
    EXPECT_EQ(int(n.moby(kBreA).state), int(brt_st::kStart));
    EXPECT_EQ(n.moby(kBreA).flags & 0x41, 0);
    EXPECT_EQ(n.ctx.seed, seed);
}

TEST(Breather, AnAlertRequestRedrawsTheCountdownAndWidensTheRange) {
    BreatherField r;
    r.started(kBreA, 90, 112);
    EXPECT_EQ(r.get_f(kBreA, brt_pv::kRange), 10.0f);
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        r.game().frame_time_factor = test::f32(factor);
        // A countdown of 50 is in progress, so the result also shows that a new request replaces
        // it instead of adding to it or being ignored.
        r.i32(kBreA, brt_pv::kAlert, 50);  // still running: redrawn all the same
        r.i32(kBreA, brt_pv::kAlertRequest, 1);
        const uint32_t before = r.ctx.seed;
        r.update(kBreA);
        uint32_t seed = before;
        // The replay starts from the seed saved before the update, so this draw has to be the
        // first of the tick.
        const float d = ps2_rand_float(seed, test::f32(180), test::f32(240)).to_host();
        // The draw is scaled and truncated, and the same tick already counts one off: 200.5 at
        // factor 2 becomes 401 and is read as 400.
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kAlert), int32_t(d * factor) - 1);
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kAlertRequest), 0);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kRange), 30.0f);
    }
    // The last tick of the countdown brings it to 0, and the range narrows from 30 to 10 within
    // that tick, not on the next one.
    r.i32(kBreA, brt_pv::kAlert, 1);
    r.update(kBreA);
    EXPECT_EQ(r.get_i(kBreA, brt_pv::kAlert), 0);
    EXPECT_EQ(r.get_f(kBreA, brt_pv::kRange), 10.0f);
}

TEST(Breather, TheTriggerWakesItByItsMobyOrByTheHeroInItsCuboid) {
    struct Case {
        const char* what;
        int32_t trigger_row;
        uint8_t trigger_signal;
        int32_t cuboid;
        float hero_x, hero_y;
        bool wakes;
    };
    const Case cases[] = {
        {"the trigger's signal", 6, 1, -1, 150, 150, true},
        {"no signal", 6, 0, -1, 150, 150, false},
        {"the hero in the cuboid", 6, 0, test::kUnitCuboidA, 140, 140, true},
        {"the hero outside it", 6, 0, test::kUnitCuboidA, 150, 150, false},
        {"a trigger row just past the table: no wake", -2, 1, -1, 150, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.breather(kBreA, 90, 112);
        // A row of -2 stands for the table's size, which is known only once the field exists. That
        // is the first invalid row; the breather waits for it but is not woken.
        const int32_t trigger = c.trigger_row == -2 ? int32_t(r.ctx.table.size()) : c.trigger_row;
        r.i32(kBreA, brt_pv::kTriggerRow, trigger);
        r.i32(kBreA, brt_pv::kTriggerCuboid, c.cuboid);
        // This tick is the start, which must end in the waiting state; signal and hero are brought
        // in only afterwards, so the second update does the waking.
        r.update(kBreA);
        ASSERT_EQ(int(r.moby(kBreA).state), int(brt_st::kWaitTrigger));
        if (c.trigger_row >= 0) r.moby(uint64_t(c.trigger_row)).scene_state = c.trigger_signal;
        r.hero_at(c.hero_x, c.hero_y);
        r.update(kBreA);
        EXPECT_EQ(r.moby(kBreA).state == brt_st::kIdle, c.wakes);
        EXPECT_EQ((r.moby(kBreA).flags & 0x1000) != 0, c.wakes);
        // The mark of 64 is set by the waking along with flag 0x1000, so a breather still waiting
        // keeps 0.
        EXPECT_EQ(r.moby(kBreA).spawn_mark, c.wakes ? 64 : 0);
    }
}

TEST(Breather, TheSearchRegionKeepsTheHeroToItOnlyWhenGiven) {
    // Region 0 is the unit arena's square 96..124.
    struct Case {
        int32_t region;
        float hero_x;
        uint32_t sight;
    };
    // Without a region, -1, both hero positions are seen. Region 0 begins at x 96, so it takes in
    // 100 and leaves out 92; region 1 leaves out 100 as well, and the sight becomes 2.
    for (const Case& c : {Case{-1, 100, 0}, Case{-1, 92, 0}, Case{0, 100, 0}, Case{0, 92, 2}, Case{1, 100, 2}}) {
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.i32(kBreA, brt_pv::kSearchRegion, c.region);
        r.hero_at(c.hero_x, 112);
        r.update(kBreA);
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kSight), int32_t(c.sight)) << c.region << " " << c.hero_x;
    }
}

TEST(Breather, TheChaseWindsUpOnlyStrictlyWithinThreeAndFacing) {
    struct Case {
        float dx;
        float heading;
        bool winds_up;
    };
    // Two conditions are tested apart: 3.0 fails by distance although it faces the hero, and 2.5
    // fails by its heading, 1.2 radians off, although it is near enough.
    for (const Case& c : {Case{2.9f, 0.0f, true}, Case{3.0f, 0.0f, false}, Case{2.5f, 1.2f, false}}) {
        BreatherField r;
        r.started(kBreC, 105, 90);
        r.hero_at(105 + c.dx, 90);
        r.moby(kBreC).state = brt_st::kChase;
        r.heading(kBreC, c.heading);
        r.update(kBreC);
        EXPECT_EQ(r.moby(kBreC).state == brt_st::kWindUp, c.winds_up) << c.dx << " " << c.heading;
        if (c.winds_up) {
            // The wind-up starts its counter at 35 together with sequence 2.
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kBreC, brt_pv::kWindUp), 35);
            EXPECT_EQ(int(r.moby(kBreC).anim.target_sequence), 2);
        }
    }
}

TEST(Breather, ASecondHitInTheCooldownIsRefused) {
    BreatherField r;
    r.started(kBreA, 100, 90);
    // Enough health to outlive both hits, so that the second is not confused with a death.
    r.f32(kBreA, brt_pv::kHealth, 50.0f);
    r.hit(kBreA, 1.0f, true);
    r.update(kBreA);
    const float after_first = r.get_f(kBreA, brt_pv::kHealth);
    ASSERT_LT(after_first, 50.0f);
    // Put back into the chase, so that the refusal of the second hit is due to the cooldown and
    // not to the knock-back state.
    r.moby(kBreA).state = brt_st::kChase;
    r.hit(kBreA, 1.0f, true);
    r.update(kBreA);
    EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth), after_first);
    EXPECT_NE(int(r.moby(kBreA).state), int(brt_st::kKnockedBack));
}

TEST(Breather, WithHeavyArmourTheReactionTableDecides) {
    // With the armour byte raised to the heaviest class the reaction table
    // answers 9 for a plain hit (the flash colour 250, no knock-back) and 8
    // for a hit of push class 2 (the knock-back).
    struct Case {
        uint8_t push_class;
        uint8_t flash;
        uint8_t state;
    };
    for (const Case& c : {Case{0, 250, brt_st::kIdle}, Case{2, 120, brt_st::kKnockedBack}}) {
        BreatherField r;
        r.started(kBreA, 100, 90);
        pvar_write_u8(r.ctx.table, kBreA, 0x28, 3);
        r.hit(kBreA, 1.0f, true);
        // The slot indexes the damage ring, and the record exists only once the hit has been made,
        // so the push class has to be written here, between the hit and the update.
        r.game().damage_table.records[r.moby(kBreA).damage_slot].byte_a = c.push_class;
        r.update(kBreA);
        // The heavy armour decides the reaction, not whether damage is done: both rows lose
        // health.
        EXPECT_LT(r.get_f(kBreA, brt_pv::kHealth), 2.0f);
        EXPECT_EQ(creature_host::pvar_u8(r.ctx.table, kBreA, brt_pv::kFlash + 7), c.flash);
        EXPECT_EQ(int(r.moby(kBreA).state), int(c.state));
    }
}

TEST(Breather, TransitionsStartTheirSequencesAsWritten) {
    // Each transition's sequence, start frame and blend, compared with the
    // animation service called with those arguments on the state before.
    // (A hit's flight retimes its sequence on the same tick: those are
    // checked by their sequence alone, above.)
    struct Case {
        const char* what;
        uint8_t state;
        float hero_dx;  // from the breather at (100, 90)
        float health;   // below the hit's damage: the death throw
        bool hit, cycle_done;
        uint8_t next_state, sequence;
        int32_t start, blend;
    };
    const Case cases[] = {
        {"recover to chase", brt_st::kRecover, 6, 2.0f, false, true, brt_st::kChase, 1, 0, 10},
        {"home to chase", brt_st::kGoHome, 6, 2.0f, false, false, brt_st::kChase, 1, 0, 3},
        {"breathe to recover", brt_st::kBreathe, 6, 2.0f, false, true, brt_st::kRecover, 4, 0, 10},
        {"recover to a new wind-up", brt_st::kRecover, 2, 2.0f, false, true, brt_st::kWindUp, 7, 0, 5},
        {"idle to the follow (alerted, no sight)", brt_st::kIdle, 60, 2.0f, false, false, brt_st::kFollowToEdge, 1, 0,
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreC, 100, 90);
        r.hero_at(100 + c.hero_dx, 90);
        // Home is 10 away from where the breather stands, so the rows that begin on the way home
        // or in recovery do not count as having arrived.
        r.f32(kBreC, brt_pv::kHome, 110);  // far from home
        r.f32(kBreC, brt_pv::kHealth, c.health);
        r.moby(kBreC).state = c.state;
        if (c.state == brt_st::kIdle) r.i32(kBreC, brt_pv::kAlert, 100);
        moby_play_anim(r.ctx, kBreC, 0, 0, 0);
        // Bit 2 tells the update that the sequence has run through, which is what breathing and
        // recovering wait for.
        if (c.cycle_done) r.moby(kBreC).anim.advance_flags |= 2;
        if (c.hit) r.hit(kBreC, 1.0f, true);
        // Copied just before the update, flags included. Restoring it and calling the animation
        // service by hand must give the same state in all fields, so a wrong start frame or blend
        // shows even when the sequence is right.
        const formats::MobyAnimState before = r.moby(kBreC).anim;
        r.update(kBreC);
        ASSERT_EQ(int(r.moby(kBreC).state), int(c.next_state));
        const formats::MobyAnimState after = r.moby(kBreC).anim;
        r.moby(kBreC).anim = before;
        moby_play_anim(r.ctx, kBreC, c.sequence, c.start, c.blend);
        EXPECT_EQ(r.moby(kBreC).anim, after);
    }
}

TEST(Breather, HoldingAtItsWallItWindsUpOnATargetWithinThree) {
    struct Case {
        float hero_dy;  // from the breather at (105, 97.2), toward the notch
        uint32_t alert;
        uint8_t state;
    };
    // The hero stands beyond the wall at y 98, at 99.7 or 101.2. With the alert running the
    // distance decides, 2.5 against 4; once the alert is 0 it goes home even though he is within
    // 3.
    const Case cases[] = {{2.5f, 100, brt_st::kWindUp}, {4.0f, 100, brt_st::kHoldAtEdge}, {2.5f, 0, brt_st::kGoHome}};
    for (const Case& c : cases) {
        BreatherField r;
        r.started(kBreC, 105, 97.2f);
        r.hero_at(105, 97.2f + c.hero_dy);
        r.i32(kBreC, brt_pv::kAlert, int32_t(c.alert));
        r.moby(kBreC).state = brt_st::kHoldAtEdge;
        r.update(kBreC);
        EXPECT_EQ(int(r.moby(kBreC).state), int(c.state)) << c.hero_dy << " " << c.alert;
        if (c.state == brt_st::kWindUp) {
            EXPECT_EQ(int(r.moby(kBreC).anim.target_sequence), 2);
        }
        if (c.state == brt_st::kGoHome) {
            // The way home begins from a standstill, so the speed has to ramp up again.
            EXPECT_EQ(r.get_f(kBreC, brt_pv::kTopSpeed), 0.0f);
        }
    }
}

TEST(Breather, ADamageSlotPastTheRingIsNoHit) {
    BreatherField r;
    r.started(kBreA, 90, 112);
    // The first index past the ring, yet not 255, the value for no hit. The update must not look
    // up a record for it, and it still clears the slot.
    r.moby(kBreA).damage_slot = kDamageRingSize;
    r.update(kBreA);
    EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth), 2.0f);
    EXPECT_EQ(r.moby(kBreA).damage_slot, 255);
}

TEST(Breather, IdleItStartsAChaseOnOneDrawInNine) {
    // The seeds whose first draw is a multiple of 9 (and one that is not),
    // found with the generator written out; the hero in sight in the arm.
    std::vector<uint32_t> nines;
    uint32_t other = 0;
    // Collects three seeds that start the chase and one that does not. A draw of 18 divides by 9
    // and starts it, 19 does not.
    for (uint32_t s = 1; nines.size() < 3 || other == 0; ++s) {
        if (((bre_next(s) >> 16) & 0x7fffu) % 9u == 0) {
            if (nines.size() < 3) nines.push_back(s);
        } else if (other == 0) {
            other = s;
        }
    }
    for (uint32_t seed : nines) {
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.hero_at(90, 118);
        moby_play_anim(r.ctx, kBreA, 0, 0, 0);
        const formats::MobyAnimState before = r.moby(kBreA).anim;
        r.ctx.seed = seed;
        r.update(kBreA);
        ASSERT_EQ(int(r.moby(kBreA).state), int(brt_st::kChase)) << seed;
        // The second step's bit 16 chooses the side of the detour: set gives -20 degrees, clear
        // +20, or 0.349 in radians.
        const uint32_t second = bre_next(bre_next(seed));
        const float sign = (second & 0x10000u) != 0 ? -1.0f : 1.0f;
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kDetourDegrees), 20.0f * sign);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kDetour), 20.0f * sign * 0.017453292f);
        // The delay uses the third step, so the replay continues from the second. The draw between
        // 30 and 90 is truncated to whole ticks.
        uint32_t replay = second;
        const float delay = ps2_rand_float(replay, test::f32(30), test::f32(90)).to_host();
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kChaseDelay), int32_t(delay));
        const formats::MobyAnimState after = r.moby(kBreA).anim;
        r.moby(kBreA).anim = before;
        moby_play_anim(r.ctx, kBreA, 1, 0, 10);
        EXPECT_EQ(r.moby(kBreA).anim, after);
    }
    BreatherField r;
    r.started(kBreA, 90, 112);
    r.hero_at(90, 118);
    r.ctx.seed = other;
    r.update(kBreA);
    EXPECT_EQ(int(r.moby(kBreA).state), int(brt_st::kIdle));
    // A single step: when the draw fails, the detour and the delay are not drawn.
    EXPECT_EQ(test::steps_between(other, r.ctx.seed), 1);
}

TEST(Breather, FollowedToItsWallItHolds) {
    // From the base toward the hero in the notch: the wall at y = 98 is
    // within 1.5, so it holds there (sequence 4 blended over 20 frames).
    BreatherField r;
    // One unit from the wall at y 98, inside the 1.5; the second breather, at 94, has 4 to go and
    // follows on.
    r.started(kBreC, 105, 97);
    r.hero_at(105, 105);
    r.i32(kBreC, brt_pv::kAlert, 100);
    r.moby(kBreC).state = brt_st::kFollowToEdge;
    moby_play_anim(r.ctx, kBreC, 0, 0, 0);
    const formats::MobyAnimState before = r.moby(kBreC).anim;
    r.update(kBreC);
    ASSERT_EQ(int(r.moby(kBreC).state), int(brt_st::kHoldAtEdge));
    const formats::MobyAnimState after = r.moby(kBreC).anim;
    r.moby(kBreC).anim = before;
    moby_play_anim(r.ctx, kBreC, 4, 0, 20);
    EXPECT_EQ(r.moby(kBreC).anim, after);
    // Farther from the wall it keeps following.
    BreatherField f;
    f.started(kBreC, 105, 94);
    f.hero_at(105, 105);
    f.i32(kBreC, brt_pv::kAlert, 100);
    f.moby(kBreC).state = brt_st::kFollowToEdge;
    f.update(kBreC);
    EXPECT_EQ(int(f.moby(kBreC).state), int(brt_st::kFollowToEdge));
}

TEST(Breather, TheLineOfSightStartsHalfAUnitAboveTheFeet) {
    // A source high behind the wall (its top at z = 16): the line from
    // z 8.5 passes just under the top or just over it.
    struct Case {
        float source_z;
        bool reacts;
    };
    // At the wall the line has covered 1.5 of its 3.5 units in y. Toward 25.93 it is then at 8.5 +
    // 17.43 * 0.4286 = 15.97, under the top at 16, and toward 26.1 at 16.04, just over it. A start
    // at the feet, 8.0, would let neither one through.
    for (const Case& c : {Case{25.93f, false}, Case{26.1f, true}}) {
        BreatherField r;
        r.started(kBreA, 100, 158.5f);
        r.place(kBreB, 100, 162, c.source_z);
        r.moby(kBreB).class_id = 300;
        r.moby(kBreB).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = kBreB;
        h.hit_kind = 0x10000;
        h.strength = test::f32(1.0f);
        h.direction_present = 1;
        h.direction = test::vec(0, -1, 1);
        damage_submit(r.ctx.table, r.game().damage_table, kBreA, h);
        r.update(kBreA);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth) < 2.0f, c.reacts) << c.source_z;
    }
}

TEST(Breather, HitsFromPointsTestTheLineToThePointOrToTheHero) {
    // A hit without a source moby: the line runs to its hit point, or to the
    // hero's head point when the hit is marked as the hero's.
    struct Case {
        const char* what;
        float point_y;  // the hit point (behind or before the wall at 160)
        uint8_t marker;
        float hero_y;
        bool reacts;
    };
    // Point and hero stand on opposite sides of the wall in all but the unmarked and marked
    // pairings that need it, so the result tells which of them the line ran to: with the marker
    // set, a point at 162 does not matter while the hero is at 150.
    const Case cases[] = {
        {"a point behind the wall", 162, 0, 150, false},
        {"a point before it", 157, 0, 162, true},
        {"the hero's, the hero behind the wall", 157, 1, 162, false},
        {"the hero's, the hero before it", 162, 1, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreatherField r;
        r.started(kBreA, 100, 158.5f);
        r.hero_at(100, c.hero_y, 7.5f);
        r.hit(kBreA, 1.0f, true);
        // The hit is made in the ordinary way first and its record then altered, so only the hit
        // point and the marker differ from a normal one.
        DamageRecord& d = r.game().damage_table.records[r.moby(kBreA).damage_slot];
        d.hit_point = test::vec(100, c.point_y, 8.5f);
        d.marker = c.marker;
        r.update(kBreA);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHealth) < 2.0f, c.reacts);
    }
}

TEST(Breather, TheSightNeedsTheTargetWithinThreeInHeight) {
    struct Case {
        float dz;
        uint32_t sight;
    };
    // Exactly 3 up or down is still seen and 3.01 is not, unlike the reach of 3 in the plane,
    // which is out at its limit.
    for (const Case& c : {Case{3.0f, 0}, Case{-3.0f, 0}, Case{3.01f, 2}, Case{-3.01f, 2}}) {
        BreatherField r;
        r.started(kBreA, 90, 112);
        r.hero_at(92, 112, 8.0f + c.dz);
        r.update(kBreA);
        EXPECT_EQ(r.get_i(kBreA, brt_pv::kSight), int32_t(c.sight)) << c.dz;
    }
    // Without a hero and nothing found the target stays empty.
    BreatherField r;
    r.started(kBreA, 90, 112);
    // With no hero found and no rival group, the pvar must hold 0, the value for no target, and
    // not the hero's row plus one.
    r.ctx.hero_found = false;
    r.hero_at(150, 150);
    r.update(kBreA);
    EXPECT_EQ(r.get_i(kBreA, brt_pv::kTarget), 0);
}

TEST(Breather, TheKnockBackAndTheDeathThrowPlayTheirSequences) {
    for (float health : {2.0f, 0.01f}) {
        BreatherField r;
        r.started(kBreA, 100, 90);
        r.f32(kBreA, brt_pv::kHealth, health);
        r.hit(kBreA, 1.0f, true);
        r.update(kBreA);
        // The two healths lie on either side of what the hit takes, so one test covers sequence 5
        // for the knock-back and 6 for the death throw.
        const bool dies = health < 1.0f;
        EXPECT_EQ(int(r.moby(kBreA).state), int(dies ? brt_st::kDeathThrow : brt_st::kKnockedBack));
        EXPECT_EQ(int(r.moby(kBreA).anim.target_sequence), dies ? 6 : 5);
    }
}

TEST(Breather, FollowedToWithinThreeItWindsUp) {
    BreatherField r;
    r.started(kBreA, 90, 112);
    r.i32(kBreA, brt_pv::kAlert, 100);
    r.hero_at(92, 112);
    // The hero is 2 away and straight ahead, so nearness has to win over the following, which the
    // alert of 100 would otherwise keep up.
    r.moby(kBreA).state = brt_st::kFollowToEdge;
    r.update(kBreA);
    ASSERT_EQ(int(r.moby(kBreA).state), int(brt_st::kWindUp));
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kBreA, brt_pv::kWindUp), 35);
    EXPECT_EQ(int(r.moby(kBreA).anim.target_sequence), 2);
}

TEST(Breather, TheHeadScaleFollowsTheBigHeadSwitch) {
    for (uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        BreatherField r;
        // Switched before the start, because the manipulator is already applied on the first tick.
        r.game().manipulators_enabled = on;
        r.started(kBreA, 90, 112);
        // The manipulator takes the scale word into its scale copy (+0x20)
        // and sets the word back to 1.0 for the next tick.
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHead + 0x20) == 2.5f, on != 0);
        EXPECT_EQ(r.get_f(kBreA, brt_pv::kHeadScale), 1.0f);
    }
}

// ---- A run -------------------------------------------------------------------------

// Three breathers (left arm, right arm, base) and two rivals. The hero
// strolls far off, walks into the left arm, stands in the notch (outside the
// left one's search region) while the left one is alerted, so that it
// follows him to its wall, then comes down into the base; the rivals wake at
// tick 600 and cross the base; the right one is hit at 300 (a knock-back),
// the base one at 900 and 1000 (the second kills it).
struct BreatherRun : BreatherField {
    uint64_t strikes = 0;  // ticks the hero was struck
    uint64_t breaths = 0;  // type-2 requests
    BreatherRun() {
        breather(kBreA, 90, 112);
        breather(kBreB, 120, 112);
        breather(kBreC, 105, 90);
        rival(kRivalA, 150, 86);
        rival(kRivalB, 150, 92);
        // State 200 keeps the rivals out of play until tick 600, when the script sets them to 1.
        for (uint64_t r : {kRivalA, kRivalB}) moby(r).state = 200;
        group(test::kBreatherRivalGroup, {kRivalA, kRivalB});
        i32(kBreC, brt_pv::kRivals, test::kBreatherRivalGroup);
        // The right one and the base one look for rivals; the left one is given no group, so its
        // part of the run depends on the hero alone.
        i32(kBreB, brt_pv::kRivals, test::kBreatherRivalGroup);
        // The left one looks for targets inside the territory only.
        i32(kBreA, brt_pv::kSearchRegion, test::kBreatherTerritory);
    }
    void hero_path(uint64_t t) {
        const float a = 0.011f * float(t);
        // The hero jumps between the legs of his path at 150, 450 and 750; within the second and
        // the last he circles slowly, by 0.011 radians a tick.
        if (t < 150) hero_at(150, 150);
        else if (t < 450) hero_at(90 + 2.5f * std::cos(a), 118 + 2.0f * std::sin(a));
        else if (t < 750) hero_at(99, 112);
        else hero_at(112 + 5 * std::cos(a), 89 + 2 * std::sin(a));
    }
    void tick(uint64_t t) {
        // The script sets frame, hero, rivals and hits before any breather runs, so all of them
        // act on this tick and the breathers, updated in row order, see the same picture.
        ctx.frame = t;
        hero_path(t);
        // Raised on the tick the hero moves into the notch, so the left one is alerted just when
        // he leaves its region.
        if (t == 450) i32(kBreA, brt_pv::kAlertRequest, 1);
        if (t == 600)
            for (uint64_t r : {kRivalA, kRivalB}) moby(r).state = 1;
        if (t >= 600) {
            // The rivals close in at different speeds: at t = 700 s is 8, which puts the first at
            // x 142 and the second at 136.
            const float s = float(t - 600) * 0.08f;
            moby(kRivalA).position.x = test::f32(150 - s);
            moby(kRivalB).position.x = test::f32(140 - 0.5f * s);
        }
        if (t == 300) hit(kBreB, 1.0f, true, -1.0f, 1.0f);
        if (t == 900 || t == 1000) hit(kBreC, 1.5f, true, 0.0f, 1.0f);
        // Nothing here updates the hero, so an old hit would stay in his slot. Clearing it before
        // the breathers run makes strikes count the ticks with a new one.
        moby(ctx.hero_slot).damage_slot = 255;
        const uint64_t sent = game().particle_types.counts[2];
        for (uint64_t r = kBreA; r <= kBreC; ++r) {
            // Tested twice: a breather removed earlier is skipped, and one removed by this very
            // update must not have its animation advanced.
            if (gone(r)) continue;
            rorive_breather_update(ctx, r);
            if (!gone(r)) moby_anim_advance(ctx, r);
        }
        // The counter runs on over the whole game, so only the increase during the three updates
        // is added.
        breaths += game().particle_types.counts[2] - sent;
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++strikes;
    }
};

void breather_digest(Digest& d, const std::unique_ptr<BreatherRun>& f) {
    // Removed breathers are still hashed, so whatever their records hold after death is pinned as
    // well. The seed and the event and damage counters then catch differences that do not show in
    // the three records.
    for (uint64_t r = kBreA; r <= kBreC; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.colour_override,
              m.damage_slot, m.scene_state, m.shadow_byte);
    }
    d.add(f->ctx.seed, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head,
          f->game().particle_types.counts[2]);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBreatherGoldens[] = {
    {"Breathers", 1200, 0x767e5bf93f2f2669,
     {0xc7bf9bdfa555d5c8, 0x8df9a99b3e8c1b47, 0x8be1a729bcaffe69, 0x0e4bd13969ae7e7a, 0x358aca1f1cb5c32d,
      0x3739f1ca9769a77a, 0x4f776111987a53cd, 0xf91a8e00e5901d0c, 0x79fccb1af75c0edb, 0x1f534068575a87cf,
      0x781679bade6fe59f, 0x37ae7bd604807819, 0x1c0e69b8f2886f83, 0x5f763ef037d79624, 0x1b1a43d5ded6a07c,
      0xd8e33da4ce53f650, 0x6c4669695f35a74c, 0x0c1750d2c932b740, 0xf197380c7020b238, 0xdf93cf987676ece1,
      0xf395e49fc982168f}},
};

// Each run gets a newly built field, so the second run cannot inherit a seed or a table from the
// first.
auto breather_build = [] { return std::make_unique<BreatherRun>(); };
auto breather_tick = [](std::unique_ptr<BreatherRun>& f, uint64_t t) { f->tick(t); };

TEST(BreatherHeadless, ThreeBreathersAndTwoRivalsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(breather_build, breather_tick, breather_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(breather_build, breather_tick, breather_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kBreatherGoldens, "Breathers", digests));
    // Guards against a run that stands still, which would be repeatable as well: more than 1100 of
    // the 1200 ticks must give different digests.
    EXPECT_GT(test::distinct_digests(digests), 1100u);
}

TEST(BreatherHeadless, TheRunGoesThroughTheStates) {
    BreatherRun f;
    std::array<uint32_t, 16> seen{};
    for (uint64_t t = 0; t < 1200; ++t) {
        f.tick(t);
        // States are counted after the tick, and numbers of 16 or more are passed over to keep the
        // index inside the array.
        for (uint64_t r = kBreA; r <= kBreC; ++r)
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += std::to_string(s) + ":" + std::to_string(seen[s]) + " ";
    // The start, the wait for a trigger and the dormant state are not asked for; the script gives
    // no breather a trigger or the dormant switch.
    for (uint8_t s : {brt_st::kIdle, brt_st::kStroll, brt_st::kChase, brt_st::kHoldAtEdge, brt_st::kFollowToEdge,
                      brt_st::kWindUp, brt_st::kBreathe, brt_st::kRecover, brt_st::kGoHome,
                      brt_st::kKnockedBack, brt_st::kDeathThrow})
        EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_TRUE(f.gone(kBreC)) << "killed by the second hit; seen " << got;
    EXPECT_GT(f.strikes, 0u) << "the hero was struck";
    // Requests come in whole bursts of 60, so a remainder would mean that a burst was cut short or
    // that something else asked for type 2.
    EXPECT_EQ(f.breaths % 60, 0u);
    EXPECT_GT(f.breaths, 0u);
}

}  // namespace
}  // namespace qz::game
