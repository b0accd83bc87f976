/*
 * Tests a sphere or an upright capsule against nearby mobys and keeps the hit with the smallest
 * squared distance from the shape's centre or axis. Grid slots under the shape's box are filtered
 * by bounding spheres, then the class mesh is tested, then the primitives, each posed as the one
 * sphere nearest the query. best and hit carry over from moby to moby, so the caller must set best
 * before the call. The posing helpers for local points also serve the segment query.
 */
#include "qz-game/src/collision_query/mobys/shape_mobys.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/triangle_tests.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add;
using formats::ps2_div;
using formats::ps2_flush_zero;
using formats::ps2_mul;
using formats::ps2_sqrt;
using formats::ps2_sub;

namespace {


Ps2Mat3 rotation_rows(const MobyCollisionView& view) {
    Ps2Mat3 m;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) m[r][i] = view.rotation[r][i];
    return m;
}

// The sphere case compares the centre distance with the sum of the radii, touching included. The
// capsule case splits this into a height range and a flat circle test; with c.z = 0, h = 10 and w
// = 3, s.z must lie strictly between -3 and 13. That outline is a cylinder, slightly larger than
// the capsule at its ends, so it can let extra mobys through to the exact tests.
bool bounding_sphere_passes(const MobyCollisionView& view, const CollisionQueryShape& shape, bool capsule,
                            Ps2Float h) {
    const Ps2Vec& s = view.bounds;
    const Ps2Vec& c = shape.centre;
    const Ps2Float w = ps2_add(shape.radius, s.w);
    const Ps2Float w2 = square(w);
    Ps2Float value;
    if (!capsule) {
        value = ps2_add(ps2_add(ps2_sub(square(ps2_sub(s.x, c.x)), w2), square(ps2_sub(s.y, c.y))),
                        square(ps2_sub(s.z, c.z)));
    } else {
        const Ps2Float below = ps2_sub(ps2_sub(ps2_sub(s.z, w), c.z), h);
        const Ps2Float above = ps2_sub(ps2_add(s.z, w), c.z);
        if (!(signed_pattern(below) < 0 && signed_pattern(above) > 0)) return false;
        value = ps2_add(ps2_sub(square(ps2_sub(s.x, c.x)), w2), square(ps2_sub(s.y, c.y)));
    }
    return signed_pattern(value) <= 0;
}

}  // namespace

// Scale comes before rotation, and w is cleared so that no stray fourth component reaches later
// vector sums.
Ps2Vec pose_rotate_scaled(const MobyCollisionView& view, const Ps2Vec& local) {
    Ps2Vec rotated = formats::ps2_vec3_mat3(mul3(local, view.scale), rotation_rows(view));
    rotated.w = {};
    return rotated;
}

Ps2Vec pose_local_point(const MobyCollisionView& view, const Ps2Vec& local, const Ps2Vec& p) {
    return add3(pose_rotate_scaled(view, local), p);
}

