// The ravazi hound: its set-up (walking record, the leash, the mirrored
// look by the seed), the short block, the lunge's reach, the handler's
// release and the alert it keeps armed, the hit that throws it once, its
// burst on landing and its fall out of the world, the run along a one-point
// path, the registry row and a pinned headless hunt.
#include "qz-game/src/moby_update/classes/units/ravazi/hound.hpp"

#include <algorithm>
#include <cmath>
#include <bit>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace hf = ravazi_hound_field;
namespace hs = ravazi_hound_state;
namespace hh = creature_host;

constexpr uint64_t kHoundA = 1, kHoundB = 2, kHandlerT = 3, kHoundC = 4;
// Indices into the arena's path table. HoundRig appends its two paths there, so 2 and 3 hold as
// long as the arena itself brings two paths, 0 and 1.
constexpr int32_t kHoundRunPath = 2, kHoundOnePoint = 3;

// The arena with a run path (path 2: from (100, 120) to (112, 120) and
// (118, 110)) and a one-point path (path 3 at (104, 104)).
struct HoundRig : test::UnitArena {
    HoundRig() : UnitArena(6) {
        animated(kRavaziHoundClass, 8, 40);
        animated(kRavaziTrooperClass, 14, 40);
        auto& paths = game().path_table;
        paths.push_back({hh::point(100, 120, 8, 0), hh::point(112, 120, 8, 0), hh::point(118, 110, 8, 0)});
        paths.push_back({hh::point(104, 104, 8, 0)});
        // About 61 units from a hound at (110, 104), far outside its sight of 12, so a test has to
        // move the hero to give the hound a target. The fixed seed below makes the random draws
        // repeat.
        hero_at(150, 150);
        ctx.seed = 0x40da1u;
    }
    // A hound at the point: sight 12, run speed 6, no handler, run path or
    // trigger cuboid; run trigger 10; a flight radius of 0.7 and a body
    // height of 0.4 in its launch record.
    void hound(uint64_t r, float x, float y) {
        MobyRecord& m = moby(r);
        m.class_id = kRavaziHoundClass;
        m.state = hs::kInit;
        m.always_active = 1;
        m.pvars.assign(hf::kSize, 0);
        place(r, x, y, 8);
        // -1 stands for none; the zero fill of the block would name row 0, path 0 and cuboid 0.
        for (uint64_t at : {hf::kHandler, hf::kRunPath, hf::kTriggerCuboid}) set_i(r, at, -1);
        hh::set_pvar_f32(ctx.table, r, hf::kBaseRange, 12.0f);
        // The current range starts equal to the base range. An alert doubles it to 24 and the end
        // of the alert brings it back to the base, so the two words are set together.
        hh::set_pvar_f32(ctx.table, r, hf::kRange, 12.0f);
        hh::set_pvar_f32(ctx.table, r, hf::kRunSpeed, 6.0f);
        hh::set_pvar_f32(ctx.table, r, hf::kRunTrigger, 10.0f);
        pvar_write_u32(ctx.table, r, hf::kMotion + 32, 716);
        hh::set_pvar_f32(ctx.table, r, hf::kMotion + 40, 0.4f);
    }
    // A class-574 trooper at the point holding its guard word (644).
    void handler(uint64_t r, float x, float y, int32_t guard) {
        MobyRecord& m = moby(r);
        m.class_id = kRavaziTrooperClass;
        m.state = ravazi_trooper_state::kGuard;
        m.pvars.assign(ravazi_trooper_field::kSize, 0);
        place(r, x, y, 8);
        // Two different things share the name kGuard: the trooper's state, set above, and this
        // word in its block. -1 here releases the hound even while the state still says guard.
        set_i(r, ravazi_trooper_field::kGuard, guard);
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    int32_t i(uint64_t r, uint64_t at) { return hh::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return hh::pvar_f32(ctx.table, r, at); }
    void step(uint64_t r) {
        ravazi_hound_update(ctx, r);
        // A hound can remove itself during its update, so the animation moves on only for a row
        // still in use. Tests that call ravazi_hound_update directly skip this advance, which
        // keeps it from moving a frame they have set.
        if (!gone(r)) moby_anim_advance(ctx, r);
    }
};

TEST(RavaziHound, InitWritesItsRecordAndTakesTheLeash) {
    HoundRig r;
    r.game().frame_time_factor = Ps2Float::from_host(2.0f);
    r.hound(kHoundA, 110, 104);
    r.hound(kHoundB, 112, 104);
    r.handler(kHandlerT, 114, 104, 5);
    r.set_i(kHoundB, hf::kHandler, int32_t(kHandlerT));
    // The low bit of the next seed decides the mirrored look: 0 * 1103515245 + 12345 = 12345 is
    // odd and mirrors A, while 1 * 1103515245 + 12345 = 1103527590 is even and leaves B as it is.
    r.ctx.seed = 0;  // the next seed, 12345, is odd
    ravazi_hound_update(r.ctx, kHoundA);
    r.ctx.seed = 1;  // the next, 1103527590, is even
    ravazi_hound_update(r.ctx, kHoundB);
    const MobyRecord& a = r.moby(kHoundA);
    EXPECT_EQ(a.state, hs::kHome);
    EXPECT_EQ(a.shadow_byte, 24);
    EXPECT_NE(a.flags & moby_flag::kCollected, 0);
    EXPECT_NE(a.flags & moby_flag::kMirrorMiddleRow, 0);
    EXPECT_EQ(r.moby(kHoundB).flags & moby_flag::kMirrorMiddleRow, 0);
    EXPECT_EQ(r.f(kHoundA, hf::kHealth), 1.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kHoundA, hf::kMaxHealth), 1);
    EXPECT_EQ(hh::pvar_vec(r.ctx.table, kHoundA, hf::kHome), (hh::Vec4{110, 104, 8, 0}));
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoundA, hf::kWalk), 909u);
    EXPECT_EQ(r.f(kHoundA, hf::kWalk + 8), 2.0f);
    EXPECT_EQ(r.f(kHoundA, hf::kWalk + 28), 0.3f);
    EXPECT_EQ(r.f(kHoundA, hf::kWalkSpeed), 6.0f * 0.016666668f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoundA, 424), 0x40061bbau);
    // Run speed 6 times 1/60 gives a walk speed of 0.1, and 12 times that is 1.2. The frame factor
    // 2 set at the top goes into this word but not into the walk speed.
    EXPECT_EQ(r.f(kHoundA, 428), 12.0f * (6.0f * 0.016666668f)) << "the frame factor 2 times 6, times the speed";
    EXPECT_NE(hh::pvar_u8(r.ctx.table, kHoundA, 440) & 0x20u, 0);
    EXPECT_EQ(r.f(kHoundA, 452), 0.052359883f);
    EXPECT_EQ(r.f(kHoundA, 612), 1.0f);
    EXPECT_EQ(hh::pvar_u8(r.ctx.table, kHoundA, 88), 8);
    EXPECT_EQ(hh::pvar_u8(r.ctx.table, kHoundA, 90), 7);
    EXPECT_EQ(r.moby(kHoundB).state, hs::kHeld) << "a handler without a run path holds it";
    EXPECT_EQ(r.moby(kHoundB).anim.target_sequence, 0);
    // A handler with a run path: waits at the path's start instead.
    HoundRig q;
    // Row 3 of this arena is not made a trooper. The handler word and the run path are enough to
    // put the hound at kHome with sequence 1, where B, with a handler and no path, was held.
    q.hound(kHoundA, 110, 104);
    q.set_i(kHoundA, hf::kHandler, int32_t(kHandlerT));
    q.set_i(kHoundA, hf::kRunPath, kHoundRunPath);
    ravazi_hound_update(q.ctx, kHoundA);
    EXPECT_EQ(q.moby(kHoundA).state, hs::kHome);
    EXPECT_EQ(q.moby(kHoundA).anim.target_sequence, 1);
}

