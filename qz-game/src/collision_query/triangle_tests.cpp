/*
 * Finds the point of one triangle nearest to a sphere's centre or a capsule's axis and accepts it
 * against a squared bound. The entry points fill a TriangleTest with edges and normal, formed from
 * the corners or copied from a stored frame, and then run a shared routine on it. That routine
 * moves the query point to coordinates relative to A and projects it on the plane; the capsule
 * first picks one point of its axis and goes on from there as a sphere would. Distances stay
 * squared, so no root is taken.
 */
#include "qz-game/src/collision_query/triangle_tests.hpp"

#include "qz-game/src/collision_query/query_math32.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add32;
using formats::ps2_div;
using formats::ps2_mul;
using formats::ps2_neg;
using formats::ps2_sub32;
namespace q32 = query_math32;
using formats::CollisionFaceFrame;

namespace {

const Ps2Vec kOrigin{};

// Where p lies by the three edge tests, taken in order (the first negative
// one decides, so the later ones are formed only when needed): outside edge
// AB, outside CA, inside, or outside BC.
enum class EdgeRegion { OutsideAB, OutsideCA, Inside, OutsideBC };
// bc, when given, is AC - AB as a face's stored frame holds it (the same
// words as the difference formed here).
EdgeRegion edge_region(const Ps2Vec& p, const Ps2Vec& ab, const Ps2Vec& ac, const Ps2Vec& n,
                       const Ps2Vec* bc = nullptr) {
    // The signs rely on n being AC x AB; the opposite normal would flip all three tests. With AB
    // (1,0,0), AC (0,1,0) and n (0,0,-1), the point (2,2,0) gives 2, 2 and -3, so it is outside
    // BC.
    if (sign_set(q32::dot3(q32::cross3(p, ab), n))) return EdgeRegion::OutsideAB;
    if (sign_set(q32::dot3(q32::cross3(ac, p), n))) return EdgeRegion::OutsideCA;
    const Ps2Vec edge = bc != nullptr ? *bc : q32::sub3(ac, ab);
    if (!sign_set(q32::dot3(q32::cross3(q32::sub3(p, ab), edge), n))) return EdgeRegion::Inside;
    return EdgeRegion::OutsideBC;
}

// The nearest point of the edge that the region names (p itself inside).
Ps2Vec nearest_in_region(EdgeRegion region, const Ps2Vec& p, const Ps2Vec& ab, const Ps2Vec& ac) {
    switch (region) {
        // Relative to A, the corners are kOrigin, ab and ac.
        case EdgeRegion::OutsideAB: return collision_closest_on_segment(p, kOrigin, ab);
        case EdgeRegion::OutsideCA: return collision_closest_on_segment(p, ac, kOrigin);
        case EdgeRegion::OutsideBC: return collision_closest_on_segment(p, ab, ac);
        case EdgeRegion::Inside: break;
    }
    return p;
}

ClosestOnTriangle tt_closest_on_triangle(const Ps2Vec& p, Ps2Float plane_distance_squared, const Ps2Vec& query,
                                         const Ps2Vec& ab, const Ps2Vec& ac, const Ps2Vec& n, const Ps2Vec* bc,
                                         Ps2Float best) {
    ClosestOnTriangle r;
    // No point of the triangle is nearer than its plane, so a plane already beyond best settles it
    // before the edge tests.
    if (sign_set(ps2_sub32(best, plane_distance_squared))) return r;
    const EdgeRegion region = edge_region(p, ab, ac, n, bc);
    if (region == EdgeRegion::Inside) {
        r.hit = true;
        r.point = p;
        r.distance_squared = plane_distance_squared;
        return r;
    }
    const Ps2Vec q = nearest_in_region(region, p, ab, ac);
    // The distance runs from the query, not from its projection p. With AB (1,0,0) and AC (0,1,0),
    // query (0.5,-3,4) has plane distance squared 16, but its nearest point (0.5,0,0) is at 25, so
    // a best of 20 passes the first check and fails this one.
    const Ps2Vec d = q32::sub3(q, query);
    r.point = q;
    r.distance_squared = q32::dot3(d, d);
    r.hit = !sign_set(ps2_sub32(best, r.distance_squared));
    return r;
}

// The sphere test on the face's frame already in r (AB, AC, AC x AB).
void tt_sphere_on_frame(TriangleTest& r, uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a, const Ps2Vec* bc,
                        Ps2Float best) {
    const Ps2Vec cp = q32::sub3(centre, a);
    const Ps2Float side = q32::dot3(cp, r.normal);
    // A one-sided triangle with the centre behind it is done before the
    // plane distance is formed.
    if ((flags & query_flags::kTwoSided) == 0 && sign_set(side)) return;
    const Ps2Float nn = q32::dot3(r.normal, r.normal);
    // The normal is not unit length, so dividing by its squared length makes n * f the step from
    // plane to centre. With cp (1,1,-3) and n (0,0,-2), side is 6, nn is 4 and f is 1.5, giving
    // offset (0,0,-3) and p (1,1,0).
    const Ps2Float f = ps2_div(side, nn);
    const Ps2Vec offset = mul3(r.normal, f);
    const Ps2Vec minus_n = {ps2_neg(r.normal.x), ps2_neg(r.normal.y), ps2_neg(r.normal.z), {}};
    const Ps2Vec p = q32::add_scaled(cp, minus_n, f);
    const ClosestOnTriangle q = tt_closest_on_triangle(p, q32::dot3(offset, offset), cp, r.ab, r.ac, r.normal, bc, best);
    r.hit = q.hit;
    r.point = q.point;
    r.distance_squared = q.distance_squared;
}

// The capsule test on the face's frame already in r.
void tt_capsule_on_frame(TriangleTest& r, uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                         const Ps2Vec* bc, Ps2Float best) {
    const Ps2Vec& n = r.normal;
    const Ps2Vec cp = q32::sub3(base, a);
    const Ps2Float top_z = ps2_add32(cp.z, height);
    const Ps2Float v = q32::dot3(cp, n);
    const Ps2Float u = q32::dot3({cp.x, cp.y, top_z, {}}, n);
    // Both ends must be behind the face; a capsule that straddles the plane is still tested.
    if ((flags & query_flags::kTwoSided) == 0 && sign_set(v) && sign_set(u)) return;
    const CapsuleAxisFrame frame{cp, height, n, q32::dot3(n, n)};

    CapsuleAxisPoint axis;
    if (n.z.exponent() < 127) {
        // An exponent below 127 means n.z is under 1.0 in magnitude, too small for the division by
        // height * n.z below. The axis point level with corner A is taken instead, clamped to the
        // axis.
        axis = collision_capsule_axis_point(frame, kZero);
    } else {
        // When the base is no lower than any corner, it is the axis point to test; when the top is
        // under all three, the top is.
        const bool above_all =
            !sign_set(cp.z) && !sign_set(ps2_sub32(cp.z, r.ab.z)) && !sign_set(ps2_sub32(cp.z, r.ac.z));
        const bool below_all = sign_set(ps2_sub32(top_z, kZero)) && sign_set(ps2_sub32(top_z, r.ab.z)) &&
                               sign_set(ps2_sub32(top_z, r.ac.z));
        if (above_all) {
            axis.point = cp;
            axis.offset = mul3(n, ps2_div(v, frame.nn));
        } else if (below_all) {
            axis.point = {cp.x, cp.y, top_z, {}};
            axis.offset = mul3(n, ps2_div(u, frame.nn));
        } else {
            // Finds where the vertical line through the axis meets the plane. With cp (1,1,-1),
            // height 4 and n (0,0,2), v is -2, along is -0.25 and the crossing is at z 0. The
            // crossing may lie beyond the capsule's ends or outside the triangle, so the height of
            // the triangle point nearest to it is clamped to the axis afterwards.
            const Ps2Float along = ps2_div(v, ps2_mul(height, n.z));
            const Ps2Vec cross_point{cp.x, cp.y, ps2_sub32(cp.z, ps2_mul(height, along)), {}};
            const Ps2Vec q =
                nearest_in_region(edge_region(cross_point, r.ab, r.ac, n, bc), cross_point, r.ab, r.ac);
            axis = collision_capsule_axis_point(frame, q.z);
        }
    }
    const Ps2Vec projection = q32::sub3(axis.point, axis.offset);
    const ClosestOnTriangle q = tt_closest_on_triangle(projection, q32::dot3(axis.offset, axis.offset), axis.point,
                                                       r.ab, r.ac, n, bc, best);
    r.hit = q.hit;
    r.point = q.point;
    r.distance_squared = q.distance_squared;
}

TriangleTest tt_formed(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c) {
    TriangleTest r;
    r.ab = q32::sub3(b, a);
    r.ac = q32::sub3(c, a);
    r.normal = q32::cross3(r.ac, r.ab);
    return r;
}
TriangleTest tt_stored(const CollisionFaceFrame& frame) {
    TriangleTest r;
    r.ab = frame.ab;
    r.ac = frame.ac;
    r.normal = frame.n;
    return r;
}

}  // namespace

