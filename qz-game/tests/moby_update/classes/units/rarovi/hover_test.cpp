// The hover gunship's states: the giant gate, waking (wake group, wake view,
// sight), the fire cadence, hits with and without the push marker, death
// with the rider thrown and the return once the hero leaves the giant body,
// the path look-ahead over a first segment of length 0, the view-matrix
// test, and a headless run of two gunships, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rht_p = rarovi_hover_pvar;
namespace rht_s = rarovi_hover_state;
namespace rht_h = creature_host;

// Table rows of the hovers and the group member. Links between rows are stored in pvars as row +
// 1, so that 0 can mean none: a rider in row 9 is stored as 10.
constexpr uint64_t kRhtHover = 1, kRhtOther = 2, kRhtMember = 3;

// Fixture for one or more hovers in the arena. The seed is fixed so that random draws repeat from
// run to run, and body 2, the giant, is the starting body, so giant-only hovers are active unless
// a test changes it.
struct RaroviHoverRig : test::RaroviArena {
    RaroviHoverRig() : RaroviArena(5) {
        ctx.seed = 0x2330u;
        ctx.hero.active_body = 2;
        views = hover_views();
    }
    // View matrices that step() passes to the tick. Tests of the level's own cuboids call
    // rarovi_hover_update instead, which does not receive this list.
    std::vector<formats::ShapeRecord> views;
    float f32(uint64_t row, uint64_t at) { return rht_h::pvar_f32(ctx.table, row, at); }
    int32_t i32(uint64_t row, uint64_t at) { return rht_h::pvar_i32(ctx.table, row, at); }
    void step(uint64_t row = kRhtHover) { rarovi_hover_tick(ctx, row, views); }
    // The hover set up and left in `state` at the point (rider included).
    void ready(uint64_t row, float x, float y, uint8_t state) {
        // State 0 makes the next tick the set-up tick, which raises the hover by 7.5. A hover made
        // ready here therefore stands at height 15.
        hover(row, x, y, 7.5f, 0);
        step(row);
        // The state is written after the set-up tick because that tick ends in kHidden and would
        // overwrite it. Pvars that the set-up fills, such as the rider link and hit points, are in
        // place by then; a test that wants other values writes them after this call.
        moby(row).state = state;
    }
    // Rows of a class in ascending order, leaving out removed records. A removed row can keep its
    // class id, so without the gone() check a spent shot or rider would still be counted.
    std::vector<uint64_t> of_class(uint16_t c) const {
        std::vector<uint64_t> v;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == c && !gone(s)) v.push_back(s);
        return v;
    }
};

TEST(RaroviHoverSetup, TheFirstTickRaisesHidesAndMountsTheRider) {
    RaroviHoverRig r;
    // About 106 units from the hover on the ground plane, well beyond the sight of 60, so the hero
    // plays no part in the set-up.
    r.hero_at(200, 200);
    r.hover(kRhtHover, 120, 130, 10, 0);
    r.step();
    const MobyRecord& h = r.moby(kRhtHover);
    EXPECT_EQ(h.state, rht_s::kHidden);
    // Set-up adds 7.5 to the placed height, 10 + 7.5 = 17.5, and keeps the result as the cruise
    // height.
    EXPECT_FLOAT_EQ(rht_h::f(h.position.z), 17.5f);
    EXPECT_FLOAT_EQ(r.f32(kRhtHover, rht_p::kCruise), 17.5f);
    EXPECT_FLOAT_EQ(rht_h::f(h.scale), 0.5f);
    // The mask covers both sides of the visibility change: hidden means 0x41 set and 0x1000 clear,
    // and a woken hover has exactly the reverse.
    EXPECT_EQ(h.flags & 0x1041, 0x41);
    EXPECT_EQ(h.shadow_byte, 32);
    EXPECT_EQ(h.activation_distance, 255);
    EXPECT_EQ(h.spawn_mark, 128);
    EXPECT_EQ(h.pvars[rht_p::kAlive], 1);
    EXPECT_FLOAT_EQ(r.f32(kRhtHover, rht_p::kSight), 60.0f);
    ASSERT_EQ(r.of_class(kDroneRiderClass).size(), 1u);
    const uint64_t rider = r.of_class(kDroneRiderClass)[0];
    EXPECT_EQ(r.i32(kRhtHover, rht_p::kRider), static_cast<int32_t>(rider + 1));
    EXPECT_EQ(r.moby(rider).flags & 0x41, 0x41) << "hidden with its hover";
    EXPECT_EQ(r.moby(rider).activation_distance, 0);
}

