// Level 14's searchlight sentry: path lengths, the body keeping the spot's
// fraction (a spot path of length 0 included), the start fraction, the
// spot's sweep on open and closed paths, the heading snap, the release
// group's rules, the empty group's endless wait, the hum, the falling head,
// the controller's cone table, the light's hooks, and headless runs of a
// patrol through its alarm and sortie and of a shot-down sentry, pinned.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace syp = sentry_pvar;
namespace sys = sentry_state;
using test::f32_of;
using test::i32_of;

// Rows in the rig's table. The first three form the sentries' own group, with the controller last;
// the other two are the members that the sentries watch and release.
constexpr uint64_t kSentryA = 1, kSentryB = 2, kSentryController = 3, kMemberA = 4, kMemberB = 5;
// Group 6 is the sentries' own, 7 the one they watch, and 9 is registered with no members for the
// tests of an empty release group.
constexpr uint32_t kSentryGroup = 6, kReleaseGroup = 7, kEmptyGroup = 9;
// Record numbers passed to the frame hook dispatch: 370 is used with a sentry's row and 369 with
// the controller's.
constexpr uint16_t kSpotRecord = 370, kConesRecord = 369;

Ps2Float syw(float v) { return Ps2Float::from_host(v); }

// A sentry rig: a body path 40 long along y = 0 at height 10, a spot path
// 10 long on the ground, a sortie path, the sentries, a controller and two
// members of a release group.
struct SentryRig {
    // Owns the level that every helper works on. Contexts are made from it afresh for each update,
    // so a test may change the level between calls.
    test::VoruzizLevel v;
    // Indices into the level's path table. In a new rig they come out as 0, 1 and 2, which the
    // set-up test relies on when it writes such numbers directly.
    int32_t body = 0, spot = 0, sortie = 0;
    // The paths have to be added before the sentries are placed, because placing copies the three
    // indices into each sentry's block. The closed flag goes to both sentries.
    SentryRig(bool closed = false) {
        body = v.add_path({{10, 0, 10}, {30, 0, 10}, {50, 0, 10}});
        spot = v.add_path({{10, 5, 2}, {15, 5, 2}, {20, 5, 2}});
        sortie = v.add_path({{50, 0, 10}, {50, 20, 12}, {50, 40, 14}});
        for (const uint64_t r : {kSentryA, kSentryB}) place(r, closed);
        MobyRecord& c = v.moby(kSentryController);
        c.class_id = kVoruzizSentryClass;
        c.state = sys::kStart;
        c.group = kSentryGroup;
        c.pvars.assign(kSentryBlockBytes, 0);
        // The controller shares class and start state with the sentries. This mark is what sets
        // its block apart, and its first update then leads to the controller state.
        pvar_write_u16(v.level.table, kSentryController, syp::kControllerMark, 1);
        for (const uint64_t r : {kMemberA, kMemberB}) {
            MobyRecord& m = v.moby(r);
            m.class_id = 500;
            m.state = 1;
            // The release rules use a member's words at 116, 120 and 136 and its byte at 139, and
            // accept a block of 160 bytes; one of 159 bytes holds a release back.
            m.pvars.assign(160, 0);
        }
        v.put_group(kSentryGroup, {uint16_t(kSentryA), uint16_t(kSentryB), uint16_t(kSentryController)});
        v.put_group(kReleaseGroup, {uint16_t(kMemberA), uint16_t(kMemberB)});
        v.put_group(kEmptyGroup, {});
    }
    // Gives a sentry a zeroed block and then its level data. Fields not written here, such as the
    // start fraction and the sighted moby, begin at 0, so by default both walks start at the
    // beginning of their paths.
    void place(uint64_t r, bool closed) {
        MobyRecord& m = v.moby(r);
        m.class_id = kVoruzizSentryClass;
        m.state = sys::kStart;
        m.group = kSentryGroup;
        m.scale = syw(1.0f);
        m.spawn_mark = 200;
        m.pvars.assign(kSentryBlockBytes, 0);
        test::put_i32(m, syp::kReleaseGroup, kReleaseGroup);
        test::put_i32(m, syp::kBodyPath, body);
        test::put_i32(m, syp::kSpotPath, spot);
        test::put_i32(m, syp::kSortiePath, sortie);
        test::put_f32(m, syp::kSpotSpeed, 0.1f);
        test::put_f32(m, syp::kSpotRadius, 1.5f);
        test::put_f32(m, syp::kSpotPull, 0.5f);
        pvar_write_u16(v.level.table, r, syp::kLoop, closed ? 1 : 0);
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    // Runs one tick of one row. The first call is the set-up tick, so tests that need a patrolling
    // sentry call it once before they overwrite any fields.
    void update(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_sentry_update(ctx, r);
    }
    // One tick in row order, the controller after both sentries. A freed row is skipped, since a
    // sentry that has crashed may be freed while the run goes on.
    void update_all() {
        ServicesContext ctx = v.context();
        for (const uint64_t r : {kSentryA, kSentryB, kSentryController})
            if (v.moby(r).state != moby_state::kFree) voruziz_sentry_update(ctx, r);
    }
    std::array<float, 3> position(uint64_t r) {
        const Ps2Vec& p = v.moby(r).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
};

// ---- Movement --------------------------------------------------------------------------------

TEST(VoruzizSentryMovement, PathLengthsAreOpenAndWriteEverySegment) {
    SentryRig rig;
    GameState& g = rig.v.level.game;
    // The two sides give 3 + 4 = 7. The closing segment from (3, 4) back to the origin is 5 long;
    // it is written to the last point's w but left out of the length.
    const int32_t square = rig.v.add_path({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    const int32_t one = rig.v.add_path({{7, 7, 7}});
    const int32_t none = rig.v.add_path({});
    struct Case {
        int32_t path;
        float length;
        std::vector<float> lanes;
    };
    // A single point closes onto itself with a segment of 0. An empty path and the indices -1 and
    // 999 give length 0.
    for (const Case& c : {Case{square, 7.0f, {3, 4, 5}}, Case{one, 0.0f, {0}}, Case{none, 0.0f, {}},
                          Case{-1, 0.0f, {}}, Case{999, 0.0f, {}}}) {
        EXPECT_EQ(voruziz_sentry_path_length(g, c.path), c.length) << c.path;
        // The sign is tested before the cast, because -1 as an unsigned value would be a huge
        // index. Bad indices have no points to look at.
        if (c.path < 0 || static_cast<uint64_t>(c.path) >= g.path_table.size()) continue;
        const PathPoints& p = g.path_table[static_cast<uint64_t>(c.path)];
        ASSERT_EQ(p.size(), c.lanes.size());
        for (size_t k = 0; k < p.size(); ++k) EXPECT_FLOAT_EQ(p[k].w.to_host(), c.lanes[k]) << c.path << " " << k;
    }
}

// The spot's points lie 5 apart, so segment 1 with distance 2.5 is 7.5 of 10; the body then stands
// at 10 + 0.75 * 40 = 40. Segment -3 counts as segment 0, giving 10 + 0.1 * 40 = 14, and segment 9
// ends at the path's end, 50.
TEST(VoruzizSentryMovement, TheBodyKeepsTheSpotsFraction) {
    struct Case {
        int32_t segment;
        float distance;
        float want_x;  // the body path runs from x = 10 to 50 (length 40), the spot's is 10 long
    };
    for (const Case& c : {Case{0, 0.0f, 10}, Case{0, 2.5f, 20}, Case{1, 0.0f, 30}, Case{1, 2.5f, 40}, Case{-3, 1.0f, 14},
                          Case{9, 0.0f, 50}}) {
        SentryRig rig;
        // The set-up tick has to come first: it fills in the path lengths and walks the spot,
        // which would overwrite the segment and distance written below.
        rig.update(kSentryA);
        MobyArray& t = rig.v.level.table;
        pvar_write_u32(t, kSentryA, syp::kSpotSegment, static_cast<uint32_t>(c.segment));
        pvar_write_f32(t, kSentryA, syp::kSpotDistance, syw(c.distance));
        const SplineVec p = voruziz_sentry_body_target(t, rig.v.level.game, kSentryA);
        EXPECT_NEAR(p.x, c.want_x, 1e-4f) << c.segment << " " << c.distance;
        EXPECT_EQ(p.z, 10.0f);
    }
}

// A spot path of one point, or of coincident points, has length 0: the body
// holds its path's start instead of a NaN.
TEST(VoruzizSentryMovement, ASpotPathOfLengthZeroHoldsTheBodyAtItsStart) {
    for (const std::vector<std::array<float, 3>>& spot :
         {std::vector<std::array<float, 3>>{{4, 4, 1}}, std::vector<std::array<float, 3>>{{4, 4, 1}, {4, 4, 1}, {4, 4, 1}}}) {
        SentryRig rig;
        const int32_t path = rig.v.add_path(spot);
        // The path is replaced before the first update, so the set-up measures this one and not
        // the rig's.
        test::put_i32(rig.moby(kSentryA), syp::kSpotPath, path);
        // Thirty ticks give a bad value time to reach the position through the movement code, not
        // just the body target.
        for (int k = 0; k < 30; ++k) rig.update(kSentryA);
        ASSERT_EQ(rig.moby(kSentryA).state, sys::kPatrol);
        EXPECT_EQ(f32_of(rig.moby(kSentryA), syp::kSpotLength), 0.0f);
        const SplineVec p = voruziz_sentry_body_target(rig.v.level.table, rig.v.level.game, kSentryA);
        EXPECT_EQ(p.x, 10.0f);
        EXPECT_EQ(p.y, 0.0f);
        const auto at = rig.position(kSentryA);
        for (const float c : at) EXPECT_TRUE(std::isfinite(c));
        EXPECT_NEAR(at[0], 10.0f, 1e-3f);
    }
}

// A fraction of 0.75 is 7.5 along the spot path: past the first segment of 5, so segment 1 with
// 2.5 left over. The same fraction of the body path is 30 of 40, which puts the sentry at x = 40.
TEST(VoruzizSentryMovement, TheStartFractionPlacesBothWalks) {
    struct Case {
        float fraction;
        int32_t spot_segment;
        float spot_distance;
        float x;
    };
    for (const Case& c : {Case{0.0f, 0, 0.0f, 10}, Case{0.25f, 0, 2.5f, 20}, Case{0.75f, 1, 2.5f, 40}}) {
        SentryRig rig;
        // Written before the first update, since the set-up tick reads it and does not place the
        // walks again later.
        test::put_f32(rig.moby(kSentryA), syp::kStartFraction, c.fraction);
        rig.update(kSentryA);  // the set-up places the sentry, then walks both paths
        const MobyRecord& m = rig.moby(kSentryA);
        EXPECT_EQ(i32_of(m, syp::kSpotSegment), c.spot_segment) << c.fraction;
        EXPECT_NEAR(f32_of(m, syp::kSpotDistance), c.spot_distance, 1e-5f);
        EXPECT_NEAR(m.position.x.to_host(), c.x, 1e-4f) << "the body path's point is the one that remains";
        // The set-up also leaves both path lengths in the block, where the body target later finds
        // them.
        EXPECT_EQ(f32_of(m, syp::kSpotLength), 10.0f);
        EXPECT_EQ(f32_of(m, syp::kBodyLength), 40.0f);
    }
}

// On an open path the spot holds at an end for one tick and turns back; on
// a closed one it keeps going round in the same direction.
TEST(VoruzizSentryMovement, TheSpotSweepsBackAndForthOrCircles) {
    for (const bool closed : {false, true}) {
        SentryRig rig(closed);
        rig.update(kSentryA);
        MobyArray& t = rig.v.level.table;
        // Raised after the set-up to 3 units a tick. The spot path is 10 long, so a crossing takes
        // under four steps and forty ticks hold many of them.
        pvar_write_f32(t, kSentryA, syp::kSpotSpeed, syw(3.0f));
        int flips = 0;
        float before = 3.0f;
        for (int k = 0; k < 40; ++k) {
            ServicesContext ctx = rig.v.context();
            // Segment and distance are taken before the sweep, because a tick that turns the spot
            // round has to leave both as they were.
            const int32_t seg = i32_of(rig.moby(kSentryA), syp::kSpotSegment);
            const float dist = f32_of(rig.moby(kSentryA), syp::kSpotDistance);
            voruziz_sentry_sweep_spot(ctx, kSentryA);
            const float speed = f32_of(rig.moby(kSentryA), syp::kSpotSpeed);
            // The speed changes when the spot turns back and at no other time here, so a changed
            // value is enough to count a reversal.
            if (speed != before) {
                ++flips;
                EXPECT_EQ(i32_of(rig.moby(kSentryA), syp::kSpotSegment), seg) << "the walk is restored";
                EXPECT_EQ(f32_of(rig.moby(kSentryA), syp::kSpotDistance), dist);
            }
            before = speed;
        }
        if (closed) {
            EXPECT_EQ(flips, 0);
        } else {
            EXPECT_GE(flips, 3);
        }
    }
}

// The heading snaps onto its target when what remains after the step is
// below 1.9999998e-4; 0.0002 itself and more keep turning.
TEST(VoruzizSentryMovement, TheHeadingSnapsJustUnderTwoTenThousandths) {
    // After a step of 0.3 percent, a gap of 0.0002005 leaves 0.0001998985, below the limit, and
    // snaps. A gap of 0.00020062 leaves about 0.00020002 and keeps turning. The negative cases
    // show that the sign of the gap does not matter.
    struct Case {
        float gap;  // target - heading before the step; the step takes 0.3 percent of it
        bool snaps;
    };
    for (const Case& c : {Case{0.0001f, true}, Case{0.0002005f, true}, Case{0.00020062f, false}, Case{0.01f, false},
                          Case{-0.0001f, true}, Case{-0.0002005f, true}, Case{-0.00020062f, false}}) {
        SentryRig rig;
        rig.update(kSentryA);
        MobyArray& t = rig.v.level.table;
        MobyRecord& m = rig.moby(kSentryA);
        // With the heading at 0, the target heading written next is itself the gap.
        m.rotation.z = syw(0.0f);
        pvar_write_f32(t, kSentryA, syp::kTargetHeading, syw(c.gap));
        // Starting from a rate of 0 makes the rate after one step exactly the share of the gap
        // that this step adds, which the last check measures.
        pvar_write_f32(t, kSentryA, syp::kTurnRate, syw(0.0f));
        // A countdown far from its end keeps this tick from drawing a wander, which would replace
        // the target under test.
        pvar_write_u16(t, kSentryA, syp::kHeadingCountdown, 100);
        ServicesContext ctx = rig.v.context();
        voruziz_sentry_hover(ctx, kSentryA);
        const float target = f32_of(m, syp::kTargetHeading);
        if (c.snaps) {
            // The heading is compared exactly: a snap copies the target, where an ordinary step
            // would merely come close. The turn rate has to be cleared with it, or the heading
            // would move off again.
            EXPECT_EQ(m.rotation.z.to_host(), target) << c.gap;
            EXPECT_EQ(f32_of(m, syp::kTurnRate), 0.0f);
        } else {
            EXPECT_NE(m.rotation.z.to_host(), target) << c.gap;
            EXPECT_NEAR(f32_of(m, syp::kTurnRate), c.gap * 0.003f, std::abs(c.gap) * 1e-4f);
        }
    }
}

// A wander is drawn when the countdown runs out: 120 degrees either way,
// the countdown back at 260 frames.
TEST(VoruzizSentryMovement, TheWanderTurnsByAThirdOfATurn) {
    SentryRig rig;
    rig.update(kSentryA);
    MobyRecord& m = rig.moby(kSentryA);
    for (int k = 0; k < 4; ++k) {
        // A countdown of 1 runs out in this very tick, so each of the four passes draws a new
        // wander.
        pvar_write_u16(rig.v.level.table, kSentryA, syp::kHeadingCountdown, 1);
        const float heading = m.rotation.z.to_host();
        ServicesContext ctx = rig.v.context();
        voruziz_sentry_hover(ctx, kSentryA);
        float turn = f32_of(m, syp::kTargetHeading) - heading;
        // Target headings are kept within one turn, so the plain difference can be off by 2 pi.
        // From heading 3.0, a turn of +2.094 is stored as about -1.189; the difference of -4.189
        // plus 6.283 gives 2.094 again.
        if (turn > 3.15f) turn -= 6.2831855f;
        if (turn < -3.15f) turn += 6.2831855f;
        // 2.0943952 is a third of 2 pi. The absolute value is compared because the draw may go
        // either way.
        EXPECT_NEAR(std::abs(turn), 2.0943952f, 1e-5f);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSentryA, syp::kHeadingCountdown), 260);
    }
}

// The lamp frame: the head joint's axes made unit length (a zero axis stays
// zero), its position beside them. Without class data the joint is the
// moby's own frame.
TEST(VoruzizSentryMovement, TheLampFrameHoldsUnitAxes) {
    SentryRig rig;
    rig.update(kSentryA);
    MobyRecord& m = rig.moby(kSentryA);
    m.matrix = {};
    // The rows have lengths 2, 3 and 0, so the results must be scaled by a half, by a third and
    // not at all. Dividing the zero row by its length would give NaN.
    const std::array<std::array<float, 4>, 3> rows{{{2, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t k = 0; k < 4; ++k) m.matrix[4 * r + k] = syw(rows[r][k]);
    // Position and matrix are set after the update, as the update moves and turns the sentry.
    m.position = {syw(7), syw(8), syw(9), syw(1)};
    ServicesContext ctx = rig.v.context();
    voruziz_sentry_lamp_frame(ctx, kSentryA);
    const std::array<std::array<float, 3>, 3> want{{{1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
    // The stored axes are 16 bytes apart, four floats each; the fourth float of an axis is not
    // checked.
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(f32_of(rig.moby(kSentryA), syp::kLampAxes + 16 * r + 4 * k), want[r][k]) << r << " " << k;
    for (uint64_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(f32_of(rig.moby(kSentryA), syp::kLampPosition + 4 * k), 7.0f + float(k));
}

// ---- Release group ---------------------------------------------------------------------------

TEST(VoruzizSentry, TheReleaseGroupsRules) {
    // A member in state 3 holds the release back until its byte 139 is set, while members in
    // states 1 and 5 do not. Members in state 200 count as absent: with two of them the group is
    // alerted but not released, just like an empty one. Otherwise a set word at 136 is what makes
    // it alerted.
    struct Case {
        uint8_t state_a, state_b;
        uint16_t word_a, word_b;   // offset 136
        uint8_t byte_a, byte_b;    // offset 139
        uint64_t bytes_b;
        bool alerted, released;
    };
    for (const Case& c : {Case{1, 1, 0, 0, 0, 0, 160, false, true}, Case{1, 1, 1, 0, 0, 0, 160, true, true},
                          Case{200, 200, 0, 0, 0, 0, 160, true, false}, Case{3, 5, 0, 0, 1, 0, 160, false, true},
                          Case{3, 3, 0, 0, 1, 0, 160, false, false}, Case{3, 1, 0, 0, 1, 0, 159, false, false},
                          Case{1, 5, 0, 0, 0, 0, 160, false, true}}) {
        SentryRig rig;
        MobyArray& t = rig.v.level.table;
        rig.moby(kMemberA).state = c.state_a;
        rig.moby(kMemberB).state = c.state_b;
        rig.moby(kMemberB).pvars.assign(c.bytes_b, 0);
        pvar_write_u16(t, kMemberA, 136, c.word_a);
        if (c.bytes_b >= 160) pvar_write_u16(t, kMemberB, 136, c.word_b);
        rig.moby(kMemberA).pvars[139] = c.byte_a;
        if (c.bytes_b >= 160) rig.moby(kMemberB).pvars[139] = c.byte_b;
        ServicesContext ctx = rig.v.context();
        // The alert question is asked first, because a successful release changes the members'
        // states and would alter its answer.
        EXPECT_EQ(voruziz_sentry_group_alerted(ctx, kReleaseGroup), c.alerted) << int(c.state_a) << int(c.state_b);
        EXPECT_EQ(voruziz_sentry_group_release(ctx, kReleaseGroup), c.released) << int(c.state_a) << int(c.state_b);
        // A released member leaves state 3 for state 5. It receives a count of 60 with the
        // matching step of 1/60, and its byte 139 is cleared, so the same permission cannot be
        // used twice.
        if (c.released && c.state_a == 3) {
            EXPECT_EQ(rig.moby(kMemberA).state, 5);
            EXPECT_EQ(pvar_read_u16(t, kMemberA, 116), 60);
            EXPECT_FLOAT_EQ(f32_of(rig.moby(kMemberA), 120), 1.0f / 60.0f);
            EXPECT_EQ(rig.moby(kMemberA).pvars[139], 0);
        }
    }
    SentryRig rig;
    ServicesContext ctx = rig.v.context();
    // Opposite answers for a group without members are what later hold a sentry in its sortie: it
    // is sent out by the first and not let back by the second.
    EXPECT_TRUE(voruziz_sentry_group_alerted(ctx, kEmptyGroup)) << "an empty group counts as alerted";
    EXPECT_FALSE(voruziz_sentry_group_release(ctx, kEmptyGroup)) << "and is never released";
    // The first call marks both members, which are in state 1. Member B is then moved to state 3
    // with its word cleared, and the second call has to leave that word alone.
    voruziz_sentry_group_alert(ctx, kReleaseGroup);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kMemberA, 136), 1);
    rig.moby(kMemberB).state = 3;
    pvar_write_u16(rig.v.level.table, kMemberB, 136, 0);
    voruziz_sentry_group_alert(ctx, kReleaseGroup);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kMemberB, 136), 0) << "only members in state 1";
}

// An empty release group: alarm on the first patrol tick, then the sortie,
// where the sentry waits for good.
TEST(VoruzizSentry, AnEmptyReleaseGroupWaitsInTheSortieForGood) {
    SentryRig rig;
    // Swapped in before the first update, because the group is part of the level data the set-up
    // checks.
    test::put_i32(rig.moby(kSentryA), syp::kReleaseGroup, kEmptyGroup);
    rig.update(kSentryA);
    ASSERT_EQ(rig.moby(kSentryA).state, sys::kPatrol);
    rig.update(kSentryA);
    EXPECT_EQ(rig.moby(kSentryA).state, sys::kAlarm);
    rig.update(kSentryA);
    EXPECT_EQ(rig.moby(kSentryA).state, sys::kSortie) << "nothing tracked: the sortie begins";
    // Far more ticks than the sortie path needs, so a sentry that did leave the sortie after
    // reaching its end would show here.
    for (int k = 0; k < 2000; ++k) rig.update(kSentryA);
    EXPECT_EQ(rig.moby(kSentryA).state, sys::kSortie);
    // The end mark and the position are both checked: the state alone would not tell a sentry that
    // has arrived from one still under way.
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSentryA, syp::kSortieEnd), 1);
    const auto p = rig.position(kSentryA);
    EXPECT_NEAR(p[1], 40.0f, 0.5f) << "at the sortie path's end";
}

TEST(VoruzizSentry, ItTracksASightedMobyUntilItsAlarmTimerEndsOrTheMobyStops) {
    // A sentry in alarm with a running moby sighted on the spot path's
    // ground: it stays tracking while its 120-frame timer runs, its aim
    // point drawn toward the moby, and flies its sortie once the timer has
    // run out; a sighted moby that stops running sends it out at once.
    constexpr uint64_t kTracked = 8;
    for (const bool stops : {false, true}) {
        SentryRig rig;
        rig.update(kSentryA);
        ASSERT_EQ(rig.moby(kSentryA).state, sys::kPatrol);
        rig.moby(kMemberA).state = 3;  // a member not ready: the sortie waits
        MobyRecord& t = rig.moby(kTracked);
        // An ordinary running moby outside every group of the rig. It stands at (18, 5, 2), on the
        // line of the spot path, whose start is at x = 10.
        t.class_id = 500;
        t.state = 1;
        t.position = {syw(18), syw(5), syw(2), syw(1)};
        rig.moby(kSentryA).state = sys::kAlarm;
        // The field holds the row plus one, so row 8 is stored as 9 and the 0 of a fresh block
        // means that nothing is sighted.
        pvar_write_u32(rig.v.level.table, kSentryA, syp::kSighted, uint32_t(kTracked + 1));
        // The state is written directly, so the timer that goes with the alarm has to be set by
        // hand too.
        pvar_write_u16(rig.v.level.table, kSentryA, syp::kAlarmTimer, 120);
        const float aim_before = test::f32_of(rig.moby(kSentryA), syp::kAim);
        if (stops) {
            // State 200 no longer counts as running, so the sentry gives up tracking within one
            // update, although its timer still has almost all of its 120 frames.
            rig.moby(kTracked).state = 200;
            rig.update(kSentryA);
            EXPECT_EQ(rig.moby(kSentryA).state, sys::kSortie) << "the tracked moby stopped";
            continue;
        }
        int tracked_ticks = 0;
        // The cap of 400 ends the loop if the sentry stays in alarm; the upper bound below then
        // reports it.
        while (rig.moby(kSentryA).state == sys::kAlarm && tracked_ticks < 400) {
            rig.update(kSentryA);
            ++tracked_ticks;
        }
        // The bounds allow one tick either side of 120, so they do not depend on whether the first
        // or last tick is counted.
        EXPECT_GE(tracked_ticks, 119) << "tracking while the timer runs";
        EXPECT_LE(tracked_ticks, 121);
        EXPECT_EQ(rig.moby(kSentryA).state, sys::kSortie);
        EXPECT_GT(test::f32_of(rig.moby(kSentryA), syp::kAim), aim_before) << "the aim drawn toward the moby at x 18";
        // Tracking also leaves the alarm colour switched on, which the spot's drawing reads.
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSentryA, syp::kAlarmColour), 1);
    }
}

