// The currents that carry the hero: the flow current (kind 10) along the
// nearest of its splines while he is in phase 16, the water current (unit
// "U50 613") along its course while he swims. Their path routines against
// plain models; when they act and which of two claims him; speeds, pulls,
// decays and the level-1 speed steps; headless runs of the hero drifting
// through, pinned.
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/classes/flow.hpp"
#include "qz-game/src/moby_update/classes/units/water_current.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Each point gets the distance to the next, and the last one the distance back to the first. The
// random fourth value shows that a stale length is overwritten, and sizes from 1 to 12 cover the
// single point. The fixed seed repeats the same 200 splines.
TEST(FlowPaths, SplineWithLengthsMatchesAPlainModel) {
    std::mt19937 gen(56);
    std::uniform_real_distribution<float> coord(-500.0f, 500.0f);
    for (int round = 0; round < 200; ++round) {
        std::vector<SplinePoint> points(1 + gen() % 12);
        for (SplinePoint& p : points) p = {coord(gen), coord(gen), coord(gen), coord(gen)};
        std::vector<SplinePoint> model = points;
        for (size_t i = 0; i < model.size(); ++i) {
            const SplinePoint& a = points[i];
            // The modulo closes the loop: with 12 points, point 11 is paired with point 0.
            const SplinePoint& b = points[(i + 1) % points.size()];
            const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
            // The grouping matters, because the results are compared exactly and float addition
            // rounds differently in another order.
            model[i].length = std::sqrt(z * z + (y * y + x * x));
        }
        spline_with_lengths(points);
        EXPECT_EQ(points, model) << round;
    }
    // The length of 7 must be replaced by 0, not kept.
    std::vector<SplinePoint> one{{3, 4, 5, 7}};
    spline_with_lengths(one);
    EXPECT_EQ(one[0].length, 0.0f) << "one point: the segment to itself";
}

// The last index is exclusive: 0 to 3 gives 1.5 + 2 + 4 = 7.5 and the 100 on point 3 is never
// added. Starting from 1 leaves 6.
TEST(FlowPaths, PathLengthSumsTheSegmentsBeforeTheLast) {
    const std::vector<SplinePoint> points{{0, 0, 0, 1.5f}, {0, 0, 0, 2.0f}, {0, 0, 0, 4.0f}, {0, 0, 0, 100.0f}};
    EXPECT_EQ(spline_path_length(0, 3, points), 7.5f);
    EXPECT_EQ(spline_path_length(1, 3, points), 6.0f);
    // An empty and a reversed range both give negative zero. EXPECT_EQ treats the two zeros as
    // equal, so the sign bit needs a check of its own.
    for (const auto& [first, last] : {std::pair<int64_t, int64_t>{3, 3}, {2, 1}}) {
        const float empty = spline_path_length(first, last, points);
        EXPECT_EQ(empty, 0.0f);
        EXPECT_TRUE(std::signbit(empty)) << "-0.0";
    }
}