TEST(RaroviHoverSetup, WithoutAFreeSlotThereIsNoRiderAndTheHoverTriesAgain) {
    RaroviHoverRig r;
    r.hero_at(200, 200);
    r.hover(kRhtHover, 120, 130, 10, 0);
    // Fills the whole dynamic range with live records of an unrelated class, so that of_class
    // still reports zero riders. The free count is a separate field and has to be brought to 0 as
    // well, to agree with the rows.
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) {
        r.moby(s).state = 1;
        r.moby(s).class_id = 50;
    }
    r.ctx.table.free_count = 0;
    r.step();
    EXPECT_EQ(r.i32(kRhtHover, rht_p::kRider), 0);
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kHidden) << "set up all the same";
    EXPECT_TRUE(r.of_class(kDroneRiderClass).empty());
    // Frees the same rows again, with the count restored to the size of the dynamic range. The
    // hover is already in kHidden by now, so the next tick shows that mounting a rider is retried
    // outside the set-up state.
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) r.moby(s).state = 255;
    r.ctx.table.free_count = static_cast<uint32_t>(r.ctx.table.size() - r.ctx.table.first_dynamic);
    r.step();
    ASSERT_EQ(r.of_class(kDroneRiderClass).size(), 1u);
    EXPECT_EQ(r.i32(kRhtHover, rht_p::kRider), static_cast<int32_t>(r.of_class(kDroneRiderClass)[0] + 1));
}

TEST(RaroviHoverSetup, TheApproachPathGetsItsSegmentLengthsAndTheHoverItsStart) {
    RaroviHoverRig r;
    r.hover(kRhtHover, 120, 130, 10, 0);
    // The path has to be set before the first tick, because set-up is what measures the segments
    // and moves the hover from (120, 130) to the path's first point, (100, 150).
    r.set_i32(kRhtHover, rht_p::kApproach, test::kRaroviHoverApproach);
    r.step();
    const PathPoints& path = r.game().path_table[test::kRaroviHoverApproach];
    // Each point's w holds the length of the segment that starts there. The loop stops before the
    // last two points, whose w the set-up does not write: with 5 points it would check k = 0, 1
    // and 2.
    for (size_t k = 0; k + 2 < path.size(); ++k) EXPECT_FLOAT_EQ(rht_h::f(path[k].w), 4.0f) << k;
    EXPECT_FLOAT_EQ(rht_h::f(path[path.size() - 2].w), 0.0f) << "the last two points are left";
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.x), 100.0f);
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.y), 150.0f);
}

