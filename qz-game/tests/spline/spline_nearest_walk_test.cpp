// The nearest point of a spline against the plain search it replaced: a
// coarse walk that calls spline_point_at for every sample and compares each
// sample's distance. Random paths with repeated points (segments of no
// length), paths of one and two points, steps that cross several segments,
// no step and steps backwards, with and without the segment roots.
#include "qz-game/src/spline/spline.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game {
namespace {

float snw_sq(float v) { return v * v; }
float snw_length3(const SplineVec& p, const SplineVec& q) {
    return host::sqrt_f32(snw_sq(p.z - q.z) + (snw_sq(p.y - q.y) + snw_sq(p.x - q.x)));
}
float snw_length2(const SplineVec& p, const SplineVec& q) {
    return host::sqrt_f32(snw_sq(p.y - q.y) + snw_sq(p.x - q.x));
}
int32_t snw_wrap(int64_t i, int64_t n) {
    const int64_t r = i % n;
    return static_cast<int32_t>(r < 0 ? r + n : r);
}

// The search as first written: every sample through spline_point_at and its
// distance's square root.
std::optional<SplineNearest> snw_model(std::span<const SplinePoint> points, bool looped, float limit, float step,
                                       float t, const SplineVec& p) {
    const int32_t n = static_cast<int32_t>(points.size());
    if (n == 0) return std::nullopt;
    auto pt = [&](int64_t i) { return points[static_cast<size_t>(i)].pos(); };
    auto distance = [&](const SplineVec& q) {
        if (t <= 0.0f || t <= std::fabs(q.z - p.z)) return snw_length3(p, q);
        return snw_length2(p, q);
    };
    float best = distance(pt(0));
    SplineCursor best_cursor{0, 0.0f}, cursor{0, 0.0f};
    for (;;) {
        const SplineCursor before = cursor;
        const SplineSample s = spline_point_at(points, points.size(), looped, step, cursor);
        const float d = distance(s.point);
        if (d < best) {
            best = d;
            best_cursor = cursor;
        }
        if (s.end) break;
        if (cursor.index == before.index &&
            std::bit_cast<uint32_t>(cursor.distance) == std::bit_cast<uint32_t>(before.distance))
            break;
    }
    if (best > limit + step) return std::nullopt;
    SplineCursor back = best_cursor, ahead = best_cursor;
    (void)spline_point_at(points, points.size(), looped, -step, back);
    (void)spline_point_at(points, points.size(), looped, step, ahead);
    const int32_t w = looped ? snw_wrap(int64_t(ahead.index) + 1, n) : std::min(ahead.index + 1, n - 1);
    int32_t o = back.index;
    float nearest = 1e9f;
    for (int64_t i = back.index, seen = 0; seen <= n; ++seen) {
        const float d = distance(pt(i));
        if (d < nearest) {
            nearest = d;
            o = static_cast<int32_t>(i);
        }
        if (i == w) break;
        i = (i + 1) % n;
    }
    SplineNearest candidate;
    float candidate_distance;
    if (looped || o > 0) {
        const int32_t k = snw_wrap(int64_t(o) - 1, n);
        const SegmentNearest s1 = spline_nearest_on_segment(t, p, pt(k), pt(o));
        candidate = {s1.point, k, snw_length3(pt(k), s1.point)};
        candidate_distance = s1.distance;
        if (o >= n - 1 && !looped) return candidate;
    } else {
        if (n == 1) return SplineNearest{pt(0), 0, 0.0f};
        candidate = {pt(o), o, 0.0f};
        candidate_distance = 1e9f;
    }
    const SegmentNearest s2 = spline_nearest_on_segment(t, p, pt(o), pt((int64_t(o) + 1) % n));
    if (candidate_distance > s2.distance) return SplineNearest{s2.point, o, snw_length3(pt(o), s2.point)};
    return candidate;
}

bool snw_same(const std::optional<SplineNearest>& a, const std::optional<SplineNearest>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    return a->index == b->index && bits(a->distance) == bits(b->distance) && bits(a->point.x) == bits(b->point.x) &&
           bits(a->point.y) == bits(b->point.y) && bits(a->point.z) == bits(b->point.z);
}

TEST(SplineNearestWalk, SegmentRootsAreTheRootsOfEachSegmentsSquare) {
    const std::vector<SplineVec> pos{{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 12}, {1e-30f, 0, 0}};
    const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
    const std::vector<float> roots = spline_segment_roots(pts);
    ASSERT_EQ(roots.size(), pts.size());
    EXPECT_EQ(roots[0], 5.0f);
    EXPECT_EQ(roots[1], 0.0f);
    EXPECT_EQ(roots[2], 12.0f);
    for (size_t i = 0; i < pts.size(); ++i) {
        const SplinePoint& p = pts[i];
        const SplinePoint& q = pts[(i + 1) % pts.size()];
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        EXPECT_EQ(std::bit_cast<uint32_t>(roots[i]),
                  std::bit_cast<uint32_t>(host::sqrt_f32(dz * dz + (dy * dy + dx * dx))))
            << i;
    }
    EXPECT_TRUE(spline_segment_roots({}).empty());
    EXPECT_EQ(spline_segment_roots(spline_segment_lengths(std::vector<SplineVec>{{1, 2, 3}})),
              (std::vector<float>{0.0f}));
}

// Segment lengths as the level gives them need not be the points' distances:
// the walk goes by the given lengths and places by the points.
TEST(SplineNearestWalk, AgreesWithThePlainSearchOnRandomPaths) {
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> coord(-40.0f, 40.0f), unit(0.0f, 1.0f);
    const float steps[] = {1.0f, 5.0f, 0.37f, 60.0f, 0.0f, -1.0f, std::nanf("")};
    int checked = 0, found = 0;
    for (int path = 0; path < 300; ++path) {
        const int n = path < 8 ? path % 4 : 1 + static_cast<int>(unit(rng) * 40.0f);
        std::vector<SplineVec> pos;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && unit(rng) < 0.2f) pos.push_back(pos.back());  // a segment of no length
            else pos.push_back({coord(rng), coord(rng), coord(rng) * 0.25f});
        }
        // Now and then a path so small that one step of 60 crosses more
        // segments than a move may (4n + 64): the walk stops where the
        // budget ends.
        if (path % 7 == 6)
            for (SplineVec& q : pos) q = {q.x * 1e-3f, q.y * 1e-3f, q.z * 1e-3f};
        std::vector<SplinePoint> pts = spline_segment_lengths(pos);
        if (path % 5 == 4)
            for (SplinePoint& q : pts) q.length = unit(rng) < 0.1f ? 0.0f : q.length * (0.5f + unit(rng));
        const std::vector<float> roots = spline_segment_roots(pts);
        for (int k = 0; k < 12; ++k) {
            const bool looped = (k & 1) != 0;
            const float step = steps[static_cast<size_t>(k + path) % std::size(steps)];
            const float t = k % 3 == 0 ? 0.0f : (k % 3 == 1 ? 2.0f : 50.0f);
            const float limit = k % 4 == 0 ? 3.0f : 1000.0f;
            SplineVec p{coord(rng), coord(rng), coord(rng) * 0.25f};
            if (!pts.empty() && k % 6 == 5) p = pts[static_cast<size_t>(k) % pts.size()].pos();
            const std::optional<SplineNearest> want = snw_model(pts, looped, limit, step, t, p);
            const std::optional<SplineNearest> bare = spline_nearest(pts, pts.size(), looped, limit, step, t, p);
            const std::optional<SplineNearest> fast =
                spline_nearest(pts, pts.size(), looped, limit, step, t, p, roots);
            ASSERT_TRUE(snw_same(want, bare)) << "path " << path << " case " << k;
            ASSERT_TRUE(snw_same(want, fast)) << "path " << path << " case " << k;
            ++checked;
            found += want.has_value() ? 1 : 0;
        }
    }
    EXPECT_EQ(checked, 3600);
    EXPECT_GT(found, 1500);
    EXPECT_LT(found, checked);
}