// The first row holds the rig's own indices and is kept. Each further row spoils one field: an
// index below 0 or past the table, or a path without points. Such a sentry must not reach its
// patrol.
TEST(VoruzizSentry, SetUpChecksItsLevelData) {
    struct Case {
        int32_t body, spot, group, sortie;
        bool kept;
    };
    SentryRig probe;
    // The probe is built to learn which index an empty path gets. Every rig below adds its empty
    // path at the same moment, after its three own paths, so the index holds for all of them.
    const int32_t empty = probe.v.add_path({});
    for (const Case& c : {Case{0, 1, 7, 2, true}, Case{-1, 1, 7, 2, false}, Case{0, 99, 7, 2, false},
                          Case{0, 1, -1, 2, false}, Case{0, 1, 7, 99, false}, Case{empty, 1, 7, 2, false},
                          Case{0, 1, 7, empty, false}}) {
        SentryRig rig;
        (void)rig.v.add_path({});
        MobyRecord& m = rig.moby(kSentryA);
        test::put_i32(m, syp::kBodyPath, c.body);
        test::put_i32(m, syp::kSpotPath, c.spot);
        test::put_i32(m, syp::kReleaseGroup, c.group);
        test::put_i32(m, syp::kSortiePath, c.sortie);
        rig.update(kSentryA);
        EXPECT_EQ(rig.moby(kSentryA).state == sys::kPatrol, c.kept) << c.body << c.spot << c.group << c.sortie;
    }
}