// The gate comes before the damage handling, so a hover hidden by it keeps its pending hit. A
// hover in kGone is exempt from the gate; otherwise it would be hidden instead of returning
// through kSetup when the hero leaves the giant body.
TEST(RaroviHoverGate, AGiantOnlyHoverHidesWhileTheHeroIsNotTheGiant) {
    struct Case {
        const char* name;
        uint32_t giant_only;
        uint8_t body, state, after;
        bool hit_taken;
    };
    const Case cases[] = {
        {"giant-only, hero on foot: hidden, no hit taken", 1, 0, rht_s::kAttack, rht_s::kHidden, false},
        {"giant-only, hero the giant: it fights", 1, 2, rht_s::kAttack, rht_s::kAttack, true},
        {"not giant-only: it fights in any body", 0, 0, rht_s::kAttack, rht_s::kAttack, true},
        {"gone: the gate leaves it to come back", 1, 0, rht_s::kGone, rht_s::kSetup, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        r.hero_at(120, 110, 8);
        r.ready(kRhtHover, 120, 130, c.state);
        pvar_write_u32(r.ctx.table, kRhtHover, rht_p::kGiantOnly, c.giant_only);
        r.ctx.hero.active_body = c.body;
        // 0.1 out of 3 hit points and no push marker, so the hit can neither kill nor cause a
        // recoil, and the state afterwards depends on the gate alone.
        r.hit(kRhtHover, 0.1f, false);
        r.step();
        EXPECT_EQ(r.moby(kRhtHover).state, c.after);
        // A damage slot of 255 means that no hit is pending, so this tells whether the tick
        // consumed the one placed above.
        EXPECT_EQ(r.moby(kRhtHover).damage_slot == 255, c.hit_taken);
        if (c.after == rht_s::kHidden) {
            EXPECT_EQ(r.moby(kRhtHover).flags & 0x1041, 0x41);
        }
    }
}

// Each case takes two ticks: set-up with the hero far away, then the wake decision with the hero
// moved into place. A finished wake group wakes the hover even with the hero 45 units off, a
// distance at which a hover without a group stays hidden although its sight field holds 60.
TEST(RaroviHoverWake, TheWakeGroupOrTheWakeViewAndTheSightRange) {
    struct Case {
        const char* name;
        int32_t group, view, approach;
        uint8_t member_state;
        float hero_x, hero_y;
        uint8_t after;
    };
    const Case cases[] = {
        {"no group, no view, hero in sight", -1, -1, -1, 0, 125, 125, rht_s::kApproach},
        {"no group, no view, hero beyond the hidden range", -1, -1, -1, 0, 120, 175, rht_s::kHidden},
        {"the wake view holds the hero", -1, 0, -1, 0, 125, 125, rht_s::kApproach},
        {"the hero outside the wake view", -1, 0, -1, 0, 145, 145, rht_s::kHidden},
        {"a view the level does not have", -1, 3, -1, 0, 125, 125, rht_s::kHidden},
        {"with the approach path: path flight", -1, -1, test::kRaroviHoverApproach, 0, 125, 125, rht_s::kPathFlight},
        {"a live group member holds it back", 0, -1, -1, 3, 125, 125, rht_s::kHidden},
        {"the group's member gone: awake without a target", 0, -1, -1, 64, 120, 175, rht_s::kApproach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        r.hero_at(200, 200);
        r.hover(kRhtHover, 120, 130, 8, 0);
        r.set_i32(kRhtHover, rht_p::kWakeView, c.view);
        r.set_i32(kRhtHover, rht_p::kWakeGroup, c.group);
        r.step();
        // Set only after the set-up tick. Set earlier, it would make the set-up move the hover to
        // the path's start, and the distances in the cases would no longer be measured from (120,
        // 130).
        r.set_i32(kRhtHover, rht_p::kApproach, c.approach);
        if (c.group >= 0) {
            r.place(kRhtMember, 90, 90, 8);
            // State 3 counts as a live member and state 64 as a finished one, though the record
            // itself stays in the table in both cases.
            r.moby(kRhtMember).state = c.member_state;
            r.group(0, {kRhtMember});
        }
        r.hero_at(c.hero_x, c.hero_y);
        r.step();
        EXPECT_EQ(r.moby(kRhtHover).state, c.after);
        const bool shown = c.after != rht_s::kHidden;
        // Waking swaps the flags, 0x1000 set and 0x41 cleared, and sets the shown counter to 25 in
        // the same tick.
        EXPECT_EQ((r.moby(kRhtHover).flags & 0x1041) == 0x1000, shown);
        EXPECT_EQ(r.moby(kRhtHover).pvars[rht_p::kShown], shown ? 25 : 0);
    }
}

// The routine the level runs takes the level's cuboids as its view
// matrices: wake view 0 is the level's cuboid 0.
TEST(RaroviHoverWake, TheLevelsRoutineReadsTheWakeViewFromTheLevelsCuboids) {
    struct Case {
        const char* name;
        bool level_has_the_view;
        float hero_x, hero_y;
        uint8_t after;
    };
    const Case cases[] = {
        {"the hero inside the level's cuboid 0", true, 125, 125, rht_s::kApproach},
        {"the hero outside it", true, 145, 145, rht_s::kHidden},
        {"a level without cuboids", false, 125, 125, rht_s::kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        // The level record is shared, so a copy is changed and then swapped in, leaving the
        // arena's own record as it was.
        auto record = std::make_shared<SharedLevelRecord>(*r.ctx.game.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        // With no cuboids, index 0 is past the end of the list. That must read as the hero being
        // outside the view, not as having no wake view, which is -1.
        if (c.level_has_the_view) shapes->cuboids = r.hover_views();
        record->shapes = shapes;
        r.ctx.game.shared_level_record = record;
        r.hero_at(200, 200);
        r.hover(kRhtHover, 120, 130, 8, 0);
        r.set_i32(kRhtHover, rht_p::kWakeView, 0);
        r.set_i32(kRhtHover, rht_p::kWakeGroup, -1);
        rarovi_hover_update(r.ctx, kRhtHover);
        // Clears the approach path after the set-up tick, so that waking leads to kApproach and
        // not to kPathFlight.
        r.set_i32(kRhtHover, rht_p::kApproach, -1);
        r.hero_at(c.hero_x, c.hero_y);
        rarovi_hover_update(r.ctx, kRhtHover);
        EXPECT_EQ(r.moby(kRhtHover).state, c.after);
    }
}

// The velocity is the flat direction to the target scaled to 0.1. From (120, 130) to (120, 115)
// the offset is (0, -15), which gives (0, -0.1). With the target straight below, the flat offset
// has no length, and the result has to be 0 and not a division by zero.
TEST(RaroviHoverAttack, TheShotFliesAtATenthOfAUnitTowardTheTargetFromTheTurret) {
    struct Case {
        const char* name;
        float hero_x, hero_y;
        float vx, vy;
    };
    const Case cases[] = {
        {"the target ahead along -y", 120, 115, 0.0f, -0.1f},
        {"the target straight below: no velocity", 120, 130, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        r.hero_at(c.hero_x, c.hero_y);
        r.ready(kRhtHover, 120, 130, rht_s::kAttack);
        // Held in place: the formation point is its own position once within
        // reach of its ring.
        r.step();
        const std::vector<uint64_t> shots = r.of_class(kRaroviHoverShotClass);
        ASSERT_EQ(shots.size(), 1u);
        const uint64_t shot = shots[0];
        EXPECT_NEAR(r.f32(shot, 0), c.vx, 1e-3f);
        EXPECT_NEAR(r.f32(shot, 4), c.vy, 1e-3f);
        // The velocity has no vertical part; the target's height is handed over separately in the
        // next field.
        EXPECT_FLOAT_EQ(r.f32(shot, 8), 0.0f);
        EXPECT_FLOAT_EQ(r.f32(shot, 12), 8.0f) << "the target's height";
        EXPECT_EQ(r.i32(shot, 16), static_cast<int32_t>(kRhtHover + 1)) << "the owner";
        EXPECT_EQ(r.i32(shot, 20), 240) << "the lifetime";
    }
}

TEST(RaroviHoverAttack, FiresOnTheFirstTickThenEverySixtyAndNeverOverALiveShot) {
    for (const bool clear_shots : {true, false}) {
        SCOPED_TRACE(clear_shots ? "each shot removed at once" : "the first shot lives on");
        RaroviHoverRig r;
        r.hero_at(120, 115, 8);
        r.ready(kRhtHover, 120, 130, rht_s::kAttack);
        // A countdown of 0 lets the first attack tick fire, which fixes the expected ticks: 0,
        // then 60, 120 and 180 within the 200 ticks run.
        pvar_write_u16(r.ctx.table, kRhtHover, rht_p::kFireCountdown, 0);
        std::vector<int> fired;
        std::set<uint64_t> seen;
        for (int t = 0; t < 200; ++t) {
            r.step();
            for (uint64_t s : r.of_class(kRaroviHoverShotClass)) {
                // A removed shot's slot is taken again by the next one.
                if (seen.insert(s).second || clear_shots) fired.push_back(t);
                // State 254 marks the shot as removed. It has to happen in the tick the shot is
                // seen, or the next tick would list the same shot again and record a second
                // firing.
                if (clear_shots) r.moby(s).state = 254;
            }
        }
        if (clear_shots) {
            EXPECT_EQ(fired, (std::vector<int>{0, 60, 120, 180}));
        } else {
            // The countdown runs out several times in 200 ticks, but the shot is never stepped
            // here and stays alive, so it blocks every later one.
            EXPECT_EQ(fired, (std::vector<int>{0}));
        }
        EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kAttack);
    }
}

TEST(RaroviHoverHits, TheMarkedHitRecoilsTheUnmarkedOneOnlyCosts) {
    struct Case {
        const char* name;
        float strength;
        bool marked;
        uint8_t after;
    };
    const Case cases[] = {
        {"an unmarked hit: hit points and a flash, no recoil", 0.5f, false, rht_s::kAttack},
        {"a marked hit: recoil", 0.5f, true, rht_s::kRecoil},
        {"a fatal hit: death, gone the same tick", 9.0f, true, rht_s::kGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        r.hero_at(120, 115, 8);
        r.ready(kRhtHover, 120, 130, rht_s::kAttack);
        r.hit(kRhtHover, c.strength, c.marked);
        r.step();
        EXPECT_EQ(r.moby(kRhtHover).state, c.after);
        // Set-up gives 3 hit points, so 0.5 leaves the hover alive and 9 kills it.
        EXPECT_LT(r.f32(kRhtHover, rht_p::kHitPoints), 3.0f);
        if (c.after == rht_s::kRecoil) {
            // scene_state remembers the state the hit interrupted; the end of the recoil reads it
            // to know where to return.
            EXPECT_EQ(r.moby(kRhtHover).scene_state, rht_s::kAttack);
            // The recoil's first step runs in the tick of the hit.
            EXPECT_FLOAT_EQ(r.f32(kRhtHover, rht_p::kSpeed), 0.06666667f - 0.0011111113f);
            // The recoil lasts 60 steps. The first has already run in the tick of the hit, so 59
            // are left, which is the number the loop below counts. The speed starts at 0.06666667
            // and loses 0.0011111113 a step, a sixtieth of it.
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kRhtHover, rht_p::kRecoilCountdown), 59);
            int ticks = 0;
            // The limit of 100 ends the loop even if the recoil never finishes, so that case fails
            // on the tick count and does not hang.
            while (r.moby(kRhtHover).state == rht_s::kRecoil && ticks < 100) {
                r.step();
                ++ticks;
            }
            EXPECT_EQ(ticks, 59);
            EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kAttack) << "back to the state it was hit in";
        }
    }
}

TEST(RaroviHoverDeath, TheRiderIsThrownAndTheHoverReturnsOnceTheHeroLeavesTheGiant) {
    RaroviHoverRig r;
    r.animated(kDroneRiderClass);
    r.hero_at(120, 115, 8);
    r.ready(kRhtHover, 120, 130, rht_s::kAttack);
    // A spawn id of its own gives the checks below something to look for: this death must not
    // enter the id in the destroyed, active or respawn sets.
    r.moby(kRhtHover).spawn_id = 7;
    // Read before the hit, because death clears the link to 0. The - 1 undoes the row + 1
    // encoding.
    const uint64_t rider = static_cast<uint64_t>(r.i32(kRhtHover, rht_p::kRider) - 1);
    r.hit(kRhtHover, 9.0f, false);
    r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kGone);
    EXPECT_EQ(r.i32(kRhtHover, rht_p::kRider), 0);
    EXPECT_EQ(r.moby(rider).flags & 0x2, 0) << "the rider is back in the update order";
    EXPECT_EQ(r.moby(rider).activation_distance, 255);
    EXPECT_EQ(r.moby(rider).anim.target_sequence, 1);
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(rider).rotation.z), rht_h::f(r.moby(kRhtHover).rotation.z) - 3.1415927f)
        << "turned round (the hover faces +x, a heading of 0 wrapped from pi)";
    EXPECT_TRUE(r.moby(kRhtHover).manipulators.empty());

    for (int t = 0; t < 30; ++t) r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kGone) << "gone while the hero is the giant";
    EXPECT_EQ(r.moby(kRhtHover).flags & 0x1041, 0x41);
    EXPECT_EQ(r.game().destroyed_ids.count({r.game().current_level, 7}), 0u);
    EXPECT_EQ(r.game().active_ids.count(7), 0u);
    EXPECT_EQ(r.game().respawn_ids.count(7), 0u);

    // Leaving the giant body is what ends kGone; the 30 ticks above show that time alone does not.
    r.ctx.hero.active_body = 0;
    r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kSetup);
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).scale), 1.0f);
    // The return has to restore the height from before the set-up, because the next tick sets the
    // hover up again and adds 7.5 once more: 7.5 + 7.5 = 15. Starting from 15, it would climb to
    // 22.5 after its first death and higher with each return.
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.z), 7.5f);
    r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kHidden);
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.z), 15.0f) << "its first height again";
    EXPECT_FLOAT_EQ(r.f32(kRhtHover, rht_p::kHitPoints), 3.0f);
    EXPECT_NE(r.i32(kRhtHover, rht_p::kRider), 0) << "a new rider";
}