TEST(RavaziHound, AShortBlockDoesNothing) {
    HoundRig r;
    r.hound(kHoundA, 110, 104);
    // One byte short of the full block. The seed is compared as well as the state, since even a
    // single random draw here would shift the numbers drawn after it.
    r.moby(kHoundA).pvars.resize(hf::kSize - 1);
    const uint32_t seed = r.ctx.seed;
    ravazi_hound_update(r.ctx, kHoundA);
    EXPECT_EQ(r.moby(kHoundA).state, hs::kInit);
    EXPECT_EQ(r.ctx.seed, seed);
}

// The reach is 1.5 plus 30 times the speed over 60 times the frame factor: speed 60 at factor 2
// gives 1.5 + 30 * 1 * 2 = 61.5, and speed 6 at factor 1 gives 1.5 + 30 * 0.1 = 4.5.
TEST(RavaziHound, TheLungeReachGrowsWithRunSpeedAndFrameTime) {
    struct Case {
        float speed, factor, reach;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.5f},  // standing: 1.5 alone
        {60.0f, 1.0f, 31.5f},
        {60.0f, 2.0f, 61.5f},
        {6.0f, 1.0f, 4.5f},
    };
    for (const Case& c : cases) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        hh::set_pvar_f32(r.ctx.table, kHoundA, hf::kRunSpeed, c.speed);
        SCOPED_TRACE(c.speed);
        EXPECT_FLOAT_EQ(hound_jump_reach(r.ctx, kHoundA), c.reach);
    }
}

