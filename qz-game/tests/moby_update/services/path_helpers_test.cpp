// The console quadratic and blend, the path clip, the polyline helpers and
// the grid key: the figures they are known by as tables, and the console
// paths against a model written straight from the formulas with the console
// operators over a few thousand random inputs.
#include "qz-game/src/moby_update/services/path_helpers.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/services/numeric_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

using formats::test::W;
using formats::test::v4;

// A run of pseudo-random words for the differential cases.
struct Words {
    uint64_t r = 0x2545F4914F6CDD1Dull;
    uint32_t next() {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        return uint32_t(r >> 16);
    }
    // A console float of moderate size (exponent 110..140, either sign), or
    // now and then a zero-exponent word with a stray fraction.
    Ps2Float value() {
        const uint32_t w = next();
        if (w % 17 == 0) return W(w & 0x807fffffu);
        return W((w & 0x807fffffu) | ((110 + (w >> 8) % 31) << 23));
    }
};

// ---- The quadratic ---------------------------------------------------------

TEST(ConsoleQuadratic, KnownRoots) {
    struct Case {
        float a, b, c;
        int count;
        uint32_t root;
    };
    const Case cases[] = {
        {1, -3, 2, 2, 0x40000000},  // 2.0, the larger of 1 and 2
        {1, 2, 1, 1, 0xBF800000},   // -1.0, the double root
        {1, 0, 1, 0, 0x3F800000},   // no real root; computed from |d|
        // 2a is zero: both quotients saturate with their sign, the larger is
        // the positive one; the discriminant 4 is positive.
        {0, 2, -4, 2, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        const Ps2Roots r = ps2_quadratic_larger_root(f(c.a), f(c.b), f(c.c));
        EXPECT_EQ(r.count, c.count) << fmt::format("({}, {}, {})", c.a, c.b, c.c);
        EXPECT_EQ(r.root.bits, c.root) << fmt::format("({}, {}, {})", c.a, c.b, c.c);
    }
}

// The formula as written: d = b·b - (4a)·c, q = a + a, s = 0 + sqrt|d|.
Ps2Roots quadratic_model(Ps2Float a, Ps2Float b, Ps2Float c) {
    Ps2Float four_a = a;
    if (a.exponent() == 0) {
        four_a = W(a.bits & 0x80000000u);
    } else if (a.exponent() >= 254) {
        four_a = W(a.bits | 0x7FFFFFFFu);
    } else {
        four_a = W(a.bits + (2u << 23));
    }
    const Ps2Float d = b * b - four_a * c;
    const Ps2Float q = a + a;
    if (d.exponent() == 0) return {1, -b / q};
    const Ps2Float s = ps2::kZero + ps2_sqrt(ps2_abs(d));
    const Ps2Float r1 = (-b + s) / q;
    const Ps2Float r2 = (-b - s) / q;
    const bool both_zero = r1.exponent() == 0 && r2.exponent() == 0;
    return {d.negative() ? 0 : 2, r1 < r2 && !both_zero ? r2 : r1};
}

TEST(ConsoleQuadratic, MatchesTheFormulaBitForBit) {
    Words w;
    for (int i = 0; i < 5000; ++i) {
        const Ps2Float a = w.value(), b = w.value(), c = w.value();
        const Ps2Roots got = ps2_quadratic_larger_root(a, b, c);
        const Ps2Roots want = quadratic_model(a, b, c);
        ASSERT_EQ(got.count, want.count) << fmt::format("{:08x} {:08x} {:08x}", a.bits, b.bits, c.bits);
        ASSERT_EQ(got.root.bits, want.root.bits) << fmt::format("{:08x} {:08x} {:08x}", a.bits, b.bits, c.bits);
    }
}

TEST(ConsoleQuadratic, TheLargerRootSolvesTheEquationApproximately) {
    // Well-conditioned equations with real roots: the root is within a few
    // console steps of the double-precision one.
    for (const auto& [a, b, c] : std::vector<std::array<float, 3>>{{2, -7, 3}, {-1, 5, 6}, {0.5f, 1, -4}, {3, 0, -12}}) {
        const Ps2Roots r = ps2_quadratic_larger_root(f(a), f(b), f(c));
        const double d = std::sqrt(double(b) * b - 4.0 * a * c);
        const double larger = std::max((-b + d) / (2.0 * a), (-b - d) / (2.0 * a));
        EXPECT_EQ(r.count, 2);
        EXPECT_NEAR(r.root.to_host(), larger, 1e-5 * std::abs(larger)) << fmt::format("({}, {}, {})", a, b, c);
    }
}

TEST(ConsoleBlend, EndsAndFourthLane) {
    const Ps2Vec a = v4(1.5f, -2, 1000.25f, 7), b = v4(-3, 4.75f, 0.125f, 9);
    const Ps2Vec at0 = vec3_lerp_ps2(a, b, f(0));
    EXPECT_EQ(at0, a);
    const Ps2Vec at1 = vec3_lerp_ps2(a, b, f(1));
    EXPECT_EQ(at1, (Ps2Vec{b.x, b.y, f(0.125f), f(7)}));
    const Ps2Vec half = vec3_lerp_ps2(a, b, f(0.5f));
    EXPECT_EQ(half, v4(-0.75f, 1.375f, 500.1875f, 7));
}

TEST(ConsoleBlend, MatchesTheFormulaBitForBit) {
    Words w;
    for (int i = 0; i < 3000; ++i) {
        const Ps2Vec a{w.value(), w.value(), w.value(), w.value()};
        const Ps2Vec b{w.value(), w.value(), w.value(), w.value()};
        const Ps2Float t = w.value();
        const Ps2Vec want{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w};
        ASSERT_EQ(vec3_lerp_ps2(a, b, t), want);
    }
}

// ---- The path clip -----------------------------------------------------------

// The clip straight from the formulas: u = dir / |dir|², the frame value of
// a point is ((d·r0 + ...) lane by lane, with its zero terms), pairs of
// neighbours crossing the line of the move.
PathClip clip_model(const PathPoints& path, const Ps2Vec& from, const Ps2Vec& to) {
    const Ps2Float zero = ps2::kZero, one = ps2::kOne;
    const Ps2Float dx = to.x - from.x, dy = to.y - from.y;
    const Ps2Float len = ps2_sqrt((dx * dx + dy * dy) + zero * zero);
    const Ps2Float inv = one / len;
    const Ps2Float sq = (dx * dx + dy * dy) + zero * zero;
    Ps2Float ux = zero, uy = zero, uz = zero;
    if (sq.bits != 0) {
        const Ps2Float k = inv / ps2_sqrt(sq);
        ux = dx * k, uy = dy * k, uz = zero * k;
    }
    const Ps2Float uw = to.w;
    struct Q {
        Ps2Float x, y, w;
    };
    auto frame = [&](const Ps2Vec& p) {
        const Ps2Float px = p.x - from.x, py = p.y - from.y, pz = p.z - from.z, pw = p.w;
        return Q{((ux * px + uy * py) + zero * pz) + zero * pw,
                 ((uy * px + -ux * py) + zero * pz) + zero * pw,
                 ((uw * px + zero * py) + zero * pz) + one * pw};
    };
    (void)uz;
    Ps2Float best = one;
    uint8_t clipped = 0;
    Q prev = frame(path[0]);
    for (size_t i = 1; i < path.size(); ++i) {
        const Q q = frame(path[i]);
        if (prev.w.exponent() != 0 || q.w.exponent() != 0) {
            const Ps2Float s = q.y * prev.y;
            if (s.exponent() != 0 && s.negative()) {
                const Ps2Float e = (prev.x - q.x) / (prev.y - q.y);
                const Ps2Float h = -(q.y * e) + q.x;
                if (!h.negative() && h.exponent() != 0 && h < best) best = h, clipped = 1;
            }
        }
        prev = q;
    }
    return {{from.x + (to.x - from.x) * best, from.y + (to.y - from.y) * best, from.z + (to.z - from.z) * best,
             from.w},
            clipped};
}

TEST(PathClipMove, Cases) {
    const std::vector<PathPoints> paths = {
        {v4(4, -10, 0, 1), v4(4, 10, 0, 1)},                    // 0: a fence across x = 4
        {v4(4, -10, 0, 0), v4(4, 10, 0, 0)},                    // 1: the same, inactive
        {},                                                    // 2: no points
        {v4(8, -10, 0, 1), v4(8, 10, 0, 1)},                     // 3: exactly at the end point
        {v4(6, -1, 0, 1), v4(6, 1, 0, 0), v4(2, 1, 0, 0), v4(2, -1, 0, 1)},  // 4: the nearer crossing wins
        {v4(4, 1, 0, 1), v4(4, 10, 0, 1)},                      // 5: passes beside the move
        {v4(-5, -10, 0, 1), v4(-5, 10, 0, 1)},                  // 6: behind the start
        {v4(4, -10, 0, 0), v4(4, 10, 0, 1)},                    // 7: one active end is enough
    };
    // The move's w is 0 here: it weights the along-distance into the frame's
    // w (the differential test below covers other values).
    // A move of length 8: its frame is exact, so a crossing at the end point
    // lies at the fraction 1.0 itself.
    const Ps2Vec from = v4(0, 0, 3, 4), to = v4(8, 0, 7, 0);
    struct Case {
        int32_t path;
        float fraction;  // of the move, where it is clipped (1: not)
        uint8_t clipped;
    };
    const Case cases[] = {
        {0, 0.5f, 1}, {1, 1, 0}, {3, 1, 0}, {4, 0.25f, 1}, {5, 1, 0}, {6, 1, 0}, {7, 0.5f, 1},
    };
    for (const Case& c : cases) {
        const PathClip got = path_clip_move(paths, c.path, from, to);
        EXPECT_EQ(got.clipped, c.clipped) << "path " << c.path;
        // Console products truncate: within a step or two of the exact point.
        EXPECT_NEAR(got.point.x.to_host(), 8 * c.fraction, 2e-5) << "path " << c.path;
        EXPECT_EQ(got.point.y, f(0)) << "path " << c.path;
        EXPECT_NEAR(got.point.z.to_host(), 3 + 4 * c.fraction, 2e-5) << "path " << c.path;
        EXPECT_EQ(got.point.w, f(4)) << "path " << c.path;
    }
    // Nothing to cross: the end point itself, bit for bit.
    for (const int32_t path : {2, -1, 8}) {
        EXPECT_EQ(path_clip_move(paths, path, from, to), (PathClip{to, 0})) << "path " << path;
    }
}

TEST(PathClipMove, MatchesTheFormulaBitForBit) {
    Words w;
    auto coord = [&] { return f(float(int32_t(w.next() % 2001) - 1000) / 16.0f); };
    for (int i = 0; i < 2000; ++i) {
        PathPoints path;
        const size_t n = 1 + w.next() % 6;
        for (size_t k = 0; k < n; ++k) path.push_back({coord(), coord(), coord(), w.next() % 3 ? f(1) : f(0)});
        const Ps2Vec from{coord(), coord(), coord(), coord()}, to{coord(), coord(), coord(), w.value()};
        const std::vector<PathPoints> paths{path};
        const PathClip got = path_clip_move(paths, 0, from, to);
        const PathClip want = clip_model(path, from, to);
        ASSERT_EQ(got, want) << "case " << i;
    }
}

// ---- Host polylines ----------------------------------------------------------

TEST(SplineSampleUniform, Cases) {
    const std::vector<PolylinePoint> p = {{0, 0, 0, 0}, {4, 0, 0, 1}, {4, 3, 0, 2}, {4, 3, 4, 3}, {0, 3, 4, 4}};
    struct Case {
        float x;
        UniformSample want;
    };
    const Case cases[] = {
        {10.0f, {2, 2.0f, {4, 3, 2, 2.5f}}},   // 2.5 steps: segment 2, half a step in
        {0.0f, {0, 0.0f, {0, 0, 0, 0}}},
        {3.0f, {0, 3.0f, {0.75f * 4, 0, 0, 0.75f}}},  // measured over |D| = 4
        {-4.5f, {0, 0.0f, {0, 0, 0, 0}}},      // k = -1
        {16.0f, {4, 0.0f, {0, 3, 4, 4}}},      // k = n - 1: the last point
        {1e30f, {4, 0.0f, {0, 3, 4, 4}}},      // saturated k
        {NAN, {0, NAN, {0, 0, 0, 0}}},         // k = 0, the remainder NaN
    };
    for (const Case& c : cases) {
        const UniformSample s = spline_sample_uniform(p, c.x, 4.0f);
        EXPECT_EQ(s.index, c.want.index) << c.x;
        if (std::isnan(c.want.remainder)) {
            EXPECT_TRUE(std::isnan(s.remainder));
            continue;
        }
        EXPECT_EQ(s.remainder, c.want.remainder) << c.x;
        EXPECT_EQ(s.point, c.want.point) << c.x;
    }
    // A segment of zero length: t = 0.
    const std::vector<PolylinePoint> still = {{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}};
    EXPECT_EQ(spline_sample_uniform(still, 0.5f, 1.0f).point, (PolylinePoint{1, 1, 1, 1}));
}

TEST(SplineSampleUniformDeathTest, AnEmptyListStops) {
    EXPECT_DEATH(spline_sample_uniform({}, 5.0f, 1.0f), "index out of bounds");
}

TEST(PolylinePushCircleOut, Cases) {
    const std::vector<PolylinePoint> fence = {{0, 0, 0, 1}, {10, 0, 0, 1}};
    struct Case {
        const char* what;
        std::vector<PolylinePoint> points;
        PolylinePoint p;
        std::optional<PolylinePoint> want;
    };
    const Case cases[] = {
        {"far side within r: pushed to r on that side", fence, {4, -0.5f, 7, 2}, PolylinePoint{4, -2, 7, 2}},
        {"near side within r", fence, {4, 1, 7, 2}, PolylinePoint{4, 2, 7, 2}},
        {"exactly on the line stays on it", fence, {4, 0, 7, 2}, PolylinePoint{4, 0, 7, 2}},
        {"farther than r", fence, {4, 2.5f, 0, 0}, std::nullopt},
        {"before the start, near A: pushed away from A", fence, {-1, 0, 0, 0}, PolylinePoint{-2, 0, 0, 0}},
        {"before the start, beyond r", fence, {-3, 0, 0, 0}, std::nullopt},
        {"beyond the end: B is not a corner of its own", fence, {11, 0, 0, 0}, std::nullopt},
        {"at A itself", fence, {0, 0, 0, 0}, PolylinePoint{0, 0, 0, 0}},
        {"both w zero: skipped", {{0, 0, 0, 0}, {10, 0, 0, 0}}, {4, 1, 0, 0}, std::nullopt},
        {"one w non-zero is enough", {{0, 0, 0, 0}, {10, 0, 0, 5}}, {4, 1, 0, 0}, PolylinePoint{4, 2, 0, 0}},
        {"one point", {{0, 0, 0, 1}}, {0, 0, 0, 0}, std::nullopt},
        // A fence off the origin, so that each lane of its start counts.
        {"an offset fence: near side", {{1, 3, 5, 1}, {11, 3, 5, 1}}, {5, 4, 9, 2}, PolylinePoint{5, 5, 9, 2}},
        {"an offset fence: on the line", {{1, 3, 5, 1}, {11, 3, 5, 1}}, {5, 3, 9, 2}, PolylinePoint{5, 3, 9, 2}},
        {"a slanted fence of length 10", {{0, 0, 0, 1}, {6, 8, 0, 1}}, {3, 4, 0, 2}, PolylinePoint{3, 4, 0, 2}},

        // A corner: the first segment pushes up, the second (x = 10 upward)
        // sees the pushed point and pushes it left.
        {"each segment sees the pushes before it",
         {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 10, 0, 1}},
         {9.5f, 1, 0, 0},
         PolylinePoint{8, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polyline_push_circle_out(c.points, 2.0f, c.p), c.want) << c.what;
    }
    // Slanted, 1 off the fence at 5 along it: pushed square to 2 off, (1.4, 5.2).
    const std::optional<PolylinePoint> off =
        polyline_push_circle_out(std::vector<PolylinePoint>{{0, 0, 0, 1}, {6, 8, 0, 1}}, 2.0f, {2.2f, 4.6f, 0, 2});
    ASSERT_TRUE(off);
    const float want[4] = {1.4f, 5.2f, 0, 2};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR((*off)[i], want[i], 1e-5f) << i;
}

TEST(NearestPointIndex, Cases) {
    const std::vector<PolylinePoint> p = {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 3, 0}};
    EXPECT_EQ(nearest_point_index(p, 3.0f, {0, 0, 0, 0}), 1u);  // 1 and 3 tie: the first
    EXPECT_EQ(nearest_point_index(p, 3.9f, {0, 0, 0, 0}), 2u);
    EXPECT_EQ(nearest_point_index(p, -1.0f, {0, 0, 0, 0}), 0u);
    EXPECT_EQ(nearest_point_index({}, 3.0f, {0, 0, 0, 0}), 0u);
    // Errors of 1e11 or more are never taken: index 0 stays.
    EXPECT_EQ(nearest_point_index(std::vector<PolylinePoint>{{0, 0, 0, 0}, {1, 0, 0, 0}}, 2e11f, {0, 0, 0, 0}), 0u);
}

