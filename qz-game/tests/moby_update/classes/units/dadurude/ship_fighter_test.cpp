// The ship fighter: its registry rows; the start draws of a path fighter and
// the hidden wait of a formation fighter; the path direction and the heading
// it faces; the escort's third hit raising story flag 18 on level 11 only
// (and an attacker row off the table counting as no escort); the trails'
// hook once a frame per contrail key; the contrail count's limits; the
// reappearance while out of view; the formation fighter's hit, explosion and
// drop; its shots from alternating sides; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"

#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dadurude_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace shf_pv = ship_fighter_pvar;
namespace shf_st = ship_fighter_state;
using formats::Ps2Float;

constexpr uint64_t kSfFirst = test::kDadFirstPathFighter;
constexpr uint64_t kSfFormation = test::kDadFirstFighter + 1;  // slot 1

// Tests call ship_fighter_update through tick, one row at a time, so nothing else in the table
// moves between two ticks. The rig's own frame is the clock: tick copies it into ctx.frame, and
// only next() or a direct assignment changes it. It starts at 1 because a fighter ticked at frame
// 0 queues no trail hook.
struct ShipFighterRig : test::DadurudeArena {
    uint64_t frame = 1;
    ShipFighterRig() : DadurudeArena(test::kDadConvoyDynamicSlots, test::kDadConvoyStatics) {
        add_convoy();
        animated(kShipFighterClass);
        // A formation fighter stays only while the hero is in a state such as this one; with state
        // 1 it leaves at once.
        ctx.hero.state = 50;
    }
    float fv(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    int32_t iv(uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    // Rows ticked without a next() between them share one frame, which the once-a-frame hook tests
    // rely on. Ticking one row repeatedly without next() advances its tick counters but not
    // anything tied to the frame number.
    void tick(uint64_t row) {
        ctx.frame = frame;
        ship_fighter_update(ctx, row);
    }
    void next() { ++frame; }
    // A path fighter in flight at point `point` of path 0 with the speed.
    void flying(uint64_t row, int32_t point, float speed) {
        // Setting the flight state by hand skips the start state and its four draws, so the values
        // below are fixed. The radius of 10 lies inside the drawn range of 8 to 12.
        moby(row).state = shf_st::kPathFlight;
        set_i(row, shf_pv::kPath, 0);
        set_i(row, shf_pv::kPoint, point);
        set_f(row, shf_pv::kFraction, 0.5f);
        set_f(row, shf_pv::kSpeed, speed);
        set_f(row, shf_pv::kOrbitRadius, 10.0f);
    }
    // This only files the hit; the fighter reacts in its next tick. The default mask 0x10000
    // shares a bit with 0x330000, so a hit without an explicit mask is one that destroys the
    // fighter, and a test that wants several hits must put the fighter back in flight each time.
    void hit(uint64_t row, uint64_t kind, uint64_t attacker, uint32_t mask = 0x10000) {
        HitTemplate h;
        h.source_kind = kind;
        h.source = attacker;
        h.hit_kind = std::bit_cast<int32_t>(mask);
        h.strength = Ps2Float::from_host(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // Rows with a state of 128 or more are left out, so the count covers live rows only.
    size_t count_class(uint16_t c) {
        size_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s) n += moby(s).class_id == c && moby(s).state < 128;
        return n;
    }
};

float sf_model_wrap(float a) {
    if (a >= 3.1415927f || std::isnan(a)) return (a - 3.1415927f) - 3.1415927f;
    if (a < -3.1415927f) return (a + 3.1415927f) + 3.1415927f;
    return a;
}

TEST(ShipFighter, RunsFromBothRegistryRows) {
    EXPECT_EQ(kUnitRows[586].name, "U389 1319");
    EXPECT_EQ(kUnitRows[588].name, "U576 1843");
    EXPECT_EQ(unit_routines()[586], &ship_fighter_update);
    EXPECT_EQ(unit_routines()[588], &ship_fighter_update);
}

TEST(ShipFighter, APathFighterDrawsFourTimesAtStartAFormationFighterHides) {
    ShipFighterRig r;
    const uint32_t before = r.ctx.seed;
    r.tick(kSfFirst);
    // The draw count is pinned because the seed lives in the shared context: one draw more or less
    // would shift the numbers of whatever draws next.
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 4);
    EXPECT_EQ(r.moby(kSfFirst).state, shf_st::kPathFlight);
    const float speed = r.fv(kSfFirst, shf_pv::kSpeed), radius = r.fv(kSfFirst, shf_pv::kOrbitRadius);
    // The sign is free here since it only picks the direction along the path; the size is what
    // must stay in [0.3, 0.5).
    EXPECT_GE(std::fabs(speed), 0.3f);
    EXPECT_LT(std::fabs(speed), 0.5f);
    EXPECT_GE(radius, 8.0f);
    EXPECT_LT(radius, 12.0f);
    EXPECT_EQ(r.moby(kSfFirst).spawn_mark, 255);

    MobyRecord& f = r.moby(kSfFormation);
    // The fighter is made visible and kept in the grid first, so the hidden flag and the cleared
    // grid byte checked below must come from the tick.
    f.state = shf_st::kStart;
    f.flags = 0;
    f.kept_in_grid = 1;
    const uint32_t seed = r.ctx.seed;
    r.tick(kSfFormation);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(f.state, shf_st::kGone);
    EXPECT_EQ(f.kept_in_grid, 0);
    EXPECT_NE(f.flags & 0x1, 0);
}

TEST(ShipFighter, TheSpeedsSignPicksTheDirectionAndPositiveSpeedFacesTheTravel) {
    struct Case {
        float speed;
        float fraction;
        int32_t point_after;
    };
    // Fractions that pass an end within one tick, either way.
    const Case cases[] = {{-0.4f, 0.2f, 9}, {0.4f, 0.8f, 11}, {-0.4f, 0.9f, 10}, {0.4f, 0.1f, 10}};
    // With speed -0.4, a fraction of 0.2 runs out below the segment's start and the point drops
    // from 10 to 9, while 0.9 stays in segment 10. With speed 0.4, 0.8 runs over the end to point
    // 11, while 0.1 stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        SCOPED_TRACE(c.fraction);
        ShipFighterRig r;
        r.flying(kSfFirst, 10, c.speed);
        r.set_f(kSfFirst, shf_pv::kFraction, c.fraction);
        r.tick(kSfFirst);
        EXPECT_EQ(r.iv(kSfFirst, shf_pv::kPoint), c.point_after);
        const std::vector<Ps2Vec>& path = r.game().path_table[0];
        const auto p = [&](int i) {
            const Ps2Vec& v = path[size_t(i)];
            return std::array<float, 3>{v.x.to_host(), v.y.to_host(), v.z.to_host()};
        };
        // The expected pose is built from the point and fraction after the tick, so it checks the
        // heading at the place the fighter has reached. Three points are needed, because the
        // heading blends that of the current segment with that of the next.
        const int i = c.point_after;
        const auto a = p(i), b = p(i + 1), d = p(i + 2);
        const float f = r.fv(kSfFirst, shf_pv::kFraction);
        // Both angles point from the later point back to the earlier one, against the path. That
        // is already the travel direction for a negative speed; a positive speed needs the half
        // turn added below.
        const float n = std::atan2(a[1] - b[1], a[0] - b[0]), o = std::atan2(b[1] - d[1], b[0] - d[0]);
        // The difference is wrapped before it is scaled so that the blend takes the short way
        // round. From 3.0 to -3.0 the raw difference is -6.0, which wraps to 0.2832; a quarter of
        // the way gives 3.0708 instead of 1.5.
        const float yaw = sf_model_wrap(n + f * sf_model_wrap(o - n));
        // Pitch is the rise over the horizontal run, positive when the path climbs towards the
        // later point. Turning the fighter round by half a turn flips its sign, hence the negated
        // value for positive speed.
        const float pa = std::atan2(b[2] - a[2], std::hypot(b[0] - a[0], b[1] - a[1]));
        const float pb = std::atan2(d[2] - b[2], std::hypot(d[0] - b[0], d[1] - b[1]));
        const float pitch = sf_model_wrap(pa + f * sf_model_wrap(pb - pa));
        const MobyRecord& m = r.moby(kSfFirst);
        if (c.speed > 0) {
            EXPECT_NEAR(m.rotation.z.to_host(), sf_model_wrap(yaw + 3.14159012f), 1e-5f);
            EXPECT_NEAR(m.rotation.y.to_host(), -pitch, 1e-5f);
        } else {
            EXPECT_NEAR(m.rotation.z.to_host(), yaw, 1e-5f);
            EXPECT_NEAR(m.rotation.y.to_host(), pitch, 1e-5f);
        }
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
    }
}

TEST(ShipFighter, AMissingPathLeavesThePoseButTheContrailsRun) {
    ShipFighterRig r;
    r.flying(kSfFirst, 10, 0.4f);
    r.set_i(kSfFirst, shf_pv::kPath, 7);
    const Ps2Vec at = r.moby(kSfFirst).position;
    // Frame 8 is a multiple of 4, the frames on which a contrail sample is taken; on frame 7 the
    // sample count would stay at 0.
    r.frame = 8;
    r.tick(kSfFirst);
    EXPECT_EQ(r.moby(kSfFirst).position, at);
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kSamples), 1);
    // The ring index moves on before the sample is stored, so the first sample lands in entry 1,
    // not 0.
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kRingIndex), 1);
    EXPECT_EQ(r.game().deferred.calls.size(), 1u);
}