// For the clamped case p = -2 and v = 0.2 give f = 0.016 - 0.06 + 0.2 = 0.156, which is cut to
// 0.0833. In the |p| case f is about 0.35 and is cut to 0.01, so the step ends on the spline and
// doesn't overshoot; its limit of 0 evidently doesn't hold the step back. In the last case both
// results are below 0.00083 and snap to zero.
TEST(FlowPaths, TheSpringStep) {
    struct Case {
        const char* what;
        float c, p, v;
        FlowSpring out;
    };
    // f = (-p) 0.008 - 0.3 v + v.
    const Case cases[] = {
        {"on the spline: nothing", 0.083333336f, 0.0f, 0.05f, {0.0f, 0.0f}},
        {"a small pull", 0.083333336f, -2.0f, 0.0f, {-2.0f + 0.016f, 0.016f}},
        {"clamped to the limit", 0.083333336f, -2.0f, 0.2f, {-2.0f + 0.083333336f, 0.083333336f}},
        {"clamped to |p|", 0.0f, -0.01f, 0.5f, {0.0f, 0.01f}},
        {"settled below c / 100", 0.083333336f, -0.0005f, 0.0f, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const FlowSpring got = flow_spring_step(0.008f, 0.3f, c.c, {c.p, c.v});
        EXPECT_FLOAT_EQ(got.position, c.out.position) << c.what;
        EXPECT_FLOAT_EQ(got.velocity, c.out.velocity) << c.what;
    }
}

// Table rows. The flow tests use only the first, the water tests both.
constexpr uint64_t kCurrentA = 1, kCurrentB = 2;

// The hero in phase 16 at (x, y, 5) among straight splines along x at
// z = 5: spline 0 at y = 0 (x 0 to 40 in steps of 4, heading +x), spline 1
// at y = 0 heading -x, spline 2 at y = 2; the flow moby in row 1.
struct FlowCurrentRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 10;
    // The defaults give one listed spline, a reach of 3 and a target speed of 0.1; a test names
    // only what it varies.
    explicit FlowCurrentRig(std::vector<int32_t> list = {0}, float capture = 3.0f, float speed = 0.1f) {
        std::vector<SplinePoint> plus, minus, side;
        for (int i = 0; i <= 10; ++i) {
            plus.push_back({4.0f * static_cast<float>(i), 0, 5, 0});
            minus.push_back({40.0f - 4.0f * static_cast<float>(i), 0, 5, 0});
            side.push_back({4.0f * static_cast<float>(i), 2, 5, 0});
        }
        // Four splines, the last one empty, so valid indices run from 0 to 3. All lengths start at
        // 0, which lets a test see whether they have been prepared.
        level.game.splines = {plus, minus, side, {}};
        level.game.current_level = 0;
        MobyRecord& m = level.table.records[kCurrentA];
        m.class_id = kFlowClass;
        m.pvars.assign(flow_pvar::kBlock, 0);
        for (size_t i = 0; i < list.size(); ++i)
            pvar_write_u32(level.table, kCurrentA, 4 * i, static_cast<uint32_t>(list[i]));
        pvar_write_u32(level.table, kCurrentA, flow_pvar::kCount, static_cast<uint32_t>(list.size()));
        pvar_write_f32(level.table, kCurrentA, flow_pvar::kTargetSpeed, f(speed));
        pvar_write_f32(level.table, kCurrentA, flow_pvar::kCapture, f(capture));
        hero(8, 1);
    }
    // The height equals that of the splines, so the distance to a spline is purely sideways and no
    // vertical pull gets into the expected numbers.
    void hero(float x, float y, uint32_t kind = kFlowHeroKind) {
        level.hero.position = {f(x), f(y), f(5), f(1)};
        level.hero.state_kind = kind;
    }
    // One update; the snapshot it left when it wrote one this frame.
    std::optional<HeroCurrents> update() {
        // The context is made anew for each call because it carries the frame number, which must
        // differ from the last one for the check of the cache below to mean anything.
        ServicesContext ctx = level.context(frame);
        flow_update(ctx, kCurrentA);
        std::optional<HeroCurrents> out;
        const auto& cache = level.game.hero_snapshot_cache;
        // The cache keeps its entry from an earlier frame, so its presence alone proves nothing;
        // only a matching frame shows that this update wrote a snapshot.
        if (cache && cache->first == frame) out = cache->second.currents;
        // The tick commits the snapshot to the hero.
        if (out) level.hero.currents = *out;
        ++frame;
        return out;
    }
};

// Every case must leave three things untouched: no snapshot for the frame, no spline lengths
// filled in and the activation distance still 0. The update has to give up before it prepares
// anything.
TEST(FlowCurrent, DisabledBlocksDoNothing) {
    struct Case {
        const char* what;
        size_t block;
        int32_t first;
        int32_t count;
    };
    for (const Case& c : {Case{"a short block", 112, 0, 1}, Case{"first entry -1", 116, -1, 1},
                          Case{"no splines", 116, 0, 0}, Case{"a negative count", 116, 0, -3}}) {
        FlowCurrentRig rig;
        rig.level.table.records[kCurrentA].pvars.resize(c.block);
        // The truncated block is left as it is; the list and count are only written where the
        // block has its 116 bytes.
        if (c.block >= 116) {
            pvar_write_u32(rig.level.table, kCurrentA, 0, static_cast<uint32_t>(c.first));
            pvar_write_u32(rig.level.table, kCurrentA, flow_pvar::kCount, static_cast<uint32_t>(c.count));
        }
        EXPECT_FALSE(rig.update()) << c.what;
        EXPECT_EQ(rig.level.game.splines[0][0].length, 0.0f) << c.what;
        EXPECT_EQ(rig.level.table.records[kCurrentA].activation_distance, 0) << c.what;
    }
}

