// The racers' track routines: the pass rule (2 ahead, 4 behind, bearing from
// the moby, distance from the track position), up to 1024 points in one tick,
// the branch draw and its percentage, the rejoin five past the nearest
// main-path point, the boost pads (race timer, cooldown, the two pad boxes,
// two pads at once), the jump arc's length walk (an empty path, an index
// outside the path), its goal speed against a plain model, and every routine
// called with a second block layout.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// The table slot of the racer under test in these rigs. The pad tests put other mobies in slots 2
// to 7, so a change here must keep clear of them.
constexpr uint64_t kTrackRacer = 1;

// A layout of the test's own: other offsets, a u16 landing index, jumps on
// the main path too, branches above 10.0 taken above 30 %, entry w - 11.
constexpr RacerPathLayout kOtherLayout{
    .gate = 0,
    .path_index = 0x2c0,
    .compare = 0x290,
    .hold = 0x2c8,
    .waypoint = 0x2f4,
    .marker = 0x2f0,
    .marker_i16 = 1,
    .point = 0x270,
    .done = 0x2e4,
    .track = 0x260,
    .branches = 0x294,
    .cruise = 0x2b4,
    .boost = 0x2b8,
    .speed = 0x2bc,
    .turn_rate = 0x2c4,
    .boost_countdown = 0x2f6,
    .pad_cooldown = 0x2dc,
    .branch_threshold = Ps2Float::from_host(10.0f),
    .branch_percent = 30,
    .branch_base = 11,
};

// A seed whose next draw gives the wanted value mod 100.
uint32_t track_seed_for(uint32_t want) {
    // A plain search from seed 1 upward. It returns the seed before the step, so a routine that
    // steps the seed once draws exactly `want`. The loop has no bound of its own, so `want` must
    // be below 100: a larger value would never match and the search would not end.
    for (uint32_t s = 1;; ++s)
        if (rand_field15(rand_step(s)) % 100u == want) return s;
}

// Points run along x from 0 with y 0 and z 10, and all carry the same w. A count of 0 gives an
// empty path, which several tests rely on. The z of 10 matches the height that place() writes, so
// paths and racer are level unless a test moves one of them.
PathPoints track_line(int n, float step, float w = 0.0f) {
    PathPoints p;
    for (int k = 0; k < n; ++k) p.push_back(v4(step * static_cast<float>(k), 0, 10, w));
    return p;
}

// A small level with one racer whose block is zeroed, plus accessors that go through the offsets
// of the layout under test. The layout is held by reference, so a layout passed in must outlive
// the rig and must not be a temporary.
struct TrackRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 0);
    const RacerPathLayout& L;
    explicit TrackRig(const RacerPathLayout& layout = kRoriveRacerLayout) : L(layout) {
        level.table[kTrackRacer].class_id = kRoriveRacerClass;
        // The size matters to the tests: 0x400 bytes make 0x3fc the last whole word, and the
        // branch test places an entry exactly there.
        level.table[kTrackRacer].pvars.assign(0x400, 0);
    }
    MobyRecord& racer() { return level.table[kTrackRacer]; }
    void set_u32(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kTrackRacer, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kTrackRacer, at, f(v)); }
    uint32_t u32(uint64_t at) { return pvar_read_u32(level.table, kTrackRacer, at); }
    uint16_t u16(uint64_t at) { return pvar_read_u16(level.table, kTrackRacer, at); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kTrackRacer, at).to_host(); }
    // The moby's own position (x, y) and the stored track position (tx, ty) are set apart, so a
    // test can give them different values and show which of the two a routine reads. The heading
    // is in radians.
    void place(float x, float y, float tx, float ty, float heading) {
        racer().position = v4(x, y, 10, 0);
        racer().rotation.z = f(heading);
        pvar_write_vec4(level.table, kTrackRacer, L.track, v4(tx, ty, 10, 0));
    }
    // Puts the racer on a path with `point` as its next point. It counts as being on the main path
    // when `path` equals `main`. The cast keeps the bits of a negative index, so -1 can be stored
    // as an invalid path.
    void on(int32_t path, uint16_t point, int32_t main = 0) {
        set_u32(L.path_index, static_cast<uint32_t>(path));
        set_u32(L.compare, static_cast<uint32_t>(main));
        pvar_write_u16(level.table, kTrackRacer, L.waypoint, point);
    }
    // Calls one routine for the racer with a context made for that call. A returned value is
    // dropped, so tests that need a result build their own context and call the routine directly.
    template <class F>
    void run(F routine) {
        ServicesContext ctx = level.context(1);
        routine(ctx, kTrackRacer, L);
    }
};