// The rail camera's case: a long open rail of short segments searched with
// step 1.0, queries beside it, on it and past its ends.
TEST(SplineNearestWalk, AgreesOnALongRailWithShortSegments) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(-20.0f, 520.0f), off(-6.0f, 6.0f);
    std::vector<SplineVec> pos;
    for (int i = 0; i < 1000; ++i) {
        const float x = 0.5f * static_cast<float>(i);
        pos.push_back({x, 0.25f * std::sin(0.01f * x), i % 97 == 0 ? 1.0f : 0.0f});
        if (i % 211 == 0) pos.push_back(pos.back());
    }
    const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
    const std::vector<float> roots = spline_segment_roots(pts);
    for (int q = 0; q < 3000; ++q) {
        const SplineVec p{along(rng), off(rng), off(rng) * 0.5f};
        const std::optional<SplineNearest> want = snw_model(pts, false, 21.0f, 1.0f, 0.0f, p);
        ASSERT_TRUE(snw_same(want, spline_nearest(pts, pts.size(), false, 21.0f, 1.0f, 0.0f, p, roots))) << q;
        if (q % 10 == 0) {
            ASSERT_TRUE(snw_same(want, spline_nearest(pts, pts.size(), false, 21.0f, 1.0f, 0.0f, p))) << q;
        }
    }
}

