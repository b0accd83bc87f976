/*
 * Answers planar questions about the point chains of the path table: whether a point lies inside,
 * how far it must be pushed off an edge, where a move meets an edge, and which waypoint to head
 * for when the straight way is blocked. The work rests on one line-crossing test in x and y. The
 * fourth word of a point has two uses: on an obstacle chain a nonzero value makes the edges at
 * that point solid, and on a waypoint chain it holds a bit mask of the waypoints in sight.
 * region_mark_points writes those masks and must run before region_clip_move relies on them. The
 * overloads at the end run the same code on the context's path table.
 */
#include "qz-game/src/moby_update/creature/region/regions.hpp"

#include <bit>

#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game {
namespace {

// One bit of a 32-bit mask stands for one waypoint, so visibility queries look no further than the
// first 32 points.
constexpr size_t kMaskPoints = 32;

// The region's points, or an empty list for an index outside the table.
std::span<const Ps2Vec> region_points(std::span<const PathPoints> regions, uint64_t region) {
    // An empty list has no edges, so a bad index blocks nothing and pushes nothing.
    if (region >= regions.size()) return {};
    return regions[size_t(region)];
}

RegionPoint host_point(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }

// One marked end is enough; an edge is open just when both of its ends hold zero.
bool solid(const Ps2Vec& a, const Ps2Vec& b) { return a.w.to_host() != 0.0f || b.w.to_host() != 0.0f; }

using creature_host::abs_by_compare;

// The parameter along s → t at which the edge q0 → q1 crosses its line, when
// the edge's ends lie on both sides of it.
std::optional<float> crossing(std::array<float, 2> s, std::array<float, 2> t, const Ps2Vec& q0, const Ps2Vec& q1) {
    const float dx = t[0] - s[0], dy = t[1] - s[1];
    const float len2 = dx * dx + dy * dy;
    // Dividing by the squared length makes the along values fractions of s → t, 0 at s and 1 at t.
    const float g = dx / len2, h = dy / len2;
    const float x0 = q0.x.to_host() - s[0], y0 = q0.y.to_host() - s[1];
    const float x1 = q1.x.to_host() - s[0], y1 = q1.y.to_host() - s[1];
    const float side0 = y0 * g - x0 * h, side1 = y1 * g - x1 * h;
    // An edge that merely touches the line gives a product of 0 and does not count. When s equals
    // t the values are NaN, and the negated test turns those away too.
    if (!(side0 * side1 < 0.0f)) return std::nullopt;
    const float along0 = y0 * h + x0 * g, along1 = y1 * h + x1 * g;
    // Interpolates to the place where the side value is 0; the divisor cannot be 0 since the sides
    // have opposite signs. For s = (0,0), t = (4,0) and the edge (1,-1) → (3,1) the along values
    // are 0.25 and 0.75 and the result is 0.5, the point (2,0).
    return along1 - (along0 - along1) / (side0 - side1) * side1;
}

bool blocked_by(std::span<const Ps2Vec> points, std::array<float, 2> from, std::array<float, 2> to) {
    // Written as i + 1 < size because size - 1 would wrap for an empty chain. The chain is open:
    // no edge joins the last point to the first.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (!solid(points[i], points[i + 1])) continue;
        const std::optional<float> t = crossing(from, to, points[i], points[i + 1]);
        // Crossings exactly at either end of the sight line do not block it.
        if (t && *t > 0.0f && *t < 1.0f) return true;
    }
    return false;
}

bool blocked_by_any(std::span<const PathPoints> regions, std::span<const uint64_t> obstacles,
                    std::array<float, 2> from, std::array<float, 2> to) {
    for (const uint64_t o : obstacles) {
        if (blocked_by(region_points(regions, o), from, to)) return true;
    }
    return false;
}

// The side offset of length c across the line d (zero for a zero d), as
// (-d.y, d.x)·c/|d|.
std::array<float, 2> side_offset(float c, float dx, float dy, float length) {
    if (length == 0.0f) return {0.0f, 0.0f};
    // With c = 2 and d = (3, 4) of length 5, l is 0.4 and the offset (-1.6, 1.2), which is 2 long.
    const float l = c / length;
    return {-dy * l, dx * l};
}

// Both sight lines of `from` offset by ±s to `to` clear of the obstacles.
bool clear_with_offset(std::span<const PathPoints> regions, std::span<const uint64_t> obstacles,
                       std::array<float, 2> from, std::array<float, 2> s, std::array<float, 2> to) {
    // Just the start is shifted; both lines meet at the target, so the corridor narrows from twice
    // the offset to a point.
    const std::array<float, 2> minus{from[0] - s[0], from[1] - s[1]}, plus{from[0] + s[0], from[1] + s[1]};
    for (const uint64_t o : obstacles) {
        const std::span<const Ps2Vec> points = region_points(regions, o);
        if (blocked_by(points, minus, to) || blocked_by(points, plus, to)) return false;
    }
    return true;
}

