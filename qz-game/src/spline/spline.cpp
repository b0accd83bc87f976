#include "qz-game/src/spline/spline.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {
namespace {

float sq(float v) { return v * v; }

// sqrt(dz^2 + (dy^2 + dx^2)) of p - q.
float length3(const SplineVec& p, const SplineVec& q) {
    return host::sqrt_f32(sq(p.z - q.z) + (sq(p.y - q.y) + sq(p.x - q.x)));
}
// sqrt(dy^2 + dx^2) of p - q.
float length2(const SplineVec& p, const SplineVec& q) { return host::sqrt_f32(sq(p.y - q.y) + sq(p.x - q.x)); }

// Euclidean remainder, for an n of at least 1.
int32_t wrap_index(int64_t i, int64_t n) {
    const int64_t r = i % n;
    return narrow<int32_t>(r < 0 ? r + n : r);
}

int32_t checked_count(uint64_t n) {
    if (n > uint64_t(INT32_MAX)) fatal("spline point count {} does not fit 32 bits", n);
    return narrow<int32_t>(n);
}

const SplinePoint& point(std::span<const SplinePoint> points, int64_t i) {
    return at(points, wrapping_cast<size_t>(i));
}

// max(x, 0.0), where a NaN gives 0.0.
float max_zero(float x) { return x >= 0.0f ? x : 0.0f; }

}  // namespace

std::vector<SplinePoint> spline_segment_lengths(std::span<const SplineVec> positions) {
    std::vector<SplinePoint> out;
    out.reserve(positions.size());
    const size_t n = positions.size();
    for (size_t i = 0; i < n; ++i) {
        const SplineVec& p = positions[i];
        const SplineVec& q = positions[(i + 1) % n];
        out.push_back({p.x, p.y, p.z, length3(p, q)});
    }
    return out;
}

int32_t spline_index_step(int32_t n, int32_t index, int32_t step, bool looped) {
    if (n == 0) return index;
    const int32_t k = strict_add(index, step);
    if (looped) return wrap_index(k, n);
    if (step < 0) return k < 0 ? 0 : k;
    return k < n - 1 ? k : n - 1;
}

SplineSample spline_point_at(std::span<const SplinePoint> points, uint64_t count, bool looped, float a,
                             SplineCursor& cursor) {
    const int32_t n = checked_count(count);
    if (n == 0) return {{0, 0, 0}, 1};
    const int32_t last = n - 1;
    const bool forward = a >= 0.0f || std::isnan(a);
    float g = std::fabs(a);
    float f = cursor.distance;
    int32_t d = cursor.index;
    uint8_t e = 0;
    int64_t budget = 4 * int64_t(n) + 64;
    int32_t h;
    for (;;) {
        h = d < 0 ? 0 : (d > last ? last : d);
        if (h == last && !looped) {
            if (forward) return {point(points, last).pos(), 1};
            cursor = {0, 0.0f};
            return {point(points, 0).pos(), 1};
        }
        if (g == 0.0f || budget == 0) break;
        const float len = point(points, h).length;
        if (forward ? f + g <= len : g <= f) {
            cursor.distance = forward ? f + g : f - g;
            break;
        }
        if (forward) {
            d = h + 1 > last ? wrap_index(int64_t(h) + 1, n) : h + 1;
            g = max_zero(g - (len - f));
            f = 0.0f;
            if (h == last) e = 1;
        } else {
            d = h - 1 < 0 ? wrap_index(int64_t(h) - 1, n) : h - 1;
            g = g - f;
            f = point(points, d).length;
            if (h == 0) e = 1;
        }
        cursor = {d, f};
        --budget;
    }
    const SplinePoint& p = point(points, h);
    const SplinePoint& q = point(points, (int64_t(h) + 1) % n);
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const float l2 = sq(dz) + (sq(dy) + sq(dx));
    if (l2 == 0.0f) return {p.pos(), e};
    const float k = cursor.distance / host::sqrt_f32(l2);
    return {{p.x + dx * k, p.y + dy * k, p.z + dz * k}, e};
}