// The draw count is part of the behaviour: the seed is shared, so one draw more or less would
// shift the random results that follow. The explosion's share is measured and not written as a
// number, so a change to the explosion alone does not break this test.
TEST(RaroviHoverDeath, TheDeathDrawsOnceThenOnceForTheRiderThenTheExplosions) {
    // The draws of the explosion alone, at the same place and seed.
    uint32_t blast = 0;
    {
        RaroviHoverRig r;
        r.hero_at(120, 115, 8);
        r.ready(kRhtHover, 120, 130, rht_s::kAttack);
        const uint32_t before = r.ctx.seed;
        explode_at(r.ctx, kRaroviHoverBlast, kRhtHover, r.moby(kRhtHover).position, 0);
        blast = test::lcg_steps(before, r.ctx.seed);
    }
    RaroviHoverRig r;
    r.hero_at(120, 115, 8);
    r.ready(kRhtHover, 120, 130, rht_s::kAttack);
    // Entering kDeath directly leaves out the hit, so the draws counted are those of the death
    // itself.
    r.moby(kRhtHover).state = rht_s::kDeath;
    const uint32_t before = r.ctx.seed;
    r.step();
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 2u + blast);
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kGone);
}

TEST(RaroviHoverDeath, AClearedAliveFlagRemovesTheHoverAndItsRider) {
    RaroviHoverRig r;
    r.hero_at(120, 115, 8);
    r.ready(kRhtHover, 120, 130, rht_s::kHold);
    const uint64_t rider = static_cast<uint64_t>(r.i32(kRhtHover, rht_p::kRider) - 1);
    r.moby(kRhtHover).pvars[rht_p::kAlive] = 0;
    r.step();
    // Removal differs from death. A hover in kGone keeps its record and can return, while gone()
    // means the record itself has been given up.
    EXPECT_TRUE(r.gone(kRhtHover));
    EXPECT_TRUE(r.gone(rider));
}