uint32_t mask_of(const Ps2Vec& p) { return p.w.bits; }

// The first crossing of from → to with a solid edge of the chain (and, for a
// closed outline of two points or more, its edge from the last point back to
// the first); t = 1 when none crosses strictly between the ends.
RegionHit first_solid_crossing(std::span<const Ps2Vec> points, const RegionPoint& from, const RegionPoint& to,
                               bool closed) {
    // Fewer than two points make no edge. Otherwise a closed outline has one edge per point and an
    // open chain one less.
    const size_t edges = points.size() < 2 ? 0 : (closed ? points.size() : points.size() - 1);
    float best = 1.0f;
    bool hit = false;
    for (size_t i = 0; i < edges; ++i) {
        const Ps2Vec& a = points[i];
        // The remainder brings the closing edge back to point 0.
        const Ps2Vec& b = points[(i + 1) % points.size()];
        if (!solid(a, b)) continue;
        const std::optional<float> t = crossing({from[0], from[1]}, {to[0], to[1]}, a, b);
        // Starting from 1 and asking for less drops crossings at the far end; on a tie the earlier
        // edge stays.
        if (t && *t > 0.0f && *t < best) {
            best = *t;
            hit = true;
        }
    }
    RegionHit out{hit, {}};
    // Height and fourth value are interpolated along with x and y. Without a hit best is still 1,
    // so the point is the end of the move, up to rounding.
    for (size_t i = 0; i < 4; ++i) out.point[i] = from[i] + (to[i] - from[i]) * best;
    return out;
}

}  // namespace

bool region_contains(std::span<const PathPoints> regions, uint64_t region, float x, float y) {
    return point_in_outline(region_points(regions, region), x, y);
}

// The solid edges are taken in order and each push moves the point that later edges see, so the
// order of the points affects the result. The nearest distance starts at 512 and stays there when
// no solid edge comes closer.
RegionPush region_nearest_edge_point(std::span<const PathPoints> regions, float radius, uint64_t region,
                                     const RegionPoint& p) {
    const std::span<const Ps2Vec> points = region_points(regions, region);
    RegionPush out{512.0f, false, p};
    float qx = p[0], qy = p[1];
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (!solid(points[i], points[i + 1])) continue;
        const float ax = points[i].x.to_host(), ay = points[i].y.to_host();
        const float mx = points[i + 1].x.to_host() - ax, my = points[i + 1].y.to_host() - ay;
        const float len = host::sqrt_f32(mx * mx + my * my);
        // A zero-length edge gets a zero direction in place of a division by 0.
        const float ex = len != 0.0f ? mx / len : 0.0f, ey = len != 0.0f ? my / len : 0.0f;
        const float ux = qx - ax, uy = qy - ay;
        // The cross product with the unit direction is the distance to the edge's endless line, so
        // nearest can be small even when the point lies beyond the edge's ends.
        const float w = abs_by_compare(ey * ux - ex * uy);
        if (w < out.nearest) out.nearest = w;
        if (!(w <= radius)) continue;
        const float a = ux * ex + uy * ey;
        if (a >= 0.0f && a <= len) {
            // The point is set at the radius from its foot on the edge, on the side where it
            // already is. With the edge (0,0) → (10,0), radius 2 and the point (4,1), the foot is
            // (4,0), k is 2 and the result (4,2). A point exactly on the edge has no side and
            // stays at its foot.
            const float fx = ax + ex * a, fy = ay + ey * a;
            const float vx = ux - ex * a, vy = uy - ey * a;
            const float vlen = host::sqrt_f32(vx * vx + vy * vy);
            const float k = vlen != 0.0f ? radius / vlen : 0.0f;
            qx = fx + vx * k;
            qy = fy + vy * k;
        } else {
            // Beyond the ends the push is away from the edge's first point, and only when that
            // lies closer than the radius. The second point gets its turn as the first point of
            // the next solid edge.
            const float ulen = host::sqrt_f32(ux * ux + uy * uy);
            if (!(ulen < radius)) continue;
            const float k = ulen != 0.0f ? radius / ulen : 0.0f;
            qx = ax + ux * k;
            qy = ay + uy * k;
        }
        out.pushed = true;
    }
    // The push is planar; height and fourth value pass through.
    out.point = {qx, qy, p[2], p[3]};
    return out;
}