SegmentNearest spline_nearest_on_segment(float t, const SplineVec& p, const SplineVec& a, const SplineVec& b) {
    if (t > 0.0f && t > std::fabs(p.z - a.z) && t > std::fabs(p.z - b.z)) {
        const float ey = a.y - b.y, ex = a.x - b.x;
        const float l = sq(ey) + sq(ex);
        float nx = 0.0f, ny = 0.0f, root = 0.0f;
        if (l != 0.0f) {
            root = host::sqrt_f32(l);
            nx = -ey / root;
            ny = ex / root;
        }
        const float s = ((p.x * nx) - ((a.y * ny) + (a.x * nx))) + (p.y * ny);
        SplineVec u{p.x - s * nx, p.y - s * ny, 0.0f};
        const bool outside_x = (u.x > a.x && u.x > b.x) || (u.x < a.x && u.x < b.x);
        const bool outside_y = (u.y > a.y && u.y > b.y) || (u.y < a.y && u.y < b.y);
        if (outside_x || outside_y) {
            const SplineVec end = length2(u, b) > length2(u, a) ? a : b;
            u.x = end.x;
            u.y = end.y;
        }
        const float distance = length2(p, u);
        const float ratio = l != 0.0f ? length2(a, u) / root : 0.0f;
        return {{(b.x - a.x) * ratio + a.x, a.y + (b.y - a.y) * ratio, (b.z - a.z) * ratio + a.z}, distance};
    }
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float g = sq(dz) + (sq(dy) + sq(dx));
    SplineVec dir{0.0f, 0.0f, 0.0f};
    if (g != 0.0f) {
        const float inv = 1.0f / host::sqrt_f32(g);
        dir = {dx * inv, dy * inv, dz * inv};
    }
    const float o = sq(dir.z) + (sq(dir.y) + sq(dir.x));
    float r = 0.0f;
    if (o != 0.0f)
        r = ((p.z * dir.z + (p.y * dir.y + p.x * dir.x)) - (a.z * dir.z + (a.y * dir.y + a.x * dir.x))) / o;
    SplineVec q{dir.x * r + a.x, dir.y * r + a.y, dir.z * r + a.z};
    auto outside = [](float v, float lo, float hi) { return (v > lo && v > hi) || (v < lo && v < hi); };
    if (outside(q.x, a.x, b.x) || outside(q.y, a.y, b.y) || outside(q.z, a.z, b.z))
        q = length3(q, b) > length3(q, a) ? a : b;
    return {q, length3(p, q)};
}

std::vector<float> spline_segment_roots(std::span<const SplinePoint> points) {
    std::vector<float> roots(points.size());
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const SplinePoint& p = points[i];
        const SplinePoint& q = points[(i + 1) % n];
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        roots[i] = sq(dz) + (sq(dy) + sq(dx));
    }
    host::sqrt_f32_each(roots);
    return roots;
}