// Preparation doesn't depend on the hero: in kind 3 he gets no snapshot, yet the lengths are
// written. Entries 7 and -4 lie outside the four splines and are passed over, whereas -1 in first
// place switches the whole flow off, as the test above shows.
TEST(FlowCurrent, TheFirstUpdatePreparesTheListedSplinesWhateverTheHero) {
    FlowCurrentRig rig({0, 2, 7, -4});
    rig.hero(8, 1, 3);
    EXPECT_FALSE(rig.update()) << "not in phase 16";
    EXPECT_EQ(rig.level.table.records[kCurrentA].activation_distance, 255);
    EXPECT_EQ(pvar_read_u32(rig.level.table, kCurrentA, flow_pvar::kPrepared), 1u);
    EXPECT_EQ(rig.level.game.splines[0][0].length, 4.0f);
    EXPECT_EQ(rig.level.game.splines[0][10].length, 40.0f) << "the last point: back to the first";
    EXPECT_EQ(rig.level.game.splines[2][3].length, 4.0f);
    EXPECT_EQ(rig.level.game.splines[1][0].length, 0.0f) << "not listed";
    // A false length is planted to show that later updates trust the prepared mark and don't
    // measure the spline again.
    rig.level.game.splines[0][0].length = 9.0f;
    rig.update();
    EXPECT_EQ(rig.level.game.splines[0][0].length, 9.0f) << "once only";
}

// The limit is inclusive and applies on both sides. 3.0000002 is the next float above 3, so a
// comparison that is even slightly loose, or strict where it should not be, fails.
TEST(FlowCurrent, CarriedUpToTheCaptureDistanceExactly) {
    for (const auto& [y, carried] : {std::pair<float, bool>{3.0f, true}, {3.0000002f, false}, {-3.0f, true}}) {
        FlowCurrentRig rig({0}, 3.0f);
        rig.hero(8, y);
        const std::optional<HeroCurrents> c = rig.update();
        EXPECT_EQ(c.has_value(), carried) << y;
        if (c) {
            EXPECT_EQ(c->flow_hold, 30);
        }
    }
    FlowCurrentRig out({0});
    out.hero(8, 0, 15);
    EXPECT_FALSE(out.update()) << "only in phase 16";
}

// At equal distance a later spline doesn't replace an earlier one, so the order of the list
// decides the direction: heading 0 with a positive x velocity, or pi with a negative one.
TEST(FlowCurrent, OfTwoSplinesAtOneDistanceTheFirstListedCarries) {
    // Splines 0 and 1 lie on one line, heading opposite ways.
    FlowCurrentRig forward({0, 1});
    const HeroCurrents a = *forward.update();
    EXPECT_EQ(a.flow_heading, 0.0f);
    EXPECT_GT(a.flow_velocity[0], 0.0f);
    FlowCurrentRig backward({1, 0});
    const HeroCurrents b = *backward.update();
    EXPECT_FLOAT_EQ(b.flow_heading, 3.14159265f);
    EXPECT_LT(b.flow_velocity[0], 0.0f);
    // A nearer spline wins whatever its place: the hero at y = 1.5 is
    // nearer spline 2 (y = 2).
    FlowCurrentRig side({0, 2});
    // The distances are 1.5 to spline 0 and 0.5 to spline 2, so the second entry wins and its pull
    // points toward +y.
    side.hero(8, 1.5f);
    EXPECT_GT(side.update()->flow_velocity[1], 0.0f) << "pulled toward y = 2";
}

// The rig doesn't move the hero by the velocity, so he stays at x = 8 and only the speed changes.
// It is near 0.0083 after five updates and is then cut to the target of 0.01. This works only
// because update() commits the currents, which the next step builds on.
TEST(FlowCurrent, TheSpeedMovesTowardTheTargetBy600thsAndTheVelocityFollowsTheSpline) {
    FlowCurrentRig rig({0}, 3.0f, 0.01f);
    rig.hero(8, 0);
    float expected = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const HeroCurrents c = *rig.update();
        // Accumulated step by step and not computed as i times the step, so that the rounding
        // matches for an exact comparison.
        expected = std::min(expected + 0.0016666669f, 0.01f);
        EXPECT_EQ(c.flow_speed, expected) << i;
        EXPECT_FLOAT_EQ(c.flow_velocity[0], c.flow_speed) << "along +x at the speed, the hero on the line";
        EXPECT_EQ(c.flow_velocity[1], 0.0f);
        EXPECT_EQ(c.flow_pull, 0.0f) << "on the spline: no pull";
        EXPECT_EQ(c.flow_velocity_saved, c.flow_velocity);
    }
    EXPECT_EQ(rig.update()->flow_speed, 0.01f);
}