TEST(ShipFighter, TheEscortsThirdOddHitRaisesStoryFlag18OnLevel11Only) {
    constexpr uint64_t kEscort = 2;
    struct Case {
        uint32_t level;
        uint64_t kind;
        uint64_t attacker;
        uint16_t attacker_class;
        bool raised;
    };
    // Each rejected row changes one condition of the first: the level, the source kind, the
    // attacker's class or the attacker's row.
    const Case cases[] = {
        {11, 1, kEscort, 172, true},  {17, 1, kEscort, 172, false}, {11, 0, kEscort, 172, false},
        {11, 1, kEscort, 173, false},
        // An attacker row off the table is no escort.
        {11, 1, 100000, 172, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SCOPED_TRACE(c.attacker);
        ShipFighterRig r;
        r.game().current_level = c.level;
        r.moby(kEscort).class_id = c.attacker_class;
        for (int k = 0; k < 3; ++k) {
            // Each hit blows the fighter up and hides it, so it has to be put back in flight
            // before the next hit can be taken.
            r.flying(kSfFirst, 10, 0.4f);
            r.hit(kSfFirst, c.kind, c.attacker);
            r.tick(kSfFirst);
            // 255 marks an empty damage slot. The hit is consumed even in the cases where it does
            // not count for the escort.
            EXPECT_EQ(r.moby(kSfFirst).damage_slot, 255);
            r.next();
        }
        // The flag list may be shorter than 19 entries, so its size is tested before entry 18 is
        // read.
        const bool set = r.game().story_flags.size() > 18 && r.game().story_flags[18] != 0;
        EXPECT_EQ(set, c.raised);
        // A lookup with find leaves the map as it is, and an absent counter reads as 0. In the
        // rejected cases the count must not move at all, not merely stay below three.
        const auto g = r.game().console_globals.find(kShipFighterEscortHits);
        EXPECT_EQ(g != r.game().console_globals.end() ? g->second : 0u, c.raised ? 3u : 0u);
    }
}

TEST(ShipFighter, APathFighterHitExplodesAtTheEndOfItsFlightTickAndHides) {
    ShipFighterRig r;
    r.flying(kSfFirst, 10, 0.4f);
    // 0x20000 also lies in 0x330000, so this hit destroys the fighter just as the default mask
    // would.
    r.hit(kSfFirst, 1, 2, 0x20000);
    // The drop is one of two classes chosen at random, so the two counts are added and only the
    // sum is compared.
    const size_t pickups = r.count_class(1218) + r.count_class(1220);
    r.tick(kSfFirst);
    const MobyRecord& m = r.moby(kSfFirst);
    // A path fighter ends in kHidden, from which it can reappear; a formation fighter that
    // explodes ends in kGone.
    EXPECT_EQ(m.state, shf_st::kHidden);
    EXPECT_NE(m.flags & 0x1, 0);
    EXPECT_EQ(m.anim.target_sequence, 1);
    EXPECT_EQ(r.count_class(1218) + r.count_class(1220), pickups + 1);
    EXPECT_EQ(hint_slot(r.game(), 86).shown, -1);
    // A hit whose kind mask misses 0x330000 only clears the slot.
    ShipFighterRig q;
    q.flying(kSfFirst, 10, 0.4f);
    q.hit(kSfFirst, 1, 2, 0x1);
    q.tick(kSfFirst);
    EXPECT_EQ(q.moby(kSfFirst).state, shf_st::kPathFlight);
    EXPECT_EQ(q.moby(kSfFirst).damage_slot, 255);
}

TEST(ShipFighter, TwoFightersWithOneContrailKeyQueueTheHookOnceAFrame) {
    ShipFighterRig r;
    for (const uint64_t row : {kSfFirst, kSfFirst + 1}) {
        r.flying(row, 10, 0.4f);
        r.set_i(row, shf_pv::kTrailKey, 3);
    }
    r.set_i(kSfFirst + 2, shf_pv::kTrailKey, 4);
    r.flying(kSfFirst + 2, 30, 0.4f);
    const uint16_t trails = unit_record_at(11, kShipFighterTrailsAddress).value();
    for (int f = 0; f < 3; ++f) {
        // The ticks only add to the call list, so it is emptied by hand before each frame.
        r.game().deferred.calls.clear();
        for (uint64_t row = kSfFirst; row < kSfFirst + 3; ++row) r.tick(row);
        // Three fighters but two keys: the first row with key 3 queues the hook and stamps the key
        // with the frame, the second row finds that stamp and queues nothing, and key 4 has a
        // stamp of its own. The argument of each call is the row that queued it, so tick order
        // decides which row that is.
        ASSERT_EQ(r.game().deferred.calls.size(), 2u);
        EXPECT_EQ(r.game().deferred.calls[0].value, trails);
        EXPECT_EQ(r.game().deferred.calls[0].kind, deferred_kind::kBatches);
        EXPECT_EQ(r.game().deferred.calls[0].argument, kSfFirst);
        EXPECT_EQ(r.game().deferred.calls[1].argument, kSfFirst + 2);
        EXPECT_EQ(uint64_t(r.iv(kSfFirst, shf_pv::kHookFrame)), r.frame);
        r.next();
    }
    // Frame 0 queues nothing; the fleet's class names its own record.
    r.game().deferred.calls.clear();
    // Key 4 was last stamped with frame 3, so an empty list here is not the result of a repeated
    // frame.
    r.frame = 0;
    r.tick(kSfFirst + 2);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    r.frame = 77;
    // Only the class changes, so the different trail record must follow from class_id.
    r.moby(kSfFirst + 2).class_id = kShipFighterFleetClass;
    r.tick(kSfFirst + 2);
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    EXPECT_EQ(r.game().deferred.calls[0].value, unit_record_at(17, kShipFighterFleetTrailsAddress).value());
}

TEST(ShipFighter, AFullCallListDropsTheHookButTheFrameIsStampedAllTheSame) {
    ShipFighterRig r;
    r.flying(kSfFirst, 10, 0.4f);
    r.set_i(kSfFirst, shf_pv::kTrailKey, 9);
    // 64 calls fill the list, so the fighter's push finds no room.
    for (uint64_t k = 0; k < 64; ++k) deferred_push(r.game().deferred, deferred_call_of(deferred_kind::kFrameHook, k));
    r.frame = 55;
    r.tick(kSfFirst);
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kHookFrame), 55);
    // The stamp is kept per key in the console globals, at the base plus the key. As it is written
    // even though the call was dropped, another fighter with key 9 would not try again in frame
    // 55.
    EXPECT_EQ(r.game().console_globals[kShipFighterTrailKeyBase + 9], 55u);
}