TEST(VoruzizSentry, TheHumPlaysByStateAndOnlyWhenStopped) {
    SentryRig rig;
    // The check that one hum is kept over several ticks needs voices that are reported as still
    // playing, so the silent answers are turned off.
    rig.v.level.rig->sound.silent_queries = false;
    rig.moby(kMemberA).state = 3;  // a member not ready: the sortie waits for it
    rig.update(kSentryA);
    // Reads the events anew at each call. Nothing clears them in this test, so the list is the
    // full history of sounds started, in order.
    const auto sounds = [&] {
        std::vector<int32_t> out;
        for (const auto& e : rig.v.level.game.moby_events) out.push_back(e.sound);
        return out;
    };
    EXPECT_EQ(sounds(), (std::vector<int32_t>{0})) << "patrol: sound 0 (set-up tick)";
    for (int k = 0; k < 5; ++k) rig.update(kSentryA);
    EXPECT_EQ(sounds().size(), 1u) << "kept while it plays";
    ServicesContext ctx = rig.v.context();
    // Raising the alarm drops the hum's voice to -1, and the next update takes that as stopped and
    // starts the sound for the new state.
    voruziz_sentry_raise_alarm(ctx, kSentryA);
    EXPECT_EQ(i32_of(rig.moby(kSentryA), syp::kHumVoice), -1);
    rig.update(kSentryA);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{0, 2})) << "alarm: sound 2";
}