// The target starts at point 1, at x = 10, except in the wrap case. After a pass the next point is
// more than 2 ahead or more than 4 behind, so the walk stops there and one step of the index shows
// the decision.
TEST(RacerFollowPath, PassRule) {
    struct Case {
        const char* what;
        float x, tx, heading;
        uint16_t start, want;
    };
    const float pi = 3.14159265f;
    // The last cases separate the two positions. With the moby at 12 and the track at 7, the point
    // at 10 is behind the moby and 3 from the track, so it passes; a bearing from the track would
    // put it 3 ahead and keep it. A heading of 2 pi - 0.1 is only 0.1 off the bearing once
    // wrapped; unwrapped it would count as behind, and 3 is within 4.
    const Case cases[] = {
        {"ahead 1.5 passes", 8.5f, 8.5f, 0.0f, 1, 2},
        {"ahead exactly 2 passes", 8.0f, 8.0f, 0.0f, 1, 2},
        {"ahead 3 stays", 7.0f, 7.0f, 0.0f, 1, 1},
        {"behind 3 passes", 13.0f, 13.0f, 0.0f, 1, 2},
        {"behind exactly 4 passes", 14.0f, 14.0f, 0.0f, 1, 2},
        {"behind 4.5 stays", 14.5f, 14.5f, 0.0f, 1, 1},
        {"heading away: behind", 7.0f, 7.0f, pi, 1, 2},
        {"90 degrees off counts as behind", 7.0f, 7.0f, pi * 0.5f, 1, 2},
        {"the heading taken the short way round", 7.0f, 7.0f, 2.0f * pi - 0.1f, 1, 1},
        {"bearing from the moby, distance from the track", 12.0f, 7.0f, 0.0f, 1, 2},
        {"distance from the track, not the moby", 9.0f, 5.0f, 0.0f, 1, 1},
        {"the last point wraps to the first", 30.0f, 30.0f, 0.0f, 3, 0},
    };
    for (const Case& c : cases) {
        TrackRig r;
        r.level.game.path_table = {track_line(4, 10.0f)};
        r.on(0, c.start);
        r.place(c.x, 0, c.tx, 0, c.heading);
        r.run(racer_follow_path);
        EXPECT_EQ(r.u16(r.L.waypoint), c.want) << c.what;
    }
}

// With all points at distance 0 nothing but the cap ends the walk. The index wraps on the way:
// 1024 steps on 3 points end at 1024 mod 3 = 1, and on 1024 points they come back to 0.
TEST(RacerFollowPath, AtMost1024PointsInOneTick) {
    struct Case {
        int points;
        uint16_t want;
    };
    // Every point under the racer: each one passes, up to 1024 of them.
    for (const Case& c : {Case{2000, 1024}, Case{3, 1024 % 3}, Case{1024, 0}}) {
        TrackRig r;
        PathPoints p(static_cast<size_t>(c.points), v4(5, 5, 10, 0));
        r.level.game.path_table = {p};
        r.on(0, 0);
        r.place(5, 5, 5, 5, 0);
        // The points have w 0, which is not above the branch threshold, so passing 1024 of them
        // must leave the random state as it was.
        const uint32_t seed = r.level.seed;
        r.run(racer_follow_path);
        EXPECT_EQ(r.u16(r.L.waypoint), c.want) << c.points;
        EXPECT_EQ(r.level.seed, seed) << "no branch marks, no draws";
    }
}

TEST(RacerFollowPath, InvalidOrEmptyPathStops) {
    // With two paths in the table, -1 and 2 lie outside it and 1 names the empty one. None of them
    // is the main path 0, yet the routine must not rejoin: both the path index and the point index
    // have to stay as they were.
    for (int32_t path : {-1, 2, 1}) {
        TrackRig r;
        r.level.game.path_table = {track_line(4, 10.0f), {}};
        r.on(path, 0, 0);
        r.place(0, 0, 0, 0, 0);
        r.run(racer_follow_path);
        EXPECT_EQ(r.u16(r.L.waypoint), 0) << path;
        EXPECT_EQ(static_cast<int32_t>(r.u32(r.L.path_index)), path);
    }
}

// A branch needs w above the threshold and a draw above the percentage, both strictly. The entry
// is w less the base, not below 0, with the fraction dropped: 13.9 - 11 = 2.9 gives entry 2, which
// holds path 3.
TEST(RacerFollowPath, BranchDrawAndPercentage) {
    struct Case {
        const char* what;
        const RacerPathLayout* layout;
        float w;
        uint32_t draw;
        int32_t want_path;
    };
    // Branch table: entry 0 path 1, entry 1 path 2, entry 2 path 3.
    const Case cases[] = {
        {"0 %: a draw of 0 keeps the main path", &kRoriveRacerLayout, 1.0f, 0, 0},
        {"0 %: a draw of 1 branches (entry 0)", &kRoriveRacerLayout, 1.0f, 1, 1},
        {"0 %: a draw of 99 branches", &kRoriveRacerLayout, 1.0f, 99, 1},
        {"w 2.7 takes entry 1", &kRoriveRacerLayout, 2.7f, 50, 2},
        {"w 0.5 is above 0: entry max(-0.5, 0) = 0", &kRoriveRacerLayout, 0.5f, 50, 1},
        {"30 %: a draw of 30 stays", &kOtherLayout, 12.5f, 30, 0},
        {"30 %: a draw of 31 takes entry 1", &kOtherLayout, 12.5f, 31, 2},
        {"threshold 10: w 10 is no branch", &kOtherLayout, 10.0f, 99, 0},
        {"w 13.9 takes entry 2", &kOtherLayout, 13.9f, 99, 3},
        {"an entry past the block: no branch (one draw all the same)", &kRoriveRacerLayout, 1000.0f, 99, 0},
        {"w 1e30: no branch", &kOtherLayout, 1e30f, 99, 0},
        {"the block's last word is an entry still (entry 90)", &kOtherLayout, 101.0f, 99, 2},
    };
    for (const Case& c : cases) {
        TrackRig r(*c.layout);
        PathPoints main = track_line(4, 10.0f);
        // The mark sits on point 1 while the racer starts on point 0. Point 0 lies under the racer
        // and passes, and the mark is read as point 1 becomes the next target.
        main[1].w = f(c.w);
        // The branches have their points 3 apart. After a switch the first point passes at once
        // and the second, 3 ahead, is beyond the pass distance of 2, so the index ends at 1 just
        // as it does on the main path.
        r.level.game.path_table = {main, track_line(5, 3.0f), track_line(6, 3.0f), track_line(7, 3.0f)};
        for (uint32_t k = 0; k < 3; ++k) r.set_u32(r.L.branches + 4 * k, k + 1);
        // For the other layout, w 101 less base 11 is entry 90, and 0x294 + 4 * 90 = 0x3fc. One
        // entry further would read past the block.
        r.set_u32(0x3fc, 2);  // the block's last word
        r.on(0, 0);
        r.place(0, 0, 0, 0, 0);
        // The seed is chosen so that the routine's first draw mod 100 is the wanted one. A draw
        // added before the branch draw would shift all these cases.
        r.level.seed = track_seed_for(c.draw);
        const uint32_t before = r.level.seed;
        r.run(racer_follow_path);
        EXPECT_EQ(static_cast<int32_t>(r.u32(r.L.path_index)), c.want_path) << c.what;
        // The draw depends on the mark alone. An entry that turns out to lie past the block still
        // uses up one random number, which keeps the sequence the same for whatever draws next.
        const bool marked = c.w > c.layout->branch_threshold.to_host();
        EXPECT_EQ(r.level.seed, marked ? rand_step(before) : before) << c.what << ": one draw per branch mark";
        // Point 1 on the main path lies 10 ahead; a branch restarts at its
        // first point, which lies under the racer and passes at once.
        EXPECT_EQ(r.u16(r.L.waypoint), 1) << c.what;
    }
}

