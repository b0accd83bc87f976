// Splines: moving a cursor, the nearest point, and the console arc tangent
// against a plainly written model and the host's atan2.
#include "qz-game/src/spline/spline.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {
namespace {

using namespace formats;

using formats::test::f;

std::vector<SplinePoint> spline(std::vector<SplineVec> p) { return spline_segment_lengths(p); }

TEST(Spline, SegmentLengths) {
    const auto pts = spline({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], (SplinePoint{0, 0, 0, 5}));
    EXPECT_EQ(pts[1], (SplinePoint{3, 4, 0, 12}));
    EXPECT_EQ(pts[2], (SplinePoint{3, 4, 12, 13}));  // back to the first
    EXPECT_EQ(spline({{7, 8, 9}}), (std::vector<SplinePoint>{{7, 8, 9, 0}}));
    EXPECT_TRUE(spline({}).empty());
}

TEST(Spline, IndexStep) {
    struct Case {
        int32_t n, index, step;
        bool looped;
        int32_t want;
    };
    const Case cases[] = {
        {5, 4, 1, true, 0},   {5, 4, 1, false, 4},  {5, 0, -1, false, 0}, {5, 0, -1, true, 4},
        {5, 2, 2, false, 4},  {5, 1, -7, true, 4},  {5, 3, 12, true, 0},  {5, 2, -9, false, 0},
        {0, 17, 3, true, 17}, {1, 0, 5, true, 0},   {5, 9, 0, false, 4},  {5, -3, 0, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spline_index_step(c.n, c.index, c.step, c.looped), c.want)
            << c.n << " " << c.index << " " << c.step << " " << c.looped;
}

TEST(SplineDeathTest, IndexStepOverflowStops) {
    EXPECT_DEATH((void)spline_index_step(5, INT32_MAX, 1, true), "overflow");
}

TEST(Spline, PointAtOpenPath) {
    const auto pts = spline({{0, 0, 0}, {10, 0, 0}});
    SplineCursor c{0, 0.0f};
    EXPECT_EQ(spline_point_at(pts, 2, false, 4.0f, c), (SplineSample{{4, 0, 0}, 0}));
    EXPECT_EQ(c, (SplineCursor{0, 4.0f}));
    // Moving by 0 gives the point at the cursor and leaves it.
    EXPECT_EQ(spline_point_at(pts, 2, false, 0.0f, c), (SplineSample{{4, 0, 0}, 0}));
    EXPECT_EQ(c, (SplineCursor{0, 4.0f}));
    // Past the end: the last point with the end flag.
    EXPECT_EQ(spline_point_at(pts, 2, false, 25.0f, c), (SplineSample{{10, 0, 0}, 1}));
    EXPECT_EQ(c, (SplineCursor{1, 0.0f}));
    EXPECT_EQ(spline_point_at(pts, 2, false, 1.0f, c), (SplineSample{{10, 0, 0}, 1}));
    EXPECT_EQ(c, (SplineCursor{1, 0.0f}));
    // Backward from there: the first point with the end flag, cursor reset.
    c = {1, 0.0f};
    EXPECT_EQ(spline_point_at(pts, 2, false, -3.0f, c), (SplineSample{{0, 0, 0}, 1}));
    EXPECT_EQ(c, (SplineCursor{0, 0.0f}));
    // Backward within a segment.
    c = {0, 6.0f};
    EXPECT_EQ(spline_point_at(pts, 2, false, -2.5f, c), (SplineSample{{3.5f, 0, 0}, 0}));
    EXPECT_EQ(c, (SplineCursor{0, 3.5f}));
    // An empty spline.
    EXPECT_EQ(spline_point_at({}, 0, false, 1.0f, c), (SplineSample{{0, 0, 0}, 1}));
}

TEST(Spline, PointAtLoop) {
    // A square of side 10, looped: segments 0..3, the last one closing.
    const auto pts = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    struct Case {
        SplineCursor from;
        float by;
        SplineSample want;
        SplineCursor cursor;
    };
    const Case cases[] = {
        {{0, 0}, 15, {{10, 5, 0}, 0}, {1, 5}},
        {{2, 5}, 10, {{0, 5, 0}, 0}, {3, 5}},     // onto the closing segment, no flag yet
        {{3, 5}, 7, {{2, 0, 0}, 1}, {0, 2}},      // leaving the last segment sets it
        {{3, 5}, 45, {{0, 0, 0}, 1}, {3, 10}},    // round once, to the very end of the last segment
        {{3, 5}, 47, {{2, 0, 0}, 1}, {0, 2}},
        {{0, 2}, -4, {{0, 2, 0}, 1}, {3, 8}},     // backward past the start
        {{1, 0}, -10, {{0, 0, 0}, 0}, {0, 0}},
        {{0, 0}, 1e30f, {{0, 0, 0}, 1}, {0, 0}},  // the step budget ends the walk
    };
    for (const Case& c : cases) {
        SplineCursor cur = c.from;
        const SplineSample s = spline_point_at(pts, 4, true, c.by, cur);
        EXPECT_EQ(s, c.want) << c.from.index << "/" << c.from.distance << " by " << c.by << " gives "
                             << s.point.x << "," << s.point.y << " end " << int(s.end);
        EXPECT_EQ(cur, c.cursor) << c.from.index << "/" << c.from.distance << " by " << c.by << " gives "
                                 << cur.index << "/" << cur.distance;
    }
}

TEST(SplineDeathTest, BadCountsStop) {
    const auto pts = spline({{0, 0, 0}, {10, 0, 0}});
    SplineCursor c{0, 0.0f};
    EXPECT_DEATH((void)spline_point_at(pts, uint64_t(INT32_MAX) + 1, false, 1.0f, c), "does not fit 32 bits");
    // The largest count that fits is taken; the walk then runs past the points.
    EXPECT_DEATH((void)spline_point_at(pts, uint64_t(INT32_MAX), false, 25.0f, c), "index out of bounds");
    EXPECT_DEATH((void)spline_point_at(pts, 3, true, 25.0f, c), "index out of bounds");
}

TEST(Spline, NearestOnSegment) {
    struct Case {
        const char* what;
        float t;
        SplineVec p, a, b, point;
        float distance;
    };
    const Case cases[] = {
        {"3-D foot on a sloped segment", 0, {5, 2, 0}, {0, 0, 0}, {10, 0, 10}, {2.5f, 0, 2.5f}, 4.0620198f},
        {"flat: ends within t in height", 20, {5, 2, 0}, {0, 0, 0}, {10, 0, 10}, {5, 0, 5}, 2},
        {"t not above the height gap: 3-D", 10, {5, 2, 0}, {0, 0, 0}, {10, 0, 10}, {2.5f, 0, 2.5f}, 4.0620198f},
        {"flat, before the start: the start", 5, {-4, 3, 1}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, 5},
        {"flat, beyond the end: the end", 5, {13, -4, 1}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, 5},
        {"3-D, beyond the end: the end", 0, {10, 0, 20}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, 14.142136f},
        {"3-D, zero-length segment", 0, {3, 4, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 3.7416575f},
        {"flat, zero-length segment", 5, {4, 5, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 5},
        // The height gaps are differences: 2 below t here, so flat.
        {"flat: the ends' height gaps are differences", 6, {5, 2, 7}, {0, 0, 5}, {10, 0, 5}, {5, 0, 5}, 2},
    };
    for (const Case& c : cases) {
        const SegmentNearest r = spline_nearest_on_segment(c.t, c.p, c.a, c.b);
        EXPECT_FLOAT_EQ(r.point.x, c.point.x) << c.what;
        EXPECT_FLOAT_EQ(r.point.y, c.point.y) << c.what;
        EXPECT_FLOAT_EQ(r.point.z, c.point.z) << c.what;
        EXPECT_FLOAT_EQ(r.distance, c.distance) << c.what;
    }
}

TEST(Spline, Nearest) {
    // An L: (0,0,0) -> (10,0,0) -> (10,10,0).
    const auto l = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const auto square = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    const auto pentagon = spline({{0, 0, 0}, {100, 0, 0}, {100, 10, 0}, {50, 12, 0}, {0, 10, 0}});
    struct Case {
        const char* what;
        const std::vector<SplinePoint>* pts;
        bool looped;
        float limit, step, t;
        SplineVec p;
        std::optional<SplineNearest> want;
    };
    const Case cases[] = {
        {"middle of the first segment", &l, false, 5, 1, 0, {5, 2, 0}, SplineNearest{{5, 0, 0}, 0, 5}},
        {"middle of the second segment", &l, false, 5, 1, 0, {12, 6, 0}, SplineNearest{{10, 6, 0}, 1, 6}},
        {"before the start", &l, false, 5, 1, 0, {-3, 1, 0}, SplineNearest{{0, 0, 0}, 0, 0}},
        {"beyond the end", &l, false, 5, 1, 0, {10, 13, 0}, SplineNearest{{10, 10, 0}, 1, 10}},
        {"looped: on the closing segment", &square, true, 5, 1, 0, {-1, 4, 0}, SplineNearest{{0, 4, 0}, 3, 6}},
        {"looped: next to the first point", &square, true, 5, 1, 0, {1, -1, 0}, SplineNearest{{1, 0, 0}, 0, 1}},
        {"flat within t: the height gap does not count", &l, false, 5, 1, 50, {5, 2, 30}, SplineNearest{{5, 0, 0}, 0, 5}},
        {"too far in 3-D", &l, false, 5, 1, 0, {5, 2, 30}, std::nullopt},
        {"a height gap not below t: 3-D", &l, false, 5, 1, 10, {5, 2, 30}, std::nullopt},
        // The vertex nearest to the point, (50, 12), lies far from the sample
        // found on the first segment: only the vertices around that sample
        // count.
        {"looped: the vertices around the best sample", &pentagon, true, 5, 1, 0, {50, 1, 0},
         SplineNearest{{50, 0, 0}, 0, 50}},
        // The nearest samples, (0, 0, 0) and (10, 0, 0), are 10.3 away, more
        // than limit + step; the segment itself passes at 9.
        {"absent though the segment passes closer", &l, false, 0, 10, 0, {5, -9, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = spline_nearest(*c.pts, c.pts->size(), c.looped, c.limit, c.step, c.t, c.p);
        ASSERT_EQ(r.has_value(), c.want.has_value()) << c.what;
        if (!r) continue;
        EXPECT_FLOAT_EQ(r->point.x, c.want->point.x) << c.what;
        EXPECT_FLOAT_EQ(r->point.y, c.want->point.y) << c.what;
        EXPECT_FLOAT_EQ(r->point.z, c.want->point.z) << c.what;
        EXPECT_EQ(r->index, c.want->index) << c.what;
        EXPECT_FLOAT_EQ(r->distance, c.want->distance) << c.what;
    }
    const auto one = spline({{2, 3, 4}});
    EXPECT_EQ(spline_nearest(one, 1, false, 100, 1, 0, {0, 0, 0}), (SplineNearest{{2, 3, 4}, 0, 0}));
    EXPECT_EQ(spline_nearest({}, 0, false, 100, 1, 0, {0, 0, 0}), std::nullopt);
}

TEST(Spline, NearestEndsWhenTheStepCannotMoveTheCursor) {
    // A step of 0 never moves the cursor; a step of 1e-30 moves it until the
    // distance is too large for the step to change it. Both walks end.
    const auto l = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    for (float step : {0.0f, -0.0f, 1e-30f}) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = spline_nearest(l, 3, false, 20, step, 0, {5, 2, 0});
        ASSERT_TRUE(r.has_value()) << step;
        EXPECT_EQ(r->index, 0) << step;
        EXPECT_FLOAT_EQ(r->point.x, 5) << step;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << step;
    }
    // Looped too.
    const auto square = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    const auto r = spline_nearest(square, 4, true, 20, 0.0f, 0, {12, 5, 0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->index, 1);
}

// ---- The console arc tangent ------------------------------------------------

using formats::ps2::kPi;
constexpr Ps2Float kHalfPi{0x3fc90fdbu};

// Written from the definition: the polynomial for atan(s / l) about pi / 4,
// then the quadrant and the half of it.
Ps2Float model_atan2(Ps2Float a, Ps2Float b) {
    const Ps2Float x = ps2_abs(a), y = ps2_abs(b);
    const bool steep = ps2_sub(x, y).negative();  // |b| > |a|
    const Ps2Float l = steep ? y : x, s = steep ? x : y;
    if (l.exponent() == 0) return Ps2Float{0};
    const Ps2Float o = ps2_div(ps2_sub(s, l), ps2_add(s, l));
    const Ps2Float o2 = ps2_mul(o, o), o4 = ps2_mul(o2, o2), o8 = ps2_mul(o4, o4);
    const Ps2Float o3 = ps2_mul(o, o2), o5 = ps2_mul(o, o4), o7 = ps2_mul(o2, o5);
    Ps2Float sum = ps2_add(ps2_mul(o, Ps2Float{0x3f7ffff5u}), ps2_mul(o3, Ps2Float{0xbeaaa61cu}));
    sum = ps2_add(sum, ps2_mul(o5, Ps2Float{0x3e4c40a6u}));
    sum = ps2_add(sum, ps2_mul(o7, Ps2Float{0xbe0e6c63u}));
    sum = ps2_add(sum, ps2_mul(ps2_mul(o, o8), Ps2Float{0x3dc577dfu}));
    sum = ps2_add(sum, ps2_mul(ps2_mul(o3, o8), Ps2Float{0xbd6501c4u}));
    sum = ps2_add(sum, ps2_mul(ps2_mul(o5, o8), Ps2Float{0x3cb31652u}));
    sum = ps2_add(sum, ps2_mul(ps2_mul(o7, o8), Ps2Float{0xbb84d7e7u}));
    const Ps2Float r = ps2_add(Ps2Float{0x3f490fdbu}, sum);  // atan(s / l)
    const Ps2Float minus_r = ps2_mul(r, Ps2Float{0xbf800000u});
    const bool left = a.negative(), down = b.negative();
    if (!left && !down) return steep ? ps2_add(minus_r, kHalfPi) : ps2_add(r, Ps2Float{0});
    if (!left && down) return steep ? ps2_add(r, ps2_neg(kHalfPi)) : ps2_add(minus_r, Ps2Float{0});
    if (left && !down) return steep ? ps2_add(r, kHalfPi) : ps2_add(minus_r, kPi);
    return steep ? ps2_add(minus_r, ps2_neg(kHalfPi)) : ps2_add(r, ps2_neg(kPi));
}

TEST(Ps2Atan2, Figures) {
    struct Case {
        float a, b;
        double near;
    };
    const Case cases[] = {
        {1, 0, 0}, {0, 1, M_PI / 2}, {-1, 0, M_PI}, {-1, -0.0f, -M_PI}, {0, -1, -M_PI / 2},
        {1, 1, M_PI / 4}, {-1, 1, 3 * M_PI / 4}, {-1, -1, -3 * M_PI / 4}, {1, -1, -M_PI / 4},
        {2, 1, 0.4636476}, {1, 2, 1.1071487}, {-2, 1, 2.6779450}, {-1, 2, 2.0344439},
        {-2, -1, -2.6779450}, {-1, -2, -2.0344439}, {2, -1, -0.4636476}, {1, -2, -1.1071487},
    };
    for (const Case& c : cases) EXPECT_NEAR(ps2_atan2(f(c.a), f(c.b)).to_host(), c.near, 3e-6) << c.a << " " << c.b;
    // Both zero, of any sign or stray fraction: +0.0 exactly.
    for (uint32_t a : {0u, 0x80000000u, 0x00000001u, 0x807FFFFFu})
        for (uint32_t b : {0u, 0x80000000u, 0x00400000u})
            EXPECT_EQ(ps2_atan2(Ps2Float{a}, Ps2Float{b}).bits, 0u) << a << " " << b;
}

TEST(Ps2Atan2, AgreesWithTheModelAndTheHost) {
    uint64_t g = 0x7A7A2;
    auto next = [&g]() {
        g = g * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(g >> 32);
    };
    double worst = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        // Any pattern for the model; for the host check, exponents 2^-40..2^40.
        uint32_t a = next(), b = next();
        if (i % 4 != 0) {
            a = (a & 0x807FFFFFu) | ((87 + a % 81) << 23);
            b = (b & 0x807FFFFFu) | ((87 + b % 81) << 23);
        }
        if (i % 97 == 0) b &= 0x80000000u;  // on an axis
        const Ps2Float got = ps2_atan2(Ps2Float{a}, Ps2Float{b});
        ASSERT_EQ(got, model_atan2(Ps2Float{a}, Ps2Float{b})) << std::hex << a << " " << b;
        if (i % 4 != 0) {
            const Ps2Float ha = ps2_flush_zero(Ps2Float{a}), hb = ps2_flush_zero(Ps2Float{b});
            const double want = std::atan2(double(hb.to_host()), double(ha.to_host()));
            double d = std::fabs(double(got.to_host()) - want);
            d = std::fmin(d, std::fabs(d - 2 * M_PI));
            worst = std::fmax(worst, d);
            ASSERT_LT(d, 4e-6) << std::hex << a << " " << b;
        }
    }
    RecordProperty("worst", std::to_string(worst));
}

}  // namespace
}  // namespace qz::game