// ---- Shot down -------------------------------------------------------------------------------

void sentry_hit(SentryRig& rig, uint64_t row, float strength) {
    // Every hit uses record 0, so a later call overwrites the earlier one; a single hit can be
    // pending at a time.
    DamageRecord& d = rig.v.level.game.damage_table.records[0];
    d = {};
    d.source_kind = 1;
    d.source = 0;
    d.target = row;
    d.hit_kind = 0x10000;
    d.strength = syw(strength);
    d.direction = {syw(1), syw(0), syw(0), syw(0)};
    // The hit is linked to its target by this slot, which has to name the record filled in above.
    rig.moby(row).damage_slot = 0;
}

// One case lies inside the box and each of the others crosses a different side: low x at 1.5, high
// y at 1021.5 and low z at 1.9, with the other two coordinates at 500.
TEST(VoruzizSentry, AFallingHeadLeavingTheBoxVanishesWithoutAnExplosion) {
    struct Case {
        std::array<float, 3> at;
        bool removed;
    };
    for (const Case& c : {Case{{500, 500, 500}, false}, Case{{1.5f, 500, 500}, true}, Case{{500, 1021.5f, 500}, true},
                          Case{{500, 500, 1.9f}, true}}) {
        SentryRig rig;
        rig.update(kSentryA);
        MobyRecord& m = rig.moby(kSentryA);
        m.state = sys::kFalling;
        m.position = {syw(c.at[0]), syw(c.at[1]), syw(c.at[2]), syw(1)};
        // With 100 ticks left on the timer and no starting velocity, the head neither runs out of
        // time nor moves far in the single update, so the position alone decides.
        pvar_write_u16(rig.v.level.table, kSentryA, syp::kFallTimer, 100);
        for (uint64_t k = 0; k < 3; ++k) test::put_f32(m, syp::kFall + 4 * k, 0.0f);
        const uint64_t particles_before = rig.v.level.game.particle_types.counts.size();
        rig.update(kSentryA);
        // Removal may show as the free state or as another state of 128 or more, so both are
        // accepted.
        EXPECT_EQ(rig.moby(kSentryA).state == moby_state::kFree || rig.moby(kSentryA).state >= 128, c.removed)
            << c.at[0] << " " << c.at[1] << " " << c.at[2];
        if (c.removed) {
            EXPECT_EQ(rig.v.level.game.particle_types.counts.size(), particles_before) << "no explosion";
        }
    }
}

