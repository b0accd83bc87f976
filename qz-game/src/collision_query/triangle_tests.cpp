#include "qz-game/src/collision_query/triangle_tests.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add;
using formats::ps2_div;
using formats::ps2_mul;
using formats::ps2_neg;
using formats::ps2_sub;

namespace {

// The three edge tests of a point p in the plane, relative to A.
struct EdgeTests {
    Ps2Float e1, e2, e3;
};
EdgeTests edge_tests(const Ps2Vec& p, const Ps2Vec& ab, const Ps2Vec& ac, const Ps2Vec& n) {
    return {dot3(cross3(p, ab), n), dot3(cross3(ac, p), n), dot3(cross3(sub3(p, ab), sub3(ac, ab)), n)};
}

const Ps2Vec kOrigin{};

}  // namespace

Ps2Vec collision_closest_on_segment(const Ps2Vec& p, const Ps2Vec& start, const Ps2Vec& end) {
    const Ps2Vec d = sub3(end, start);
    const Ps2Float t = clamp_fraction(ps2_div(dot3(sub3(p, start), d), dot3(d, d)));
    return ps2_vec3_add_scaled(start, d, t);
}

ClosestOnTriangle collision_closest_on_triangle(const Ps2Vec& p, Ps2Float plane_distance_squared,
                                                const Ps2Vec& query, const Ps2Vec& ab, const Ps2Vec& ac,
                                                const Ps2Vec& n, Ps2Float best) {
    ClosestOnTriangle r;
    if (sign_set(ps2_sub(best, plane_distance_squared))) return r;
    const EdgeTests e = edge_tests(p, ab, ac, n);
    Ps2Vec q;
    if (sign_set(e.e1)) {
        q = collision_closest_on_segment(p, kOrigin, ab);
    } else if (sign_set(e.e2)) {
        q = collision_closest_on_segment(p, ac, kOrigin);
    } else if (!sign_set(e.e3)) {
        r.hit = true;
        r.point = p;
        r.distance_squared = plane_distance_squared;
        return r;
    } else {
        q = collision_closest_on_segment(p, ab, ac);
    }
    const Ps2Vec d = sub3(q, query);
    r.point = q;
    r.distance_squared = dot3(d, d);
    r.hit = !sign_set(ps2_sub(best, r.distance_squared));
    return r;
}

TriangleTest collision_sphere_triangle(uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a, const Ps2Vec& b,
                                       const Ps2Vec& c, Ps2Float best) {
    TriangleTest r;
    r.ab = sub3(b, a);
    r.ac = sub3(c, a);
    const Ps2Vec cp = sub3(centre, a);
    r.normal = cross3(r.ac, r.ab);
    const Ps2Float side = dot3(cp, r.normal);
    const Ps2Float nn = dot3(r.normal, r.normal);
    const Ps2Float f = ps2_div(side, nn);
    if ((flags & query_flags::kTwoSided) == 0 && sign_set(side)) return r;
    const Ps2Vec offset = mul3(r.normal, f);
    const Ps2Vec minus_n = {ps2_neg(r.normal.x), ps2_neg(r.normal.y), ps2_neg(r.normal.z), {}};
    const Ps2Vec p = ps2_vec3_add_scaled(cp, minus_n, f);
    const ClosestOnTriangle q =
        collision_closest_on_triangle(p, dot3(offset, offset), cp, r.ab, r.ac, r.normal, best);
    r.hit = q.hit;
    r.point = q.point;
    r.distance_squared = q.distance_squared;
    return r;
}

CapsuleAxisPoint collision_capsule_axis_point(const CapsuleAxisFrame& frame, Ps2Float z) {
    Ps2Float k = ps2_sub(z, frame.base.z);
    k = negative_to_zero(sm_at_most(k, frame.height));
    CapsuleAxisPoint r;
    r.point = {frame.base.x, frame.base.y, ps2_add(k, frame.base.z), {}};
    r.offset = mul3(frame.n, ps2_div(dot3(r.point, frame.n), frame.nn));
    return r;
}

TriangleTest collision_capsule_triangle(uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                                        const Ps2Vec& b, const Ps2Vec& c, Ps2Float best) {
    TriangleTest r;
    r.ab = sub3(b, a);
    r.ac = sub3(c, a);
    r.normal = cross3(r.ac, r.ab);
    const Ps2Vec& n = r.normal;
    const Ps2Vec cp = sub3(base, a);
    const Ps2Float top_z = ps2_add(cp.z, height);
    const Ps2Float v = dot3(cp, n);
    const Ps2Float u = dot3({cp.x, cp.y, top_z, {}}, n);
    if ((flags & query_flags::kTwoSided) == 0 && sign_set(v) && sign_set(u)) return r;
    const CapsuleAxisFrame frame{cp, height, n, dot3(n, n)};

    CapsuleAxisPoint axis;
    if (n.z.exponent() < 127) {
        axis = collision_capsule_axis_point(frame, kZero);
    } else {
        const bool above_all = !sign_set(cp.z) && !sign_set(ps2_sub(cp.z, r.ab.z)) && !sign_set(ps2_sub(cp.z, r.ac.z));
        const bool below_all = sign_set(ps2_sub(top_z, kZero)) && sign_set(ps2_sub(top_z, r.ab.z)) &&
                               sign_set(ps2_sub(top_z, r.ac.z));
        if (above_all) {
            axis.point = cp;
            axis.offset = mul3(n, ps2_div(v, frame.nn));
        } else if (below_all) {
            axis.point = {cp.x, cp.y, top_z, {}};
            axis.offset = mul3(n, ps2_div(u, frame.nn));
        } else {
            const Ps2Float along = ps2_div(v, ps2_mul(height, n.z));
            const Ps2Vec cross_point{cp.x, cp.y, ps2_sub(cp.z, ps2_mul(height, along)), {}};
            const EdgeTests e = edge_tests(cross_point, r.ab, r.ac, n);
            Ps2Vec q;
            if (sign_set(e.e1)) {
                q = collision_closest_on_segment(cross_point, kOrigin, r.ab);
            } else if (sign_set(e.e2)) {
                q = collision_closest_on_segment(cross_point, r.ac, kOrigin);
            } else if (sign_set(e.e3)) {
                q = collision_closest_on_segment(cross_point, r.ab, r.ac);
            } else {
                q = cross_point;
            }
            axis = collision_capsule_axis_point(frame, q.z);
        }
    }
    const Ps2Vec projection = sub3(axis.point, axis.offset);
    const ClosestOnTriangle q =
        collision_closest_on_triangle(projection, dot3(axis.offset, axis.offset), axis.point, r.ab, r.ac, n, best);
    r.hit = q.hit;
    r.point = q.point;
    r.distance_squared = q.distance_squared;
    return r;
}

}  // namespace qz::game