TEST(ShipFighter, TheContrailCountStopsAtFiveOrSixteen) {
    for (const uint8_t trail : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(trail));
        ShipFighterRig r;
        r.game().trail_length_switch = trail;
        r.flying(kSfFirst, 10, 0.4f);
        // These ticks cover frames 1 to 99 and leave the frame at 100, itself a multiple of 4, so
        // the tick after the matrix is set takes the 25th sample.
        for (int k = 0; k < 99; ++k) {
            r.tick(kSfFirst);
            r.next();
        }
        // Turned a quarter: forward +y, side -x.
        MobyRecord& m = r.moby(kSfFirst);
        // The matrix holds its axes in rows of four: element 1 gives forward (0, 1, 0), element 4
        // side (-1, 0, 0) and element 10 up (0, 0, 1). Turning the fighter off the world axes
        // shows that the offsets follow its own axes.
        m.matrix = {};
        m.matrix[1] = m.matrix[10] = Ps2Float::from_host(1.0f);
        m.matrix[4] = Ps2Float::from_host(-1.0f);
        // Copied before the tick, because the sample uses the position from before the fighter
        // moves.
        const Ps2Vec at = m.position;
        r.tick(kSfFirst);
        // 25 samples have been taken, yet the count stops at its limit. The ring still has 16
        // entries in both cases, so the index below wraps at 16 whatever the limit: 25 % 16 is 9.
        EXPECT_EQ(r.iv(kSfFirst, shf_pv::kSamples), trail != 0 ? 16 : 5);
        const int32_t index = r.iv(kSfFirst, shf_pv::kRingIndex);
        EXPECT_EQ(index, 25 % 16);  // 25 multiples of 4 in frames 1..100
        // Sample (index), taken before the move: 1.2 behind, 0.7 to the side
        // (one ring each way) and 0.3 up.
        const uint64_t a = shf_pv::kRingA + 16 * uint64_t(index), b = shf_pv::kRingB + 16 * uint64_t(index);
        // Ring A takes the side axis times 0.7, which with side -x lowers x; ring B takes the
        // opposite side. Both sit 1.2 behind, which with forward +y lowers y.
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, a), at.x.to_host() - 0.7f);
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, b), at.x.to_host() + 0.7f);
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, a + 4), at.y.to_host() - 1.2f);
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, a + 8), at.z.to_host() + 0.3f);
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, b + 4), at.y.to_host() - 1.2f);
        EXPECT_FLOAT_EQ(r.fv(kSfFirst, b + 8), at.z.to_host() + 0.3f);
        EXPECT_EQ(r.fv(kSfFirst, shf_pv::kRingB + 16 * uint64_t(index) + 12), 1.0f);
    }
}