TEST(VoruzizSentry, TheFallTimersEndExplodesTheHead) {
    SentryRig rig;
    rig.update(kSentryA);
    MobyRecord& m = rig.moby(kSentryA);
    m.state = sys::kFalling;
    // The middle of the box, so the timer is what ends the fall and not a side of the box.
    m.position = {syw(500), syw(500), syw(500), syw(1)};
    // The first update brings the timer to 1, still falling; the second runs it out.
    pvar_write_u16(rig.v.level.table, kSentryA, syp::kFallTimer, 2);
    rig.update(kSentryA);
    EXPECT_EQ(rig.moby(kSentryA).state, sys::kFalling);
    rig.update(kSentryA);
    EXPECT_NE(rig.moby(kSentryA).state, sys::kFalling) << "removed after its crash";
}

// The falling head's fire lives 10 to 20 ticks, every length of that range
// drawn over a long fall.
TEST(VoruzizSentry, TheFallingHeadsFireLivesTenToTwentyTicks) {
    SentryRig rig;
    rig.update(kSentryA);
    MobyRecord& m = rig.moby(kSentryA);
    m.state = sys::kFalling;
    // A start high up and a long timer give the fall enough ticks for many random draws.
    m.position = {syw(500), syw(500), syw(900), syw(1)};
    pvar_write_u16(rig.v.level.table, kSentryA, syp::kFallTimer, 1000);
    ParticleSystem& pool = *rig.v.level.particles;
    std::set<int32_t> lives;
    // The loop also stops once the head leaves its falling state, since a removed row would add no
    // more fire.
    for (int t = 0; t < 150 && rig.moby(kSentryA).state == sys::kFalling; ++t) {
        // The particles made by one update are those between the creation counts before and after
        // it. Reading them at once gives the life each was drawn with, before it has aged.
        const uint64_t before = pool.created_count;
        rig.update(kSentryA);
        for (uint64_t i = before; i < pool.created_count; ++i)
            if (pool.particles[i].type() == 21) lives.insert(pool.particles[i].frames());
    }
    // Must hold before the two ends of the set are read, because begin() of an empty set cannot be
    // dereferenced.
    ASSERT_FALSE(lives.empty());
    EXPECT_EQ(*lives.begin(), 10);
    EXPECT_EQ(*lives.rbegin(), 20);
    // From 10 to 20 with both ends included there are eleven lengths. With the two end checks, a
    // count of 11 proves that there is no gap between them.
    EXPECT_EQ(lives.size(), 11u);
}

// The falling head's lamp flickers: lit (light flags exactly 2) on about
// four ticks in five, each tick one draw; the head sparks as it falls.
TEST(VoruzizSentry, TheFallingLampIsLitFourTicksInFive) {
    SentryRig rig;
    rig.update(kSentryA);
    MobyRecord& m = rig.moby(kSentryA);
    m.state = sys::kFalling;
    m.position = {syw(500), syw(500), syw(900), syw(1)};
    // Far longer than the 500 ticks of the test, so the head is still falling at the last one.
    pvar_write_u16(rig.v.level.table, kSentryA, syp::kFallTimer, 30000);
    for (uint64_t k = 0; k < 3; ++k) test::put_f32(m, syp::kFall + 4 * k, 0.0f);
    int lit = 0;
    constexpr int kTicks = 500;
    for (int k = 0; k < kTicks; ++k) {
        // A pattern of other bits is written before each tick, so a result of exactly 0 or 2 shows
        // that the whole word is replaced and not just one bit changed.
        pvar_write_u32(rig.v.level.table, kSentryA, syp::kLights, 0x55u);
        rig.update(kSentryA);
        ASSERT_EQ(rig.moby(kSentryA).state, sys::kFalling);
        const uint32_t lights = pvar_read_u32(rig.v.level.table, kSentryA, syp::kLights);
        ASSERT_TRUE(lights == 0 || lights == 2) << lights;
        lit += lights == 2;
    }
    // Four in five of 500 ticks is 400; the limits of 350 and 450 leave room for chance.
    EXPECT_GT(lit, kTicks * 70 / 100);
    EXPECT_LT(lit, kTicks * 90 / 100);
    EXPECT_LT(rig.moby(kSentryA).position.z.to_host(), 900.0f - 100.0f) << "it falls faster and faster";
}

TEST(VoruzizSentry, TheDestroyedSentryShrinksAndFlingsItsHead) {
    SentryRig rig;
    // The hero's place is fixed beside the sentry, which stands near (10, 0, 10), before the
    // sentry is destroyed.
    rig.v.put_hero(10, -20, 10);
    rig.update(kSentryA);
    rig.moby(kSentryA).state = sys::kDestroyed;
    rig.update(kSentryA);
    const MobyRecord& m = rig.moby(kSentryA);
    EXPECT_EQ(m.state, sys::kFalling);
    EXPECT_FLOAT_EQ(m.scale.to_host(), 0.1f);
    // The head's scale drops to 0.1 while these three factors become 10, its reciprocal.
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(f32_of(m, syp::kPitchScale + 4 * k), 10.0f);
    const float vx = f32_of(m, syp::kFall), vy = f32_of(m, syp::kFall + 4), vz = f32_of(m, syp::kFall + 8);
    // The sideways speed is taken from the x and y parts together, as the direction is not fixed;
    // z has a range of its own. The small allowance covers rounding in the square root.
    const float speed = std::sqrt(vx * vx + vy * vy);
    EXPECT_GE(speed, 0.075f - 1e-4f);
    EXPECT_LE(speed, 0.2f + 1e-4f);
    EXPECT_GE(vz, 0.1f);
    EXPECT_LE(vz, 0.2f);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSentryA, syp::kFallTimer), 180);
    // The limit is 5 degrees in radians, for each of the three axes and in either direction.
    for (uint64_t k = 0; k < 3; ++k) EXPECT_LE(std::abs(f32_of(m, syp::kSpin + 4 * k)), 0.08726646f);
}

// ---- Controller and light --------------------------------------------------------------------

TEST(VoruzizSentryLight, TheControllerAnimatesTheConeAlphas) {
    SentryRig rig;
    rig.update(kSentryController);
    EXPECT_EQ(rig.moby(kSentryController).state, sys::kController);
    // The count covers the whole group of three, so the controller counts itself as well as the
    // two sentries.
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kSentryController, syp::kMembers), 3);
    const SentryConeTable& cones = rig.v.level.game.sentry_records.cone_table;
    EXPECT_EQ(cones.present, 0u) << "the set-up tick ends before the table";
    for (int k = 0; k < 400; ++k) {
        // Emptied before each update so that the two calls counted below belong to this tick
        // alone.
        rig.v.level.game.deferred.calls.clear();
        rig.update(kSentryController);
        ASSERT_EQ(rig.v.level.game.deferred.calls.size(), 2u) << "the cones hook's two calls every tick";
        ASSERT_EQ(cones.present, 1u);
        for (uint64_t i = 0; i < kSentryConeVertices; ++i) {
            // A vertex whose table phase is 0 stands still: its phase stays 0 and its alpha is the
            // one from the table.
            const int32_t e = cones.phases[i];
            if (kSentryConeVertexTable[i].phase == 0) {
                ASSERT_EQ(e, 0);
                ASSERT_EQ(cones.colours[i][3], kSentryConeVertexTable[i].alpha);
                continue;
            }
            // A phase that reaches 145 goes back to 17, so from then on 17 is the lowest value;
            // before that, a vertex that began lower is still climbing from its own start.
            ASSERT_GE(e, kSentryConeVertexTable[i].phase < 17 ? kSentryConeVertexTable[i].phase : 17) << i;
            ASSERT_LE(e, 144) << i;
            // The alpha rises with the phase up to 80 and falls after it: phase 80 gives 80, 81
            // gives 79 and 144 gives 16. At the wrap, 17 follows 144, so the brightness goes on
            // without a jump.
            ASSERT_EQ(cones.colours[i][3], e < 81 ? e : 160 - e) << i;
        }
    }
    // Vertex 3 starts at 48. In 400 ticks it takes 200 steps to 248, and one step back by 128
    // leaves 120.
    EXPECT_EQ(cones.phases[3], 48 + 200 - 128) << "a phase step every other tick, back by 128 at 145";
}