namespace {

// The coarse walk's samples are taken a block at a time: first the cursor
// moves of the block (the only part where one sample depends on the one
// before), then the points and their distances with no dependence between
// samples, then the best of them in walk order.
constexpr size_t kSplineWalkLanes = SplineWalkSamples::kLanes;
// A kept walk holds at most this many blocks (65,536 samples); a longer one
// is walked anew on each search.
constexpr size_t kSplineWalkMostBlocks = 4096;

// Four float lanes and their masks (all bits set: true).
using SplineLanes = float __attribute__((vector_size(16)));
using SplineMask = int32_t __attribute__((vector_size(16)));

SplineLanes spline_lanes(float x) { return SplineLanes{x, x, x, x}; }
SplineMask spline_mask(int32_t x) { return SplineMask{x, x, x, x}; }
// Lanes V to V + 3 of a block's array (indices checked when compiled).
template <size_t V>
SplineLanes spline_at(const std::array<float, kSplineWalkLanes>& a) {
    return SplineLanes{std::get<V>(a), std::get<V + 1>(a), std::get<V + 2>(a), std::get<V + 3>(a)};
}
template <size_t V>
SplineMask spline_mask_at(const std::array<int32_t, kSplineWalkLanes>& a) {
    return SplineMask{std::get<V>(a), std::get<V + 1>(a), std::get<V + 2>(a), std::get<V + 3>(a)};
}
template <size_t V>
void spline_store(std::array<float, kSplineWalkLanes>& a, const SplineLanes& x) {
    std::get<V>(a) = x[0];
    std::get<V + 1>(a) = x[1];
    std::get<V + 2>(a) = x[2];
    std::get<V + 3>(a) = x[3];
}
// Lane by lane: a where the mask is set, else b (their bits unchanged).
SplineLanes spline_pick(const SplineMask& m, const SplineLanes& a, const SplineLanes& b) {
    return std::bit_cast<SplineLanes>((std::bit_cast<SplineMask>(a) & m) | (std::bit_cast<SplineMask>(b) & ~m));
}
// f(0), f(4), f(8), f(12): the four lane groups of a block.
template <class F>
void spline_each_four(F&& f) {
    static_assert(kSplineWalkLanes == 16);
    f(std::integral_constant<size_t, 0>{});
    f(std::integral_constant<size_t, 4>{});
    f(std::integral_constant<size_t, 8>{});
    f(std::integral_constant<size_t, 12>{});
}

struct SplineWalkBlock {
    std::array<int32_t, kSplineWalkLanes> segment{};  // the segment the sample lies on
    std::array<float, kSplineWalkLanes> along{};      // the cursor's distance into it
    std::array<int32_t, kSplineWalkLanes> held{};     // 1: held on the last point of an open path
    std::array<SplineCursor, kSplineWalkLanes> after{};
    size_t count = 0;
    bool stop = false;  // the block's last sample ends the walk
};

// Up to a block of forward moves of `step` (positive, not NaN) from
// `cursor`, over a path whose n points are all in `points`: each the same
// cursor, segment and end as spline_point_at's move. The block stops after
// a move that reaches an end or leaves the cursor where it was.
void spline_walk_cursors(std::span<const SplinePoint> points, int32_t n, bool looped, float step,
                         SplineCursor& cursor, SplineWalkBlock& block) {
    const int32_t last = n - 1;
    int32_t d = cursor.index;
    float f = cursor.distance;
    block.count = 0;
    block.stop = false;
    while (block.count < kSplineWalkLanes && !block.stop) {
        const int32_t before_index = d;
        const float before_distance = f;
        float g = step;
        uint8_t end = 0;
        int32_t held = 0;
        int64_t budget = 4 * int64_t(n) + 64;
        int32_t h = d < 0 ? 0 : (d > last ? last : d);
        if (h == last && !looped) {
            held = 1;
        } else if (g != 0.0f && budget != 0) {
            const float len = point(points, h).length;
            if (f + g <= len) {
                f = f + g;
            } else {
                d = h + 1 > last ? 0 : h + 1;
                g = max_zero(g - (len - f));
                f = 0.0f;
                if (h == last) end = 1;
                --budget;
                // From here the distance into the segment is +0, so f + g
                // is g (g is then neither 0 nor NaN) and len - f is len:
                // the same values with two operations fewer on the chain.
                for (;;) {
                    h = d < 0 ? 0 : (d > last ? last : d);
                    if (h == last && !looped) {
                        held = 1;
                        break;
                    }
                    if (g == 0.0f || budget == 0) break;
                    const float next = point(points, h).length;
                    if (g <= next) {
                        f = g;
                        break;
                    }
                    d = h + 1 > last ? 0 : h + 1;
                    g = max_zero(g - next);
                    if (h == last) end = 1;
                    --budget;
                }
            }
        }
        const size_t j = block.count++;
        block.segment[j] = h;
        block.along[j] = f;
        block.held[j] = held;
        block.after[j] = {d, f};
        block.stop = held != 0 || end != 0 ||
                     (d == before_index && std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(before_distance));
    }
    cursor = {d, f};
}

// Each sample's point: the point on its segment at the cursor's distance
// (the segment's first point when the segment has no length or the sample
// is held on the last point), with the cursor after it and the box of the
// block's points. The lanes past the block's count hold no sample.
void spline_walk_points(std::span<const SplinePoint> points, int32_t n, std::span<const float> roots,
                        const SplineWalkBlock& block, SplineWalkSamples& out) {
    const int32_t last = n - 1;
    std::array<float, kSplineWalkLanes> px{}, py{}, pz{}, ex{}, ey{}, ez{}, root{};
    for (size_t j = 0; j < block.count; ++j) {
        const int32_t h = block.segment[j];
        const SplinePoint& a = point(points, h);
        const SplinePoint& b = point(points, h == last ? 0 : h + 1);
        px[j] = a.x;
        py[j] = a.y;
        pz[j] = a.z;
        ex[j] = b.x - a.x;
        ey[j] = b.y - a.y;
        ez[j] = b.z - a.z;
        root[j] = roots.empty() ? sq(ez[j]) + (sq(ey[j]) + sq(ex[j])) : at(roots, size_t(h));
    }
    // The root is 0 exactly when the squared length is.
    if (roots.empty()) host::sqrt_f32_each(std::span<float>(root.data(), block.count));
    // Every lane the same operations, four lanes at a time (each lane's
    // operation is the single operation it would be alone), without
    // branches: the choices are masks.
    const SplineLanes zero = spline_lanes(0.0f);
    spline_each_four([&]<size_t v>(std::integral_constant<size_t, v>) {
        const SplineMask at_first = (spline_mask_at<v>(block.held) != spline_mask(0)) | (spline_at<v>(root) == zero);
        const SplineLanes k = spline_at<v>(block.along) / spline_at<v>(root);
        const SplineLanes ax = spline_at<v>(px), ay = spline_at<v>(py), az = spline_at<v>(pz);
        spline_store<v>(out.x, spline_pick(at_first, ax, ax + spline_at<v>(ex) * k));
        spline_store<v>(out.y, spline_pick(at_first, ay, ay + spline_at<v>(ey) * k));
        spline_store<v>(out.z, spline_pick(at_first, az, az + spline_at<v>(ez) * k));
    });
    out.after = block.after;
    out.count = narrow<uint32_t>(block.count);
    out.boxed = 1;
    out.low = {std::get<0>(out.x), std::get<0>(out.y), std::get<0>(out.z)};
    out.high = out.low;
    for (size_t j = 0; j < block.count; ++j) {
        const std::array<float, 3> s{at(out.x, j), at(out.y, j), at(out.z, j)};
        for (size_t c = 0; c < 3; ++c) {
            if (std::isnan(at(s, c))) out.boxed = 0;
            at(out.low, c) = std::min(at(out.low, c), at(s, c));
            at(out.high, c) = std::max(at(out.high, c), at(s, c));
        }
    }
}

// The square of each sample's distance from q, as spline_nearest measures
// it: in x and y only when the tolerance t is positive and the point lies
// within t of q's height. The lanes past the block's count hold no sample.
void spline_walk_squares(const SplineWalkSamples& s, float t, const SplineVec& q,
                         std::array<float, kSplineWalkLanes>& squares) {
    const SplineLanes qx = spline_lanes(q.x), qy = spline_lanes(q.y), qz = spline_lanes(q.z);
    const SplineLanes tol = spline_lanes(t);
    const SplineMask full_always = t <= 0.0f ? spline_mask(-1) : spline_mask(0);
    const SplineMask no_sign = spline_mask(0x7fffffff);
    spline_each_four([&]<size_t v>(std::integral_constant<size_t, v>) {
        const SplineLanes sx = spline_at<v>(s.x), sy = spline_at<v>(s.y), sz = spline_at<v>(s.z);
        const SplineLanes dx = qx - sx, dy = qy - sy, dz = qz - sz;
        const SplineLanes flat = dy * dy + dx * dx;
        const SplineLanes full = dz * dz + flat;
        const SplineLanes rise = sz - qz;
        const SplineLanes rise_abs = std::bit_cast<SplineLanes>(std::bit_cast<SplineMask>(rise) & no_sign);
        const SplineMask use_full = full_always | (tol <= rise_abs);
        spline_store<v>(squares, spline_pick(use_full, full, flat));
    });
}

// The least square that spline_walk_squares can give for any sample of a
// boxed block (every coordinate a number) whose square is not NaN: the gap
// between q and the box on each axis, squared and added as a sample's
// differences are.
//
// Why it is a floor, operation by operation (IEEE rounding is monotone:
// a <= b gives fl(a) <= fl(b), infinities included). A sample whose square
// is not NaN has no NaN among the terms it adds, so its coordinates lie in
// the box, lo <= s <= hi. If q.x > hi, q.x - s >= q.x - hi >= 0 exactly, so
// dx = fl(q.x - s) >= fl(q.x - hi) = gx >= 0; if q.x < lo, likewise
// -dx = fl(s - q.x) >= fl(lo - q.x) = gx; otherwise gx = 0. So |dx| >= gx,
// and fl(dx * dx) = fl(|dx| * |dx|) >= fl(gx * gx): the same for y and z.
// fl(a + b) grows with both terms, so fl(dy^2 + dx^2) >= fl(gy^2 + gx^2)
// and fl(dz^2 + flat) >= fl(gz^2 + floor_flat). A sample measured flat
// gives flat, one measured in three dimensions gives fl(dz^2 + flat) >=
// flat: with a tolerance that may measure flat the floor is the flat one.
float spline_walk_floor(const SplineWalkSamples& s, float t, const SplineVec& q) {
    auto gap = [](float v, float lo, float hi) { return v > hi ? v - hi : (v < lo ? lo - v : 0.0f); };
    const float gx = gap(q.x, s.low[0], s.high[0]);
    const float gy = gap(q.y, s.low[1], s.high[1]);
    const float gz = gap(q.z, s.low[2], s.high[2]);
    const float flat = gy * gy + gx * gx;
    return t <= 0.0f ? gz * gz + flat : flat;
}

// The running best of the walk: a sample replaces it when its distance
// (the root of its square) is below the best one's. The root is correctly
// rounded and so does not fall as its argument grows: a square not below
// the best one's has a root not below the best distance, and is passed
// over without its root.
struct SplineWalkBest {
    float squared = 0, distance = 0;
    SplineCursor cursor{0, 0.0f};
    void take(const SplineWalkSamples& s, const std::array<float, kSplineWalkLanes>& squares) {
        for (size_t j = 0; j < s.count; ++j) {
            const float r = at(squares, j);
            if (r < squared) {
                const float d = host::sqrt_f32(r);
                if (d < distance) {
                    distance = d;
                    squared = r;
                    cursor = at(s.after, j);
                }
            }
        }
    }
};

// The square of a sample's distance from p, as the walk measures it.
float spline_sample_square(float t, const SplineVec& p, const SplineVec& q) {
    if (t <= 0.0f || t <= std::fabs(q.z - p.z)) return sq(p.z - q.z) + (sq(p.y - q.y) + sq(p.x - q.x));
    return sq(p.y - q.y) + sq(p.x - q.x);
}

// The scan of the points around the best sample and the two segments at
// the nearest point.
std::optional<SplineNearest> spline_nearest_around(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                                   float limit, float step, float t, const SplineVec& p,
                                                   float best, SplineCursor best_cursor) {
    const int32_t n = checked_count(count);
    auto distance = [&](const SplineVec& q) { return host::sqrt_f32(spline_sample_square(t, p, q)); };
    if (best > limit + step) return std::nullopt;

    SplineCursor back = best_cursor, ahead = best_cursor;
    (void)spline_point_at(points, count, looped, -step, back);
    (void)spline_point_at(points, count, looped, step, ahead);
    const int32_t w = looped ? wrap_index(int64_t(ahead.index) + 1, n)
                             : (ahead.index + 1 > n - 1 ? n - 1 : ahead.index + 1);
    int32_t o = back.index;
    float nearest = 1e9f;
    for (int64_t i = back.index, seen = 0; seen <= n; ++seen) {
        const float d = distance(point(points, i).pos());
        if (d < nearest) {
            nearest = d;
            o = narrow<int32_t>(i);
        }
        if (i == w) break;
        i = (i + 1) % n;
    }

    SplineNearest candidate;
    float candidate_distance;
    if (looped || o > 0) {
        const int32_t k = wrap_index(int64_t(o) - 1, n);
        const SplineVec pk = point(points, k).pos();
        const SegmentNearest s1 = spline_nearest_on_segment(t, p, pk, point(points, o).pos());
        candidate = {s1.point, k, length3(pk, s1.point)};
        candidate_distance = s1.distance;
        if (o >= n - 1 && !looped) return candidate;
    } else {
        if (n == 1) return SplineNearest{point(points, 0).pos(), 0, 0.0f};
        candidate = {point(points, o).pos(), o, 0.0f};
        candidate_distance = 1e9f;
    }
    const SplineVec po = point(points, o).pos();
    const SegmentNearest s2 = spline_nearest_on_segment(t, p, po, point(points, (int64_t(o) + 1) % n).pos());
    if (candidate_distance > s2.distance) return SplineNearest{s2.point, o, length3(po, s2.point)};
    return candidate;
}

// The best before the first move: the path's first point.
SplineWalkBest spline_walk_start(std::span<const SplinePoint> points, float t, const SplineVec& p) {
    SplineWalkBest best;
    best.squared = spline_sample_square(t, p, point(points, 0).pos());
    best.distance = host::sqrt_f32(best.squared);
    return best;
}

bool spline_walk_fits(const SplineWalk& walk, std::span<const SplinePoint> points, uint64_t count, bool looped,
                      float step) {
    return !walk.blocks.empty() && walk.count == count && count <= points.size() &&
           walk.looped == (looped ? 1 : 0) && walk.step_bits == std::bit_cast<uint32_t>(step);
}

}  // namespace