// With a target speed of 0 there is nothing along the spline, which leaves the pull alone in the
// velocity. The pull is stored as a positive amount; its direction appears only in the y velocity,
// toward the line at y = 0.
TEST(FlowCurrent, ThePullDrawsTheHeroBackToTheSpline) {
    FlowCurrentRig rig({0}, 3.0f, 0.0f);
    rig.hero(8, 2);
    const HeroCurrents c = *rig.update();
    // O = 2: the spring gives 2 x 0.008; the correction is (N - H) cut to it.
    EXPECT_FLOAT_EQ(c.flow_pull, 0.016f);
    EXPECT_FLOAT_EQ(c.flow_velocity[1], -0.016f);
    EXPECT_EQ(c.flow_velocity[0], 0.0f);
    EXPECT_EQ(c.flow_pitch, 0.0f);
}

// The target is chosen by the length left, not by x: at x = 14 the hero is in segment 3, which
// starts at 12, so 40 - 12 = 28 is left. The cases put the steps between 32 and 28, between 16 and
// 12, and between 8 and 4.
TEST(FlowCurrent, OnLevelOneTheSpeedStepsDownTowardTheEnd) {
    struct Case {
        float x;
        float target;
    };
    // The spline runs x 0..40; the length left counts from the segment's
    // start to the last point.
    // Left: 40 from segment 0, 32 from 2, 28 from 3, 16 from 6, 12 from 7,
    // 8 from 8, 4 from 9.
    for (const Case& c : {Case{2, 0.15f}, Case{10, 0.15f}, Case{14, 0.083333336f}, Case{26, 0.083333336f},
                          Case{30, 0.06666667f}, Case{34, 0.06666667f}, Case{37, 0.05f}}) {
        FlowCurrentRig rig({0});
        rig.level.game.current_level = 1;
        rig.hero(c.x, 0);
        rig.update();
        // The chosen target is written into the moby's own block, over the 0.1 the rig had put
        // there.
        EXPECT_EQ(pvar_read_word(rig.level.table, kCurrentA, flow_pvar::kTargetSpeed).to_host(), c.target) << c.x;
    }
    FlowCurrentRig other({0}, 3.0f, 0.2f);
    other.hero(34, 0);
    other.update();
    EXPECT_EQ(pvar_read_word(other.level.table, kCurrentA, flow_pvar::kTargetSpeed).to_host(), 0.2f)
        << "other levels keep it";
}

// After 30 ticks the speed is about 0.05, half way to its target. At x = 39.9 the hero already
// counts as past the end, although the last point is at 40; from there the saved velocity shrinks
// by component and his offset of 0.5 brings no pull.
TEST(FlowCurrent, PastTheSplinesEndTheVelocityDecaysOnePercentATick) {
    FlowCurrentRig rig({0}, 3.0f, 0.1f);
    rig.hero(20, 0);
    for (int i = 0; i < 30; ++i) rig.update();
    std::array<float, 4> v = rig.level.hero.currents.flow_velocity_saved;
    rig.hero(39.9f, 0.5f);
    for (int i = 0; i < 5; ++i) {
        const HeroCurrents c = *rig.update();
        for (size_t k = 0; k < 3; ++k) v[k] = v[k] * 0.99f;
        // The fourth word is zeroed and not scaled like the other three.
        v[3] = 0.0f;
        EXPECT_EQ(c.flow_velocity, v) << i;
        EXPECT_EQ(c.flow_velocity_saved[0], v[0]);
    }
}

// Headless: the hero drifts in and out of phase 16 and of reach of a flow
// of three splines on level 1; 600 ticks, pinned.
struct FlowCurrentRun {
    FlowCurrentRig rig{{0, 2, 1}, 2.5f, 0.1f};
    void tick(uint64_t t) {
        const float s = static_cast<float>(t);
        // In each 270 ticks the last 90 are spent in kind 3, so the run includes losing the
        // current and being caught again.
        const uint32_t kind = (t / 90) % 3 == 2 ? 3 : kFlowHeroKind;
        // The switch at tick 300 brings the speed steps of level 1 in half way, with the flow
        // already prepared.
        rig.level.game.current_level = t < 300 ? 0 : 1;
        // x goes from 2 to about 38 over the run, the length of the splines but for the last
        // stretch. From tick 451 the path is shifted by 3, which changes the spline he is nearest
        // to.
        rig.hero(2.0f + 0.06f * s, 1.5f * host::sin_f32(0.02f * s) + (t > 450 ? 3.0f : 0.0f), kind);
        rig.update();
    }
};