// The pull is the smaller of the limit and the distance less 2. A viewer 20 away allows 18, so a
// limit of 100 still stops at x = 28; at 2.2 away just 0.2 is left, giving 10.2, and at 1 away
// there is no pull at all.
TEST(VoruzizSentryLight, TheSpotIsPulledTowardTheViewpointWithinItsLimit) {
    struct Case {
        float limit;
        float viewer_x;  // the viewer on the line y = 5, z = 2.01 of the aim point (10, 5, 2)
        float want_x;
    };
    for (const Case& c : {Case{0.0f, 30, 10}, Case{0.5f, 30, 10.5f}, Case{100.0f, 30, 28}, Case{0.5f, 11, 10},
                          Case{0.5f, 12.2f, 10.2f}}) {
        SentryRig rig;
        MobyRecord& m = rig.moby(kSentryA);
        // No update runs in this test, so the aim point and the stored view point are written
        // directly.
        test::put_vec(m, syp::kAimCopy, {10, 5, 2, 1});
        test::put_f32(m, syp::kSpotPull, c.limit);
        // The height of 2.01 matches the spot, which is drawn 0.01 above its aim point. The offset
        // then lies purely along x and the expected centres are simple sums.
        rig.v.level.game.sentry_records.cone_table.stored_point = {syw(c.viewer_x), syw(5), syw(2.01f)};
        const std::optional<FxPrimBatch> b = voruziz_sentry_spot_fx(rig.v.level.table, rig.v.level.game, kSentryA);
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(b->prims.size(), 1u);
        const FxPrim& q = b->prims[0];
        // Corners 0 and 3 lie on opposite sides in x, so their mean is the centre. The next check
        // then finds corner 0 one radius, 1.5, to the side.
        const float cx = (q.corners[0][0] + q.corners[3][0]) * 0.5f;
        EXPECT_NEAR(cx, c.want_x, 1e-4f) << c.limit << " " << c.viewer_x;
        EXPECT_NEAR(q.corners[0][0], cx - 1.5f, 1e-4f);
        EXPECT_EQ(b->texture, 11u);
        EXPECT_EQ(q.colours[0], 0x40507F7Fu);
    }
    SentryRig rig;
    pvar_write_u16(rig.v.level.table, kSentryA, syp::kAlarmColour, 1);
    EXPECT_EQ(voruziz_sentry_spot_fx(rig.v.level.table, rig.v.level.game, kSentryA)->prims[0].colours[2], 0x7F40407Fu);
    // A block even one byte too short gives no batch, and so does a row equal to the table's size,
    // the first index past its end.
    rig.moby(kSentryA).pvars.resize(kSentryBlockBytes - 1);
    EXPECT_FALSE(voruziz_sentry_spot_fx(rig.v.level.table, rig.v.level.game, kSentryA).has_value());
    EXPECT_FALSE(voruziz_sentry_spot_fx(rig.v.level.table, rig.v.level.game, rig.v.level.table.size()).has_value());
}

TEST(VoruzizSentryLight, TheSpotsPullMultipliesBeforeItDivides) {
    // A spot of radius 0 at the origin, the viewer at (5.5, 5.1, 6.6): the
    // pull 0.73 times the offset, then divided by the distance, rounds to a
    // centre one unit in the last place away from the offset times the
    // quotient.
    SentryRig rig;
    MobyRecord& m = rig.moby(kSentryA);
    test::put_vec(m, syp::kAimCopy, {0, 0, 0, 1});
    test::put_f32(m, syp::kSpotPull, 0.73f);
    // With radius 0 all the corners fall onto the centre, so corner 0 can be read as the centre
    // itself.
    test::put_f32(m, syp::kSpotRadius, 0.0f);
    rig.v.level.game.sentry_records.cone_table.stored_point = {syw(5.5f), syw(5.1f), syw(6.6f)};
    const std::optional<FxPrimBatch> b = voruziz_sentry_spot_fx(rig.v.level.table, rig.v.level.game, kSentryA);
    ASSERT_TRUE(b.has_value());
    const float cz = 0.0f + 0.01f;
    const float d[3] = {5.5f - 0.0f, 5.1f - 0.0f, 6.6f - cz};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Evaluated from left to right, so the product is formed before the division, the order being
    // tested. Brackets around the division would change the last bit.
    const float want_x = 0.0f + 0.73f * d[0] / l, want_y = 0.0f + 0.73f * d[1] / l;
    // Compared bit by bit, because the two orders differ by one unit in the last place and a
    // tolerance would accept either.
    EXPECT_EQ(std::bit_cast<uint32_t>(b->prims[0].corners[0][0]), std::bit_cast<uint32_t>(want_x));
    EXPECT_EQ(std::bit_cast<uint32_t>(b->prims[0].corners[0][1]), std::bit_cast<uint32_t>(want_y));
}

TEST(VoruzizSentryLight, TheConesHookDrawsLitMembersFarthestFirst) {
    SentryRig rig;
    // The update comes first to bring the controller into its state; it may also write lights and
    // lamp frames, so those are set by hand afterwards.
    rig.update_all();
    MobyArray& t = rig.v.level.table;
    // The viewer stands at the beams' height, 5 from sentry A and 50 from sentry B, so the drawing
    // order is the reverse of the row order.
    rig.v.level.game.sentry_records.cone_table.stored_point = {syw(0), syw(0), syw(10)};
    pvar_write_u32(t, kSentryA, syp::kLights, sentry_light_flag::kLamp | sentry_light_flag::kBeacon);
    pvar_write_u32(t, kSentryB, syp::kLights, sentry_light_flag::kLamp);
    rig.moby(kSentryA).position = {syw(5), syw(0), syw(10), syw(1)};
    rig.moby(kSentryB).position = {syw(50), syw(0), syw(10), syw(1)};
    test::put_vec(rig.moby(kSentryA), syp::kLampAxes, {1, 0, 0, 0});
    test::put_vec(rig.moby(kSentryB), syp::kLampAxes, {1, 0, 0, 0});
    test::put_vec(rig.moby(kSentryA), syp::kLampPosition, {5, 0, 10, 1});
    test::put_vec(rig.moby(kSentryB), syp::kLampPosition, {50, 0, 10, 1});
    const FxBatches lists = voruziz_sentry_cones_fx(t, rig.v.level.game, kSentryController);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].texture, 22u);
    EXPECT_EQ(lists[1].texture, 11u);
    EXPECT_EQ(lists[0].prims.size(), 160u) << "80 cone quads per lit lamp";
    // A lit lamp adds one glow and a lit beacon 32 sprites. B has a lamp and no beacon, so its
    // single sprite comes first and A's 33 follow.
    EXPECT_EQ(lists[1].prims.size(), 1u + 32u + 1u) << "B's glow (farther), then A's beacon and glow";
    EXPECT_NEAR(lists[0].prims[0].corners[0][0], 50 + 3.71458f, 1e-3f) << "the farther sentry's cone first";
    // Index 1 is the first sprite after B's glow, hence the start of A's beacon.
    EXPECT_EQ(lists[1].prims[1].colours[0], 0x5A46647Fu) << "the beacon's first sprite";

    // With such a group the two lists are still returned, each without primitives. A row past the
    // table gives no lists at all, so callers cannot count on two.
    rig.moby(kSentryController).group = 130;
    const FxBatches none = voruziz_sentry_cones_fx(t, rig.v.level.game, kSentryController);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].prims.empty() && none[1].prims.empty()) << "a group byte of 128 or more draws nothing";
    EXPECT_TRUE(voruziz_sentry_cones_fx(t, rig.v.level.game, t.size()).empty());
}