SplineWalk spline_walk_of(std::span<const SplinePoint> points, uint64_t count, bool looped, float step,
                          std::span<const float> roots) {
    SplineWalk walk;
    const int32_t n = checked_count(count);
    if (n == 0 || !(step > 0.0f) || count > points.size()) return walk;
    const std::span<const float> usable = roots.size() >= count ? roots : std::span<const float>{};
    SplineWalkBlock block;
    SplineCursor cursor{0, 0.0f};
    do {
        if (walk.blocks.size() == kSplineWalkMostBlocks) {
            walk.blocks.clear();
            return walk;
        }
        spline_walk_cursors(points, n, looped, step, cursor, block);
        spline_walk_points(points, n, usable, block, walk.blocks.emplace_back());
    } while (!block.stop);
    walk.count = count;
    walk.looped = looped ? 1 : 0;
    walk.step_bits = std::bit_cast<uint32_t>(step);
    return walk;
}

std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                            float limit, float step, float t, const SplineVec& p) {
    return spline_nearest(points, count, looped, limit, step, t, p, {});
}

std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                            float limit, float step, float t, const SplineVec& p,
                                            std::span<const float> roots) {
    const int32_t n = checked_count(count);
    if (n == 0) return std::nullopt;
    SplineWalkBest best = spline_walk_start(points, t, p);
    // A forward step over points that are all there walks a block at a
    // time; any other goes through spline_point_at (which stops on a missing
    // point).
    if (step > 0.0f && count <= points.size()) {
        const std::span<const float> usable = roots.size() >= count ? roots : std::span<const float>{};
        SplineWalkBlock block;
        SplineWalkSamples samples;
        std::array<float, kSplineWalkLanes> squares{};
        SplineCursor cursor{0, 0.0f};
        do {
            spline_walk_cursors(points, n, looped, step, cursor, block);
            spline_walk_points(points, n, usable, block, samples);
            spline_walk_squares(samples, t, p, squares);
            best.take(samples, squares);
        } while (!block.stop);
    } else {
        SplineCursor cursor{0, 0.0f};
        for (;;) {
            const SplineCursor before = cursor;
            const SplineSample s = spline_point_at(points, count, looped, step, cursor);
            const float r = spline_sample_square(t, p, s.point);
            if (r < best.squared) {
                const float d = host::sqrt_f32(r);
                if (d < best.distance) {
                    best.distance = d;
                    best.squared = r;
                    best.cursor = cursor;
                }
            }
            if (s.end) break;
            // A step too small to move the cursor (or no step at all) would
            // never reach the end.
            if (cursor.index == before.index &&
                std::bit_cast<uint32_t>(cursor.distance) == std::bit_cast<uint32_t>(before.distance))
                break;
        }
    }
    return spline_nearest_around(points, count, looped, limit, step, t, p, best.distance, best.cursor);
}