// Reads the currents committed to the hero, so a tick without a snapshot adds the values of the
// last one that had one. Field order is part of the pinned values.
void flow_current_digest(Digest& d, const std::unique_ptr<FlowCurrentRun>& r) {
    const HeroCurrents& c = r->rig.level.hero.currents;
    d.add(c.flow_velocity, c.flow_velocity_saved, c.flow_heading, c.flow_pitch, c.flow_speed, c.flow_pull,
          c.flow_hold, r->rig.level.table.records[kCurrentA].pvars);
    for (const auto& s : r->rig.level.game.splines)
        for (const SplinePoint& p : s) d.add(p.length);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kCurrentGoldens[] = {
    {"FlowCurrent", 600, 0x8acd222752ffd82b,
     {0xf03a30580c0415ee, 0x138fa23d311e1f41, 0x64dc8397e35368a4, 0x574a1d23b49121dd, 0x574a1d23b49121dd,
      0x561d50ab0bbd9c62, 0xa989f41759ae606b, 0xc98b68947c3251b6, 0x2d879d461de695c1, 0x3c6d93c99f6c6e99,
      0xff0282d6c479f1af}},
    {"WaterCurrent", 600, 0x022589ad35148dfc,
     {0x47fddeed6587a993, 0x379ba1f3cfa40a74, 0x974ce8b159c6c805, 0xdde2b4019ccf7aae, 0x56fec3f59a0f86f6,
      0xd365008c7142276b, 0x47d10f17e8936e69, 0x216aa85c3e8c1788, 0x216aa85c3e8c1788, 0x582815f8bbddee8a,
      0xe572509a060bf5fb}},
};

TEST(CurrentsHeadless, FlowRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlowCurrentRun>(); };
    const auto tick = [](std::unique_ptr<FlowCurrentRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flow_current_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flow_current_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCurrentGoldens, "FlowCurrent", digests));
    // A run that stands still would also repeat and match its pinned row; more than half of the
    // ticks must therefore give a digest of their own.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

// Two water currents over courses 0 (along x at y = 0, x 0..30) and 1
// (along x at y = 1, x 0..20, centring), rows 1 and 2; the hero swimming
// (kind 17) at (x, y, 0).
struct WaterCurrentRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 10;
    WaterCurrentRig() {
        PathPoints a, b;
        for (int i = 0; i <= 3; ++i) a.push_back({f(10.0f * static_cast<float>(i)), f(0), f(0), f(0)});
        for (int i = 0; i <= 2; ++i) b.push_back({f(10.0f * static_cast<float>(i)), f(1), f(0), f(7)});
        // The fourth word is where segment lengths go. Course 0 starts with 0 and course 1 with 7,
        // so a test can tell which of them has been measured.
        level.game.path_table = {a, b};
        // The two currents differ in top speed and centring but share a width of 2.5, so from y =
        // 0.5 the hero is within reach of both.
        current(kCurrentA, 0, 0.01f, 2.5f, 0);
        current(kCurrentB, 1, 0.05f, 2.5f, 1);
        hero(5, 0.5f);
    }
    void current(uint64_t row, int32_t course, float top, float width, uint16_t centring) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kWaterCurrentClass;
        m.pvars.assign(water_current_pvar::kBlock, 0);
        pvar_write_u32(level.table, row, water_current_pvar::kCourse, static_cast<uint32_t>(course));
        pvar_write_f32(level.table, row, water_current_pvar::kTopSpeed, f(top));
        pvar_write_f32(level.table, row, water_current_pvar::kWidth, f(width));
        pvar_write_u16(level.table, row, water_current_pvar::kCentring, centring);
    }
    // The previous kind defaults to swimming too, so a plain call describes a hero who has been in
    // the water for a while and not one who has just entered.
    void hero(float x, float y, uint32_t kind = 17, uint32_t prev_kind = 17) {
        level.hero.position = {f(x), f(y), f(0), f(1)};
        level.hero.state_kind = kind;
        level.hero.prev_state_kind = prev_kind;
    }
    std::array<float, 4> drift(uint64_t row) const {
        const Ps2Vec v = pvar_read_vec4(level.table, row, water_current_pvar::kDrift);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    // The rows' updates in order; the snapshot's currents when one was written.
    std::optional<HeroCurrents> update(std::initializer_list<uint64_t> rows = {kCurrentA}) {
        // All rows share one context and one frame, so a later current sees the claim an earlier
        // one left in the snapshot. Separate contexts with new frames would hide that contest.
        ServicesContext ctx = level.context(frame);
        for (uint64_t r : rows) water_current_update(ctx, r);
        std::optional<HeroCurrents> out;
        const auto& cache = level.game.hero_snapshot_cache;
        if (cache && cache->first == frame) out = cache->second.currents;
        // Committing here makes the next call start from these currents, as the flow rig does.
        if (out) level.hero.currents = *out;
        ++frame;
        return out;
    }
};