// The new index is the nearest main point plus 5, wrapped at the main path's length: 6 + 5 = 11 on
// eight points gives 3. At x = 25 points 2 and 3 are equally near, and the lower index wins.
TEST(RacerFollowPath, BranchEndRejoinsFivePastTheNearestMainPoint) {
    struct Case {
        const char* what;
        float tx, ty;
        uint16_t want;
    };
    // Main path: eight points 10 apart on x; the branch ends at its third point.
    const Case cases[] = {
        {"nearest point 6 -> 11 mod 8", 61.0f, 3.0f, 3},
        {"nearest point 0 -> 5", -1.0f, 3.0f, 5},
        {"a tie goes to the first point (2) -> 7", 25.0f, 3.0f, 7},
    };
    // The nearest point counts from the track position when the end is reached.
    for (const Case& c : cases) {
        TrackRig r;
        // The last two points lie on the racer's track position, so starting from point 1 the walk
        // gets through to the end of the branch within a single call.
        PathPoints branch = {v4(0, 50, 10, 0), v4(c.tx, c.ty, 10, 0), v4(c.tx, c.ty, 10, 0)};
        r.level.game.path_table = {track_line(8, 10.0f), branch};
        r.on(1, 1, 0);
        r.place(c.tx, c.ty, c.tx, c.ty, 0);
        r.run(racer_follow_path);
        EXPECT_EQ(static_cast<int32_t>(r.u32(r.L.path_index)), 0) << c.what;
        // Rejoined at `want`, which lies far away: the walk stops there.
        EXPECT_EQ(r.u16(r.L.waypoint), c.want) << c.what;
    }
}

// An empty main path has no nearest point, so the five are not added: the racer goes back to path
// 0 with index 0, and the walk ends because there is nothing to follow.
TEST(RacerFollowPath, ABranchWithNoMainPointsRejoinsAtZero) {
    TrackRig r;
    r.level.game.path_table = {{}, {v4(0, 0, 10, 0), v4(0, 0, 10, 0)}};
    r.on(1, 0, 0);
    r.place(0, 0, 0, 0, 0);
    r.run(racer_follow_path);
    EXPECT_EQ(r.u32(r.L.path_index), 0u);
    EXPECT_EQ(r.u16(r.L.waypoint), 0);
}

// ---- Boost pads ----------------------------------------------------------------------------

struct PadRig : TrackRig {
    // Builds the chain that leads to a pad: the hero's reference names slot 2, two words in that
    // moby's block name the groups, and the groups list the pad slots. Breaking one link must mean
    // no boost, which the later tests check link by link.
    explicit PadRig(const RacerPathLayout& layout = kRoriveRacerLayout) : TrackRig(layout) {
        // Slot 2: the hero's referenced moby, groups 0 (front pads) and 1 (side pads).
        level.table[2].pvars.assign(0x50, 0);
        // The word at 0x44 picks the group of front pads and the one at 0x48 the group of side
        // pads.
        pvar_write_u32(level.table, 2, 0x44, 0);
        pvar_write_u32(level.table, 2, 0x48, 1);
        level.hero.reference = {1, 2};
        // Exactly the lowest race timer at which pads work with a time factor of 1; 179 is still
        // too early.
        level.hero.board_race_timer.values[0] = 180;
        level.game.groups.groups = {std::vector<uint16_t>{3, 4}, std::vector<uint16_t>{5, 6}};
        pvar_write_vec4(level.table, kTrackRacer, L.track, v4(50, 50, 10, 0));
        // Pads start far out of reach with an identity matrix. A test moves in just the pads it
        // needs, and their box axes then agree with the world axes.
        for (uint64_t s = 3; s <= 6; ++s) {
            level.table[s].class_id = s <= 4 ? kRoriveRacerFrontPad : kRoriveRacerSidePad;
            level.table[s].position = v4(500, 500, 0, 0);  // far away
            level.table[s].matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0),
                                     f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        }
    }
    // The offset is taken from the track position (50, 50, 10) that the constructor stored; it is
    // not read back. A test that moves the track has to set the pad's position itself.
    void pad(uint64_t s, float dx, float dy, float dz) { level.table[s].position = v4(50 + dx, 50 + dy, 10 + dz, 0); }
};