TEST(ShipFighter, AHiddenPathFighterReturnsAfterSixtyTicksOutOfViewAndReach) {
    ShipFighterRig r;
    MobyRecord& m = r.moby(kSfFirst);
    m.state = shf_st::kHidden;
    m.flags = 0x1;
    m.position = {Ps2Float::from_host(400), Ps2Float::from_host(400), Ps2Float::from_host(60), {}};
    // No view data: the wait never counts.
    r.tick(kSfFirst);
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kReappear), 0);
    // A view looking away from the fighter.
    const ViewRecord away = view_frustum_record({100, 100, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 0.5f, 0.4f);
    r.ctx.view = &away;
    // The frame is never advanced here: the wait counts ticks, not frame numbers.
    for (int k = 0; k < 60; ++k) r.tick(kSfFirst);
    // The limit must be exceeded, not reached: at a count of 60 the fighter is still hidden, and
    // the 61st tick brings it back.
    EXPECT_EQ(m.state, shf_st::kHidden);
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kReappear), 60);
    r.tick(kSfFirst);
    EXPECT_EQ(m.state, shf_st::kPathFlight);
    EXPECT_EQ(m.flags & 0x1, 0);
    EXPECT_EQ(m.kept_in_grid, 1);
    // The hero near: the count starts again.
    m.state = shf_st::kHidden;
    // The hero is now 5 units from the fighter while the view still looks away, so the reset comes
    // from the hero's distance alone.
    r.hero_at(405, 400, 60);
    r.tick(kSfFirst);
    EXPECT_EQ(r.iv(kSfFirst, shf_pv::kReappear), 0);
}