// 44 bytes is too short; with 48 the course index is checked, where 2 is the first past the two
// courses and -1 lies below them. Nothing may be measured in any of these cases.
TEST(WaterCurrent, NothingWithoutABlockOrACourse) {
    for (const auto& [block, course] : {std::pair<size_t, int32_t>{44, 0}, {48, 2}, {48, -1}}) {
        WaterCurrentRig rig;
        MobyRecord& m = rig.level.table.records[kCurrentA];
        m.pvars.resize(block);
        if (block >= 48) pvar_write_u32(rig.level.table, kCurrentA, water_current_pvar::kCourse, static_cast<uint32_t>(course));
        EXPECT_FALSE(rig.update()) << block << " " << course;
        EXPECT_EQ(rig.level.game.path_table[0][0].w.to_host(), 0.0f);
        EXPECT_EQ(m.activation_distance, 0);
    }
}

// The lengths are written into the level's table and not into the current's block, so whatever
// else reads that course sees them. This happens even while the hero is dry, and only for the
// course of the current that ran.
TEST(WaterCurrent, TheFirstTickWritesTheSegmentLengthsIntoTheSharedCourse) {
    WaterCurrentRig rig;
    rig.hero(5, 0.5f, 0, 0);
    EXPECT_FALSE(rig.update()) << "a dry hero is not carried";
    const PathPoints& course = rig.level.game.path_table[0];
    EXPECT_EQ(course[0].w.to_host(), 10.0f);
    EXPECT_EQ(course[2].w.to_host(), 10.0f);
    EXPECT_EQ(course[3].w.to_host(), 30.0f) << "the last point: back to the first";
    EXPECT_EQ(rig.level.table.records[kCurrentA].activation_distance, 255);
    EXPECT_EQ(rig.level.game.path_table[1][0].w.to_host(), 7.0f) << "the other course waits for its current";
}

// Steps of 0.0019444447 reach about 0.0097 after five updates, and the sixth is cut to 0.01. The
// claim distance is the hero's distance from the course, here his y of 0.5.
TEST(WaterCurrent, TheDriftBuildsUpToTheTopSpeed) {
    WaterCurrentRig rig;
    float x = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const HeroCurrents c = *rig.update();
        x = std::min(x + 0.0019444447f, 0.01f);
        EXPECT_FLOAT_EQ(rig.drift(kCurrentA)[0], x) << i;
        EXPECT_EQ(rig.drift(kCurrentA)[1], 0.0f);
        EXPECT_EQ(c.push_velocity, rig.drift(kCurrentA)) << "no centring: the drift";
        EXPECT_EQ(c.claim_distance, 0.5f);
    }
    EXPECT_EQ(rig.drift(kCurrentA)[0], 0.01f);
}

// The pull is limited to 0.4 of the top speed, here 0.4 x 0.05 = 0.02, and is added to the push
// sideways only: the x part is still the drift. At y = 1.01 the offset of 0.01 is below that limit
// and is used whole.
TEST(WaterCurrent, CentringPullsTowardTheCourseLine) {
    WaterCurrentRig rig;
    rig.hero(5, 3.0f);
    const HeroCurrents c = *rig.update({kCurrentB});
    // c = (0, -2) cut to 0.4 x 0.05.
    EXPECT_FLOAT_EQ(c.push_velocity[1], -0.02f);
    EXPECT_FLOAT_EQ(c.push_velocity[0], rig.drift(kCurrentB)[0]);
    rig.hero(5, 1.01f);
    EXPECT_FLOAT_EQ(rig.update({kCurrentB})->push_velocity[1], 1.0f - 1.01f) << "a short pull is kept";
    // A drift's z is cleared as it builds; its fourth word passes through.
    WaterCurrentRig lanes;
    // Written before the first update, so the odd z and fourth word are what the drift starts
    // from.
    pvar_write_vec4(lanes.level.table, kCurrentB, water_current_pvar::kDrift, {f(0), f(0), f(0.5f), f(0.25f)});
    lanes.hero(5, 3.0f);
    const HeroCurrents p = *lanes.update({kCurrentB});
    EXPECT_EQ(p.push_velocity[2], 0.0f);
    EXPECT_EQ(p.push_velocity[3], 0.25f);
}