// For kinds with length the sphere slides to the point nearest query, so the result belongs to
// that query and must not be kept for another.
PosedPrimitive collision_pose_primitive(const CollisionPrimitive& prim, const MobyCollisionView& view,
                                        const Ps2Vec& p, std::span<const Ps2Vec> pose, const Ps2Vec& query,
                                        bool capsule) {
    const Ps2Float s = view.scale;
    const Ps2Vec record_centre{prim.f32(16), prim.f32(20), prim.f32(24), {}};
    PosedPrimitive out;
    switch (prim.kind()) {
        case 1:
            out.centre = pose_local_point(view, record_centre, p);
            out.radius = ps2_mul(s, prim.f32(28));
            return out;
        case 2: {
            const Ps2Vec joint = pose_point_or_origin(pose, wrapping_cast<int32_t>(prim.word(4)));
            out.centre = pose_local_point(view, add3(joint, record_centre), p);
            out.radius = ps2_mul(s, prim.f32(12));
            return out;
        }
        case 3: {
            out.centre = pose_local_point(view, record_centre, p);
            const Ps2Float top = ps2_add(out.centre.z, ps2_mul(s, prim.f32(4)));
            // The centre slides up the column to the query's height, held between foot and top:
            // foot 10, top 14 and a query at 20 give 14.
            out.centre.z = sm_at_most(sm_at_least(query.z, out.centre.z), top);
            out.radius = ps2_mul(s, prim.f32(28));
            return out;
        }
        default: {
            const uint32_t joints = prim.word(4);
            const Ps2Vec e1 = pose_local_point(
                view, pose_point_or_origin(pose, wrapping_cast<int16_t>(joints)), p);
            const Ps2Vec e2 = pose_local_point(
                view, pose_point_or_origin(pose, wrapping_cast<int16_t>(joints >> 16)), p);
            const Ps2Vec d = sub3(e2, e1);
            if (!capsule) {
                const Ps2Float t = clamp_fraction(ps2_div(dot3(sub3(query, e1), d), dot3(d, d)));
                out.centre = ps2_vec3_add_scaled(e1, d, t);
            } else {
                const Ps2Float den = ps2_add(square(d.x), square(d.y));
                // The capsule stands upright, so the nearest point on the bone is sought in x and
                // y alone. A bone whose squared flat length is 1 or less counts as vertical: den
                // would be too small a divisor, and height picks the point instead.
                if (sign_set(ps2_sub(kOne, formats::ps2_abs(den)))) {
                    const Ps2Float num =
                        ps2_add(ps2_mul(ps2_sub(query.x, e1.x), d.x), ps2_mul(ps2_sub(query.y, e1.y), d.y));
                    const Ps2Float t = clamp_fraction(ps2_div(num, den));
                    out.centre = ps2_vec3_add_scaled(e1, d, t);
                } else {
                    out.centre = {e1.x, e1.y, sm_at_most(sm_at_least(query.z, e1.z), e2.z), {}};
                }
            }
            out.radius = ps2_mul(s, prim.f32(12));
            return out;
        }
    }
}

// The distance runs from the query centre to the nearest point of the primitive, not between
// surfaces. For a query at 0 with radius 2 and a primitive at (5, 0, 0) with radius 4, 36 - 25
// passes, the offset is (-4, 0, 0), the contact (1, 0, 0) and the squared distance 1.
SpherePrimitiveTest collision_sphere_primitive(const Ps2Vec& query, Ps2Float query_radius, const Ps2Vec& centre,
                                               Ps2Float radius, Ps2Float best) {
    SpherePrimitiveTest r;
    const Ps2Float w = ps2_add(query_radius, radius);
    const Ps2Vec to_centre = sub3(centre, query);
    const Ps2Float d2 = dot3(to_centre, to_centre);
    if (sign_set(ps2_sub(square(w), d2))) return r;
    const Ps2Float d = ps2_add(kZero, ps2_sqrt(d2));
    const Ps2Float inv = ps2_div(kOne, d);
    const Ps2Vec u = mul3(sub3(query, centre), inv);
    // A query centre inside the primitive is nearer than the radius, so k becomes d, the contact
    // lands on the query centre and the distance is about zero.
    const Ps2Float k = sm_order(radius, d).lo;
    r.offset = mul3(u, k);
    r.contact = add3(centre, r.offset);
    const Ps2Vec gap = sub3(r.contact, query);
    r.distance_squared = dot3(gap, gap);
    // A tie with best counts as a hit, so of two primitives at the same distance the later one
    // wins.
    r.hit = !sign_set(ps2_sub(best, r.distance_squared));
    return r;
}