TEST(ShipFighter, ShownAgainItLeavesSequenceOneIsDrawnAndTakesItsClasssGridByte) {
    struct Case {
        uint16_t cls;
        uint8_t kept;
    };
    // 1319 has a template (kept-in-grid 1); 4321 none.
    for (const Case c : {Case{kShipFighterClass, 1}, Case{4321, 0}}) {
        SCOPED_TRACE(c.cls);
        ShipFighterRig r;
        r.animated(4321);
        MobyRecord& m = r.moby(kSfFirst);
        m.class_id = c.cls;
        // Bit 0x1 hides the fighter and must be cleared; 0x1000 is set as well to show that other
        // flags are left alone.
        m.flags = 0x1001;
        // 7 matches neither expected value, so the check fails if the byte is not written,
        // including for the class without a template, which must get 0.
        m.kept_in_grid = 7;
        m.anim.target_sequence = 1;
        moby_show_again(r.ctx, kSfFirst);
        EXPECT_EQ(m.anim.target_sequence, 0);
        EXPECT_EQ(m.flags, 0x1000);
        EXPECT_EQ(m.kept_in_grid, c.kept);
    }
}

TEST(ShipFighter, CarriedWithTheHeroItMovesByHisStep) {
    ShipFighterRig r;
    r.hero_at(10, 20, 30);
    // The stored hero position is (9, 22, 30, 0.5) and the hero now stands at (10, 20, 30, 0), so
    // the step is (1, -2, 0, -0.5). All four components are carried, which is why w of the
    // fighter's position falls from 1 to 0.5.
    pvar_write_vec4(r.ctx.table, kSfFirst, shf_pv::kHeroAt,
                    {Ps2Float::from_host(9), Ps2Float::from_host(22), Ps2Float::from_host(30), Ps2Float::from_host(0.5f)});
    r.moby(kSfFirst).position = {Ps2Float::from_host(100), Ps2Float::from_host(100), Ps2Float::from_host(100),
                                 Ps2Float::from_host(1.0f)};
    const Ps2Vec d = carry_with_hero(r.ctx, kSfFirst);
    EXPECT_EQ(d.x.to_host(), 1.0f);
    EXPECT_EQ(d.y.to_host(), -2.0f);
    EXPECT_EQ(d.z.to_host(), 0.0f);
    EXPECT_EQ(d.w.to_host(), -0.5f);
    EXPECT_EQ(r.moby(kSfFirst).position.x.to_host(), 101.0f);
    EXPECT_EQ(r.moby(kSfFirst).position.y.to_host(), 98.0f);
    EXPECT_EQ(r.moby(kSfFirst).position.w.to_host(), 0.5f);
    // The stored position is replaced by the current one, so the next call gives only the hero's
    // movement since this one.
    EXPECT_EQ(r.fv(kSfFirst, shf_pv::kHeroAt + 4), 20.0f);
    EXPECT_EQ(r.fv(kSfFirst, shf_pv::kHeroAt + 12), 0.0f);
}

// A formation fighter already in place: 18 units from the hero along x, on screen and not catching
// up. Each field set here shuts off one way of leaving or changing state, so a test can alter a
// single field and see its effect.
struct SfFormationRig : ShipFighterRig {
    SfFormationRig() {
        hero_at(300, 300, 200);
        MobyRecord& f = moby(kSfFormation);
        // The pvar block must be extended before the formation fields are written or the fighter
        // is ticked in this state.
        pvar_extend(ctx.table, kSfFormation, 720);
        f.state = shf_st::kFormation;
        f.flags = 0;
        f.always_active = 1;
        f.scene_state = 0;
        f.position = {Ps2Float::from_host(318), Ps2Float::from_host(300), Ps2Float::from_host(200), {}};
        f.matrix = {};
        f.matrix[0] = f.matrix[5] = f.matrix[10] = f.matrix[15] = Ps2Float::from_host(1.0f);
        // The stored hero position equals the current one, so the first carried step is zero and
        // the fighter does not jump.
        pvar_write_vec4(ctx.table, kSfFormation, shf_pv::kHeroAt, ctx.hero.position);
    }
};