TEST(RacerBoostPads, PadBoxes) {
    struct Case {
        const char* what;
        uint64_t slot;
        float dx, dy, dz;
        bool boosts;
    };
    // Half sizes across, along and up are 0.5, 2.5 and 2.5 for a front pad, and 2.8, 1.4 and 0.5
    // for a side pad. A front pad's box is measured from a point 0.8 below its position: at 3.4
    // above the track it is 3.4 - 0.8 = 2.6 off and out, at -1.65 it is 2.45 off and in.
    const Case cases[] = {
        {"front pad 0.8 above the track", 3, 0.0f, 0.0f, 0.8f, true},
        {"front pad: across 0.49", 3, 0.49f, 0.0f, 0.8f, true},
        {"front pad: across 0.5 is out", 3, 0.5f, 0.0f, 0.8f, false},
        {"front pad: along 2.4", 3, 0.0f, 2.4f, 0.8f, true},
        {"front pad: along 2.5 is out", 3, 0.0f, 2.5f, 0.8f, false},
        {"front pad at the track's own height: 0.8 off, in", 3, 0.0f, 0.0f, 0.0f, true},
        {"front pad: up 2.6 from its point is out", 3, 0.0f, 0.0f, 3.4f, false},
        {"front pad: 2.45 below its point is in", 3, 0.0f, 0.0f, -1.65f, true},
        {"side pad at the track", 5, 0.0f, 0.0f, 0.0f, true},
        {"side pad: across 2.7", 5, 2.7f, 0.0f, 0.0f, true},
        {"side pad: across 2.85 is out", 5, 2.85f, 0.0f, 0.0f, false},
        {"side pad: along 1.3", 5, 0.0f, 1.3f, 0.0f, true},
        {"side pad: along 1.4 is out", 5, 0.0f, 1.4f, 0.0f, false},
        {"side pad: up 0.5 is out", 5, 0.0f, 0.0f, 0.5f, false},
    };
    for (const Case& c : cases) {
        PadRig r;
        r.pad(c.slot, c.dx, c.dy, c.dz);
        r.run(racer_boost_pads);
        // A hit adds 120 to the countdown and sets the cooldown to 60. A miss must leave both at
        // 0, so a pad that only starts the cooldown would fail here.
        EXPECT_EQ(r.u16(r.L.boost_countdown), c.boosts ? 120 : 0) << c.what;
        EXPECT_EQ(r.u32(r.L.pad_cooldown), c.boosts ? 60u : 0u) << c.what;
    }
}

TEST(RacerBoostPads, TurnedPadsMeasureAlongTheirOwnRows) {
    struct Case {
        const char* what;
        uint64_t slot;
        float c, s;          // the pad's turn: about z for the side pad, about x for the front pad
        float dx, dy, dz;    // pad - track
        bool boosts;
    };
    const float r = 0.70710677f;
    // Offsets are projected on the pad's matrix rows. At 45 degrees (1, -1) gives 0 on the first
    // row and 1.414 on the second, just over 1.4. The tilted front pad shows the order of steps:
    // 0.8 comes off the height before the turn, so 0.5 * 0.5 + 0.866 * 2.6 = 2.5017 is out. Taken
    // off afterwards it would be about 2.39 and in.
    const Case cases[] = {
        {"side pad turned 45 degrees: (1, 1) lies along its first row", 5, r, r, 1.0f, 1.0f, 0.0f, true},
        {"side pad turned 45 degrees: (1, -1) lies across, 1.41 > 1.4", 5, r, r, 1.0f, -1.0f, 0.0f, false},
        {"side pad turned 90 degrees: 2 along x is 2 across", 5, 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, false},
        {"side pad turned 90 degrees: 2 along y is in", 5, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f, true},
        {"front pad tilted 30 degrees: 2.5017 up its third row, out", 3, 0.8660254f, 0.5f, 0.0f, 0.5f, 3.4f, false},
        {"front pad tilted 30 degrees: 2.37 up its third row, in", 3, 0.8660254f, 0.5f, 0.0f, 0.3f, 3.4f, true},
    };
    for (const Case& c : cases) {
        PadRig p;
        MobyRecord& pad = p.level.table[c.slot];
        if (c.slot == 5) {
            // The turn about z: the first row is (c, s, 0) and the second (-s, c, 0). The first
            // row carries the side pad's wide limit of 2.8, the second its 1.4.
            pad.matrix = {f(c.c), f(c.s), f(0), f(0), f(-c.s), f(c.c), f(0), f(0),
                          f(0),   f(0),   f(1), f(0), f(0),    f(0),   f(0), f(1)};
        } else {
            pad.matrix = {f(1), f(0),    f(0),   f(0), f(0), f(c.c), f(-c.s), f(0),
                          f(0), f(c.s),  f(c.c), f(0), f(0), f(0),   f(0),    f(1)};
        }
        p.pad(c.slot, c.dx, c.dy, c.dz);
        p.run(racer_boost_pads);
        EXPECT_EQ(p.u16(p.L.boost_countdown), c.boosts ? 120 : 0) << c.what;
    }
}