TEST(RaroviHoverPath, AFirstSegmentOfLengthZeroSendsTheLookAheadToTheEnd) {
    RaroviHoverRig r;
    r.hero_at(200, 200);
    auto p = [](float x) { return rht_h::point(x, 150, 12, 0); };
    r.game().path_table.push_back({p(100), p(100), p(110), p(120)});
    const int32_t path = static_cast<int32_t>(r.game().path_table.size() - 1);
    // Starting in kPathFlight skips the set-up tick, so the segment lengths stay as written in the
    // path, here 0 throughout, and the hover is not moved to the path's start.
    r.hover(kRhtHover, 100, 150, 12, rht_s::kPathFlight);
    r.set_i32(kRhtHover, rht_p::kApproach, path);
    rht_h::set_pvar_f32(r.ctx.table, kRhtHover, rht_p::kSpeed, 0.1f);
    r.step();
    // The speed grows by 0.002777778 before the move, so the step is 0.1027778, all of it along +x
    // toward the end of the path.
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.x), 100.0f + 0.1f + 0.002777778f);
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.y), 150.0f);
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kPathFlight);

    // Within 1 of the last point: the target beyond the hidden range makes it hold.
    r.place(kRhtHover, 119.5f, 150, 12);
    r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kHold);
}

TEST(RaroviHoverPath, ANegativeFirstLengthHoldsTheLookAheadOnTheFirstSegment) {
    // Level data with a negative segment length (a path of two points keeps
    // the level's own lengths) would name a segment before the first.
    RaroviHoverRig r;
    r.hero_at(200, 200);
    r.game().path_table.push_back({rht_h::point(100, 150, 12, -4), rht_h::point(110, 150, 12, 0)});
    r.hover(kRhtHover, 105, 150, 12, rht_s::kPathFlight);
    r.set_i32(kRhtHover, rht_p::kApproach, static_cast<int32_t>(r.game().path_table.size() - 1));
    // Ten ticks give a bad segment index time to show. Values read from before the path would most
    // likely push the hover off the line y = 150 or make its position not finite.
    for (int t = 0; t < 10; ++t) r.step();
    EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kPathFlight);
    EXPECT_TRUE(std::isfinite(rht_h::f(r.moby(kRhtHover).position.x)));
    EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.y), 150.0f);
}