TEST(RavaziHound, AStandingHoundLungesOnlyInsideItsReach) {
    for (const auto& [distance, lunges] : {std::pair{1.4f, true}, std::pair{1.6f, false}}) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        // With no run speed the reach is its bare 1.5, so 1.4 and 1.6 lie just on either side of
        // it.
        hh::set_pvar_f32(r.ctx.table, kHoundA, hf::kRunSpeed, 0.0f);
        ravazi_hound_update(r.ctx, kHoundA);
        r.hero_at(110 + distance, 104);
        r.moby(kHoundA).state = hs::kChase;
        r.set_i(kHoundA, hf::kChaseTimer, 50);
        ravazi_hound_update(r.ctx, kHoundA);
        SCOPED_TRACE(distance);
        EXPECT_EQ(r.moby(kHoundA).state, lunges ? hs::kLunge : hs::kChase);
    }
}

TEST(RavaziHound, TheHandlerLetsGoByItsPoseStateOrGuardWord) {
    struct Case {
        const char* name;
        uint16_t cls;
        uint8_t state;
        int32_t guard;
        size_t block;
        bool released;
    };
    const Case cases[] = {
        {"guarding", kRavaziTrooperClass, 2, 5, ravazi_trooper_field::kSize, false},
        {"guard word -1", kRavaziTrooperClass, 2, -1, ravazi_trooper_field::kSize, true},
        {"knocked", kRavaziTrooperClass, ravazi_trooper_state::kKnocked, 5, ravazi_trooper_field::kSize, true},
        {"dying", kRavaziTrooperClass, ravazi_trooper_state::kDying, 5, ravazi_trooper_field::kSize, true},
        {"a block too short for the guard word", kRavaziTrooperClass, 2, -1, 644, false},
        {"removed", kRavaziTrooperClass, moby_state::kRemoved, -1, ravazi_trooper_field::kSize, false},
        {"not a trooper", 575, 2, -1, ravazi_trooper_field::kSize, false},
    };
    // A release needs a trooper that is still there: the removed one and the class-575 moby carry
    // guard word -1 as well and still do not release.
    for (const Case& c : cases) {
        HoundRig r;
        r.handler(kHandlerT, 114, 104, c.guard);
        r.moby(kHandlerT).class_id = c.cls;
        r.moby(kHandlerT).state = c.state;
        // 644 bytes end exactly where the guard word begins, so that case has no word to read and
        // counts as not released, even though handler() was given -1.
        r.moby(kHandlerT).pvars.resize(c.block);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hound_handler_released(r.ctx, kHandlerT), c.released);
    }
    HoundRig r;
    EXPECT_FALSE(hound_handler_released(r.ctx, 999)) << "past the table";
    r.hound(kHoundA, 110, 104);
    EXPECT_FALSE(hound_is_held(r.ctx, kHoundA)) << "no handler";
    r.handler(kHandlerT, 114, 104, 5);
    r.set_i(kHoundA, hf::kHandler, int32_t(kHandlerT));
    EXPECT_TRUE(hound_is_held(r.ctx, kHoundA));
    // Its settled sequence 10 from frame 10 on lets go.
    moby_play_anim(r.ctx, kHandlerT, 10, 0, 0);
    // State and guard word still say guarding, so the pose alone decides: held at frame 9, let go
    // at frame 10.
    moby_set_anim_frame(r.ctx, kHandlerT, 10, 9);
    EXPECT_TRUE(hound_is_held(r.ctx, kHoundA));
    moby_set_anim_frame(r.ctx, kHandlerT, 10, 10);
    EXPECT_FALSE(hound_is_held(r.ctx, kHoundA));
}