TEST(RacerBoostPads, SidePadLimitsAreStrict) {
    struct Case {
        float x, y, z;
        bool boosts;
    };
    // From a track at the origin the offsets are exact: 1.4 along, 2.8
    // across and 0.5 up are all out.
    const Case cases[] = {{0.0f, 1.4f, 10.0f, false}, {2.8f, 0.0f, 10.0f, false}, {0.0f, 0.0f, 10.5f, false},
                          {2.79f, 1.39f, 10.49f, true}};
    for (const Case& c : cases) {
        PadRig p;
        // With x and y at 0 the difference equals the pad's own coordinate, with no rounding.
        // Around 50 the sum 50 + 1.4 is rounded, and the exact limit could fall on either side.
        // The height can stay at 10 because 10.5 - 10 is exact in binary.
        pvar_write_vec4(p.level.table, kTrackRacer, p.L.track, v4(0, 0, 10, 0));
        p.level.table[5].position = v4(c.x, c.y, c.z, 0);
        p.run(racer_boost_pads);
        EXPECT_EQ(p.u16(p.L.boost_countdown), c.boosts ? 120 : 0) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(RacerBoostPads, FrontPadNeedsItsDistanceWithin8) {
    // A pad whose matrix squeezes the offset: within the box, but 8.5 away.
    PadRig r;
    // The point 0.8 below the pad is 8.5 from the track, too far, although the matrix set next
    // shrinks the offset to 0.85 on the third row, well inside the box. At 8.7 the distance is 7.9
    // and the pad boosts. The same rig can be used twice because the miss starts no cooldown.
    r.pad(3, 0.0f, 0.0f, 9.3f);
    r.level.table[3].matrix[10] = f(0.1f);
    r.run(racer_boost_pads);
    EXPECT_EQ(r.u16(r.L.boost_countdown), 0);
    r.pad(3, 0.0f, 0.0f, 8.7f);
    r.run(racer_boost_pads);
    EXPECT_EQ(r.u16(r.L.boost_countdown), 120);
}

TEST(RacerBoostPads, TimerCooldownClassesAndTwoPads) {
    {
        PadRig r;
        r.level.hero.board_race_timer.values[0] = 179;
        r.pad(3, 0, 0, 0.8f);
        // A cooldown other than 0 shows that the race timer is checked first: the call returns
        // before the countdown of the cooldown, so it stays at 5.
        r.set_u32(r.L.pad_cooldown, 5);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "the first 180 frames of the race";
        EXPECT_EQ(r.u32(r.L.pad_cooldown), 5u) << "the cooldown waits too";
    }
    {
        PadRig r;
        r.pad(3, 0, 0, 0.8f);
        r.set_u32(r.L.pad_cooldown, 5);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u32(r.L.pad_cooldown), 4u);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "no pad while the cooldown runs";
        // The cooldown is counted down before the pads are looked at. From 1 it reaches 0 and the
        // pad boosts in the same call; checking the pads first would lose a tick.
        r.set_u32(r.L.pad_cooldown, 1);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 120) << "a cooldown of 1 ends at once";
    }
    {
        PadRig r;
        r.pad(3, 0, 0, 0.8f);
        // Two front pads and a side pad all contain the track position. The cooldown set by the
        // first hit must not shut out the others in the same call, so the old 10 grows to 370.
        r.pad(4, 0.2f, 0, 0.8f);
        r.pad(5, 0, 0, 0);
        pvar_write_u16(r.level.table, kTrackRacer, r.L.boost_countdown, 10);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 10 + 3 * 120) << "every pad boosts";
    }
    {
        PadRig r;
        // The classes are swapped between the groups, and each pad is placed where the box of its
        // new class would accept it. Only the class check can therefore turn them down.
        r.level.table[3].class_id = kRoriveRacerSidePad;  // a side pad in the front group
        r.pad(3, 0, 0, 0);
        r.level.table[5].class_id = kRoriveRacerFrontPad;
        r.pad(5, 0, 0, 0.8f);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "each group boosts only with its own class";
    }
    {
        PadRig r;
        r.pad(3, 0, 0, 0.8f);
        // The front group becomes -1 while the side group stays valid. The side pads are still far
        // away, so a boost here could come only from using the bad index.
        pvar_write_u32(r.level.table, 2, 0x44, 0xffffffffu);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "group -1";
    }
    // Covers a tag of 0, rows that name no usable moby, and a block that is too short. Slot 7 has
    // 0x48 bytes: the front group's word at 0x44 fits and reads as group 0, where a pad is in
    // reach, yet without the second word there is no boost at all.
    for (const HeroSlotRef ref : {HeroSlotRef{0, 2}, HeroSlotRef{1, 999}, HeroSlotRef{1, 9}, HeroSlotRef{1, 7}}) {
        PadRig r;
        r.pad(3, 0, 0, 0.8f);
        r.level.hero.reference = ref;
        r.level.table[7].pvars.assign(0x48, 0);  // too short for the second group word
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "no usable reference " << ref.tag << " " << ref.row;
    }
    {
        PadRig r;
        // The times scale with the frame time factor: at 2 the wait of 180 becomes 360, the boost
        // 240 and the cooldown 120. A race timer of 300 would pass an unscaled check, so it must
        // still refuse.
        r.level.game.frame_time_factor = f(2.0f);
        r.level.hero.board_race_timer.values[0] = 300;
        r.pad(3, 0, 0, 0.8f);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0) << "180 scaled frames at half speed: 360";
        r.level.hero.board_race_timer.values[0] = 360;
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 240);
        EXPECT_EQ(r.u32(r.L.pad_cooldown), 120u);
    }
    {
        PadRig r;
        r.pad(3, 0, 0, 0.8f);
        // 0xffc0 is 65472, and 120 more would be 65592, past what 16 bits hold. A plain add would
        // wrap to 56 and nearly end the boost; the sum is held at 0xffff instead.
        pvar_write_u16(r.level.table, kTrackRacer, r.L.boost_countdown, 0xffc0);
        r.run(racer_boost_pads);
        EXPECT_EQ(r.u16(r.L.boost_countdown), 0xffff) << "the countdown holds at its top";
    }
}

// ---- Jump start and arc --------------------------------------------------------------------