TEST(RaroviHoverPath, FarFromThePathTheLookAheadStartsAtTheFirstPoint) {
    // Nothing within 1005 of the hover: segment 0, distance 0, the goal 2
    // along the first segment, (102, 150, 12).
    RaroviHoverRig r;
    r.hero_at(200, 200);
    PathPoints& path = r.game().path_table[test::kRaroviHoverApproach];
    // The lengths are filled in by hand because the hover starts in kPathFlight and the set-up
    // that would measure them does not run.
    for (Ps2Vec& p : path) p.w = rht_h::w(4.0f);
    r.hover(kRhtHover, 100, 1300, 12, rht_s::kPathFlight);
    r.set_i32(kRhtHover, rht_p::kApproach, test::kRaroviHoverApproach);
    rht_h::set_pvar_f32(r.ctx.table, kRhtHover, rht_p::kSpeed, 0.16f);
    r.step();
    const float dx = 2.0f, dy = 150.0f - 1300.0f;
    // The step is the new speed divided by the distance to the goal. With dx = 2 and dy = -1150,
    // the hover moves about 0.00028 in x and -0.16278 in y; the tolerance for x is tighter because
    // the x movement is so small.
    const float step = (0.16f + 0.002777778f) / std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(rht_h::f(r.moby(kRhtHover).position.x), 100.0f + dx * step, 3e-5f);
    EXPECT_NEAR(rht_h::f(r.moby(kRhtHover).position.y), 1300.0f + dy * step, 1e-4f);
}

