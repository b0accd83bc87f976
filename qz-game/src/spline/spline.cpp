#include "qz-game/src/spline/spline.hpp"

#include <bit>
#include <cmath>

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

// spline_point_at for a forward move of `step` (positive, not NaN) over a
// path whose n points are all in `points`: the same cursor, point and end
// flag, with the segment's root taken from `roots` when they are given.
SplineSample spline_step_forward(std::span<const SplinePoint> points, int32_t n, bool looped, float step,
                                 std::span<const float> roots, SplineCursor& cursor) {
    const int32_t last = n - 1;
    float g = step;
    float f = cursor.distance;
    int32_t d = cursor.index;
    uint8_t e = 0;
    int64_t budget = 4 * int64_t(n) + 64;
    int32_t h;
    for (;;) {
        h = d < 0 ? 0 : (d > last ? last : d);
        if (h == last && !looped) return {point(points, last).pos(), 1};
        if (g == 0.0f || budget == 0) break;
        const float len = point(points, h).length;
        if (f + g <= len) {
            cursor.distance = f + g;
            break;
        }
        d = h + 1 > last ? 0 : h + 1;
        g = max_zero(g - (len - f));
        f = 0.0f;
        if (h == last) e = 1;
        cursor = {d, f};
        --budget;
    }
    const SplinePoint& p = point(points, h);
    const SplinePoint& q = point(points, h == last ? 0 : h + 1);
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    float root;
    if (roots.empty()) {
        const float l2 = sq(dz) + (sq(dy) + sq(dx));
        if (l2 == 0.0f) return {p.pos(), e};
        root = host::sqrt_f32(l2);
    } else {
        // The root is 0 exactly when the squared length is.
        root = at(roots, size_t(h));
        if (root == 0.0f) return {p.pos(), e};
    }
    const float k = cursor.distance / root;
    return {{p.x + dx * k, p.y + dy * k, p.z + dz * k}, e};
}

}  // namespace

std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                            float limit, float step, float t, const SplineVec& p) {
    return spline_nearest(points, count, looped, limit, step, t, p, {});
}

std::optional<SplineNearest> spline_nearest(std::span<const SplinePoint> points, uint64_t count, bool looped,
                                            float limit, float step, float t, const SplineVec& p,
                                            std::span<const float> roots) {
    const int32_t n = checked_count(count);
    if (n == 0) return std::nullopt;
    // The square of a sample's distance: the distance is its root, so a
    // sample whose square is not below the best one's is not nearer.
    auto squared = [&](const SplineVec& q) {
        if (t <= 0.0f || t <= std::fabs(q.z - p.z)) return sq(p.z - q.z) + (sq(p.y - q.y) + sq(p.x - q.x));
        return sq(p.y - q.y) + sq(p.x - q.x);
    };
    auto distance = [&](const SplineVec& q) { return host::sqrt_f32(squared(q)); };

    const SplineVec first = point(points, 0).pos();
    float best_squared = squared(first);
    float best = host::sqrt_f32(best_squared);
    SplineCursor best_cursor{0, 0.0f};
    SplineCursor cursor{0, 0.0f};
    // A forward step over points that are all there walks inline; any other
    // goes through spline_point_at (which stops on a missing point).
    const bool inline_walk = step > 0.0f && count <= points.size() && (roots.empty() || roots.size() >= count);
    for (;;) {
        const SplineCursor before = cursor;
        const SplineSample s = inline_walk ? spline_step_forward(points, n, looped, step, roots, cursor)
                                           : spline_point_at(points, count, looped, step, cursor);
        const float r = squared(s.point);
        if (r < best_squared) {
            const float d = host::sqrt_f32(r);
            if (d < best) {
                best = d;
                best_squared = r;
                best_cursor = cursor;
            }
        }
        if (s.end) break;
        // A step too small to move the cursor (or no step at all) would
        // never reach the end.
        if (cursor.index == before.index &&
            std::bit_cast<uint32_t>(cursor.distance) == std::bit_cast<uint32_t>(before.distance))
            break;
    }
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
