// The path-riding follower of level 13: the start (its measured path), the
// ride on an early leader, the removed and missing leader, the catch-up ticks
// and the ride along the path, going on alone, the path step against a plain
// model, a path of one point, and a headless run to the end of the path.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/small.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zsp = zidedi_small_pvar;
namespace zss = zidedi_small_state;

// Both are row numbers in the moby table. The follower stores its leader as a row, so the
// constants also serve as pvar values.
constexpr uint64_t kFollowerLeader = 1, kFollower = 2;

// Six points: along x, a turn to y, a climb, and back in x.
PathPoints follower_path() {
    // The segment lengths are 4, 4, 3, 4 and 6, and the closing one from (2, 3, 4) back to the
    // origin is the square root of 29.
    const std::vector<std::array<float, 3>> at = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 3, 0}, {8, 3, 4}, {2, 3, 4}};
    PathPoints p;
    // The 9 in the fourth lane equals none of those lengths, so a measured point can be told from
    // one the start never touched.
    for (const auto& a : at) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(9.0f)});
    return p;
}

// One leader in row 1, one follower in row 2 and a single path at index 0. The leader is never
// updated here: tests write its state and position by hand and tick only the follower.
struct FollowerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 4);
    uint64_t frame = 1;
    FollowerRig() {
        level.game.current_level = 13;
        level.game.path_table = {follower_path()};
        MobyRecord& lead = m(kFollowerLeader);
        lead.class_id = 100;
        lead.state = 0;
        // The odd fourth lane of 2 lets the start test see that a ride on an early leader copies
        // the whole vector and not just x, y and z.
        lead.position = {f(1.0f), f(0.5f), f(0.0f), f(2.0f)};
        add(kFollower, kFollowerLeader, 0);
    }
    void add(uint64_t row, uint32_t leader, int32_t path) {
        MobyRecord& s = m(row);
        s.class_id = kZidediSmallClass;
        s.state = zss::kStart;
        // Only the leader and path words are there at first; the start tick grows the block to its
        // full size. Tests therefore set segment, progress and ticks after a first tick, but
        // leader and path before it.
        s.pvars.assign(8, 0);
        pvar_write_u32(level.table, row, zsp::kLeader, leader);
        pvar_write_u32(level.table, row, zsp::kPath, static_cast<uint32_t>(path));
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    int32_t i32(uint64_t at, uint64_t row = kFollower) {
        return static_cast<int32_t>(pvar_read_u32(level.table, row, at));
    }
    float f32(uint64_t at, uint64_t row = kFollower) { return pvar_read_word(level.table, row, at).to_host(); }
    void put(uint64_t at, uint32_t v, uint64_t row = kFollower) { pvar_write_u32(level.table, row, at, v); }
    void put_f(uint64_t at, float v, uint64_t row = kFollower) { pvar_write_f32(level.table, row, at, f(v)); }
    // Each call builds a new context and uses up one frame number, so ticking two rows moves the
    // frame on by two.
    void tick(uint64_t row = kFollower) {
        ServicesContext ctx = level.context(frame++);
        zidedi_small_update(ctx, row);
    }
    void lead_at(float x, float y, float z) { m(kFollowerLeader).position = {f(x), f(y), f(z), f(0.0f)}; }
    std::array<float, 3> at(uint64_t row = kFollower) {
        const Ps2Vec& p = m(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
};

TEST(ZidediSmall, StartMeasuresThePathAndRidesAnEarlyLeader) {
    for (const uint8_t leader_state : {0, 3, 6}) {
        FollowerRig r;
        r.m(kFollowerLeader).state = leader_state;
        // Cleared so that the 255 expected below must have been written by the start tick.
        r.m(kFollower).activation_distance = 0;
        // A single tick is enough: the start measures the path, switches to riding and already
        // takes the leader's position.
        r.tick();
        EXPECT_EQ(r.m(kFollower).pvars.size(), zsp::kBlock);
        EXPECT_EQ(r.m(kFollower).state, zss::kRiding);
        EXPECT_EQ(r.m(kFollower).activation_distance, 255);
        EXPECT_EQ(r.m(kFollower).position, r.m(kFollowerLeader).position) << "all four lanes, leader state " << int(leader_state);
        EXPECT_EQ(r.i32(zsp::kTicks), 0) << "the count waits for the leader";
        // Each point's fourth lane: the distance to the next, the last to point 0.
        const PathPoints& p = r.level.game.path_table[0];
        // The last value closes the loop: from (2, 3, 4) to (0, 0, 0) is sqrt(4 + 9 + 16), about
        // 5.39.
        const float want[6] = {4.0f, 4.0f, 3.0f, 4.0f, 6.0f, std::sqrt(4.0f + 9.0f + 16.0f)};
        for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(p[i].w.to_host(), want[i]) << "point " << i;
    }
}

// Having no leader and losing one end differently: without a leader row the follower stays in the
// riding state, unmoved and uncounted, while a leader in a removed state takes the follower with
// it.
TEST(ZidediSmall, AMissingOrRemovedLeader) {
    struct Case {
        const char* what;
        uint32_t leader;
        uint8_t leader_state;
        uint8_t follower_after;
    };
    const Case cases[] = {
        {"no leader (-1)", 0xffffffffu, 7, zss::kRiding},
        {"a leader row past the table", 9, 7, zss::kRiding},
        {"a removed level moby", kFollowerLeader, 253, moby_state::kRemovedStatic},
        {"a freed moby", kFollowerLeader, 254, moby_state::kRemovedStatic},
    };
    for (const Case& c : cases) {
        FollowerRig r;
        r.put(zsp::kLeader, c.leader);
        r.m(kFollowerLeader).state = c.leader_state;
        const Ps2Vec before = r.m(kFollower).position;
        // The first tick is the start and the second an ordinary one, so the outcome has to hold
        // beyond the start.
        r.tick();
        r.tick();
        EXPECT_EQ(r.m(kFollower).state, c.follower_after) << c.what;
        EXPECT_EQ(r.m(kFollower).position, before) << c.what;
        EXPECT_EQ(r.i32(zsp::kTicks), 0) << c.what;
    }
}

// During the catch-up ticks the leader's nearest path point is taken whatever the follower's own
// progress. Only once the count has reached the limit must that point lie farther along.
TEST(ZidediSmall, CatchUpTicksCopyTheLeadersPointEvenBehind) {
    FollowerRig r;
    r.tick();
    r.m(kFollowerLeader).state = 7;
    // Puts the follower well ahead, on segment 3, while the leader's point is on segment 0. A
    // forward-only rule would already refuse the first of these ticks.
    r.put(zsp::kSegment, 3);
    r.put_f(zsp::kProgress, 2.5f);
    r.lead_at(2.0f, 0.5f, 0.0f);  // nearest point (2, 0, 0), segment 0
    for (int32_t n = 1; n <= kZidediSmallCatchUpTicks; ++n) {
        r.tick();
        EXPECT_EQ(r.m(kFollower).state, zss::kRiding) << "tick " << n;
        EXPECT_EQ(r.i32(zsp::kSegment), 0) << "tick " << n;
        EXPECT_EQ(r.i32(zsp::kTicks), n);
    }
    EXPECT_EQ(r.at(), (std::array<float, 3>{2.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(r.f32(zsp::kProgress), 2.0f);
    // Tick 30: the point neither on a later segment nor farther on it.
    r.tick();
    EXPECT_EQ(r.m(kFollower).state, zss::kAlone);
    EXPECT_EQ(r.at(), (std::array<float, 3>{2.0f, 0.0f, 0.0f})) << "the switching tick does not move";
}

// Progress is ordered by segment first and by distance along it second, and must strictly grow.
// The leader at (8.2, 1, 0) gives segment 2 at distance 1, which counts as ahead of segment 1 at
// distance 2; an equal point does not.
TEST(ZidediSmall, AfterTheCatchUpTicksOnlyProgressKeepsTheRide) {
    struct Case {
        const char* what;
        std::array<float, 3> leader;
        uint8_t state;
        int32_t segment;
    };
    // The follower on segment 1 at progress 2 (the point (6, 0, 0)).
    const Case cases[] = {
        {"farther on the same segment", {7.0f, 0.4f, 0.0f}, zss::kRiding, 1},
        {"a later segment", {8.2f, 1.0f, 0.0f}, zss::kRiding, 2},
        {"at the same point", {6.0f, 0.4f, 0.0f}, zss::kAlone, 1},
        {"behind on the same segment", {5.0f, 0.4f, 0.0f}, zss::kAlone, 1},
        {"an earlier segment", {1.0f, 0.4f, 0.0f}, zss::kAlone, 1},
        {"beyond the search's reach", {300.0f, 0.0f, 0.0f}, zss::kAlone, 1},
    };
    for (const Case& c : cases) {
        FollowerRig r;
        r.tick();
        r.m(kFollowerLeader).state = 40;
        // Starts the count at its limit, so the very next tick applies the progress rule instead
        // of copying.
        r.put(zsp::kTicks, kZidediSmallCatchUpTicks);
        r.put(zsp::kSegment, 1);
        r.put_f(zsp::kProgress, 2.0f);
        // For the leader at x = 300 the closest path point would be the corner (8, 0, 0), which is
        // ahead of the follower. Going alone there shows that the search found nothing, not that
        // it found a point behind.
        r.lead_at(c.leader[0], c.leader[1], c.leader[2]);
        r.tick();
        EXPECT_EQ(r.m(kFollower).state, c.state) << c.what;
        // A refused point must leave the stored segment alone: the leader on segment 0 still
        // leaves 1 here.
        EXPECT_EQ(r.i32(zsp::kSegment), c.segment) << c.what;
    }
}

// The path as a polyline: the point x further on from a point on segment s,
// crossing at most one boundary (a model written from the path's shape).
std::array<float, 3> along_model(const std::vector<std::array<float, 3>>& pts, uint64_t s, float q, float x) {
    auto seg = [&](uint64_t i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        const float len = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        return len;
    };
    float d = q + x;
    uint64_t i = s;
    // The comparison is strict, so a sum equal to the length stays on its segment: 3.75 + 0.25 on
    // segment 1 gives the corner (8, 0, 0), still as segment 1.
    if (d > seg(i)) {
        d -= seg(i);
        i = (i + 1) % pts.size();
    }
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % pts.size()];
    const float len = seg(i);
    // If the remainder exceeds the next segment's length, k passes 1 and the point runs on in a
    // straight line: 2 + 7 on segment 1 leaves 5 on segment 2, whose length is 3, giving (8, 5,
    // 0). The zero check avoids dividing by an empty segment.
    const float k = len > 0 ? d / len : 0.0f;
    return {a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k};
}

TEST(ZidediSmall, PathStepMatchesAPlainModelOverOneBoundary) {
    const std::vector<std::array<float, 3>> pts = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 3, 0}, {8, 3, 4}, {2, 3, 4}};
    FollowerRig r;
    // The start tick has to run first, because it writes the segment lengths into the path's
    // fourth lanes, which the returned w is compared with below.
    r.tick();
    struct Case {
        int32_t s;
        float q, x;
        int32_t segment;
    };
    const Case cases[] = {
        {0, 1.0f, 0.25f, 0}, {0, 3.9f, 0.25f, 1}, {1, 3.75f, 0.25f, 1}, {2, 0.0f, 2.5f, 2},
        {2, 2.9f, 0.25f, 3}, {3, 3.5f, 3.0f, 4},  {1, 2.0f, 5.0f, 2},  {2, 1.0f, 0.0f, 2},
        {1, 2.0f, 7.0f, 2},  // past the next segment too: one boundary only
    };
    for (const Case& c : cases) {
        // A step of zero turns the segment and distance into the starting point. For segment 3 at
        // 3.5 that is (8, 3, 3.5), and a step of 3 then leaves 2.5 on segment 4, at (5.5, 3, 4).
        const auto start = along_model(pts, uint64_t(c.s), c.q, 0.0f);
        const Ps2Vec from{f(start[0]), f(start[1]), f(start[2]), f(0.0f)};
        ServicesContext ctx = r.level.context(1);
        const ZidediSmallStep got = zidedi_small_path_step(ctx, c.x, from, 0, c.s, 1);
        const auto want = along_model(pts, uint64_t(c.s), c.q, c.x);
        EXPECT_EQ(got.segment, c.segment) << "s " << c.s << " q " << c.q << " x " << c.x;
        EXPECT_NEAR(got.position.x.to_host(), want[0], 1e-5f) << "s " << c.s << " q " << c.q;
        EXPECT_NEAR(got.position.y.to_host(), want[1], 1e-5f) << "s " << c.s << " q " << c.q;
        EXPECT_NEAR(got.position.z.to_host(), want[2], 1e-5f) << "s " << c.s << " q " << c.q;
        EXPECT_EQ(got.position.w, r.level.game.path_table[0][uint64_t(got.segment)].w) << "the segment's length";
    }
    // A point off the path is projected onto the segment first.
    ServicesContext ctx = r.level.context(1);
    // The point (1, 2, -1) drops to (1, 0, 0) on segment 0, and the step of 1 then leads to (2, 0,
    // 0).
    const ZidediSmallStep off = zidedi_small_path_step(ctx, 1.0f, Ps2Vec{f(1.0f), f(2.0f), f(-1.0f), f(0)}, 0, 0, 1);
    EXPECT_EQ(off.position.x.to_host(), 2.0f);
    EXPECT_EQ(off.position.y.to_host(), 0.0f);
}

TEST(ZidediSmall, NextPointsAndPathPoints) {
    struct Case {
        int32_t c, s, a, next;
    };
    // Stepping wraps both ways: with six points, 5 goes forward to 0 and 0 goes back to 5. With a
    // single point, 0 leads to itself.
    const Case cases[] = {{6, 5, 1, 0}, {6, 5, -1, 4}, {6, 0, 1, 1}, {6, 0, -1, 5}, {6, 2, 1, 3}, {6, 2, -1, 1}, {1, 0, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(zidedi_small_next_point(c.c, c.s, c.a), c.next) << c.c << " " << c.s << " " << c.a;
    // No tick is needed, since the lookups are compared with the table's own entries, measured or
    // not.
    FollowerRig r;
    const GameState& g = r.level.game;
    EXPECT_EQ(zidedi_small_path_point(g, 0, -3), g.path_table[0][0]) << "a negative index reads point 0";
    EXPECT_EQ(zidedi_small_path_point(g, 0, 5), g.path_table[0][5]);
    EXPECT_EQ(zidedi_small_path_point(g, 0, 6), Ps2Vec{}) << "past the points";
    EXPECT_EQ(zidedi_small_path_point(g, 1, 0), Ps2Vec{}) << "a path the table does not hold";
}

TEST(ZidediSmall, AloneToTheLastPointThenAtTheEnd) {
    FollowerRig r;
    r.tick();
    r.m(kFollowerLeader).state = 7;
    r.put(zsp::kTicks, 100);
    // Setting the state by hand skips the ride. Position and segment must then agree: point 3 is
    // where segment 3, the climb, begins.
    r.m(kFollower).state = zss::kAlone;
    r.m(kFollower).position = r.level.game.path_table[0][3];
    r.put(zsp::kSegment, 3);
    r.tick();
    EXPECT_EQ(r.at(), (std::array<float, 3>{8.0f, 3.0f, 0.25f}));
    EXPECT_EQ(r.i32(zsp::kSegment), 3);
    EXPECT_FLOAT_EQ(r.f32(zsp::kProgress), 0.25f) << "the distance to the segment's first point";
    int ticks = 1;
    // The limit of 200 makes a follower that never reaches the end fail the count below instead of
    // hanging the test.
    while (r.m(kFollower).state == zss::kAlone && ticks < 200) {
        r.tick();
        ++ticks;
    }
    // 4 to the climb's top and 6 back in x are 40 steps of 0.25; the 41st
    // crosses the last point onto the segment that leads back to point 0, and
    // the next tick sees the last segment.
    EXPECT_EQ(ticks, 42);
    EXPECT_EQ(r.m(kFollower).state, zss::kAtEnd);
    EXPECT_EQ(r.i32(zsp::kSegment), 5);
    // The share of the last segment covered by one step, about 0.046, which puts the follower near
    // (1.907, 2.861, 3.814). The tick that notices the end therefore adds no movement of its own.
    const float k = 0.25f / std::sqrt(29.0f);
    EXPECT_NEAR(r.at()[0], 2.0f - 2.0f * k, 1e-4f);
    EXPECT_NEAR(r.at()[1], 3.0f - 3.0f * k, 1e-4f);
    EXPECT_NEAR(r.at()[2], 4.0f - 4.0f * k, 1e-4f);
}

TEST(ZidediSmall, APathOfOnePointEndsAtOnceAndNoPathOnlyCounts) {
    FollowerRig one;
    one.level.game.path_table = {{Ps2Vec{f(3.0f), f(1.0f), f(0.0f), f(0.0f)}}};
    one.tick();
    EXPECT_EQ(one.level.game.path_table[0][0].w.to_host(), 0.0f);
    one.m(kFollowerLeader).state = 7;
    one.m(kFollower).state = zss::kAlone;
    one.tick();
    EXPECT_EQ(one.m(kFollower).state, zss::kAtEnd) << "segment 0 is not below 0";

    // The table holds only path 0, so -1 and 1 miss it on either side.
    for (const int32_t path : {-1, 1}) {
        FollowerRig none;
        // Must come before the first tick, as that is when the path would be measured.
        none.put(zsp::kPath, static_cast<uint32_t>(path));
        none.tick();
        none.m(kFollowerLeader).state = 7;
        // Forty ticks go past the catch-up limit, yet the follower keeps riding: without a path
        // the progress rule never sends it off alone.
        for (int i = 0; i < 40; ++i) none.tick();
        EXPECT_EQ(none.m(kFollower).state, zss::kRiding) << "path " << path;
        EXPECT_EQ(none.i32(zsp::kTicks), 40) << "path " << path;
        EXPECT_EQ(none.level.game.path_table[0][0].w.to_host(), 9.0f) << "no path measured";
    }
}

TEST(ZidediSmall, TheRegistryRowRunsTheFollower) {
    // Compares function addresses, which ties the registry to the same routine the tests above
    // call directly.
    EXPECT_EQ(test::only_row_routine("U480 1403"), &zidedi_small_update);
}

// ---- Headless ----------------------------------------------------------------------

// A leader that waits 40 ticks, moves on (state 7) and walks the path's first
// three segments at 0.1 a tick, then stops; its follower rides with it and
// goes on alone to the end. A second follower of a leader that is removed at
// tick 250. 600 ticks.
struct FollowerRun {
    FollowerRig rig;
    // Adds a second pair, leader in row 3 and follower in row 4, on the same path 0 as the first.
    FollowerRun() {
        rig.m(3).class_id = 100;
        rig.m(3).state = 2;
        rig.m(3).position = {f(-1.0f), f(4.0f), f(0.0f), f(0.0f)};
        rig.add(4, 3, 0);
    }
    void tick(uint64_t t) {
        MobyRecord& lead = rig.m(kFollowerLeader);
        if (t == 40) lead.state = 7;
        // At t = 120 the leader reaches x = 8 and at t = 150 y = 3. The extra 0.3 in y keeps it
        // off the path, so its nearest point has to be searched for; once that point stops
        // advancing, the follower goes on alone.
        if (t > 40 && t <= 150) {
            const float d = 0.1f * static_cast<float>(t - 40);
            const float x = d < 8.0f ? d : 8.0f;
            const float y = d < 8.0f ? 0.0f : d - 8.0f;
            lead.position = {f(x), f(y + 0.3f), f(0.0f), f(0.0f)};
        }
        if (t == 250) rig.m(3).state = moby_state::kRemovedStatic;
        // The leaders are changed before the followers run, so a new state or position is seen in
        // the same tick.
        rig.tick(kFollower);
        rig.tick(4);
    }
};

// Covers the path table as well as the records, since the start writes lengths into it. Adding a
// field or changing the order here changes the digests, and the pinned values with them.
void follower_digest(Digest& d, const std::unique_ptr<FollowerRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.pvars, m.activation_distance);
    d.add(r->rig.level.game.path_table, r->rig.level.seed);
}

// Name and tick count go with the headless test below, which passes the same name and runs 600
// ticks.
const test::GoldenDigests kFollowerGoldens[] = {
    {"ZidediFollowers", 600, 0x330eb04b688305ec,
     {0x10f02489ebeb4267, 0x6f512fc316c52cac, 0x02b993e0b17aae2b, 0xcd406c44e4628cec, 0x4ca077ad84a19173,
      0x2b1248a146eb4429, 0xebb1e1da582e0fd1, 0x907c67c6575cef4a, 0x717dad141b1a0a85, 0xf0bd740bcec32fc4,
      0x98ed26573d8ad10d}},
};

// Two separately built runs must agree with each other before the pinned values are compared,
// which tells an unrepeatable run from a changed one.
TEST(ZidediSmallHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FollowerRun>(); };
    const auto tick = [](std::unique_ptr<FollowerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, follower_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, follower_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFollowerGoldens, "ZidediFollowers", digests));
    // Keeps a run in which nearly nothing moves from passing just because it is repeatable.
    EXPECT_GT(test::distinct_digests(digests), 100u);
    // A further run outside the harness, to look at the final records, which the digests do not
    // show.
    FollowerRun end;
    for (uint64_t t = 0; t < 600; ++t) end.tick(t);
    EXPECT_EQ(end.rig.m(kFollower).state, zss::kAtEnd);
    EXPECT_EQ(end.rig.m(4).state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