// 2.6 is just over the width of 2.5. In the last case the previous state is 18, but neither of the
// two earlier kinds was a swimming one, so that alone doesn't make the hero someone who has left
// the water.
TEST(WaterCurrent, BeyondTheWidthOrOutOfTheWaterTheHeroIsLeftAlone) {
    struct Case {
        const char* what;
        float y;
        uint32_t kind, prev_kind, state, prev_state, prev_prev_kind;
    };
    for (const Case& c : {Case{"beyond the width", 2.6f, 17, 17, 0, 0, 0}, Case{"walking", 0.5f, 1, 1, 0, 0, 0},
                          Case{"jumping, never swam", 0.5f, 4, 3, 0, 18, 3}}) {
        WaterCurrentRig rig;
        rig.hero(5, c.y, c.kind, c.prev_kind);
        rig.level.hero.state = c.state;
        rig.level.hero.prev_state = c.prev_state;
        rig.level.hero.prev_prev_state_kind = c.prev_prev_kind;
        EXPECT_FALSE(rig.update()) << c.what;
    }
}

// Both orders must end with the same owner. If A runs first it claims at 0.8 and stores a drift,
// then B takes over at 0.2. If B runs first, A finds a nearer claim and returns with its drift
// still 0.
TEST(WaterCurrent, TheNearerOfTwoCurrentsClaimsTheHero) {
    // At y = 0.8 course 1 (y = 1) is nearer than course 0.
    for (const auto& order : {std::vector<uint64_t>{kCurrentA, kCurrentB}, std::vector<uint64_t>{kCurrentB, kCurrentA}}) {
        WaterCurrentRig rig;
        rig.hero(5, 0.8f);
        ServicesContext ctx = rig.level.context(rig.frame);
        for (uint64_t r : order) water_current_update(ctx, r);
        // Read directly from the cache, since both updates ran in a single context and the claim
        // lives in that frame's snapshot.
        const HeroCurrents& c = rig.level.game.hero_snapshot_cache->second.currents;
        EXPECT_FLOAT_EQ(c.claim_distance, 0.2f);
        EXPECT_FLOAT_EQ(c.push_velocity[1], 0.02f) << "course 1's centring, cut to 0.4 x its top speed";
        EXPECT_EQ(rig.drift(kCurrentA)[0], order[0] == kCurrentA ? 0.0019444447f : 0.0f)
            << "the farther one, after the nearer, stores nothing";
    }
}

// The drift loses a fixed amount of length a tick, unlike the flow's percentage: 0.005 past the
// end, 0.015 out of the water. From 0.05 that leaves 0.035, 0.02 and 0.005 after three ticks out,
// so the length stays above zero. Only leaving the water sets the carry timer to 35.
TEST(WaterCurrent, PastTheEndAndOutOfTheWaterTheDriftDiesAway) {
    struct Case {
        const char* what;
        float x;
        uint32_t kind, prev_kind, state, prev_prev_kind;
        float by;
        int16_t carry;
    };
    const Case cases[] = {
        {"past the course's end", 29.0f, 17, 17, 0, 0, 0.005f, 0},
        {"jumped out", 5.0f, 4, 18, 0, 0, 0.015f, 35},
        {"gliding, out two states ago", 5.0f, 5, 3, 18, 18, 0.015f, 35},
    };
    // The shortening is along the drift in three dimensions; its fourth word stays.
    {
        WaterCurrentRig rig;
        rig.hero(29.0f, 0.5f);
        // The length is sqrt(0.03 x 0.03 + 0.04 x 0.04) = 0.05, so one tick should leave 0.045. A
        // length taken from x and y alone would be 0.03 and give a different result.
        pvar_write_vec4(rig.level.table, kCurrentA, water_current_pvar::kDrift, {f(0.03f), f(0), f(0.04f), f(0.5f)});
        rig.update();
        const std::array<float, 4> d = rig.drift(kCurrentA);
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[2] * d[2]), 0.045f, 1e-6f);
        EXPECT_EQ(d[3], 0.5f);
    }
    for (const Case& c : cases) {
        WaterCurrentRig rig;
        rig.hero(c.x, 0.5f, c.kind, c.prev_kind);
        rig.level.hero.state = c.state;
        rig.level.hero.prev_prev_state_kind = c.prev_prev_kind;
        pvar_write_vec4(rig.level.table, kCurrentA, water_current_pvar::kDrift, {f(0.03f), f(0.04f), f(0), f(0)});
        float len = 0.05f;
        for (int i = 0; i < 3; ++i) {
            const HeroCurrents h = *rig.update();
            len = len - c.by;
            const std::array<float, 4> d = rig.drift(kCurrentA);
            EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1]), len, 1e-6f) << c.what << " " << i;
            // Both parts shrink by the same factor, so their ratio stays 0.03 / 0.04 = 0.75.
            EXPECT_NEAR(d[0] / d[1], 0.75f, 1e-5f) << "along itself";
            EXPECT_EQ(h.push_velocity, d);
            EXPECT_EQ(h.carry_timer, c.carry);
        }
    }
}