// The cone in the lamp's frame: beam a = +x from (0, 0, 10), seen from the
// origin, so the side axis n = (p - h) x a is +y and the third axis a x n is
// +z; the second pass mirrors the side and third coordinates. The lamp glow
// faces the viewer: its corners lie across the line of sight, 0.75 sqrt 2
// from its centre half a unit along the beam.
TEST(VoruzizSentryLight, TheConeLiesInTheLampsFrameAndTheGlowFacesTheViewer) {
    SentryRig rig;
    rig.update_all();
    MobyArray& t = rig.v.level.table;
    pvar_write_u32(t, kSentryA, syp::kLights, sentry_light_flag::kLamp);
    pvar_write_u32(t, kSentryB, syp::kLights, 0);
    test::put_vec(rig.moby(kSentryA), syp::kLampAxes, {1, 0, 0, 0});
    test::put_vec(rig.moby(kSentryA), syp::kLampPosition, {0, 0, 10, 1});
    // The first eye gives the simple axes described above, so the cone can be compared with the
    // table directly. The second lies off to the side and serves the glow check, which holds for
    // any eye.
    for (const std::array<float, 3>& eye : {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{-3, 4, 0}}) {
        rig.v.level.game.sentry_records.cone_table.stored_point = {syw(eye[0]), syw(eye[1]), syw(eye[2])};
        const FxBatches lists = voruziz_sentry_cones_fx(t, rig.v.level.game, kSentryController);
        ASSERT_EQ(lists.at(0).prims.size(), 80u);
        ASSERT_EQ(lists.at(1).prims.size(), 1u);
        if (eye[1] == 0) {
            // Quads 0 and 7 belong to the first pass, 40 and 79 to the mirrored second one, so
            // both passes are sampled, including the first and last quad.
            for (const uint64_t quad : {uint64_t{0}, uint64_t{7}, uint64_t{40}, uint64_t{79}}) {
                const float sgn = quad < 40 ? 1.0f : -1.0f;
                for (uint64_t c = 0; c < 4; ++c) {
                    // Each quad starts two vertices after the one before it and shares an edge
                    // with it. The 40 quads of a pass therefore use table entries 0 to 81.
                    const SentryConeVertex& v = kSentryConeVertexTable[2 * (quad % 40) + c];
                    const auto& corner = lists[0].prims[quad].corners[c];
                    EXPECT_NEAR(corner[0], v.along, 1e-5f) << quad << " " << c;
                    EXPECT_NEAR(corner[1], sgn * v.side, 1e-5f) << quad << " " << c;
                    EXPECT_NEAR(corner[2], 10.0f + sgn * v.third, 1e-5f) << quad << " " << c;
                    EXPECT_EQ(lists[0].prims[quad].uv[c][1], v.v);
                }
            }
        }
        const FxPrim& glow = lists[1].prims[0];
        const std::array<float, 3> centre{0.5f, 0.0f, 10.0f};
        const std::array<float, 3> sight{eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
        for (uint64_t c = 0; c < 4; ++c) {
            const auto& q = glow.corners[c];
            const float dx = q[0] - centre[0], dy = q[1] - centre[1], dz = q[2] - centre[2];
            // A dot product of 0 with the line of sight means the corner lies in the plane that
            // faces the viewer.
            EXPECT_NEAR(dx * sight[0] + dy * sight[1] + dz * sight[2], 0.0f, 1e-4f) << c;
            // A square with half side 0.75 has its corners 0.75 * sqrt 2, about 1.061, from the
            // centre.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.75f * std::sqrt(2.0f), 1e-5f) << c;
        }
        EXPECT_EQ(glow.colours[0], 0x7F7F7F7Fu);
    }
}

// A slanted beam against the plain model: n the unit (p - h) x a, b = a x n,
// vertex k of pass s at p + t0 a + s t1 n + s t2 b.
TEST(VoruzizSentryLight, ASlantedConeMatchesThePlainModel) {
    SentryRig rig;
    rig.update_all();
    MobyArray& t = rig.v.level.table;
    pvar_write_u32(t, kSentryA, syp::kLights, sentry_light_flag::kLamp);
    pvar_write_u32(t, kSentryB, syp::kLights, 0);
    // The beam has unit length, and the eye is off the beam's line. An eye on that line would make
    // the cross product zero and leave no side axis.
    const std::array<float, 3> a{0.6f, 0.0f, -0.8f}, p{1, 2, 10}, eye{-3, 4, 0};
    test::put_vec(rig.moby(kSentryA), syp::kLampAxes, {a[0], a[1], a[2], 0});
    test::put_vec(rig.moby(kSentryA), syp::kLampPosition, {p[0], p[1], p[2], 1});
    rig.v.level.game.sentry_records.cone_table.stored_point = {syw(eye[0]), syw(eye[1]), syw(eye[2])};
    const auto cross = [](const std::array<float, 3>& u, const std::array<float, 3>& w) {
        return std::array<float, 3>{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    };
    // Here p - eye is (4, -2, 10), and its cross product with the beam is (1.6, 9.2, 1.2), of
    // length about 9.415. It has to be divided by that length before use.
    std::array<float, 3> n = cross({p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]}, a);
    const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    for (float& c : n) c = float(c / len);
    // Needs no scaling of its own, as the cross product of two perpendicular unit vectors is a
    // unit vector.
    const std::array<float, 3> b = cross(a, n);
    const FxBatches lists = voruziz_sentry_cones_fx(t, rig.v.level.game, kSentryController);
    ASSERT_EQ(lists.at(0).prims.size(), 80u);
    // All 80 quads are compared, so an error in either pass or in a single table entry shows up
    // with its quad, corner and axis.
    for (uint64_t quad = 0; quad < 80; ++quad) {
        const float sgn = quad < 40 ? 1.0f : -1.0f;
        for (uint64_t c = 0; c < 4; ++c) {
            const SentryConeVertex& v = kSentryConeVertexTable[2 * (quad % 40) + c];
            for (uint64_t k = 0; k < 3; ++k)
                ASSERT_NEAR(lists[0].prims[quad].corners[c][k], p[k] + v.along * a[k] + sgn * (v.side * n[k] + v.third * b[k]),
                            1e-4f)
                    << quad << " " << c << " " << k;
        }
    }
}

TEST(VoruzizSentryLight, TheFrameHookStoresTheViewAndTurnsLitBeacons) {
    SentryRig rig;
    rig.update_all();
    MobyArray& t = rig.v.level.table;
    pvar_write_u32(t, kSentryA, syp::kLights, sentry_light_flag::kBeacon);
    pvar_write_f32(t, kSentryA, syp::kBeaconAngle, syw(-3.1f));
    // The bits given for x are those of an infinity. The hook has to store the largest finite
    // float instead, so the value does not reach the cone arithmetic.
    rig.v.level.view_position = {Ps2Float::from_bits(0x7F800000u), syw(2), syw(3), syw(1)};
    ServicesContext ctx = rig.v.context();
    // The record decides what the hook does: on a sentry's record it stores the view point and
    // marks the table present, but leaves the beacons alone.
    unit_frame_hooks_with(default_unit_hooks(), ctx, kSpotRecord, kSentryA);
    const SentryConeTable& cones = rig.v.level.game.sentry_records.cone_table;
    EXPECT_EQ(cones.stored_point[0].bits, 0x7F7FFFFFu);
    EXPECT_EQ(cones.present, 1u);
    EXPECT_EQ(f32_of(rig.moby(kSentryA), syp::kBeaconAngle), -3.1f) << "only the controller turns the beacons";
    unit_frame_hooks_with(default_unit_hooks(), ctx, kConesRecord, kSentryController);
    // The old angle is kept beside the new one, so the last step can be read from the block.
    EXPECT_EQ(f32_of(rig.moby(kSentryA), syp::kBeaconBefore), -3.1f);
    // The step is 4 degrees. From -3.1 it leads to -3.1698, below -pi, so a full turn is added and
    // the stored angle is about 3.1134.
    EXPECT_NEAR(f32_of(rig.moby(kSentryA), syp::kBeaconAngle), -3.1f - 0.06981317f + 6.2831855f, 1e-5f);
    EXPECT_EQ(f32_of(rig.moby(kSentryB), syp::kBeaconAngle), 0.0f) << "an unlit beacon stays";
}

// ---- Headless --------------------------------------------------------------------------------

// Sentry A patrols; at tick 200 its release group is alerted (a member in
// state 3 with its word 136 set), so it tracks, flies its sortie and waits
// until tick 700, when the member's byte 139 lets the group be released; A
// returns and rejoins. Sentry B is shot at tick 100 and tumbles to its crash.
struct SentryRun {
    SentryRig rig;
    // One entry is added at the end of each tick, so the index of an entry is its tick number.
    std::vector<uint8_t> states_a, states_b;
    // The events and deferred calls of the last tick are cleared first, so the digest taken after
    // a tick covers that tick alone. The scripted changes come before the updates and take effect
    // in the same tick.
    void tick(uint64_t t) {
        MobyArray& tb = rig.v.level.table;
        rig.v.level.game.moby_events.clear();
        rig.v.level.game.deferred.calls.clear();
        if (t == 200) {
            // The set word makes the group alerted, while state 3 with byte 139 still at 0 keeps
            // it from being released; together they hold A in its sortie.
            pvar_write_u16(tb, kMemberA, 136, 1);
            rig.moby(kMemberA).state = 3;
        }
        if (t == 700) rig.moby(kMemberA).pvars[139] = 1;
        // The damage record is filled anew on five ticks in a row, so B is hit more than once.
        if (t == 100 || t == 101 || t == 102 || t == 103 || t == 104) sentry_hit(rig, kSentryB, 2.0f);
        rig.update_all();
        states_a.push_back(rig.moby(kSentryA).state);
        states_b.push_back(rig.moby(kSentryB).state);
    }
};

// Long enough for the release at tick 700 and A's way back. The count is also stored with the
// pinned digests, so the two have to change together.
constexpr uint64_t kSentryRunTicks = 1500;

// Adds the cone table's phases and colours and the number of deferred calls to the level's common
// fields, so a change in the light shows in the digests even if no moby moves differently.
void sentry_digest(Digest& d, const std::unique_ptr<SentryRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    const SentryConeTable& c = r->rig.v.level.game.sentry_records.cone_table;
    for (const int32_t e : c.phases) d.add(e);
    for (const auto& col : c.colours) d.add(col);
    d.add(r->rig.v.level.game.deferred.calls.size());
}

// Pinned results, looked up by name and compared with the run. Any change to the rig, to the
// scripted ticks or to what the digest adds calls for new values.
const test::GoldenDigests kSentryGoldens[] = {
    {"VoruzizSentry", kSentryRunTicks, 0x96b663961909205e,
     {0xcb27072c04a8a4bb, 0x6d1210e5adeae858, 0x974410e5aea26d09, 0x5e45cba1d36ca144, 0x987182cb85a45ac9,
      0x1fd07b32edaf5d63, 0xbdb0a8a6eebbddcd, 0x99ad566dbcfcf616, 0xc4c9c7a403725fdd, 0xa84a9c0900910fe0,
      0x598bffff3a2342f4, 0x698ab22873c674c5, 0x51655142d15a6d44, 0xb8cf57e6428d616b, 0x94cb5994c88b23e1,
      0x8368834de050528c, 0x8073e3fb7342df2a, 0x91a23c81e7344d03, 0xce6e6043e2aaa14d, 0x138a267d9ea787a3,
      0xeb56047955d5648d, 0x827e1a0c75116326, 0xfadeb7bdbe846ab8, 0xdd4c663412f3e33e, 0x857330d5b709df18,
      0x5dbe67310e3bea14}},
};

TEST(VoruzizSentryHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SentryRun>(); };
    const auto tick = [](std::unique_ptr<SentryRun>& r, uint64_t t) { r->tick(t); };
    // The whole run is made twice, each from a newly built rig. If the two differ, something
    // depends on state outside the run; if they agree but the pinned values do not match, the
    // behaviour itself has changed.
    const auto digests = test::run_headless(build, tick, sentry_digest, kSentryRunTicks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, sentry_digest, kSentryRunTicks)));
    EXPECT_TRUE(test::matches_golden(kSentryGoldens, "VoruzizSentry", digests));
}