TEST(RacerJumpStart, MainPathGateAndLandingIndexWidth) {
    struct Case {
        const char* what;
        const RacerPathLayout* layout;
        int32_t path;
        uint32_t want_timer;
    };
    const Case cases[] = {
        {"own layout: no jump on the main path", &kRoriveRacerLayout, 0, 0},
        {"own layout: a jump on a branch", &kRoriveRacerLayout, 1, 1},
        {"other layout: a jump on the main path too", &kOtherLayout, 0, 1},
    };
    for (const Case& c : cases) {
        TrackRig r(*c.layout);
        // A w of 1 marks the take-off point and a w of 2 the landing. The racer's next point is 1,
        // so the search forward has to stop at 4.
        PathPoints p = track_line(6, 5.0f);
        p[1].w = f(1.0f);
        p[4].w = f(2.0f);
        // The same path stands in both slots, so the cases differ in the path index and the
        // layout's gate but not in the marks.
        r.level.game.path_table = {p, p};
        r.on(c.path, 1, 0);
        // A filled word shows how wide the landing index is written. A u16 write changes the low
        // half and leaves 0xaaaa above it; a u32 write replaces the whole word.
        r.set_u32(r.L.marker, 0xaaaaaaaau);
        r.run(racer_jump_start);
        EXPECT_EQ(r.u32(r.L.done), c.want_timer) << c.what;
        if (c.want_timer == 0) continue;
        const uint32_t want = c.layout->marker_i16 == 1 ? 0xaaaa0004u : 4u;  // a u16 index keeps the high half
        EXPECT_EQ(r.u32(r.L.marker), want) << c.what;
        EXPECT_EQ(pvar_read_vec4(r.level.table, kTrackRacer, r.L.point), p[4]) << c.what;
    }
}

TEST(RacerJumpArc, LengthWalk) {
    struct Case {
        const char* what;
        int points;
        uint16_t a;
        uint32_t b;
        float want;
    };
    // Points 3 apart on x (path of `points` points).
    const Case cases[] = {
        {"two steps", 8, 1, 3, 6.0f},
        {"landing at the end", 8, 0, 7, 21.0f},
        {"landing not past the jump: 0", 8, 5, 5, 0.0f},
        {"landing before the jump: 0", 8, 5, 2, 0.0f},
        {"landing past the path: round to the start", 8, 6, 100, 3.0f + 21.0f + 18.0f},
        {"an empty path: 0", 0, 0, 5, 0.0f},
        {"a jump index past the path: at most one round", 4, 9, 20, 6.0f + 3.0f + 9.0f + 3.0f},
    };
    for (const Case& c : cases) {
        TrackRig r;
        // Path 0 stays empty and the racer is on path 1, so a walk along the wrong path would give
        // 0.
        r.level.game.path_table = {track_line(0, 3.0f), track_line(c.points, 3.0f)};
        r.on(1, c.a, 0);
        r.set_u32(r.L.marker, c.b);
        ServicesContext ctx = r.level.context(1);
        EXPECT_FLOAT_EQ(racer_jump_length(ctx, kTrackRacer, r.L), c.want) << c.what;
    }
}

TEST(RacerJumpArc, ALandingIndexOfSixteenBitsIgnoresTheHighHalf) {
    TrackRig r(kOtherLayout);
    r.level.game.path_table = {track_line(8, 3.0f)};
    r.on(0, 1, 0);
    // Read as 16 bits the landing is 3, two steps of 3 from point 1. The other half of the test
    // stores 0x00010003 for a layout that reads all 32 bits: 65539 is past the path, and the walk
    // makes one whole round of 42.
    r.set_u32(kOtherLayout.marker, 0xaaaa0003u);
    ServicesContext ctx = r.level.context(1);
    EXPECT_FLOAT_EQ(racer_jump_length(ctx, kTrackRacer, kOtherLayout), 6.0f);
    TrackRig own;
    own.level.game.path_table = {track_line(8, 3.0f)};
    own.on(0, 1, 0);
    own.set_u32(kRoriveRacerLayout.marker, 0x00010003u);
    ServicesContext own_ctx = own.level.context(1);
    EXPECT_FLOAT_EQ(racer_jump_length(own_ctx, kTrackRacer, kRoriveRacerLayout), 6.0f * 3.0f + 21.0f + 3.0f)
        << "a u32 index past the path: the walk goes round to the start";
}

// The plain model: t = L / s; v = max(v, 0); goal = t g / 2 + dz / t; one
// step of at most 0.030555556 toward it.
float racer_arc_model(float length, float speed, float v, float dz) {
    const double t = double(length) / double(speed);
    // This is dz = v t - g t^2 / 2 solved for v: the upward speed that changes the height by dz in
    // t ticks. In the first case t = 12 / 0.3 = 40, so the goal is about 0.1167, and from 0 the
    // result is one step, 0.030555556.
    const double goal = t * 0.0058333334 * 0.5 + double(dz) / t;
    // Only the old speed is raised to 0; the goal may be negative. With a landing 3 lower, 7 /
    // 0.45 = 15.6 ticks give a goal of about -0.148, and a speed of 0.1 comes down by one step.
    double w = std::max(double(v), 0.0);
    const double most = 0.030555556;
    w = goal > w + most ? w + most : goal < w - most ? w - most : goal;
    return static_cast<float>(w);
}