// The two timers lie on either side of the limit: at 2 frames in the phase the carry velocity is
// cleared and the surface limit drops to 0.025, at 3 both keep the values planted here.
TEST(WaterCurrent, BackOnTheSurfaceAfterTheJumpOutTheCarryStops) {
    for (const auto& [timer, lowered] : {std::pair<int32_t, bool>{2, true}, {3, false}}) {
        WaterCurrentRig rig;
        rig.hero(5, 0.5f, 18, 18);
        rig.level.hero.prev_state = 18;
        rig.level.hero.phase_frames = timer;
        rig.level.hero.currents.surface_limit = 0.1f;
        rig.level.hero.currents.carry_velocity = {0.2f, 0, 0, 0};
        const HeroCurrents c = *rig.update();
        EXPECT_EQ(c.surface_limit, lowered ? 0.025000002f : 0.1f) << timer;
        EXPECT_EQ(c.carry_velocity[0], lowered ? 0.0f : 0.2f) << timer;
    }
}

// Headless: the hero swims along both courses, drifts off, jumps out and
// back in; 600 ticks, pinned.
struct WaterCurrentRun {
    WaterCurrentRig rig;
    void tick(uint64_t t) {
        const float s = static_cast<float>(t);
        // Six phases of 100 ticks: swimming in the first four, kind 4 from tick 400 and kind 18
        // from tick 500.
        const uint64_t phase = (t / 100) % 6;
        const uint32_t kind = phase == 4 ? 4 : (phase == 5 ? 18 : 17);
        // The history must be shifted from the oldest end: this copy is made before hero()
        // overwrites the previous kind. The current kind is passed as an argument, so it is read
        // before hero() replaces it.
        rig.level.hero.prev_prev_state_kind = rig.level.hero.prev_state_kind;
        rig.hero(1.0f + 0.05f * s, 0.5f + 1.2f * host::sin_f32(0.03f * s), kind, rig.level.hero.state_kind);
        // For the first three ticks of the last phase the previous state is 18 while the frame
        // counter runs 0, 1, 2, the conditions under which the carry is stopped in the test above.
        rig.level.hero.prev_state = phase == 5 && t % 100 < 3 ? 18 : 0;
        rig.level.hero.phase_frames = static_cast<int32_t>(t % 100);
        // Row A always runs first, so its drift is updated before B can claim the hero; swapping
        // the rows would change the digests.
        rig.update({kCurrentA, kCurrentB});
    }
};

// The path table is included because the currents write segment lengths into it, and the two
// blocks because they hold the drifts, which the hero's currents show only for the current that
// claimed him.
void water_current_digest(Digest& d, const std::unique_ptr<WaterCurrentRun>& r) {
    const HeroCurrents& c = r->rig.level.hero.currents;
    d.add(c.push_velocity, c.carry_velocity, c.surface_limit, c.claim_distance, c.carry_timer);
    d.add(r->rig.level.table.records[kCurrentA].pvars, r->rig.level.table.records[kCurrentB].pvars,
          r->rig.level.game.path_table);
}

TEST(CurrentsHeadless, WaterRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WaterCurrentRun>(); };
    const auto tick = [](std::unique_ptr<WaterCurrentRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, water_current_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, water_current_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCurrentGoldens, "WaterCurrent", digests));
    // As for the flow, this rules out a run that passes only because nothing moves.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