TEST(ShipFighter, AFormationFighterHitShowsSequenceOneAndExplodesInItsNextTick) {
    SfFormationRig r;
    r.hit(kSfFormation, 1, 2);
    const size_t pickups = r.count_class(1218) + r.count_class(1220);
    // The tick that takes the hit only changes state and sequence. The explosion, the drop and the
    // hint wait for the next tick, unlike a path fighter, which does it all in one.
    r.tick(kSfFormation);
    MobyRecord& f = r.moby(kSfFormation);
    EXPECT_EQ(f.state, shf_st::kFormationHit);
    EXPECT_EQ(f.anim.target_sequence, 1);
    EXPECT_EQ(hint_slot(r.game(), 86).shown, 0);
    r.next();
    r.tick(kSfFormation);
    EXPECT_EQ(f.state, shf_st::kGone);
    EXPECT_NE(f.flags & 0x1, 0);
    EXPECT_EQ(hint_slot(r.game(), 86).shown, -1);
    EXPECT_EQ(r.count_class(1218) + r.count_class(1220), pickups + 1);
}

TEST(ShipFighter, AFormationFighterLeavesWhenTheHeroDismountsOrItDropsOffScreen) {
    SfFormationRig r;
    r.ctx.hero.state = 1;
    r.tick(kSfFormation);
    EXPECT_EQ(r.moby(kSfFormation).state, shf_st::kGone);
    // Flag 0x1000 tells the two exits apart: it stays clear when the hero dismounts and is set
    // when the fighter drops off screen.
    EXPECT_EQ(r.moby(kSfFormation).flags & 0x1000, 0);
    SfFormationRig q;
    q.moby(kSfFormation).always_active = 0;
    q.tick(kSfFormation);
    EXPECT_EQ(q.moby(kSfFormation).state, shf_st::kGone);
    EXPECT_NE(q.moby(kSfFormation).flags & 0x1000, 0);
}

TEST(ShipFighter, ShotsLeaveEveryTenthTickFromAlternatingSides) {
    SfFormationRig r;
    std::vector<uint64_t> seen;
    for (uint64_t f = 1; f <= 40; ++f) {
        r.frame = f;
        const size_t before = r.count_class(1017);
        const Ps2Vec at = r.moby(kSfFormation).position;
        // Set again before each tick so that the off-screen exit cannot end the run before frame
        // 40.
        r.moby(kSfFormation).always_active = 1;
        r.tick(kSfFormation);
        if (r.count_class(1017) == before) continue;
        seen.push_back(f);
        const Ps2Vec me = r.moby(kSfFormation).position;
        // The newest shot: the muzzle 0.3 ahead, 1.15 below, e to the side
        // (the identity rows; the fighter moved by at most its speed).
        for (uint64_t s = r.ctx.table.size(); s-- > 0;) {
            const MobyRecord& shot = r.moby(s);
            if (shot.class_id != 1017 || shot.state >= 128 || shot.spawn_mark == 0xFFFF) continue;
            (void)at;
            EXPECT_FLOAT_EQ(shot.position.x.to_host(), me.x.to_host() + 0.3f);
            // The side follows from the frame: frames 10 and 30 give -0.4, frames 20 and 40 give
            // +0.4.
            EXPECT_FLOAT_EQ(shot.position.y.to_host(), me.y.to_host() + (f % 20 == 0 ? 0.4f : -0.4f));
            EXPECT_FLOAT_EQ(shot.position.z.to_host(), me.z.to_host() - 1.15f);
            // The rig does not tick the shots, so old ones stay in the table. The mark keeps a
            // later frame from taking one of them for its new shot.
            r.moby(s).spawn_mark = 0xFFFF;  // counted
            break;
        }
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{10, 20, 30, 40}));
}

TEST(ShipFighter, EachShotTakesAQuarterOffTheLeadLength) {
    struct Case {
        float before, after;
    };
    // The quarter is taken towards zero from either sign, and a lead of a quarter or less ends at
    // exactly zero: 0.2 becomes 0, not -0.05.
    for (const Case c : {Case{5.0f, 4.75f}, Case{-5.0f, -4.75f}, Case{0.2f, 0.0f}, Case{-0.25f, 0.0f}}) {
        SCOPED_TRACE(c.before);
        SfFormationRig r;
        r.set_f(kSfFormation, shf_pv::kLead, c.before);
        r.frame = 30;
        r.tick(kSfFormation);
        EXPECT_EQ(r.fv(kSfFormation, shf_pv::kLead), c.after);
        // Frame 31 is not a multiple of ten, so no shot leaves and the lead must not shrink.
        r.frame = 31;
        r.tick(kSfFormation);
        EXPECT_EQ(r.fv(kSfFormation, shf_pv::kLead), c.after);
    }
}