TEST(RavaziHound, AReleasedHandlerOrARequestKeepsTheAlertAndTheRangeDoubled) {
    HoundRig r;
    r.hound(kHoundA, 110, 104);
    r.handler(kHandlerT, 114, 104, -1);
    r.set_i(kHoundA, hf::kHandler, int32_t(kHandlerT));
    r.set_i(kHoundA, hf::kRunPath, kHoundRunPath);  // waits at the path: no leash
    for (int k = 0; k < 5; ++k) ravazi_hound_update(r.ctx, kHoundA);
    // Still 239 after five ticks here, and after two below: the timer is armed anew instead of
    // running down, and the range stays at twice the base of 12.
    EXPECT_EQ(r.i(kHoundA, hf::kAlertTimer), 239);
    EXPECT_EQ(r.f(kHoundA, hf::kRange), 24.0f);
    // A request word re-arms it each tick and is never cleared.
    HoundRig q;
    q.hound(kHoundA, 110, 104);
    q.set_i(kHoundA, hf::kAlertRequest, 7);
    ravazi_hound_update(q.ctx, kHoundA);
    ravazi_hound_update(q.ctx, kHoundA);
    EXPECT_EQ(q.i(kHoundA, hf::kAlertTimer), 239);
    EXPECT_EQ(q.i(kHoundA, hf::kAlertRequest), 7);
    EXPECT_EQ(q.f(kHoundA, hf::kRange), 24.0f);
    // The last tick of the alert already sees the base range.
    q.set_i(kHoundA, hf::kAlertRequest, 0);
    q.set_i(kHoundA, hf::kAlertTimer, 1);
    ravazi_hound_update(q.ctx, kHoundA);
    EXPECT_EQ(q.i(kHoundA, hf::kAlertTimer), 0);
    EXPECT_EQ(q.f(kHoundA, hf::kRange), 12.0f);
}

TEST(RavaziHound, AHitThrowsItOnceAndRousesItsGroup) {
    HoundRig r;
    r.hound(kHoundA, 110, 104);
    r.hound(kHoundB, 100, 104);
    r.group(3, {kHoundA, kHoundB});
    ravazi_hound_update(r.ctx, kHoundA);
    // Set-up gives a health of 1, so one hit of 1 takes it to exactly 0. The second hit further
    // down would give -1 if a thrown hound still took damage.
    r.hit(kHoundA, 1.0f, false);
    ravazi_hound_update(r.ctx, kHoundA);
    const MobyRecord& a = r.moby(kHoundA);
    EXPECT_EQ(a.state, hs::kThrown);
    EXPECT_EQ(a.flags & moby_flag::kCollected, 0);
    EXPECT_EQ(r.f(kHoundA, hf::kHealth), 0.0f);
    EXPECT_EQ(r.f(kHoundA, hf::kMotion + 16), 0.013888891f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoundA, hf::kMotion + 36), 9u);
    EXPECT_EQ(r.f(kHoundA, 372), 12.0f);
    // B is not updated in this test, so its flag keeps what A's tick wrote; B's own update would
    // clear it at its end, as A's did.
    EXPECT_EQ(r.moby(kHoundB).scene_state, 1) << "the group is roused";
    EXPECT_EQ(a.scene_state, 0) << "its own flag is cleared at the tick's end";
    EXPECT_EQ(a.anim.target_sequence, 4);
    // A second hit while thrown changes nothing of it.
    r.hit(kHoundA, 1.0f, false);
    ravazi_hound_update(r.ctx, kHoundA);
    EXPECT_EQ(r.f(kHoundA, hf::kHealth), 0.0f);
    EXPECT_EQ(r.moby(kHoundA).state, hs::kThrown);
}