// The walk takes its samples in blocks: paths whose sample counts fall on
// either side of a block's end, with the nearest sample (and a tie between
// two samples) on each side of it, a segment change between the samples of
// one block (steps shorter and longer than the segments), and ends reached
// inside a block.
TEST(SplineNearestWalk, AgreesAcrossTheBlocksOfTheWalk) {
    struct Case {
        const char* name;
        float spacing;  // between points along x
        float step;
    };
    const Case cases[] = {
        {"one sample per segment", 1.0f, 1.0f},
        {"two segments per sample", 0.5f, 1.0f},
        {"several samples per segment", 3.0f, 0.75f},
        {"a segment change now and then", 1.0f, 0.37f},
        {"many segments per sample", 0.1f, 2.5f},
    };
    int compared = 0;
    for (const Case& c : cases) {
        for (int n = 2; n <= 70; ++n) {
            std::vector<SplineVec> pos;
            for (int i = 0; i < n; ++i) pos.push_back({c.spacing * static_cast<float>(i), i % 3 == 0 ? 0.25f : 0.0f,
                                                i % 4 == 0 ? 0.5f : (i % 5 == 0 ? 2.0f : 0.0f)});
            const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
            const std::vector<float> roots = spline_segment_roots(pts);
            const float reach = c.spacing * static_cast<float>(n);
            for (int looped = 0; looped < 2; ++looped) {
                // Beside every sample, half way between two, and past both ends.
                for (float x = -1.0f; x <= reach + 1.0f; x += c.step * 0.5f) {
                    const SplineVec p{x, 2.0f, 0.5f};
                    const std::optional<SplineNearest> want = snw_model(pts, looped != 0, 100.0f, c.step, 0.0f, p);
                    ASSERT_TRUE(snw_same(want, spline_nearest(pts, pts.size(), looped != 0, 100.0f, c.step, 0.0f, p,
                                                              roots)))
                        << c.name << " n " << n << " looped " << looped << " x " << x;
                    // Flat within a tolerance under 1 that the highest points exceed.
                    const std::optional<SplineNearest> flat = snw_model(pts, looped != 0, 100.0f, c.step, 0.8f, p);
                    ASSERT_TRUE(snw_same(flat, spline_nearest(pts, pts.size(), looped != 0, 100.0f, c.step, 0.8f, p)))
                        << c.name << " n " << n << " looped " << looped << " x " << x;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// Not-a-number and infinite queries, tolerances and points: every sample's
// comparison fails or saturates the same way as in the plain search.
TEST(SplineNearestWalk, AgreesOnNotANumberAndInfinities) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        SplineVec query;
        float t;
        int bad_point;  // this point's position replaced by `bad`, or -1
        SplineVec bad;
    };
    const Case cases[] = {
        {"query x NaN", {nan, 1, 0}, 0.0f, -1, {}},
        {"query z NaN, flat", {3, 1, nan}, 2.0f, -1, {}},
        {"query y infinite", {3, inf, 0}, 0.0f, -1, {}},
        {"query z infinite, flat", {3, 1, -inf}, 2.0f, -1, {}},
        {"tolerance NaN", {3, 1, 0.5f}, nan, -1, {}},
        {"tolerance infinite", {3, 1, 40.0f}, inf, -1, {}},
        {"first point NaN", {3, 1, 0}, 0.0f, 0, {nan, 0, 0}},
        {"a point NaN inside the first block", {3, 1, 0}, 2.0f, 5, {0, nan, 0}},
        {"a point infinite in the second block", {20, 1, 0}, 0.0f, 19, {inf, 0, 0}},
        {"a point NaN in height, flat", {20, 1, 0}, 2.0f, 17, {17, 0, nan}},
        {"the last point NaN", {30, 1, 0}, 0.0f, 39, {nan, nan, nan}},
    };
    for (const Case& c : cases) {
        std::vector<SplineVec> pos;
        for (int i = 0; i < 40; ++i) pos.push_back({static_cast<float>(i), i % 2 == 0 ? 0.5f : 0.0f, 0.0f});
        // Lengths from the clean path: the walk's moves stay finite.
        std::vector<SplinePoint> pts = spline_segment_lengths(pos);
        if (c.bad_point >= 0) {
            SplinePoint& q = pts[static_cast<size_t>(c.bad_point)];
            q.x = c.bad.x;
            q.y = c.bad.y;
            q.z = c.bad.z;
        }
        const std::vector<float> roots = spline_segment_roots(pts);
        for (int looped = 0; looped < 2; ++looped) {
            for (const float step : {1.0f, 0.6f}) {
                const std::optional<SplineNearest> want = snw_model(pts, looped != 0, 1000.0f, step, c.t, c.query);
                EXPECT_TRUE(snw_same(want, spline_nearest(pts, pts.size(), looped != 0, 1000.0f, step, c.t, c.query,
                                                          roots)))
                    << c.name << " looped " << looped << " step " << step;
                EXPECT_TRUE(snw_same(want, spline_nearest(pts, pts.size(), looped != 0, 1000.0f, step, c.t, c.query)))
                    << c.name << " looped " << looped << " step " << step;
            }
        }
    }
    // NaN and infinite segment lengths: a NaN length is crossed at once, an
    // infinite one holds the cursor until a step no longer moves it.
    std::vector<SplinePoint> pts = spline_segment_lengths(std::vector<SplineVec>{{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {12, 0, 0}});
    pts[1].length = nan;
    const SplineVec p{9, 1, 0};
    for (int looped = 0; looped < 2; ++looped)
        EXPECT_TRUE(snw_same(snw_model(pts, looped != 0, 100.0f, 1.0f, 0.0f, p),
                             spline_nearest(pts, pts.size(), looped != 0, 100.0f, 1.0f, 0.0f, p)))
            << looped;
    pts[1].length = inf;
    EXPECT_TRUE(snw_same(snw_model(pts, false, 0.0f, 3e38f, 0.0f, p),
                         spline_nearest(pts, pts.size(), false, 0.0f, 3e38f, 0.0f, p)));
}

// The best sample may lie as far as limit + step, no farther: a query 4
// units beside a sample (at x = 5 on a segment of 10) is found with limit 3
// and step 1, and not with a limit just under 3.
TEST(SplineNearestWalk, TheBestSampleMayLieExactlyLimitPlusStepAway) {
    const std::vector<SplinePoint> pts = spline_segment_lengths(std::vector<SplineVec>{{0, 0, 0}, {10, 0, 0}});
    const std::vector<float> roots = spline_segment_roots(pts);
    const SplineVec p{5, 4, 0};
    const std::optional<SplineNearest> at = spline_nearest(pts, pts.size(), false, 3.0f, 1.0f, 0.0f, p, roots);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->index, 0);
    EXPECT_EQ(at->point, (SplineVec{5, 0, 0}));
    EXPECT_EQ(at->distance, 5.0f);
    EXPECT_FALSE(spline_nearest(pts, pts.size(), false, 2.99f, 1.0f, 0.0f, p, roots).has_value());
}

// Roots of another path, or too few, are not taken for this one's.
TEST(SplineNearestWalk, TooFewRootsAreWorkedOutInstead) {
    const std::vector<SplinePoint> pts = spline_segment_lengths(std::vector<SplineVec>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const std::vector<float> few{99.0f};
    const SplineVec p{7.3f, 0.4f, 0.0f};
    EXPECT_TRUE(snw_same(snw_model(pts, false, 20.0f, 1.0f, 0.0f, p),
                         spline_nearest(pts, pts.size(), false, 20.0f, 1.0f, 0.0f, p, few)));
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// Each kept sample is the point and cursor spline_point_at gives for that
// move, the walk ends where the plain walk does, and each block's box is
// the least and greatest of its points.
TEST(SplineKeptWalk, HoldsTheSamplesOfThePlainWalk) {
    struct Case {
        const char* name;
        float spacing, step;
        int n;
        bool looped;
    };
    const Case cases[] = {
        {"open, one sample per segment", 1.0f, 1.0f, 40, false},
        {"looped, two segments per sample", 0.5f, 1.0f, 33, true},
        {"open, several samples per segment", 3.0f, 0.75f, 17, false},
        {"looped, many segments per sample", 0.1f, 2.5f, 70, true},
        {"two points", 4.0f, 0.3f, 2, false},
    };
    for (const Case& c : cases) {
        std::vector<SplineVec> pos;
        for (int i = 0; i < c.n; ++i)
            pos.push_back({c.spacing * static_cast<float>(i), i % 3 == 0 ? 0.25f : -0.5f, i % 4 == 0 ? 0.5f : 0.0f});
        const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
        const SplineWalk walk = spline_walk_of(pts, pts.size(), c.looped, c.step, spline_segment_roots(pts));
        ASSERT_FALSE(walk.blocks.empty()) << c.name;
        EXPECT_EQ(walk.count, pts.size());
        EXPECT_EQ(walk.looped, c.looped ? 1 : 0);
        EXPECT_EQ(walk.step_bits, std::bit_cast<uint32_t>(c.step));
        SplineCursor cursor{0, 0.0f};
        size_t samples = 0;
        bool ended = false;
        for (size_t b = 0; b < walk.blocks.size(); ++b) {
            const SplineWalkSamples& s = walk.blocks[b];
            ASSERT_GE(s.count, 1u);
            ASSERT_LE(s.count, SplineWalkSamples::kLanes);
            if (b + 1 < walk.blocks.size()) {
                EXPECT_EQ(s.count, SplineWalkSamples::kLanes) << c.name;
            }
            std::array<float, 3> lo{s.x[0], s.y[0], s.z[0]}, hi = lo;
            for (size_t j = 0; j < s.count; ++j, ++samples) {
                ASSERT_FALSE(ended) << c.name << " a sample after the end";
                const SplineCursor before = cursor;
                const SplineSample want = spline_point_at(pts, pts.size(), c.looped, c.step, cursor);
                auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
                EXPECT_EQ(bits(s.x[j]), bits(want.point.x)) << c.name << " sample " << samples;
                EXPECT_EQ(bits(s.y[j]), bits(want.point.y)) << c.name << " sample " << samples;
                EXPECT_EQ(bits(s.z[j]), bits(want.point.z)) << c.name << " sample " << samples;
                EXPECT_EQ(s.after[j].index, cursor.index) << c.name << " sample " << samples;
                EXPECT_EQ(bits(s.after[j].distance), bits(cursor.distance)) << c.name << " sample " << samples;
                ended = want.end != 0 || (cursor.index == before.index && bits(cursor.distance) == bits(before.distance));
                lo = {std::min(lo[0], s.x[j]), std::min(lo[1], s.y[j]), std::min(lo[2], s.z[j])};
                hi = {std::max(hi[0], s.x[j]), std::max(hi[1], s.y[j]), std::max(hi[2], s.z[j])};
            }
            EXPECT_EQ(s.boxed, 1) << c.name;
            EXPECT_EQ(s.low, lo) << c.name << " block " << b;
            EXPECT_EQ(s.high, hi) << c.name << " block " << b;
        }
        EXPECT_TRUE(ended) << c.name << " the walk stops before its end";
    }
}

// The search with a kept walk against the plain one: the paths and queries
// of the block cases, in three dimensions and flat.
TEST(SplineKeptWalk, AgreesWithThePlainSearchAcrossBlocks) {
    const std::array<std::pair<float, float>, 5> cases = {{{1.0f, 1.0f}, {0.5f, 1.0f}, {3.0f, 0.75f}, {1.0f, 0.37f},
                                                           {0.1f, 2.5f}}};
    int compared = 0;
    for (const auto& [spacing, step] : cases) {
        for (int n = 2; n <= 70; n += 3) {
            std::vector<SplineVec> pos;
            for (int i = 0; i < n; ++i)
                pos.push_back({spacing * static_cast<float>(i), i % 3 == 0 ? 0.25f : 0.0f,
                               i % 4 == 0 ? 0.5f : (i % 5 == 0 ? 2.0f : 0.0f)});
            const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
            const std::vector<float> roots = spline_segment_roots(pts);
            for (int looped = 0; looped < 2; ++looped) {
                const SplineWalk walk = spline_walk_of(pts, pts.size(), looped != 0, step, roots);
                ASSERT_FALSE(walk.blocks.empty());
                const float reach = spacing * static_cast<float>(n);
                for (float x = -1.0f; x <= reach + 1.0f; x += step * 0.5f) {
                    for (const float side : {2.0f, -0.125f}) {
                        const SplineVec p{x, side, 0.5f};
                        for (const float t : {0.0f, 0.8f}) {
                            ASSERT_TRUE(snw_same(snw_model(pts, looped != 0, 100.0f, step, t, p),
                                                 spline_nearest(pts, pts.size(), looped != 0, 100.0f, step, t, p,
                                                                roots, walk)))
                                << "spacing " << spacing << " step " << step << " n " << n << " looped " << looped
                                << " x " << x << " side " << side << " t " << t;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 4000);
}

// A block is passed over only when none of its samples can be nearer: ties
// between the last sample of one block and the first of the next (the
// earlier one stays), a next block whose floor equals the best square
// exactly, nearer samples just past a block's end, queries above and below
// the boxes (negative gaps must not count as near), and a path that turns
// back so that a later block holds the nearest sample.
TEST(SplineKeptWalk, PassesOverNoBlockThatHoldsANearerOrEqualSample) {
    // Points one apart along x, step 1: sample j lies at x = j + 1, so
    // block 0 holds x = 1..16 and block 1 x = 17..32.
    std::vector<SplineVec> line;
    for (int i = 0; i < 60; ++i) line.push_back({static_cast<float>(i), 0.0f, 0.0f});
    // Out to x = 40 and back along y = 1.
    std::vector<SplineVec> hairpin;
    for (int i = 0; i <= 40; ++i) hairpin.push_back({static_cast<float>(i), 0.0f, 0.0f});
    for (int i = 40; i >= 0; --i) hairpin.push_back({static_cast<float>(i), 1.0f, 0.0f});
    struct Case {
        const char* name;
        const std::vector<SplineVec>* path;
        SplineVec query;
        float t;
        int index;  // the answer's segment, or -1 to check against the model only
    };
    const Case cases[] = {
        {"tie across the block edge", &line, {16.5f, 0.0f, 0.0f}, 0.0f, -1},
        {"floor equals the best square", &line, {16.5f, 3.0f, 0.0f}, 0.0f, -1},
        {"floor equals the best square, flat", &line, {16.5f, 3.0f, 7.0f}, 2.0f, -1},
        {"nearer at the next block's first lane", &line, {16.75f, 0.0f, 0.0f}, 0.0f, 16},
        {"nearer at a later block's first lane, below", &line, {33.0f, -2.0f, -3.0f}, 0.0f, 32},
        {"query past the last sample", &line, {70.0f, 0.5f, 0.0f}, 0.0f, -1},
        {"query before the first point", &line, {-5.0f, 0.0f, 1.0f}, 0.0f, 0},
        {"hairpin, nearest on the way back", &hairpin, {3.0f, 1.25f, 0.0f}, 0.0f, -1},
        {"hairpin, tie between the legs", &hairpin, {7.0f, 0.5f, 0.0f}, 0.0f, -1},
        {"hairpin, flat above", &hairpin, {20.0f, 0.9f, 1.0f}, 5.0f, -1},
    };
    for (const Case& c : cases) {
        const std::vector<SplinePoint> pts = spline_segment_lengths(*c.path);
        const std::vector<float> roots = spline_segment_roots(pts);
        const SplineWalk walk = spline_walk_of(pts, pts.size(), false, 1.0f, roots);
        ASSERT_GE(walk.blocks.size(), 2u) << c.name;
        const std::optional<SplineNearest> want = snw_model(pts, false, 100.0f, 1.0f, c.t, c.query);
        const std::optional<SplineNearest> got =
            spline_nearest(pts, pts.size(), false, 100.0f, 1.0f, c.t, c.query, roots, walk);
        ASSERT_TRUE(want.has_value()) << c.name;
        EXPECT_TRUE(snw_same(want, got)) << c.name;
        if (c.index >= 0) {
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(got->index, c.index) << c.name;
        }
    }
}

// NaN, infinite and huge coordinates in the query and in the kept samples:
// a block with a NaN point is always measured, and squares that overflow
// compare as the plain search compares them.
TEST(SplineKeptWalk, AgreesOnNotANumberInfinitiesAndHugeCoordinates) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        SplineVec query;
        float t;
        int bad_point;  // this point's position replaced by `bad`, or -1
        SplineVec bad;
        float scale;  // of every point (and the query)
    };
    const Case cases[] = {
        {"query x NaN", {nan, 1, 0}, 0.0f, -1, {}, 1.0f},
        {"query z NaN, flat", {30, 1, nan}, 2.0f, -1, {}, 1.0f},
        {"query z NaN, full", {30, 1, nan}, 0.0f, -1, {}, 1.0f},
        {"query infinite", {inf, 1, 0}, 0.0f, -1, {}, 1.0f},
        {"query below, infinitely", {30, 1, -inf}, 0.0f, -1, {}, 1.0f},
        {"query below infinitely, flat", {30, 1, -inf}, 2.0f, -1, {}, 1.0f},
        {"tolerance NaN", {30, 1, 0.5f}, nan, -1, {}, 1.0f},
        {"a NaN point in the second block", {30, 1, 0}, 0.0f, 20, {nan, 0, 0}, 1.0f},
        {"a NaN height in the third block, flat", {40, 1, 0}, 2.0f, 37, {37, 0, nan}, 1.0f},
        {"a NaN point beside the nearest", {30, 0, 0}, 0.0f, 31, {31, nan, 0}, 1.0f},
        {"an infinite point in the first block", {30, 1, 0}, 0.0f, 9, {inf, 0, 0}, 1.0f},
        {"an infinite point by the query", {30, 1, 0}, 0.0f, 30, {30, -inf, 0}, 1.0f},
        {"huge: squares overflow", {30, 1, 0}, 0.0f, -1, {}, 1e20f},
        {"huge: squares near the largest float", {30, 1, 0}, 0.0f, -1, {}, 3e18f},
        {"huge path, query by its start", {-1e-3f, 0, 0}, 0.0f, -1, {}, 1e25f},
        {"tiny: squares underflow", {30, 1, 0}, 0.0f, -1, {}, 1e-22f},
    };
    for (const Case& c : cases) {
        std::vector<SplineVec> pos;
        for (int i = 0; i < 60; ++i)
            pos.push_back({static_cast<float>(i) * c.scale, (i % 2 == 0 ? 0.5f : 0.0f) * c.scale, 0.0f});
        // Lengths of one: the walk's moves are those of an ordinary path.
        std::vector<SplinePoint> pts = spline_segment_lengths(pos);
        for (SplinePoint& q : pts) q.length = 1.0f;
        if (c.bad_point >= 0) {
            SplinePoint& q = pts[static_cast<size_t>(c.bad_point)];
            q.x = c.bad.x;
            q.y = c.bad.y;
            q.z = c.bad.z;
        }
        const SplineVec p{c.query.x * c.scale, c.query.y * c.scale, c.query.z * c.scale};
        const std::vector<float> roots = spline_segment_roots(pts);
        for (int looped = 0; looped < 2; ++looped) {
            const SplineWalk walk = spline_walk_of(pts, pts.size(), looped != 0, 1.0f, roots);
            ASSERT_FALSE(walk.blocks.empty()) << c.name;
            const bool nan_point = c.bad_point >= 0 && (std::isnan(c.bad.x) || std::isnan(c.bad.y) || std::isnan(c.bad.z));
            if (nan_point) {
                EXPECT_EQ(walk.blocks[static_cast<size_t>(c.bad_point) / SplineWalkSamples::kLanes].boxed, 0)
                    << c.name;
            }
            EXPECT_TRUE(snw_same(snw_model(pts, looped != 0, 1e30f, 1.0f, c.t, p),
                                 spline_nearest(pts, pts.size(), looped != 0, 1e30f, 1.0f, c.t, p, roots, walk)))
                << c.name << " looped " << looped;
        }
    }
}

// A walk is taken only for the path, loop and step it was made for; none is
// made for a step that does not go forward or for a walk of more than
// 65,536 samples, and the search then walks as before.
TEST(SplineKeptWalk, IsTakenOnlyForItsOwnPathAndStep) {
    std::vector<SplineVec> pos;
    for (int i = 0; i < 30; ++i) pos.push_back({static_cast<float>(i) * 0.7f, i % 2 == 0 ? 1.0f : 0.0f, 0.0f});
    const std::vector<SplinePoint> pts = spline_segment_lengths(pos);
    const std::vector<float> roots = spline_segment_roots(pts);
    const SplineWalk walk = spline_walk_of(pts, pts.size(), false, 1.0f, roots);
    ASSERT_FALSE(walk.blocks.empty());
    struct Case {
        const char* name;
        uint64_t count;
        bool looped;
        float step;
    };
    const Case others[] = {
        {"looped", pts.size(), true, 1.0f},
        {"another step", pts.size(), false, 0.5f},
        {"a step one unit in the last place longer", pts.size(), false, 1.0f + 1.1920929e-7f},
        {"fewer points", pts.size() - 7, false, 1.0f},
        {"no step", pts.size(), false, 0.0f},
        {"backwards", pts.size(), false, -1.0f},
    };
    for (const Case& c : others) {
        for (float x = -2.0f; x < 24.0f; x += 0.45f) {
            const SplineVec p{x, 0.3f, 0.2f};
            const std::span<const SplinePoint> path(pts.data(), c.count);
            EXPECT_TRUE(snw_same(snw_model(path, c.looped, 50.0f, c.step, 0.0f, p),
                                 spline_nearest(pts, c.count, c.looped, 50.0f, c.step, 0.0f, p, roots, walk)))
                << c.name << " x " << x;
        }
    }
    for (const float step : {0.0f, -1.0f, std::nanf("")})
        EXPECT_TRUE(spline_walk_of(pts, pts.size(), false, step, roots).blocks.empty()) << step;
    EXPECT_TRUE(spline_walk_of(pts, 0, false, 1.0f, roots).blocks.empty());
    EXPECT_TRUE(spline_walk_of(pts, pts.size() + 1, false, 1.0f, roots).blocks.empty());
    // 70,000 samples of one along a single long segment: too many to keep.
    const std::vector<SplinePoint> long_one = spline_segment_lengths(std::vector<SplineVec>{{0, 0, 0}, {70000, 0, 0}, {70000, 5, 0}});
    const SplineWalk too_long = spline_walk_of(long_one, long_one.size(), false, 1.0f, {});
    EXPECT_TRUE(too_long.blocks.empty());
    const SplineVec p{69999.5f, 1.0f, 0.0f};
    EXPECT_TRUE(snw_same(snw_model(long_one, false, 50.0f, 1.0f, 0.0f, p),
                         spline_nearest(long_one, long_one.size(), false, 50.0f, 1.0f, 0.0f, p, {}, too_long)));
    // Just under the bound (65,536 samples) the walk is kept.
    const std::vector<SplinePoint> at_bound = spline_segment_lengths(std::vector<SplineVec>{{0, 0, 0}, {65535.5f, 0, 0}});
    EXPECT_EQ(spline_walk_of(at_bound, at_bound.size(), false, 1.0f, {}).blocks.size(), 4096u);
}

}  // namespace
}  // namespace qz::game
