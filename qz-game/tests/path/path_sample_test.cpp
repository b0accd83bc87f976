// Path sampling: the segment and blend rules in a table of cases, and every
// bit of the sample against a plainly written model over random paths.
#include "qz-game/src/path/path_sample.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <math.h>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

// The fourth value is the bank at the point, which the sample interpolates along with the
// position.
Ps2Vec path_pt(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

PathLanes path_lanes(const Ps2Vec& p) { return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()}; }

// Comparing words tells 0.0 from -0.0 and lets equal NaNs match, which a float comparison would
// not.
uint32_t path_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The model: the rules written out once more, step by step, with the C
// library's atan2f and sqrtf.
struct PathModel {
    // Brings an angle back by one turn at most: 3.5 becomes 0.3584073 and then -2.7831854, but 10
    // would still be above pi. Pi is taken off twice, rounding each time, because a single
    // subtraction of two pi could differ in the last bits. Exactly pi becomes -pi, -pi stays, and
    // NaN remains NaN.
    static float wrap(float v) {
        const float pi = 3.1415927f;
        if (std::isnan(v) || v >= pi) {
            float a = v - pi;
            return a - pi;
        }
        if (v < -pi) {
            float a = v + pi;
            return a + pi;
        }
        return v;
    }
    // Truncates towards zero, so -0.5 gives 0. The range tests come first because casting a float
    // that does not fit is undefined in C++. -2147483648 itself fits, hence the strict comparison
    // on that side.
    static int32_t to_i32(float t) {
        if (std::isnan(t)) return 0;
        if (t >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
        if (t < -2147483648.0f) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(t);
    }
    // Indices outside the list read as zeros, which lets the stated count exceed the number of
    // points.
    static PathLanes at(const std::vector<Ps2Vec>& pts, int64_t i) {
        if (i < 0 || i >= static_cast<int64_t>(pts.size())) return {0, 0, 0, 0};
        return path_lanes(pts[static_cast<size_t>(i)]);
    }
    // Heading is the direction of the step in x and y; pitch is its rise over its horizontal
    // length. The zero tests replace atan2f for a step of no length, as atan2f(0, -0) would give
    // pi.
    static void angles(const PathLanes& p, const PathLanes& q, float& heading, float& pitch) {
        float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        heading = (dx == 0 && dy == 0) ? 0.0f : atan2f(dy, dx);
        float sum = dy * dy + dx * dx;
        pitch = (dz == 0 && sum == 0) ? 0.0f : atan2f(dz, sqrtf(sum));
    }
    static PathSample run(const std::vector<Ps2Vec>& pts, int32_t n, bool looping, float t) {
        PathSample out{};
        // Must come before the remainders below, which would divide by zero.
        if (n == 0) return out;
        // Held in 64 bits so that i + 1 and i + 2 cannot overflow when t saturates to the largest
        // int32_t.
        int64_t k = to_i32(t);
        // The index where the last segment starts: 3 for five points, -1 for a single one.
        int64_t last = int64_t{n} - 2;
        int64_t i = k;
        // Only the upper end is clamped. Before the start, t = -0.5 truncates to segment 0 and f =
        // -0.5 extends its line backwards.
        if (!looping && last < k) i = last;
        float f = t - float(i);
        // With five points, t = 7 gives i = 3 and f = 4, capped to 1 so the sample rests on the
        // last point. A NaN fails the comparison and passes through.
        if (!looping && k >= last) f = f > 1.0f ? 1.0f : f;
        int64_t a = i, b = i + 1, c = i + 2;
        if (!(c < n)) {
            b = b % n;
            c = c % n;
        }
        // C++ remainders take the sign of the dividend, so a negative one is lifted into range: -3
        // with five points gives -3 and then 2.
        auto euclid = [n](int64_t v) {
            int64_t m = n < 0 ? -int64_t{n} : int64_t{n};
            int64_t r = v % m;
            return r < 0 ? r + m : r;
        };
        PathLanes pa = at(pts, euclid(a)), pb = at(pts, euclid(b)), pc = at(pts, euclid(c));
        for (int l = 0; l < 4; ++l) {
            float d = pb[l] - pa[l];
            d = d * f;
            out.position[l] = pa[l] + d;
        }
        float h0, q0, h1, q1;
        angles(pa, pb, h0, q0);
        float w0 = 0, w1 = 0;
        // Tests the unclamped k, so the last segment and everything past it skip the blend. With
        // five points, 2.5 blends and 3.5 does not, unless the path loops.
        if (looping || k < last) {
            angles(pb, pc, h1, q1);
            w0 = pa[3];
            w1 = pb[3];
        } else {
            // Equal angles make the blend below add nothing, and the banks stay at zero.
            h1 = h0;
            q1 = q0;
        }
        // Wrapping the difference before scaling makes the turn take the short way; the outer wrap
        // brings the sum back into range. From 3.0 to -3.0 the difference -6 becomes 0.2831853.
        float q = wrap(q0 + wrap(q1 - q0) * f);
        float h = wrap(h0 + wrap(h1 - h0) * f);
        float r = wrap(w0 + f * wrap(w1 - w0));
        // Pitch and bank are stored negated, so a zero angle comes out as -0.0.
        out.orientation = {0.0f, -q, h, -r};
        return out;
    }
};

// Uses EXPECT rather than ASSERT, so one call reports every lane that differs.
void path_expect_same(const PathSample& got, const PathSample& want, const char* what) {
    for (size_t l = 0; l < 4; ++l) {
        EXPECT_EQ(path_bits(got.position[l]), path_bits(want.position[l])) << what << " position lane " << l;
        EXPECT_EQ(path_bits(got.orientation[l]), path_bits(want.orientation[l])) << what << " orientation lane " << l;
    }
}

// Five points climbing a bent route, with banks in the fourth values.
const std::vector<Ps2Vec> kPathRoute = {path_pt(0, 0, 0, 0.1f), path_pt(4, 0, 0, 0.2f), path_pt(4, 4, 2, -0.3f),
                                        path_pt(0, 4, 2, 0.4f), path_pt(0, 8, 6, 0.5f)};

// Needs two points that differ in x or y, as it lacks the model's test for an empty step; the
// pairs used below all do.
float path_heading_of(int a, int b) {
    const PathLanes p = path_lanes(kPathRoute[static_cast<size_t>(a)]),
                    q = path_lanes(kPathRoute[static_cast<size_t>(b)]);
    return atan2f(q[1] - p[1], q[0] - p[0]);
}
float path_pitch_of(int a, int b) {
    const PathLanes p = path_lanes(kPathRoute[static_cast<size_t>(a)]),
                    q = path_lanes(kPathRoute[static_cast<size_t>(b)]);
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    return atan2f(q[2] - p[2], sqrtf(dy * dy + dx * dx));
}

TEST(PathSample, SegmentsBlendsAndEnds) {
    struct Case {
        const char* what;
        bool looping;
        float t;
        PathLanes position;
        float heading, pitch;  // the expected orientation, within rounding
    };
    const float h12 = path_heading_of(1, 2), h23 = path_heading_of(2, 3), h34 = path_heading_of(3, 4),
                h40 = path_heading_of(4, 0);
    const float h01 = path_heading_of(0, 1);
    const float q23 = path_pitch_of(2, 3), q34 = path_pitch_of(3, 4), q40 = path_pitch_of(4, 0),
                q01 = path_pitch_of(0, 1);
    const float q12 = path_pitch_of(1, 2);
    const float wrap_h = [&] {
        float d = h34 - h23;  // 1.57 - 3.14: no wrap needed
        return h23 + d * 0.5f;
    }();
    const Case cases[] = {
        {"halfway 2-3 blends into 3-4", false, 2.5f, {2, 4, 2, 0.05f}, wrap_h, q23 + (q34 - q23) * 0.5f},
        {"the last segment does not blend", false, 3.5f, {0, 6, 4, 0.45f}, h34, q34},
        {"past the end gives point 4", false, 7.0f, {0, 8, 6, 0.5f}, h34, q34},
        {"looping 4.5 runs from point 4 to 0",
         true,
         4.5f,
         {0, 4, 3, 0.3f},
         PathModel::wrap(h40 + PathModel::wrap(h01 - h40) * 0.5f),
         q40 + (q01 - q40) * 0.5f},
        {"looping 5.25 is the next lap's 0-1",
         true,
         5.25f,
         {1, 0, 0, 0.125f},
         h01 + PathModel::wrap(h12 - h01) * 0.25f,
         q01 + (q12 - q01) * 0.25f},
        {"before the start on the line 0-1",
         false,
         -0.5f,
         {-2, 0, 0, 0.05f},
         h01 + PathModel::wrap(h12 - h01) * -0.5f,
         q01 + (q12 - q01) * -0.5f},
    };
    // Each case is checked against values worked out by hand as well as the model, so a mistake
    // shared by the routine and the model would still show.
    for (const Case& c : cases) {
        const PathSample s = path_sample(kPathRoute, kPathRoute.size(), c.looping, c.t, true);
        for (size_t l = 0; l < 4; ++l) EXPECT_NEAR(s.position[l], c.position[l], 1e-6f) << c.what << " lane " << l;
        EXPECT_EQ(s.orientation[0], 0.0f) << c.what;
        EXPECT_NEAR(s.orientation[2], c.heading, 1e-5f) << c.what;
        EXPECT_NEAR(-s.orientation[1], c.pitch, 1e-5f) << c.what;
        path_expect_same(s, PathModel::run(kPathRoute, 5, c.looping, c.t), c.what);
    }
    // The bank blends the fourth values only on interior segments.
    EXPECT_NEAR(path_sample(kPathRoute, 5, false, 2.5f, true).orientation[3], -0.05f, 1e-6f);
    // On the last segment the bank is zero, though the fourth position lane still interpolates to
    // 0.45. EXPECT_EQ accepts a zero of either sign here.
    EXPECT_EQ(path_sample(kPathRoute, 5, false, 3.5f, true).orientation[3], -0.0f);
    // t = 7 gives point 3 + (point 4 - point 3) * 1.0.
    const PathLanes end = path_sample(kPathRoute, 5, false, 7.0f, false).position;
    EXPECT_EQ(end, (PathLanes{0, 8, 6, 0.5f}));
}

TEST(PathSample, DegeneratePaths) {
    const PathSample zero{};
    // The stated count decides, even though the list holds five points.
    EXPECT_EQ(path_sample(kPathRoute, 0, false, 1.5f, true), zero);  // no points
    EXPECT_EQ(path_sample({}, 0, true, 1.5f, true), zero);
    // Without the orientation, it is four zeros.
    EXPECT_EQ(path_sample(kPathRoute, 5, false, 1.5f, false).orientation, (PathLanes{0, 0, 0, 0}));

    // One point: the point itself for any finite t when not looping.
    const std::vector<Ps2Vec> one = {path_pt(3, -2, 7, 0.25f)};
    // All indices reduce to 0, so the step is zero and f no longer matters. -3.5 truncates to -3,
    // below the last start of -1, and so goes through the blend as well.
    for (float t : {0.0f, 0.75f, 5.0f, -3.5f, 1.0e9f}) {
        const PathSample s = path_sample(one, 1, false, t, true);
        EXPECT_EQ(s.position, (PathLanes{3, -2, 7, 0.25f})) << t;
        EXPECT_EQ(s.orientation[2], 0.0f) << t;
        EXPECT_EQ(s.orientation[1], -0.0f) << t;
    }
    // Coincident points: heading and pitch 0.
    const std::vector<Ps2Vec> same = {path_pt(1, 1, 1), path_pt(1, 1, 1), path_pt(1, 1, 1)};
    const PathSample s = path_sample(same, 3, true, 0.5f, true);
    EXPECT_EQ(path_bits(s.orientation[2]), 0u);
    EXPECT_EQ(path_bits(s.orientation[1]), 0x80000000u);  // minus a zero pitch
    // Points apart only by the sign of a zero x: no step, so heading 0 (not
    // the angle of the step (-0, 0), which is pi).
    const std::vector<Ps2Vec> signed_zero = {path_pt(0.0f, 1, 1), path_pt(-0.0f, 1, 1), path_pt(-0.0f, 1, 1)};
    EXPECT_EQ(path_bits(path_sample(signed_zero, 3, false, 0.5f, true).orientation[2]), 0u);

    // A count beyond the list: the missing points read as zeros.
    const std::vector<Ps2Vec> two = {path_pt(2, 2, 2, 1), path_pt(4, 4, 4, 1)};
    // Segment 2-3 lies wholly past the two real points. At 1.5 below, point 1 is halfway to a
    // missing point, which halves all its lanes.
    EXPECT_EQ(path_sample(two, 4, false, 2.5f, false).position, (PathLanes{0, 0, 0, 0}));
    EXPECT_EQ(path_sample(two, 4, false, 0.5f, false).position, (PathLanes{3, 3, 3, 1}));
    EXPECT_EQ(path_sample(two, 4, false, 1.5f, false).position, (PathLanes{2, 2, 2, 0.5f}));
}

TEST(PathSample, HeadingTurnsTheShortWayThroughPi) {
    // Segment headings 3.0 then -3.0: the blend crosses pi, not zero.
    const float h0 = 3.0f, h1 = -3.0f;
    // Unit steps in directions 3.0 and -3.0, so the first two segments have exactly the headings
    // to blend, up to rounding.
    const std::vector<Ps2Vec> route = {path_pt(0, 0, 0), path_pt(std::cos(h0), std::sin(h0), 0),
                                       path_pt(std::cos(h0) + std::cos(h1), std::sin(h0) + std::sin(h1), 0),
                                       path_pt(0, 0, 0)};
    const PathSample s = path_sample(route, 4, false, 0.25f, true);
    const float start = atan2f(std::sin(h0), std::cos(h0));
    // 0.2831853 is two pi minus 6, the short way between the headings; a quarter of it leads to
    // about 3.0708, still below pi.
    EXPECT_NEAR(s.orientation[2], start + 0.25f * 0.2831853f, 1e-4f);
    EXPECT_GT(s.orientation[2], 3.0f);
    // Past pi it wraps once more into the negative side.
    const PathSample late = path_sample(route, 4, false, 0.9f, true);
    // 3.0 + 0.9 * 0.2831853 is 3.2548668, past pi, and wraps to about -3.0283.
    EXPECT_LT(late.orientation[2], -3.0f);
}

TEST(PathSample, ConversionOfTSaturates) {
    // Huge, tiny and NaN parameters follow the 32-bit conversion rule.
    const float cases[] = {std::numeric_limits<float>::quiet_NaN(), 3.0e9f,        -3.0e9f,
                           std::bit_cast<float>(0x4effffffu),       2147483648.0f, -2147483648.0f};
    for (float t : cases) {
        for (bool looping : {false, true}) {
            path_expect_same(path_sample(kPathRoute, 5, looping, t, true), PathModel::run(kPathRoute, 5, looping, t),
                             "t");
        }
    }
}

TEST(PathSample, MatchesThePlainModelOnRandomPaths) {
    std::mt19937 rng(0x9a7b);
    // With at most nine points, this range of t reaches before the start, past the end and into
    // later laps. Banks go beyond pi, so their differences need wrapping too.
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f), bank(-4.0f, 4.0f), tpick(-3.0f, 14.0f);
    std::uniform_int_distribution<int> count(0, 9), dup(0, 5);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Ps2Vec> route;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            // The first point cannot be a repeat, since back() needs a non-empty list.
            if (i > 0 && dup(rng) == 0)
                route.push_back(route.back());  // a repeated point
            else
                route.push_back(path_pt(coord(rng), coord(rng), dup(rng) == 1 ? 0.0f : coord(rng), bank(rng)));
        }
        // About one round in six states two points more than exist, so the zero reads are covered,
        // even with an empty list.
        const uint64_t stated = dup(rng) == 2 ? route.size() + 2 : route.size();
        const bool looping = (round & 1) != 0;
        const float t = tpick(rng);
        path_expect_same(path_sample(route, stated, looping, t, true),
                         PathModel::run(route, static_cast<int32_t>(stated), looping, t), "random");
        // Stops at the first failing round and prints its inputs, instead of repeating the failure
        // thousands of times.
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << " n " << n << " t " << t;
            break;
        }
    }
}

}  // namespace
}  // namespace qz::game