TEST(RavaziHound, AThrownHoundBurstsWhereItLandsAndVanishesBelowTheWorld) {
    for (const bool over_floor : {true, false}) {
        HoundRig r;
        r.hound(kHoundA, over_floor ? 110.0f : 60.0f, 104);
        ravazi_hound_update(r.ctx, kHoundA);
        // At x = 60 there is no floor to land on. Set-up runs at the usual height of 8, and the
        // hound is then put at height 3, which shortens the fall out of the world.
        if (!over_floor) r.place(kHoundA, 60, 104, 3);
        const size_t destroyed = r.game().destroyed_ids.size();
        r.hit(kHoundA, 1.0f, true, 0.5f, 1.0f);
        int ticks = 0;
        while (!r.gone(kHoundA) && ticks < 400) {
            r.step(kHoundA);
            ++ticks;
        }
        SCOPED_TRACE(over_floor);
        ASSERT_TRUE(r.gone(kHoundA));
        EXPECT_EQ(r.game().destroyed_ids.size(), destroyed + 1);
        std::multiset<uint16_t> made;
        // Looks through the whole table, because what the burst makes, of class 1742 or 1743, sits
        // in rows of its own. A fall out of the world must leave none.
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (!r.gone(s)) made.insert(r.moby(s).class_id);
        EXPECT_EQ(made.count(1742) + made.count(1743), over_floor ? 2u : 0u) << ticks << " ticks";
    }
}

TEST(RavaziHound, ARunAlongOnePointEndsOnItsFirstArrival) {
    for (const bool leashed : {false, true}) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        r.set_i(kHoundA, hf::kRunPath, kHoundOnePoint);
        if (leashed) {
            r.handler(kHandlerT, 114, 104, 5);
            r.set_i(kHoundA, hf::kHandler, int32_t(kHandlerT));
        }
        r.hero_at(108, 104);  // inside the run trigger
        // First step: set-up, with the hound waiting at the path's start. Second: the hero, 4
        // units from (104, 104) and so inside the trigger of 10, sets it running. Third: the first
        // point is also the last, so the run ends, the path word goes to -1 and the leash decides
        // between kHeld and kHome.
        r.step(kHoundA);
        r.step(kHoundA);
        SCOPED_TRACE(leashed);
        EXPECT_EQ(r.moby(kHoundA).state, hs::kRun);
        EXPECT_EQ(hh::f(r.moby(kHoundA).position.x), 104.0f) << "placed at the path's point";
        r.step(kHoundA);
        EXPECT_EQ(r.i(kHoundA, hf::kRunPath), -1);
        EXPECT_EQ(r.moby(kHoundA).state, leashed ? hs::kHeld : hs::kHome);
    }
}