TEST(ShipFighter, CatchingUpEndsAfterOneHundredTwentyTicksOnScreen) {
    SfFormationRig r;
    MobyRecord& f = r.moby(kSfFormation);
    f.scene_state = 1;
    // The fighter is far from the hero, so the end of catching up has to come from the count and
    // not from arriving in its place.
    f.position = {Ps2Float::from_host(900), Ps2Float::from_host(900), Ps2Float::from_host(600), {}};
    // Off screen the count holds.
    f.always_active = 0;
    for (int k = 0; k < 10; ++k) r.tick(kSfFormation);
    EXPECT_EQ(r.iv(kSfFormation, shf_pv::kCatchUp), 0);
    // An off-screen tick can send the fighter to kGone, so the formation state is restored before
    // the count is tried on screen.
    f.state = shf_st::kFormation;
    f.always_active = 1;
    for (int k = 0; k < 120; ++k) r.tick(kSfFormation);
    EXPECT_EQ(f.scene_state, 1);
    EXPECT_EQ(r.iv(kSfFormation, shf_pv::kCatchUp), 120);
    // As with the reappearance, the count must go past its limit: 120 ticks leave it catching up
    // and the 121st ends it.
    r.tick(kSfFormation);
    EXPECT_EQ(f.scene_state, 0);
}

TEST(ShipFighter, APickupIsPlacedTurnedAndLitLikeTheHero) {
    ShipFighterRig r;
    r.moby(r.ctx.hero_slot).colour = {1, 2, 3, 4};
    r.moby(r.ctx.hero_slot).render_word = 0x1234;
    const uint32_t before = r.ctx.seed;
    const Ps2Vec at{Ps2Float::from_host(5), Ps2Float::from_host(6), Ps2Float::from_host(7), Ps2Float::from_host(1)};
    const Ps2Vec v{Ps2Float::from_host(0.5f), Ps2Float::from_host(0), Ps2Float::from_host(-1), Ps2Float::from_host(0)};
    ASSERT_TRUE(spawn_fighter_pickup(r.ctx, at, v, kShipFighterPickupRare));
    // One draw per pickup is pinned for the same reason as the draws at the start: the seed is
    // shared.
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 1);
    uint64_t row = 0;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (r.moby(s).class_id == kShipFighterPickupRare) row = s;
    const MobyRecord& m = r.moby(row);
    EXPECT_GE(m.pvars.size(), 56u);
    EXPECT_EQ(m.position, at);
    // The second vector passed in is stored at byte 16 of the pickup's pvars.
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, row, 16), v);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
    // A fixed tilt of a quarter of pi, 45 degrees.
    EXPECT_EQ(m.rotation.y.to_host(), 0.7853982f);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m.render_word, 0x1234u);
}

TEST(ShipFighter, TheFleetsFightersDropAmmoAndLeaveTheHintAlone) {
    struct Case {
        uint16_t cls;
        uint16_t a, b;
        int16_t hint;
    };
    // The last column is the hint slot's value after the explosion: the first class sets it to -1,
    // while the fleet's class leaves it at 0.
    const Case cases[] = {{kShipFighterClass, kShipFighterPickupCommon, kShipFighterPickupRare, -1},
                          {kShipFighterFleetClass, 228, 224, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        bool seen_a = false, seen_b = false;
        // Which pickup drops depends on the seed. Each run must drop exactly one, and the twelve
        // runs together must show both kinds.
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            ShipFighterRig r;
            r.ctx.seed = seed * 7919u;
            r.moby(kSfFirst).class_id = c.cls;
            // Cleared so that events from the rig's setup are not counted with those of the
            // explosion.
            r.game().moby_events.clear();
            ship_fighter_explode(r.ctx, kSfFirst, shf_st::kGone);
            const size_t a = r.count_class(c.a), b = r.count_class(c.b);
            EXPECT_EQ(a + b, 1u);
            seen_a |= a == 1;
            seen_b |= b == 1;
            EXPECT_EQ(hint_slot(r.game(), 86).shown, c.hint);
            size_t gone = 0;
            for (const MobyEvent& e : r.game().moby_events) gone += e.slot == kSfFirst && e.sound == 1 && e.kind == 0;
            EXPECT_EQ(gone, 1u);
            EXPECT_EQ(r.moby(kSfFirst).state, shf_st::kGone);
        }
        EXPECT_TRUE(seen_a && seen_b);
    }
}

// ---- A headless run ------------------------------------------------------------------------