TEST(VoruzizSentryHeadless, TheRunPassesEveryState) {
    const auto run = std::make_unique<SentryRun>();
    // Pairs of old and new state, one for each change. Ticks without a change are left out, so the
    // sequence does not depend on how long each state lasts.
    std::vector<std::pair<uint8_t, uint8_t>> moves;
    for (uint64_t t = 0; t < kSentryRunTicks; ++t) {
        run->tick(t);
        // The first tick has no earlier entry to compare with, so the test of t comes first and
        // guards the index t - 1.
        if (t > 0 && run->states_a[t] != run->states_a[t - 1]) moves.emplace_back(run->states_a[t - 1], run->states_a[t]);
    }
    const auto seen = [](const std::vector<uint8_t>& s, uint8_t v) { return std::find(s.begin(), s.end(), v) != s.end(); };
    for (const uint8_t s : {sys::kPatrol, sys::kAlarm, sys::kSortie, sys::kReturn, sys::kRejoin})
        EXPECT_TRUE(seen(run->states_a, s)) << int(s);
    // B's fall alerts the group: A's first alarm; its second waits in the
    // sortie for the member held back until tick 700.
    const std::vector<std::pair<uint8_t, uint8_t>> want = {{1, 3}, {3, 5}, {5, 6}, {6, 1}, {1, 3}, {3, 4},
                                                           {4, 5}, {5, 6}, {6, 1}};
    // Has to stop the test when there are too few moves, because the copy below would otherwise
    // run past the end of the list.
    ASSERT_GE(moves.size(), want.size());
    const std::vector<std::pair<uint8_t, uint8_t>> first(moves.begin(), moves.begin() + long(want.size()));
    // Only the first nine moves are compared; later ones are free. On the first alarm A goes from
    // 3 straight to 5, as its group can be released at once, and on the second it passes through
    // 4.
    EXPECT_EQ(first, want);
    EXPECT_TRUE(seen(run->states_b, sys::kFalling));
    // The last tick is checked as well, because having been seen falling does not show that the
    // fall came to an end.
    EXPECT_NE(run->states_b.back(), sys::kFalling) << "the head has crashed";
}

}  // namespace
}  // namespace qz::game