RegionHit region_segment_hit(std::span<const PathPoints> regions, uint64_t region, const RegionPoint& from,
                             const RegionPoint& to) {
    return first_solid_crossing(region_points(regions, region), from, to, false);
}

RegionHit region_edge_push(std::span<const PathPoints> regions, uint64_t region, const RegionPoint& from,
                           const RegionPoint& to) {
    // Unlike region_segment_hit, this counts the edge from the last point back to the first.
    return first_solid_crossing(region_points(regions, region), from, to, true);
}

PathStep path_step_from_point(const ServicesContext& ctx, uint64_t path, const Ps2Vec& from, const Ps2Vec& toward) {
    // Hides the file's host_point on purpose of the conversion: the words go through ps2_to_ieee
    // and ps2_flush_zero before the host arithmetic, and the result goes through both again on its
    // way back.
    const auto host_point = [](const Ps2Vec& v) {
        const auto lane = [](Ps2Float x) { return formats::ps2_flush_zero(formats::ps2_to_ieee(x)).to_host(); };
        return RegionPoint{lane(v.x), lane(v.y), lane(v.z), lane(v.w)};
    };
    const RegionHit hit = region_segment_hit(ctx.game.path_table, path, host_point(from), host_point(toward));
    const auto word = [](float x) { return formats::ps2_flush_zero(formats::ps2_to_ieee(Ps2Float::from_host(x))); };
    return {hit.hit, {word(hit.point[0]), word(hit.point[1]), word(hit.point[2]), word(hit.point[3])}};
}

bool region_segment_blocked(std::span<const PathPoints> regions, uint64_t region, std::array<float, 2> from,
                            std::array<float, 2> to) {
    return blocked_by(region_points(regions, region), from, to);
}

void region_mark_points(std::vector<PathPoints>& regions, std::span<const uint64_t> obstacles, uint64_t waypoints) {
    if (waypoints >= regions.size()) return;
    const size_t n = regions[size_t(waypoints)].size();
    // Old bits must go first, because the loop below adds bits and would otherwise keep links that
    // are now blocked.
    for (Ps2Vec& p : regions[size_t(waypoints)]) p.w = Ps2Float::from_bits(0);
    for (size_t j = 0; j < n; ++j) {
        for (size_t k = j + 1; k < n; ++k) {
            // The points are copied because their fourth words change while the pairs are walked;
            // x and y stay the same.
            const Ps2Vec pj = regions[size_t(waypoints)][j], pk = regions[size_t(waypoints)][k];
            const std::array<float, 2> a{pj.x.to_host(), pj.y.to_host()}, b{pk.x.to_host(), pk.y.to_host()};
            if (blocked_by_any(regions, obstacles, a, b)) continue;
            PathPoints& r = regions[size_t(waypoints)];
            // Sight holds both ways, so the pair is tested once and marked on both points. Bit
            // numbers wrap at 32: point 33 shares bit 1 with point 1.
            r[j].w = Ps2Float::from_bits(r[j].w.bits | (1u << (k % kMaskPoints)));
            r[k].w = Ps2Float::from_bits(r[k].w.bits | (1u << (j % kMaskPoints)));
        }
    }
}

uint32_t region_visible_points(std::span<const PathPoints> regions, float clearance,
                               std::span<const uint64_t> obstacles, uint64_t waypoints, const RegionPoint& p) {
    const std::span<const Ps2Vec> points = region_points(regions, waypoints);
    const size_t n = points.size() < kMaskPoints ? points.size() : kMaskPoints;
    // With no obstacles the first n points are in view, so n = 3 gives 7. The full mask is written
    // out because shifting a 32-bit value by 32 is undefined.
    if (obstacles.empty()) return n == kMaskPoints ? 0xffffffffu : (1u << n) - 1;
    uint32_t mask = 0;
    const std::array<float, 2> from{p[0], p[1]};
    for (size_t i = 0; i < n; ++i) {
        const std::array<float, 2> target{points[i].x.to_host(), points[i].y.to_host()};
        bool visible;
        if (clearance == 0.0f) {
            visible = !blocked_by_any(regions, obstacles, from, target);
        } else {
            const float dx = from[0] - target[0], dy = from[1] - target[1];
            // The offset is taken across the line from the point to this waypoint, so it is worked
            // out anew for each one.
            const std::array<float, 2> s = side_offset(clearance, dx, dy, host::sqrt_f32(dx * dx + dy * dy));
            visible = clear_with_offset(regions, obstacles, from, s, target);
        }
        if (visible) mask |= 1u << i;
    }
    return mask;
}