// The post limits both sides: the hero counts as a target only inside it, and the hover attacks
// only from inside it. In the last case the hero is just 15 units away and still no target,
// because y = 125 lies below the post's edge at 136.
TEST(RaroviHoverHold, ItAttacksFromInsideItsPostAndOtherwiseApproaches) {
    struct Case {
        const char* name;
        float x, y;
        float hero_y;
        uint8_t after;
    };
    // The post: x 116..124, y 136..144; the hero is a target only inside it.
    const Case cases[] = {
        {"inside the post, a target: attack", 120, 140, 138, rht_s::kAttack},
        {"outside the post, a target: approach", 140, 120, 138, rht_s::kApproach},
        {"the hero outside the post is no target: it holds", 120, 140, 125, rht_s::kHold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        auto p = [](float x, float y) { return rht_h::point(x, y, 8, 0); };
        r.game().path_table.push_back({p(116, 136), p(124, 136), p(124, 144), p(116, 144)});
        r.hero_at(120, c.hero_y);
        r.ready(kRhtHover, c.x, c.y, rht_s::kHold);
        r.set_i32(kRhtHover, rht_p::kPost, static_cast<int32_t>(r.game().path_table.size() - 1));
        // A leftover countdown of 9 shows that entering kAttack resets it to 0, so the first
        // attack tick can fire without a wait.
        pvar_write_u16(r.ctx.table, kRhtHover, rht_p::kFireCountdown, 9);
        r.step();
        EXPECT_EQ(r.moby(kRhtHover).state, c.after);
        if (c.after == rht_s::kAttack) {
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kRhtHover, rht_p::kFireCountdown), 0);
        }
    }
}

TEST(RaroviHoverPath, APathOfTwoPointsIsFlownAndAShorterOneIsNot) {
    struct Case {
        const char* name;
        int points;  // -1: no path; -2: an index past the table
        float moved;
    };
    const Case cases[] = {
        {"no path", -1, 0.0f},
        {"an index past the table", -2, 0.0f},
        {"one point", 1, 0.0f},
        {"two points", 2, 0.002777778f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviHoverRig r;
        r.hero_at(200, 200);
        // 2000 stands for an index beyond the table. Like -1, it must leave the hover where it is
        // and in kPathFlight.
        int32_t path = c.points == -1 ? -1 : 2000;
        if (c.points > 0) {
            PathPoints p;
            for (int k = 0; k < c.points; ++k) p.push_back(rht_h::point(100.0f + 10.0f * static_cast<float>(k), 150, 12, 10));
            r.game().path_table.push_back(p);
            path = static_cast<int32_t>(r.game().path_table.size() - 1);
        }
        r.hover(kRhtHover, 100, 150, 12, rht_s::kPathFlight);
        r.set_i32(kRhtHover, rht_p::kApproach, path);
        r.step();
        // Starting from rest, one tick of flight adds a single speed increase, so the hover moves
        // 0.002777778. Without a flyable path it does not move at all.
        EXPECT_FLOAT_EQ(rht_h::f(r.moby(kRhtHover).position.x), 100.0f + c.moved);
        EXPECT_EQ(r.moby(kRhtHover).state, rht_s::kPathFlight);
    }
}

TEST(RaroviHoverViewMatrix, APointInsideTheEntryAndTheEntriesThatAreNot) {
    RaroviHoverRig r;
    EXPECT_TRUE(point_in_view_matrix(r.views, 0, {120, 120, 8}));
    // This point is 20 from (120, 120, 8) on each axis. The bounds are inclusive, so exactly 20 is
    // inside, while 20.5 in the next check is not.
    EXPECT_TRUE(point_in_view_matrix(r.views, 0, {140, 100, 28})) << "a corner is inside";
    EXPECT_FALSE(point_in_view_matrix(r.views, 0, {140.5f, 120, 8}));
    // Comparisons with NaN are false, so the test has to be written as "inside if within the
    // bounds"; "outside if beyond them" would let a NaN coordinate through.
    EXPECT_FALSE(point_in_view_matrix(r.views, 0, {120, 120, std::nanf("")}));
    EXPECT_FALSE(point_in_view_matrix(r.views, -1, {120, 120, 8}));
    EXPECT_FALSE(point_in_view_matrix(r.views, 1, {120, 120, 8}));
}

// ---- Headless -------------------------------------------------------------------

struct RaroviHoverFightRun : RaroviHoverRig {
    // The two hovers cover different branches: the first is giant-only and flies the approach
    // path, the second has a post and a wake view. Neither is ticked here, so both are set up in
    // tick 0 of the run.
    RaroviHoverFightRun() {
        hover(kRhtHover, 110, 110, 6, 0);
        set_i32(kRhtHover, rht_p::kApproach, test::kRaroviHoverApproach);
        pvar_write_u32(ctx.table, kRhtHover, rht_p::kGiantOnly, 1);
        hover(kRhtOther, 130, 100, 8, 0);
        set_i32(kRhtOther, rht_p::kPost, test::kRaroviHoverPost);
        set_i32(kRhtOther, rht_p::kWakeView, 0);
    }
    // One step of the scripted fight. The hero circles (120, 125) at radius 12, 0.01 radians a
    // tick, so a full turn takes about 628 ticks. The script depends on t alone, which makes the
    // run repeatable.
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.01f * static_cast<float>(t);
        hero_at(120 + 12 * std::cos(a), 125 + 12 * std::sin(a));
        // For 60 ticks the hero leaves the giant body, which hides the giant-only hover. The other
        // hover dies at tick 900, after this window, so it stays in kGone to the end.
        ctx.hero.active_body = (t >= 700 && t < 760) ? 0 : 2;
        if (t == 400) hit(kRhtOther, 0.5f, true);
        if (t == 500) hit(kRhtHover, 0.5f, false);
        if (t == 900) hit(kRhtOther, 9.0f, false);
        // Only the hovers are stepped, so shots would never end by themselves, and a live shot
        // keeps its hover from firing again. Clearing them every 90 ticks keeps the firing going.
        for (uint64_t s = 0; s < ctx.table.size(); ++s) {
            if (moby(s).class_id == kRaroviHoverShotClass && !gone(s) && (t % 90) == 0) moby(s).state = 254;
        }
        // The order is fixed because both hovers draw from the same seed; swapping them would
        // change the digests.
        for (uint64_t h : {kRhtHover, kRhtOther}) {
            if (gone(h)) continue;
            step(h);
            // Recorded after the step, so a state entered and left within one tick, such as kDeath
            // on the way to kGone, does not appear in the set.
            states.insert(moby(h).state);
        }
    }
    std::set<uint8_t> states;
};