TEST(PolylineNextWaypoint, Cases) {
    const std::vector<PolylinePoint> line = {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
    struct Case {
        const char* what;
        PolylinePoint a, b, want;
    };
    const Case cases[] = {
        {"a nearer to b than every point: b", {21, 5, 0, 0}, {24, 5, 0, 0}, {24, 5, 0, 0}},
        {"one index from the point near a toward the point near b", {1, 1, 0, 0}, {29, 1, 0, 0}, {10, 0, 0, 0}},
        {"and back the other way", {29, 1, 0, 0}, {1, 1, 0, 0}, {20, 0, 0, 0}},
        {"the same nearest point: that point", {9, 3, 0, 0}, {11, -4, 0, 0}, {10, 0, 0, 0}},
        {"a far from every point: from index 0", {20000, 0, 0, 0}, {29, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(polyline_next_waypoint(line, c.a, c.b), c.want) << c.what;
    EXPECT_EQ(polyline_next_waypoint({}, {0, 0, 0, 0}, {5, 5, 5, 5}), (PolylinePoint{5, 5, 5, 5}));
    // Points 10000 or more from b never count, even when nearer than a.
    const std::vector<PolylinePoint> far = {{10000, 0, 0, 0}};
    EXPECT_EQ(polyline_next_waypoint(far, {30000, 0, 0, 0}, {0, 0, 0, 0}), (PolylinePoint{0, 0, 0, 0}));
}

// ---- The grid key ------------------------------------------------------------

TEST(PackGridKey, Fields) {
    EXPECT_EQ(pack_grid_key(f(-1.5f), f(2.0f), f(70000.0f)), 0xffffull | (2ull << 16) | (4464ull << 32));
    struct Case {
        Ps2Float v;
        uint64_t field;
    };
    const Case cases[] = {
        {f(0.999f), 0},
        {f(-0.999f), 0},
        {W(0x00400000), 0},               // zero exponent with a fraction
        {f(1.0f), 1},
        {f(65535.9f), 0xffff},
        {f(65536.0f), 0},
        {f(-65536.0f), 0},
        {f(-2.0f), 0xfffe},
        {f(1073741824.0f), 0},            // 2^30: exponent 157, still an integer
        {f(1073741952.0f), 128},
        {f(2147483648.0f), 0xffff},       // 2^31: saturated
        {f(-2147483648.0f), 0},
        {W(0x7fffffff), 0xffff},          // the exponent 255
        {W(0xffffffff), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack_grid_key(c.v, f(0), f(0)), c.field) << fmt::format("{:08x}", c.v.bits);
        EXPECT_EQ(pack_grid_key(f(0), c.v, f(0)), c.field << 16) << fmt::format("{:08x}", c.v.bits);
        EXPECT_EQ(pack_grid_key(f(0), f(0), c.v), c.field << 32) << fmt::format("{:08x}", c.v.bits);
    }
}

}  // namespace
}  // namespace qz::game