// Returns the goal when the way is clear, otherwise a waypoint to go to first, and no value when
// the waypoint links do not connect the two ends.
std::optional<RegionPoint> region_clip_move(std::span<const PathPoints> regions, float clearance,
                                            std::span<const uint64_t> obstacles, uint64_t waypoints,
                                            const RegionPoint& from, const RegionPoint& to) {
    if (obstacles.empty()) return to;
    const std::array<float, 2> start{from[0], from[1]}, goal{to[0], to[1]};
    bool clear;
    if (clearance == 0.0f) {
        clear = !blocked_by_any(regions, obstacles, start, goal);
    } else {
        const float dx = from[0] - to[0], dy = from[1] - to[1], dz = from[2] - to[2];
        // The length includes the height difference, so on a sloping move the planar offset is
        // smaller than the clearance.
        const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // (k·d.y, -k·d.x): the offset of the other hand from the waypoints'.
        const std::array<float, 2> s = side_offset(-clearance, dx, dy, length);
        clear = clear_with_offset(regions, obstacles, start, s, goal);
    }
    if (clear) return to;

    const std::span<const Ps2Vec> points = region_points(regions, waypoints);
    const size_t n = points.size() < kMaskPoints ? points.size() : kMaskPoints;
    // e holds the waypoints in sight of the start and f those in sight of the goal. f then grows
    // along the stored links until the two share a point.
    const uint32_t e = region_visible_points(regions, clearance, obstacles, waypoints, from);
    uint32_t f = region_visible_points(regions, clearance, obstacles, waypoints, to);
    for (int widenings = 0; (e & f) == 0; ++widenings) {
        // A chain through 32 points has at most 31 links, so further rounds could reach nothing
        // new. This also ends the search when either mask is empty.
        if (widenings == 31) return std::nullopt;
        // New bits are gathered in a copy while f is tested, so one round adds exactly one link.
        // With links 0-1-2, e = 1 and f = 4, f grows to 6 and then 7, and point 0 is shared.
        uint32_t wider = f;
        for (size_t i = 0; i < n; ++i) {
            if (f & (1u << i)) wider |= mask_of(points[i]);
        }
        f = wider;
    }
    std::optional<RegionPoint> best;
    float best_d2 = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        if (!((e & f) & (1u << i))) continue;
        const RegionPoint q = host_point(points[i]);
        const float dx = q[0] - to[0], dy = q[1] - to[1];
        const float d2 = dx * dx + dy * dy;
        // Of the shared waypoints the one nearest the goal in the plane wins; on equal distance
        // the lower index stays.
        if (!best || d2 < best_d2) {
            best = q;
            best_d2 = d2;
        }
    }
    return best;
}

// ---- Through the services context -----------------------------------------------

bool region_contains(const ServicesContext& ctx, uint64_t region, float x, float y) {
    return region_contains(ctx.game.path_table, region, x, y);
}
RegionPush region_nearest_edge_point(const ServicesContext& ctx, float radius, uint64_t region,
                                     const RegionPoint& p) {
    return region_nearest_edge_point(ctx.game.path_table, radius, region, p);
}
RegionHit region_segment_hit(const ServicesContext& ctx, uint64_t region, const RegionPoint& from,
                             const RegionPoint& to) {
    return region_segment_hit(ctx.game.path_table, region, from, to);
}
RegionHit region_edge_push(const ServicesContext& ctx, uint64_t region, const RegionPoint& from,
                           const RegionPoint& to) {
    return region_edge_push(ctx.game.path_table, region, from, to);
}
bool region_segment_blocked(const ServicesContext& ctx, uint64_t region, std::array<float, 2> from,
                            std::array<float, 2> to) {
    return region_segment_blocked(ctx.game.path_table, region, from, to);
}
// Takes the context as mutable, unlike its neighbours, because the masks are written into the path
// table itself.
void region_mark_points(ServicesContext& ctx, std::span<const uint64_t> obstacles, uint64_t waypoints) {
    region_mark_points(ctx.game.path_table, obstacles, waypoints);
}
uint32_t region_visible_points(const ServicesContext& ctx, float clearance, std::span<const uint64_t> obstacles,
                               uint64_t waypoints, const RegionPoint& p) {
    return region_visible_points(ctx.game.path_table, clearance, obstacles, waypoints, p);
}
std::optional<RegionPoint> region_clip_move(const ServicesContext& ctx, float clearance,
                                            std::span<const uint64_t> obstacles, uint64_t waypoints,
                                            const RegionPoint& from, const RegionPoint& to) {
    return region_clip_move(ctx.game.path_table, clearance, obstacles, waypoints, from, to);
}

}  // namespace qz::game