TEST(RavaziHound, AChaseEndsWhenTheTargetLeavesTheRangeFromHomeOrItsHeight) {
    struct Case {
        const char* name;
        float hero_x, hero_z;
        uint8_t state;
    };
    const Case cases[] = {
        {"inside the range", 118, 8, hs::kChase},
        {"at the range exactly", 122, 8, hs::kChase},
        {"past it", 122.5f, 8, hs::kReturn},
        {"3 above", 118, 11, hs::kChase},
        {"more than 3 above", 118, 11.5f, hs::kReturn},
    };
    for (const Case& c : cases) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        // The distance counts from home at x = 110: 122 is 12 away and still inside, 122.5 is past
        // it. Height allows 3: 11 - 8 passes, 11.5 - 8 does not. With run speed 0 the lunge reach
        // is 1.5, so a hero 8 or more away cannot turn the chase into a lunge.
        hh::set_pvar_f32(r.ctx.table, kHoundA, hf::kRunSpeed, 0.0f);
        ravazi_hound_update(r.ctx, kHoundA);
        r.hero_at(c.hero_x, 104, c.hero_z);
        r.moby(kHoundA).state = hs::kChase;
        r.set_i(kHoundA, hf::kChaseTimer, 50);
        ravazi_hound_update(r.ctx, kHoundA);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kHoundA).state, c.state);
    }
}

TEST(RavaziHound, TheTargetRousesAWaitingHoundWithinTheTriggerInThreeDimensions) {
    struct Case {
        const char* name;
        float dx, dz;
        bool runs;
    };
    const Case cases[] = {
        {"near", 6, 0, true},
        {"9.5 away and 3.5 up: 10.1 in space", 9.5f, 3.5f, false},
        {"9.5 away on the level", 9.5f, 0, true},
        {"4 up", 2, 4, false},
    };
    for (const Case& c : cases) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        r.set_i(kHoundA, hf::kRunPath, kHoundRunPath);
        ravazi_hound_update(r.ctx, kHoundA);
        // The offsets start from (100, 120), the path's first point, where the hound waits after
        // set-up. 9.5 along and 3.5 up make sqrt(90.25 + 12.25) = 10.1, past the trigger of 10. 2
        // along and 4 up make just 4.5, so that case shows a separate limit on height.
        r.hero_at(100 + c.dx, 120, 8 + c.dz);
        ravazi_hound_update(r.ctx, kHoundA);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.moby(kHoundA).state, c.runs ? hs::kRun : hs::kHome);
    }
}

TEST(RavaziHound, ALeashedHoundRunsItsWholePathBackToTheLeash) {
    HoundRig r;
    r.hound(kHoundA, 110, 104);
    r.set_i(kHoundA, hf::kRunPath, kHoundRunPath);
    // The handler stands about 34 units from the path's end, so the checks below also show that
    // the hound is held where its run ended and is not moved to the handler.
    r.handler(kHandlerT, 90, 90, 5);
    r.set_i(kHoundA, hf::kHandler, int32_t(kHandlerT));
    r.hero_at(104, 120);
    int ticks = 0;
    while (r.i(kHoundA, hf::kRunPath) != -1 && ticks < 600) {
        r.step(kHoundA);
        ++ticks;
    }
    EXPECT_EQ(r.moby(kHoundA).state, hs::kHeld);
    EXPECT_EQ(r.i(kHoundA, hf::kRunCounter), 2) << "to the last point";
    const hh::Vec4 p = hh::vec(r.moby(kHoundA).position);
    EXPECT_LT(std::hypot(p[0] - 118.0f, p[1] - 110.0f), 3.0f);
}

