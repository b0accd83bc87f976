/*
 * Geometry on paths and polylines for class code; no stored state is changed. The move clip and
 * the grid key work in console floats, the rest in host floats, where the order of the sums is
 * part of the result. The clip, push and search routines each make one pass over the points,
 * carrying a best value or a moving position, while the sampler computes its segment directly.
 */
#include "qz-game/src/moby_update/services/path_helpers.hpp"

#include "core/src/checked.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {
namespace {

using formats::mat4_mul_vec4;
using formats::vec3_length;
using formats::vec3_set_length;
using formats::vec3_sub;

// sqrt(dz² + (dy² + dx²)) between two points.
float distance3(const PolylinePoint& p, const PolylinePoint& q) {
    // w stays out of the distance. Float addition is not associative, so regrouping the sum can
    // change the last bit.
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return host::sqrt_f32(dz * dz + (dy * dy + dx * dx));
}

// The console's truncation toward zero of a value into a 16-bit key field.
uint64_t key_field(Ps2Float v) {
    // The exponent is biased by 127, and at 150 the 24-bit mantissa is the integer itself; the
    // left shift is at most 7, so 32 bits hold it. For -2.5 the exponent is 128, 0xa00000 >> 22
    // gives 2, and negating leaves 0xfffe.
    const uint32_t e = v.exponent();
    if (e < 127) return 0;
    if (e > 157) return v.negative() ? 0 : 0xffff;
    const uint32_t mantissa = (v.bits & 0x7fffffu) | 0x800000u;
    const uint32_t magnitude = e >= 150 ? mantissa << (e - 150) : mantissa >> (150 - e);
    const uint32_t n = v.negative() ? 0u - magnitude : magnitude;
    return n & 0xffffu;
}

}  // namespace