void collision_query_mobys_shape(const MobyCollisionContext& ctx, uint32_t flags, const CollisionQueryShape& shape,
                                 uint32_t shape_switch, Ps2Float h, uint64_t ignore_flag, uint64_t ignore_slot,
                                 Ps2Float& best, CollisionHit& hit) {
    const bool capsule = shape_switch == 1;
    thread_local std::vector<uint64_t> visited;
    thread_local std::vector<TransformedVertex> verts;
    thread_local std::vector<Ps2Vec> pose;
    visited.clear();
    const Ps2Vec& c = shape.centre;
    const Ps2Float r = shape.radius;

    // A moby can be listed in several cells of the range, hence visited. A return in this callback
    // moves on to the next slot.
    for_each_grid_slot(ctx.grid, cell_pair_scaled_min(shape.box_min_scaled), cell_pair_scaled_max(shape.box_max_scaled),
                       [&](uint64_t slot) {
        if (ignore_flag == 1 && slot == ignore_slot) return;
        const MobyCollisionView view = ctx.source.moby_collision_view(slot);
        if (view.in_grid == kViewBeyondArray) return;
        if (std::find(visited.begin(), visited.end(), slot) != visited.end()) return;
        if (view.in_grid != 1) return;
        if (!bounding_sphere_passes(view, shape, capsule, h)) return;
        visited.push_back(slot);

        const ClassCollision* cls = moby_class_and_pose(ctx, slot, view, flags, pose);
        if (cls == nullptr) return;
        const Ps2Vec p = scale_to_query_units(view.position);

        if (!cls->vertices.empty()) {
            // Mesh tests run relative to the moby's position, so the vertices need rotation and
            // scale but no translation; p is handed to the hit builder along with the points.
            const Ps2Vec q = sub3(c, p);
            const Ps2Vec box_min{ps2_sub(q.x, r), ps2_sub(q.y, r), ps2_sub(q.z, r), {}};
            Ps2Vec box_max{ps2_add(q.x, r), ps2_add(q.y, r), ps2_add(q.z, r), {}};
            // shape.centre is the lower end of the capsule's axis, so the box grows upward by h.
            if (capsule) box_max.z = ps2_add(box_max.z, h);
            verts.clear();
            collision_points_transform(cls->vertices, scale_point_iter(view.rotation, view.scale), box_min, box_max,
                                       verts);
            MobyFaceCursor cursor{cls->faces, 0};
            while (const auto face = moby_face_filter(cursor, verts, flags)) {
                const TriangleTest t = capsule
                                           ? collision_capsule_triangle(flags, q, h, face->a.p, face->b.p, face->c.p, best)
                                           : collision_sphere_triangle(flags, q, face->a.p, face->b.p, face->c.p, best);
                if (!t.hit) continue;
                // The stored distance is scaled by kShrink, so later tests compare with that value
                // and not with the measured one. Primitive hits below store theirs unscaled.
                best = ps2_mul(t.distance_squared, kShrink);
                hit = collision_hit_from_triangle(face->surface, t.point, t.normal, face->a.p, t.ab, t.ac, p, kHitMoby,
                                                  slot);
            }
        }

        if ((flags & query_flags::kMeshesOnly) != 0) return;
        const size_t count = collision_primitive_count(*cls);
        for (size_t j = 0; j < count; ++j) {
            const CollisionPrimitive& prim = cls->primitives[j];
            if (!collision_primitive_chosen(j, prim, view.primitive_mask, flags)) continue;
            const PosedPrimitive posed = collision_pose_primitive(prim, view, p, pose, c, capsule);
            Ps2Vec query = c;
            if (capsule) {
                // Picks the point of the capsule's axis level with the posed centre, which reduces
                // the capsule to a sphere. With c.z = 10 and h = 6, a posed height of 13 gives 13,
                // 30 gives 16 and 2 gives 10.
                const Ps2Float k = negative_to_zero(sm_at_most(ps2_sub(posed.centre.z, c.z), h));
                query.z = ps2_add(c.z, k);
            }
            const SpherePrimitiveTest t = collision_sphere_primitive(query, r, posed.centre, posed.radius, best);
            if (!t.hit) continue;
            best = ps2_flush_zero(t.distance_squared);
            hit = primitive_hit(hit, slot, j, t.contact, t.offset);
        }
    });
}

}  // namespace qz::game