TEST(RacerJumpArc, GoalSpeedAgainstAPlainModel) {
    struct Case {
        float step, speed, v, rise;
        uint16_t a;
        uint32_t b;
    };
    const Case cases[] = {
        {3.0f, 0.3f, 0.0f, 0.0f, 1, 5},   {3.0f, 0.3f, 0.05f, 2.0f, 1, 5}, {3.0f, 0.3f, -0.2f, 0.0f, 1, 5},
        {1.0f, 0.45f, 0.1f, -3.0f, 0, 7}, {2.0f, 0.4f, 0.08f, 0.0f, 2, 3}, {5.0f, 0.2f, 0.0f, 8.0f, 0, 6},
        {0.5f, 0.6f, 0.3f, 0.0f, 3, 4},
    };
    for (const Case& c : cases) {
        TrackRig r;
        PathPoints p = track_line(8, c.step);
        // Only the landing point is raised or lowered. The take-off point keeps z 10, so the
        // height difference the routine sees is `rise` itself.
        p[c.b].z = f(10.0f + c.rise);
        r.level.game.path_table = {{}, p};
        r.on(1, c.a, 0);
        r.set_u32(r.L.marker, c.b);
        // The jump must already be under way: at 0 the routine does nothing. The call counts it on
        // to 2.
        r.set_u32(r.L.done, 1);
        r.set_f(r.L.speed, c.speed);
        r.set_f(r.L.hold, c.v);
        r.run(racer_jump_arc);
        const float length = c.step * static_cast<float>(c.b - c.a);
        EXPECT_NEAR(r.f32(r.L.hold), racer_arc_model(length, c.speed, c.v, c.rise), 2e-6f)
            << c.step << " " << c.speed << " " << c.v << " " << c.rise;
        EXPECT_EQ(r.u32(r.L.done), 2u);
    }
}

TEST(RacerJumpArc, TimerWindowAndZeroLength) {
    {
        TrackRig r;
        r.level.game.path_table = {{}, track_line(8, 3.0f)};
        r.on(1, 1, 0);
        r.set_u32(r.L.marker, 5);
        r.set_f(r.L.speed, 0.3f);
        r.run(racer_jump_arc);
        EXPECT_EQ(r.u32(r.L.done), 0u) << "not jumping: nothing";
        EXPECT_EQ(r.f32(r.L.hold), 0.0f);
        // The count goes up before the window is checked: 15 becomes 16 and still steers, the next
        // call makes it 17 and leaves the speed alone. The count itself goes on.
        r.set_u32(r.L.done, 15);
        r.run(racer_jump_arc);
        EXPECT_EQ(r.u32(r.L.done), 16u);
        EXPECT_GT(r.f32(r.L.hold), 0.0f) << "tick 16 still steers";
        // Cleared so that a write by the next call would show; the value left by tick 16 would
        // hide it.
        r.set_f(r.L.hold, 0.0f);
        r.run(racer_jump_arc);
        EXPECT_EQ(r.u32(r.L.done), 17u);
        EXPECT_EQ(r.f32(r.L.hold), 0.0f) << "from 17 scaled frames the arc is left alone";
    }
    {
        // No length: t = 0, a landing above gives an infinite goal, the step still holds.
        TrackRig r;
        PathPoints p = track_line(8, 3.0f);
        p[5].z = f(12.0f);
        r.level.game.path_table = {{}, p};
        // Take-off and landing are both point 5, so its height cancels and the length is 0. The
        // goal is then 0 / 0, which is neither above nor below the allowed range, and the speed
        // must not pick it up.
        r.on(1, 5, 0);
        r.set_u32(r.L.marker, 5);
        r.set_u32(r.L.done, 1);
        r.set_f(r.L.speed, 0.3f);
        r.run(racer_jump_arc);
        EXPECT_FLOAT_EQ(r.f32(r.L.hold), 0.0f) << "same point: dz 0 over t 0 is no number, the speed stays";
        // Now the jump runs from point 4 to point 5, level and 3 long. Dividing by speed 0 makes t
        // infinite and the goal with it, and the step limit still keeps the change finite.
        r.level.game.path_table[1][5].z = f(10.0f);
        r.on(1, 4, 0);
        r.set_f(r.L.speed, 0.0f);
        r.run(racer_jump_arc);
        EXPECT_FLOAT_EQ(r.f32(r.L.hold), 0.030555556f) << "speed 0: an infinite goal, one step";
    }
}

// ---- Copy and store ------------------------------------------------------------------------

TEST(RacerPathCopy, BothLayouts) {
    for (const RacerPathLayout* layout : {&kRoriveRacerLayout, &kOtherLayout}) {
        TrackRig r(*layout);
        r.level.game.path_table = {track_line(3, 1.0f), track_line(5, 2.0f)};
        r.on(1, 0);
        ServicesContext ctx = r.level.context(1);
        EXPECT_EQ(racer_path_copy(ctx, kTrackRacer, *layout), r.level.game.path_table[1]);
        // Index 7 is past the two paths, which must give an empty copy. The track position is then
        // written all the same, since that needs no valid path.
        r.on(7, 0);
        EXPECT_TRUE(racer_path_copy(ctx, kTrackRacer, *layout).empty());
        racer_set_track_position(ctx, kTrackRacer, *layout, v4(1, 2, 3, 4));
        EXPECT_EQ(pvar_read_vec4(r.level.table, kTrackRacer, layout->track), v4(1, 2, 3, 4));
    }
}