TEST(RavaziHound, ALungeBitesAtFrame25FacingTheTargetAcrossTheHalfTurn) {
    struct Case {
        const char* name;
        float heading;
        int32_t frame;
        float hero_z;
        bool bites;
    };
    // The target lies along -x: the angle toward it is pi.
    const Case cases[] = {
        {"facing it across the seam", -3.1f, 25, 8, true},
        {"facing it", 3.1f, 25, 8, true},
        {"turned away", 2.5f, 25, 8, false},
        {"before the bite frame", 3.1f, 24, 8, false},
        {"1 above", 3.1f, 25, 9, false},
    };
    for (const Case& c : cases) {
        HoundRig r;
        r.hound(kHoundA, 110, 104);
        hh::set_pvar_f32(r.ctx.table, kHoundA, hf::kRunSpeed, 0.0f);
        ravazi_hound_update(r.ctx, kHoundA);
        r.hero_at(109, 104, c.hero_z);
        r.moby(kHoundA).state = hs::kLunge;
        // The angle toward the target is pi. From -3.1 the plain difference is about 6.24, but
        // round the circle it is 0.04, so it must count as facing; 2.5 is 0.64 off and does not.
        r.moby(kHoundA).rotation.z = hh::w(c.heading);
        moby_play_anim(r.ctx, kHoundA, 5, 0, 0);
        // The frame is set after the sequence starts, and the update is called without an
        // animation step before it, so the hound sees the frame of the case, 24 or 25.
        moby_set_anim_frame(r.ctx, kHoundA, 5, c.frame);
        ravazi_hound_update(r.ctx, kHoundA);
        bool bitten = false;
        for (const DamageRecord& d : r.game().damage_table.records)
            bitten = bitten || (d.source_kind == 1 && d.target == 0 && d.source == kHoundA);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bitten, c.bites);
    }
}

TEST(RavaziHound, ALandingHoundChasesOnceItsSequenceEndsOrFallsOutOfTheWorld) {
    for (const bool over_floor : {true, false}) {
        HoundRig r;
        r.hound(kHoundA, over_floor ? 110.0f : 60.0f, 104);
        ravazi_hound_update(r.ctx, kHoundA);
        r.moby(kHoundA).state = hs::kLanding;
        // The value a hit writes to this word, as the throw test checks. The landing state is
        // forced here without a throw, so the word is set by hand.
        hh::set_pvar_f32(r.ctx.table, kHoundA, hf::kMotion + 16, 0.013888891f);
        if (!over_floor) r.place(kHoundA, 60, 104, 2.3f);
        // One step must not be enough to leave the landing; the loop then gives it up to 200
        // ticks. Over the floor the end of the sequence starts the chase, and at x = 60 the hound
        // has to be gone.
        r.step(kHoundA);
        SCOPED_TRACE(over_floor);
        EXPECT_EQ(r.moby(kHoundA).state, hs::kLanding) << "still landing on its first tick";
        int ticks = 1;
        while (!r.gone(kHoundA) && r.moby(kHoundA).state == hs::kLanding && ticks < 200) {
            r.step(kHoundA);
            ++ticks;
        }
        if (over_floor) {
            EXPECT_EQ(r.moby(kHoundA).state, hs::kChase);
        } else {
            EXPECT_TRUE(r.gone(kHoundA));
        }
    }
}

TEST(RavaziHound, TheRegistryRowRunsTheHound) {
    // Asserted non-null before use, since the lines below call through the pointer. That kInit
    // becomes kHome shows that the row leads to the hound's own update.
    const UnitRoutine routine = test::only_row_routine("U129 573");
    ASSERT_NE(routine, nullptr);
    HoundRig r;
    r.hound(kHoundA, 110, 104);
    routine(r.ctx, kHoundA);
    EXPECT_EQ(r.moby(kHoundA).state, hs::kHome);
}

// ---- A headless hunt -------------------------------------------------------------------------

// Hound A waits at home, B on the leash of trooper T, C at the start of the
// run path. The hero walks in from x = 140 to 113 and stands by A (ticks
// 0..240), walks over to (104, 118) by C's path (to tick 420), then back out; T lets go
// at tick 300; A is hit at tick 600.
float hound_hero_x(uint64_t t) {
    // The pieces meet at their ends, so the hero does not jump: 140 - 27 = 113 at tick 120, 113 -
    // 9 = 104 at tick 420, and 104 + 36 = 140 again by tick 900.
    const float k = static_cast<float>(t);
    if (t < 120) return 140 - 27 * k / 120;
    if (t < 240) return 113;
    if (t < 420) return 113 - 9 * (k - 240) / 180;
    return 104 + 36 * (k - 420) / 480;
}