// Four path fighters on the attack path, two formation fighters holding
// their slots ahead of a moving hero; hits now and then, one by the escort.
struct ShipFighterRun {
    ShipFighterRig rig;
    ShipFighterRun() {
        for (uint64_t k : {uint64_t{1}, uint64_t{2}}) {
            const uint64_t row = test::kDadFirstFighter + k;
            MobyRecord& f = rig.moby(row);
            pvar_extend(rig.ctx.table, row, 720);
            f.state = shf_st::kFormation;
            f.flags = 0;
            f.always_active = 1;
            // Both formation fighters start out catching up, so the run also covers that phase and
            // its end.
            f.scene_state = 1;
        }
        // Row 2 is the attacker named in the hits below; class 172 makes it the escort.
        rig.moby(2).class_id = 172;
    }
    void tick(uint64_t t) {
        // Tick 0 runs as frame 1, which avoids the frame on which no trail hook is queued.
        rig.frame = t + 1;
        const float a = float(t) * 0.01f;
        // The hero circles (512, 512) at radius 100, about one unit per tick. 600 ticks make 6
        // radians, just short of a full turn.
        rig.hero_at(512.0f + 100.0f * std::cos(a), 512.0f + 100.0f * std::sin(a), 80.0f);
        // The added quarter turn points the view along the circle, in the direction the hero
        // moves.
        rig.ctx.hero.view_angles = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.1f),
                                    Ps2Float::from_host(a + 1.5707964f)};
        // Hits fall at ticks 50, 147, 244, 341, 438 and 535, on path fighters 0, 1, 2, 3, 0 and 1.
        if (t % 97 == 50) rig.hit(test::kDadFirstPathFighter + (t / 97) % 4, 1, 2);
        if (t == 400) rig.hit(test::kDadFirstFighter + 1, 1, 2);
        // The tick order is part of the pinned result: the rows draw from one seed, so swapping
        // the loops would change the digests.
        for (uint64_t k = 0; k < test::kDadPathFighters; ++k) rig.tick(test::kDadFirstPathFighter + k);
        for (uint64_t k : {uint64_t{1}, uint64_t{2}}) rig.tick(test::kDadFirstFighter + k);
    }
};

void ship_fighter_digest(Digest& d, const std::unique_ptr<ShipFighterRun>& r) {
    const GameState& g = r->rig.game();
    d.add(r->rig.ctx.seed, uint64_t(g.moby_events.size()), uint64_t(g.deferred.calls.size()));
    for (const auto& [k, v] : g.console_globals) d.add(k, v);
    const MobyArray& t = r->rig.ctx.table;
    // Every row is added with its raw pvars, so a changed field layout alters the digests even
    // when the flight looks the same.
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].pvars);
}

// The 600 here and the name belong with the tick count and the name used in the headless test, so
// change them together.
const test::GoldenDigests kShipFighterGoldens[] = {
    {"ShipFighter", 600, 0xa6b4f32b49474796,
     {0x1824473ae6195b50, 0x71c1705b56ad487e, 0xad180c18f0562d4f, 0x9116964f0a2834cb, 0x398e7eb3dc37ee01,
      0x03811da37c24c74c, 0x8a0f44db2c3d0063, 0xcefb9a8505945744, 0xbaf4f1ba4a8d7d3a, 0x4dea285fe97e416b,
      0x76ed85083f15ce3c}},
};

TEST(ShipFighterHeadless, FliesShootsAndExplodesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShipFighterRun>(); };
    const auto tick = [](std::unique_ptr<ShipFighterRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ship_fighter_digest, 600);
    // Two fresh runs are compared before the pinned values are, which tells a run that does not
    // repeat from one whose behaviour has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ship_fighter_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShipFighterGoldens, "ShipFighter", digests));
    // Guards against a run that stands still: nearly every digest must differ from the others.
    EXPECT_GE(test::distinct_digests(digests), 590u);
    // The digests show nothing of the states in between, so a further run is stepped by hand to
    // prove that fighters hid and shots were fired.
    auto r = build();
    size_t shots = 0, hidden = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        tick(r, t);
        for (uint64_t k = 0; k < test::kDadPathFighters; ++k)
            hidden += r->rig.moby(test::kDadFirstPathFighter + k).state == shf_st::kHidden;
        // The largest count of any tick is kept, so shots need not still be there at the end.
        shots = std::max(shots, r->rig.count_class(1017));

    }
    EXPECT_GT(hidden, 0u);
    EXPECT_GT(shots, 0u);
    EXPECT_EQ(r->rig.moby(test::kDadFirstFighter + 1).state, shf_st::kGone);
    // This fighter is never hit, so it must hold its formation to the end, while its neighbour is
    // gone after the hit at tick 400.
    EXPECT_EQ(r->rig.moby(test::kDadFirstFighter + 2).state, shf_st::kFormation);
    // The run files seven hits, six on path fighters and one on a formation fighter; at least five
    // pickups must remain in the table.
    EXPECT_GE(r->rig.count_class(1218) + r->rig.count_class(1220), 5u);
}

}  // namespace
}  // namespace qz::game