Ps2Vec collision_closest_on_segment(const Ps2Vec& p, const Ps2Vec& start, const Ps2Vec& end) {
    const Ps2Vec d = q32::sub3(end, start);
    // Start (0,0,0), end (4,0,0) and p (6,1,0) give 24 / 16 = 1.5, which is clamped to 1, the end
    // point.
    const Ps2Float t = clamp_fraction(ps2_div(q32::dot3(q32::sub3(p, start), d), q32::dot3(d, d)));
    return q32::add_scaled(start, d, t);
}

ClosestOnTriangle collision_closest_on_triangle(const Ps2Vec& p, Ps2Float plane_distance_squared,
                                                const Ps2Vec& query, const Ps2Vec& ab, const Ps2Vec& ac,
                                                const Ps2Vec& n, Ps2Float best) {
    return tt_closest_on_triangle(p, plane_distance_squared, query, ab, ac, n, nullptr, best);
}

TriangleTest collision_sphere_triangle(uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a, const Ps2Vec& b,
                                       const Ps2Vec& c, Ps2Float best) {
    TriangleTest r = tt_formed(a, b, c);
    tt_sphere_on_frame(r, flags, centre, a, nullptr, best);
    return r;
}

TriangleTest collision_sphere_triangle_framed(uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a,
                                              const CollisionFaceFrame& frame, Ps2Float best) {
    TriangleTest r = tt_stored(frame);
    // The corner a is still needed, because the frame holds differences between corners and no
    // position.
    tt_sphere_on_frame(r, flags, centre, a, &frame.bc, best);
    return r;
}

CapsuleAxisPoint collision_capsule_axis_point(const CapsuleAxisFrame& frame, Ps2Float z) {
    Ps2Float k = ps2_sub32(z, frame.base.z);
    // Keeps the point between base and top: base z -5, height 4 and z 0 give k 5, cut to 4, so the
    // point is at z -1.
    k = negative_to_zero(sm_at_most(k, frame.height));
    CapsuleAxisPoint r;
    r.point = {frame.base.x, frame.base.y, ps2_add32(k, frame.base.z), {}};
    r.offset = mul3(frame.n, ps2_div(q32::dot3(r.point, frame.n), frame.nn));
    return r;
}

TriangleTest collision_capsule_triangle(uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                                        const Ps2Vec& b, const Ps2Vec& c, Ps2Float best) {
    TriangleTest r = tt_formed(a, b, c);
    tt_capsule_on_frame(r, flags, base, height, a, nullptr, best);
    return r;
}

TriangleTest collision_capsule_triangle_framed(uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                                               const CollisionFaceFrame& frame, Ps2Float best) {
    TriangleTest r = tt_stored(frame);
    tt_capsule_on_frame(r, flags, base, height, a, &frame.bc, best);
    return r;
}

}  // namespace qz::game