// These values hold for this exact script, tick count and digest field order. A change to any of
// them, or to the hover's arithmetic or random draws, calls for new values.
const test::GoldenDigests kRaroviHoverGoldens[] = {
    {"RaroviHoverFight", 1200, 0xc02e442e86ce4081,
     {0xd4fbc6ab6aa30d2f, 0x49e9416416177b92, 0x5fa12e6d4559da4b, 0x030479e06b076cc1, 0xc834214f1f243992,
      0x5ec973c246b500ce, 0xa5e2c64b1985cb70, 0xface18f7dd37d87f, 0xb64ae3f59ce81a3b, 0xca476c17b1ce235e,
      0xeece30e85a9f1b8f, 0x433b21699495cb5d, 0x4d4ac5653838f9aa, 0xbdb9f46e7e3a90ce, 0x84239b7e61d291f7,
      0x29e23878df610f2c, 0xf55d4b1bda446b1d, 0x9536fb44e3c3707b, 0xa781fa3d49cb5854, 0x4a3ce1e28e58afdc,
      0x7abe7619ad8c629b}},
};

void rarovi_hover_fight_digest(Digest& d, const std::unique_ptr<RaroviHoverFightRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.scale, m.kept_in_grid);
    }
    // The seed exposes an extra or lost random draw even when the records still look the same. The
    // path's points are added because the set-up writes segment lengths into them.
    d.add(v->ctx.seed);
    for (const Ps2Vec& p : v->game().path_table[test::kRaroviHoverApproach]) d.add(p);
}

TEST(RaroviHoverHeadless, TwoGunshipsFightRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviHoverFightRun>(); };
    auto tick = [](std::unique_ptr<RaroviHoverFightRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rarovi_hover_fight_digest, 1200);
    // Two fresh runs are compared before the pinned values are checked, so a run that does not
    // repeat can be told apart from a change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_hover_fight_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kRaroviHoverGoldens, "RaroviHoverFight", digests));
}

TEST(RaroviHoverHeadless, TheFightPassesThroughEveryState) {
    RaroviHoverFightRun r;
    for (uint64_t t = 0; t < 1200; ++t) r.tick(t);
    for (uint8_t st : {1, 2, 3, 4, 5, 6, 64}) EXPECT_EQ(r.states.count(st), 1u) << int{st};
}

}  // namespace
}  // namespace qz::game