struct HoundHunt : HoundRig {
    ParticleSystem particles;
    // Indexed by row number, so it needs an entry for kHoundC, row 4; the sets of rows 0 and 3
    // stay empty.
    std::array<std::set<uint8_t>, 5> seen;
    bool bitten = false;
    HoundHunt() {
        run.install(ctx, &particles);
        hound(kHoundA, 110, 104);
        hound(kHoundB, 114, 100);
        handler(kHandlerT, 116, 100, 5);
        set_i(kHoundB, hf::kHandler, int32_t(kHandlerT));
        hound(kHoundC, 100, 120);
        set_i(kHoundC, hf::kRunPath, kHoundRunPath);
        // A is left out of the group, so the hit on it at tick 600 does not rouse the other two
        // through it.
        group(2, {kHoundB, kHoundC});
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // y goes from 106 to 118 over the same 180 ticks in which x goes from 113 to 104, then
        // stays. At tick 420 the hero is about 4.5 units from C's start, inside the run trigger of
        // 10.
        hero_at(hound_hero_x(t), 106 + (t < 240 ? 0.0f : 12.0f * std::min<float>(1.0f, float(t - 240) / 180)), 8);
        if (t == 300) set_i(kHandlerT, ravazi_trooper_field::kGuard, -1);
        if (t == 600 && !gone(kHoundA)) hit(kHoundA, 1.0f, true, 0.6f, 1.0f);
        for (uint64_t r : {kHoundA, kHoundB, kHoundC}) {
            if (gone(r)) continue;
            step(r);
            seen[r].insert(moby(r).state);
        }
        for (const DamageRecord& d : game().damage_table.records)
            bitten = bitten || (d.source_kind == 1 && d.target == 0 && d.source != kHandlerT);
    }
};

TEST(RavaziHoundHeadless, AHuntGoesFromWaitingToTheBurst) {
    HoundHunt h;
    for (uint64_t t = 0; t < 900; ++t) h.tick(t);
    for (uint64_t r : {kHoundA, kHoundB, kHoundC}) {
        SCOPED_TRACE(r);
        std::string states;
        for (uint8_t s : h.seen[r]) states += std::to_string(s) + " ";
        SCOPED_TRACE(states);
        EXPECT_TRUE(h.seen[r].contains(hs::kChase));
    }
    // Each hound has its own part to prove: A lunges, is thrown and bursts, B is held on the
    // leash, C runs its path. The chase checked above is common to the three.
    EXPECT_TRUE(h.seen[kHoundA].contains(hs::kLunge));
    EXPECT_TRUE(h.seen[kHoundA].contains(hs::kThrown));
    EXPECT_TRUE(h.seen[kHoundB].contains(hs::kHeld));
    EXPECT_TRUE(h.seen[kHoundC].contains(hs::kRun));
    EXPECT_TRUE(h.bitten) << "a bite on the hero";
    EXPECT_TRUE(h.gone(kHoundA));
}

const test::GoldenDigests kHoundGoldens[] = {
    {"HoundHunt", 900, 0xbcd21a3d7911d022,
     {0x8cb76b5b03726b1e, 0x73e17f8fb324c9d7, 0x6d2594e1248dcec7, 0xb6c64e578ef0e549, 0xf7e7b318170693b3,
      0xef26e655d9e8186a, 0x97b7431dab829024, 0x62db325b3626f7ee, 0xce80e56b1e860eea, 0xa8378c747f509dc8,
      0x8be61e3c29017ef6, 0x982c73d14700bfea, 0xb661ea9b5fba2bef, 0xa228fd06051e9760, 0x8b61470495dac899,
      0x0e1577dd5793d05a}},
};

TEST(RavaziHoundHeadless, AHuntRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<HoundHunt>(); };
    auto tick = [](std::unique_ptr<HoundHunt>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<HoundHunt>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.anim.target_sequence);
        }
        // The seed catches an extra or missing random draw even when no moby's fields differ yet.
        d.add(v->ctx.seed, v->game().destroyed_ids.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kHoundGoldens, "HoundHunt", digests));
    // A hunt that froze would give the same digest over and over and still be repeatable, so the
    // run also has to give more than 300 different ones.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