std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                            float limit, float step, float t, const SplineVec& p,
                                            std::span<const float> roots, const SplineWalk& walk) {
    if (!spline_walk_fits(walk, points, count, looped, step))
        return spline_nearest(points, count, looped, limit, step, t, p, roots);
    SplineWalkBest best = spline_walk_start(points, t, p);
    std::array<float, kSplineWalkLanes> squares{};
    for (const SplineWalkSamples& samples : walk.blocks) {
        // No sample of a block whose floor is not below the best square can
        // take the best's place (see spline_walk_floor): its square is not
        // below the best one's, or NaN.
        if (samples.boxed != 0 && spline_walk_floor(samples, t, p) >= best.squared) continue;
        spline_walk_squares(samples, t, p, squares);
        best.take(samples, squares);
    }
    return spline_nearest_around(points, count, looped, limit, step, t, p, best.distance, best.cursor);
}

Ps2Float ps2_atan2(Ps2Float a, Ps2Float b) {
    const Ps2Float abs_a = ps2_abs(a), abs_b = ps2_abs(b);
    const bool swap = (abs_a - abs_b).negative();
    const Ps2Float large = swap ? abs_b : abs_a;
    const Ps2Float small = swap ? abs_a : abs_b;
    if (large.bits < 0x800000u) return ps2::kZero;

    // atan(small / large) = pi/4 + atan(o), by an odd polynomial in o.
    const Ps2Float o = (small - large) / (small + large);
    const Ps2Float o2 = o * o;
    const Ps2Float o4 = o2 * o2;
    const Ps2Float o8 = o4 * o4;
    const Ps2Float o3 = o * o2;
    const Ps2Float o5 = o * o4;
    const Ps2Float o7 = o2 * o5;
    constexpr uint32_t c[8] = {0x3f7ffff5u, 0xbeaaa61cu, 0x3e4c40a6u, 0xbe0e6c63u,
                               0x3dc577dfu, 0xbd6501c4u, 0x3cb31652u, 0xbb84d7e7u};
    const Ps2Float odd[4] = {o, o3, o5, o7};
    Ps2Float terms[8];
    for (int i = 0; i < 4; ++i) {
        terms[i] = odd[i] * Ps2Float::from_bits(c[i]);
        terms[i + 4] = odd[i] * o8 * Ps2Float::from_bits(c[i + 4]);
    }
    Ps2Float sum = terms[0];
    for (int i = 1; i < 8; ++i) sum = sum + terms[i];
    const Ps2Float r = Ps2Float::from_bits(0x3f490fdbu) + sum;

    // The octant, by the sign bits (so -0.0 counts as negative) and the swap:
    // the result is r * factor + offset.
    struct Octant {
        uint32_t factor, offset;
    };
    constexpr uint32_t kPlus = 0x3f800000u, kMinus = 0xbf800000u;
    constexpr uint32_t kPiWord = 0x40490fdbu, kHalfPiWord = 0x3fc90fdbu, kNeg = 0x80000000u;
    constexpr Octant octants[8] = {
        {kPlus, 0},                {kMinus, kHalfPiWord},     {kMinus, 0},          {kPlus, kHalfPiWord | kNeg},
        {kMinus, kPiWord},         {kPlus, kHalfPiWord},      {kPlus, kPiWord | kNeg}, {kMinus, kHalfPiWord | kNeg},
    };
    const size_t i = 4 * size_t(a.negative()) + 2 * size_t(b.negative()) + size_t(swap);
    return r * Ps2Float::from_bits(at(octants, i).factor) + Ps2Float::from_bits(at(octants, i).offset);
}

}  // namespace qz::game