TEST(RacerTrack, SecondLayoutWritesOnlyItsOwnOffsets) {
    // The same moves with the other layout leave the level-5 racer's offsets alone.
    TrackRig r(kOtherLayout);
    // Point 1 is 0.5 ahead and passes, so point 2 with its w of 1 becomes the target and the jump
    // starts from there to point 4. For this layout w must exceed 10 to branch, so neither mark
    // causes a draw.
    PathPoints p = track_line(6, 5.0f);
    p[2].w = f(1.0f);
    p[4].w = f(2.0f);
    r.level.game.path_table = {p};
    // A main path index of 5 differs from the racer's path 0, so here the racer is not on its main
    // path.
    r.on(0, 1, 5);
    r.place(4.5f, 0, 4.5f, 0, 0);
    r.set_f(kOtherLayout.speed, 0.3f);
    // A copy taken after the setup, so the comparison below sees just what the three routines
    // wrote.
    const std::vector<uint8_t> before = r.racer().pvars;
    ServicesContext ctx = r.level.context(1);
    racer_follow_path(ctx, kTrackRacer, kOtherLayout);
    racer_jump_start(ctx, kTrackRacer, kOtherLayout);
    racer_jump_arc(ctx, kTrackRacer, kOtherLayout);
    EXPECT_EQ(r.u16(kOtherLayout.waypoint), 2);
    EXPECT_EQ(r.u16(kOtherLayout.marker), 4);
    EXPECT_EQ(r.u32(kOtherLayout.done), 2u);
    EXPECT_GT(r.f32(kOtherLayout.hold), 0.0f);
    const std::vector<uint8_t>& after = r.racer().pvars;
    for (size_t k = 0; k < after.size(); ++k) {
        // The ranges are, in order, the jump timer, the landing and point indices, the vertical
        // speed and the landing point. They are spelled out, so a changed offset in kOtherLayout
        // must be changed here as well.
        const bool own = (k >= 0x2e4 && k < 0x2e8) || (k >= 0x2f0 && k < 0x2f6) || (k >= 0x2c8 && k < 0x2cc) ||
                         (k >= 0x270 && k < 0x280);
        if (!own) {
            EXPECT_EQ(after[k], before[k]) << "byte " << k;
        }
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// ---- Random paths and layouts --------------------------------------------------------------

// Every routine over random layouts (offsets anywhere in a 0x400 block, any
// threshold, percentage, base and flags) and random paths (marks 0, 1, 2,
// branch marks, points piled on one another): nothing stops, the jump length
// is never negative, a point index that was passed lies on its path.
TEST(RacerTrack, RandomPathsAndLayouts) {
    // A fixed seed makes the rounds repeatable. Adding or removing a draw changes all the values
    // after it.
    uint32_t seed = 77;
    const auto next = [&seed](uint32_t n) { return rand_field15(rand_next(seed)) % n; };
    for (int round = 0; round < 400; ++round) {
        RacerPathLayout L;
        uint64_t* offsets[] = {&L.path_index, &L.compare, &L.hold,  &L.waypoint,  &L.marker,    &L.point,
                               &L.done,       &L.track,   &L.speed, &L.turn_rate, &L.pad_cooldown,
                               &L.boost_countdown, &L.cruise, &L.boost};
        // Offsets are multiples of 4 up to 0x3ec, so even a 16-byte vector ends within the 0x400
        // block. They may overlap: a write to one field can then change another, and the routines
        // have to cope with the odd indices that result.
        for (uint64_t* o : offsets) *o = 4 * next(0x3f0 / 4);
        L.branches = 4 * next(0x3e0 / 4);
        L.gate = static_cast<uint8_t>(next(2));
        L.marker_i16 = static_cast<uint8_t>(next(2));
        L.branch_threshold = f(static_cast<float>(next(5)) - 1.0f);
        L.branch_percent = next(101);
        L.branch_base = next(4);
        TrackRig r(L);
        // About a quarter of the words take a raw random value and the rest 0 to 5. The small ones
        // are often usable path and point indices, the raw ones mostly are not. The track position
        // is written after this, or it would be lost.
        for (size_t k = 0; k + 4 <= r.racer().pvars.size(); k += 4)
            pvar_write_u32(r.level.table, kTrackRacer, k, next(4) == 0 ? rand_next(seed) : next(6));
        const int paths = static_cast<int>(next(4));
        for (int p = 0; p < paths; ++p) {
            // A path has 0 to 8 points on an 8 by 8 grid, so empty paths and points on the same
            // spot both come up.
            PathPoints path;
            for (int k = 0, n = static_cast<int>(next(9)); k < n; ++k) {
                const float w = static_cast<float>(next(4)) * (next(3) == 0 ? 0.5f : 1.0f);
                path.push_back(v4(static_cast<float>(next(8)), static_cast<float>(next(8)), 10, w));
            }
            r.level.game.path_table.push_back(path);
        }
        r.place(static_cast<float>(next(8)), static_cast<float>(next(8)), static_cast<float>(next(8)),
                static_cast<float>(next(8)), static_cast<float>(next(7)) - 3.0f);
        r.level.hero.board_race_timer.values[0] = next(400);
        ServicesContext ctx = r.level.context(1);
        for (int tick = 0; tick < 4; ++tick) {
            racer_follow_path(ctx, kTrackRacer, L);
            racer_boost_pads(ctx, kTrackRacer, L);
            racer_jump_start(ctx, kTrackRacer, L);
            racer_jump_arc(ctx, kTrackRacer, L);
            const float length = racer_jump_length(ctx, kTrackRacer, L);
            // Written as "not below 0", so a length that is not a number would pass as well;
            // EXPECT_GE would refuse it.
            EXPECT_FALSE(length < 0.0f) << round;
            const std::span<const Ps2Vec> path = racer_current_path(ctx, kTrackRacer, L);
            const uint16_t before = r.u16(L.waypoint);
            racer_follow_path(ctx, kTrackRacer, L);
            // The size is read again after the call, because a branch or a rejoin may have changed
            // the path, and the new index belongs to the new one.
            const size_t now = racer_current_path(ctx, kTrackRacer, L).size();
            // The index is checked only if this call changed it. The random fill may start it
            // outside its path, and a call that passes no point may leave it there.
            if (r.u16(L.waypoint) != before && !path.empty() && now != 0) {
                EXPECT_LT(r.u16(L.waypoint), now) << round;
            }
        }
    }
}

}  // namespace
}  // namespace qz::game