PathClip path_clip_move(std::span<const PathPoints> paths, int32_t path, const Ps2Vec& from, const Ps2Vec& to) {
    if (path < 0 || uint64_t(path) >= paths.size()) return {to, 0};
    const PathPoints& points = paths[size_t(path)];
    if (points.empty()) return {to, 0};

    const Ps2Vec dir{ps2_sub(to.x, from.x), ps2_sub(to.y, from.y), ps2::kZero, to.w};
    const Ps2Float len = vec3_length(dir);
    const Ps2Float inv = ps2_div(ps2::kOne, len);
    // The direction gets length 1 / len, not 1, so x in this frame is a fraction of the move: for
    // a move of 4 along x, a point 2 ahead lands at 0.5. The sign of y tells the side of the
    // move's line.
    const Ps2Vec u = vec3_set_length(dir, inv);
    const Ps2Mat4 rows{u, Ps2Vec{u.y, ps2_neg(u.x), ps2::kZero, ps2::kZero},
                       Ps2Vec{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero},
                       Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    const auto frame = [&](const Ps2Vec& p) { return mat4_mul_vec4(rows, vec3_sub(p, from)); };

    Ps2Float best = ps2::kOne;
    uint8_t clipped = 0;
    Ps2Vec prev = frame(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const Ps2Vec q = frame(points[i]);
        if (!prev.w.is_zero() || !q.w.is_zero()) {
            const Ps2Float s = ps2_mul(q.y, prev.y);
            if (!s.is_zero() && s.negative()) {
                // Only ends strictly on opposite sides get here; an end exactly on the line gives
                // a product of 0. h is the x where the segment meets y = 0: from (0.2, 1) to (0.6,
                // -1), e is -0.2 and h is 0.4.
                const Ps2Float e = ps2_div(ps2_sub(prev.x, q.x), ps2_sub(prev.y, q.y));
                const Ps2Float h = ps2_add(ps2_neg(ps2_mul(q.y, e)), q.x);
                if (!h.negative() && !h.is_zero() && h < best) {
                    best = h;
                    clipped = 1;
                }
            }
        }
        prev = q;
    }
    // Height is scaled by the same fraction although the search ignored it. Without a crossing
    // best is still 1, and w still comes from the start.
    Ps2Vec out = from;
    for (int i = 0; i < 3; ++i) out[i] = ps2_add(from[i], ps2_mul(ps2_sub(to[i], from[i]), best));
    return {out, clipped};
}

PathClip path_clip_move(const ServicesContext& ctx, int32_t path, const Ps2Vec& from, const Ps2Vec& to) {
    return path_clip_move(ctx.game.path_table, path, from, to);
}

UniformSample spline_sample_uniform(std::span<const PolylinePoint> points, float x, float step) {
    const int32_t k = saturating_cast<int32_t>(x / step);
    const int64_t n = int64_t(points.size());
    if (k >= 0 && int64_t(k) < n - 1) {
        const float o = x - step * float(k);
        const PolylinePoint& a = points[size_t(k)];
        const PolylinePoint& b = points[size_t(k) + 1];
        PolylinePoint d;
        for (size_t i = 0; i < 4; ++i) d[i] = b[i] - a[i];
        const float m = d[2] * d[2] + (d[1] * d[1] + d[0] * d[0]);
        // With step 10 and x = 25, k is 2 and o is 5. o is divided by the segment's real length,
        // not by step; coincident points give t = 0.
        const float t = m != 0.0f ? o / host::sqrt_f32(m) : 0.0f;
        PolylinePoint p;
        for (size_t i = 0; i < 4; ++i) p[i] = a[i] + d[i] * t;
        return {k, o, p};
    }
    if (k < 0) return {0, 0.0f, at(points, 0)};
    const size_t last = points.size() - 1;  // wraps for an empty list: the bounds stop
    return {saturating_cast<int32_t>(double(last)), 0.0f, at(points, last)};
}

std::optional<PolylinePoint> polyline_push_circle_out(std::span<const PolylinePoint> points, float radius,
                                                      PolylinePoint p) {
    if (points.size() < 2) return std::nullopt;
    bool pushed = false;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const PolylinePoint& a = points[i];
        const PolylinePoint& b = points[i + 1];
        if (a[3] == 0.0f && b[3] == 0.0f) continue;
        const float vx = p[0] - a[0], vy = p[1] - a[1];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float len = host::sqrt_f32(dy * dy + dx * dx);
        const float ux = len != 0.0f ? dx / len : 0.0f;
        const float uy = len != 0.0f ? dy / len : 0.0f;
        // With a unit direction this cross product is the signed distance from the segment's line.
        const float side = uy * vx - ux * vy;
        if ((side < 0.0f ? -side : side) > radius) continue;
        const float s = vy * uy + vx * ux;
        if (s > len || s < 0.0f) {
            const float vlen = host::sqrt_f32(vy * vy + vx * vx);
            if (!(vlen < radius)) continue;
            if (vlen != 0.0f) {
                const float k = radius / vlen;
                p[0] = a[0] + vx * k;
                p[1] = a[1] + vy * k;
            } else {
                p[0] = a[0];
                p[1] = a[1];
            }
            // In exact arithmetic this leaves w unchanged; cancelling the terms would drop their
            // single-precision rounding.
            p[3] = (p[3] - a[3]) + a[3];
        } else {
            const float ulen = host::sqrt_f32(uy * uy + ux * ux);
            float fx = 0.0f, fy = 0.0f;
            if (ulen != 0.0f) {
                const float k = s / ulen;
                fx = ux * k;
                fy = uy * k;
            }
            // The offset from the foot of the perpendicular is stretched to the radius: for a
            // segment (0, 0) to (10, 0), position (4, 1) and radius 3, the foot is (4, 0) and the
            // result (4, 3).
            const float wx = vx - fx, wy = vy - fy;
            const float wlen = host::sqrt_f32(wy * wy + wx * wx);
            if (wlen != 0.0f) {
                const float k = radius / wlen;
                p[0] = (a[0] + fx) + wx * k;
                p[1] = (a[1] + fy) + wy * k;
            } else {
                p[0] = a[0] + fx;
                p[1] = a[1] + fy;
            }
            const float span_w = b[3] - a[3];
            p[3] = (((p[3] - a[3]) - span_w) + span_w) + a[3];
        }
        pushed = true;
    }
    if (!pushed) return std::nullopt;
    return p;
}

uint64_t nearest_point_index(std::span<const PolylinePoint> points, float distance, const PolylinePoint& p) {
    float best = 1e11f;
    uint64_t index = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = distance3(points[i], p) - distance;
        const float error = d < 0.0f ? -d : d;
        if (error < best) {
            best = error;
            index = i;
        }
    }
    return index;
}

PolylinePoint polyline_next_waypoint(std::span<const PolylinePoint> points, const PolylinePoint& a,
                                     const PolylinePoint& b) {
    constexpr float kFar = 10000.0f;
    const float h = distance3(a, b);
    int64_t m = -1, l = -1;
    float best_m = h, best_l = kFar;
    for (size_t i = 0; i < points.size(); ++i) {
        const float to_b = distance3(points[i], b);
        if (to_b < kFar && to_b < best_m) {
            best_m = to_b;
            m = int64_t(i);
        }
        const float to_a = distance3(points[i], a);
        if (to_a < best_l) {
            best_l = to_a;
            l = int64_t(i);
        }
    }
    if (m < 0) return b;
    // If point 2 is nearest to a and point 6 nearest to b, the answer is point 3. An l still at -1
    // steps to 0.
    if (l != m) l = l < m ? l + 1 : l - 1;
    return points[size_t(l < 0 ? 0 : l)];
}

uint64_t pack_grid_key(Ps2Float x, Ps2Float y, Ps2Float z) {
    return key_field(x) | (key_field(y) << 16) | (key_field(z) << 32);
}

}  // namespace qz::game
