/*
 * Tests a segment against the mobys in the grid cells it crosses and keeps the nearest hit as a
 * fraction of the segment, 0 at start and 1 at end. A candidate must pass a bounding sphere test;
 * then the triangles of its class mesh are tested, then its primitives. Each primitive kind is
 * first reduced to one sphere in query units, so the same closest-point test and quadratic serve
 * them all. best and hit are shared by the whole walk: an accepted hit writes both, and the new
 * best limits the tests that follow, so the caller must set best beforehand.
 */
#include "qz-game/src/collision_query/mobys/segment_mobys.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/mobys/shape_mobys.hpp"
#include "qz-game/src/collision_query/query_math32.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add32;
using formats::ps2_div;
using formats::ps2_mul;
using formats::ps2_sqrt;
using formats::ps2_sub32;
using formats::ps2_times_four;
namespace q32 = query_math32;

namespace {

// Floor for the squared horizontal length of the segment, so that a vertical segment does not
// divide by zero against a kind 3 primitive.
constexpr Ps2Float kMinFlatLength{0x3C800000u};  // 0.015625


// ((dx^2 - r2) + dy^2) + dz^2 of Q - C.
Ps2Float sphere_excess(const Ps2Vec& q, const Ps2Vec& c, Ps2Float r2) {
    // Zero or below means q is on or inside the sphere. Float addition is not associative, so
    // another order of the terms can change the last bits and flip a borderline test.
    return ps2_add32(ps2_add32(ps2_sub32(square(ps2_sub32(q.x, c.x)), r2), square(ps2_sub32(q.y, c.y))),
                   square(ps2_sub32(q.z, c.z)));
}

}  // namespace

// Takes the smaller root of c t^2 - 2 a t + (b - r2) = 0. With start at the origin, d = (10, 0,
// 0), centre (5, 0, 0) and radius 1, a = 50, b = 25 and c = 100: the discriminant is 400, its root
// 20, and t goes from (20 - 100) / 200 = -0.4 to 0.4, the point x = 4.
Ps2Float segment_sphere_entry(Ps2Float a, Ps2Float b, Ps2Float c, Ps2Float r2) {
    const Ps2Float e = ps2_add32(a, a);
    const Ps2Float d = ps2_sub32(square(e), ps2_mul(ps2_times_four(c), ps2_sub32(b, r2)));
    // A grazing segment can round to a slightly negative discriminant; taking it as zero gives the
    // point of closest approach. A clear miss also yields a fraction here, so callers rule out
    // misses first.
    const Ps2Float q = ps2_sqrt(negative_to_zero(d));
    Ps2Float t = ps2_div(ps2_sub32(q, e), ps2_add32(c, c));
    t = ps2_sub32(kZero, t);
    // From a start inside the sphere the smaller root lies behind it, so the entry becomes 0, the
    // start itself.
    return at_most_one(negative_to_zero(t));
}

std::vector<GridCellPair> segment_moby_cells(std::span<const CollisionCellCrossing> crossings) {
    std::vector<GridCellPair> cells;
    segment_moby_cells_into(crossings, cells);
    return cells;
}

// Drops what cells held before. A cell can still return later in the list after a different one,
// so a caller that must handle a moby once needs its own check.
void segment_moby_cells_into(std::span<const CollisionCellCrossing> crossings, std::vector<GridCellPair>& cells) {
    cells.clear();
    if (crossings.empty()) return;
    const auto cell_of = [](const CollisionCellCrossing& c) {
        // Four crossing cells make one moby cell on each axis, and the mask wraps the index into 0
        // to 63: x = 9 gives column 2, x = 260 gives 65 and so column 1.
        return GridCellPair{wrapping_cast<uint32_t>(c.x >> 2) & 63u, wrapping_cast<uint32_t>(c.y >> 2) & 63u};
    };
    cells.push_back(cell_of(crossings[0]));
    for (size_t i = 1; i < crossings.size(); ++i) {
        // A crossing at exactly 1 is the end of the segment and closes the list. The first
        // crossing was added without this check, so non-empty input yields at least one cell.
        if (crossings[i].t.bits == kOne.bits) break;
        const GridCellPair c = cell_of(crossings[i]);
        if (!(c == cells.back())) cells.push_back(c);
    }
}

// Kinds 1 and 2 are spheres already and are never rejected here. Kind 3 is an upright column and
// the default kind a capsule between two pose points; for these the sphere is placed where the
// segment comes in, so the result holds for this segment alone. When rejected is set, centre and
// radius are not a usable sphere.
SegmentPrimitive segment_pose_primitive(const CollisionPrimitive& prim, const MobyCollisionView& view,
                                        const Ps2Vec& m, std::span<const Ps2Vec> pose, const Ps2Vec& start,
                                        const Ps2Vec& end, const Ps2Vec& delta) {
    const Ps2Float s = view.scale;
    const Ps2Vec record_centre{prim.f32(16), prim.f32(20), prim.f32(24), {}};
    SegmentPrimitive out;
    switch (prim.kind()) {
        case 1:
            out.centre = pose_local_point(view, record_centre, m);
            out.radius = ps2_mul(prim.f32(28), s);
            return out;
        case 2: {
            const Ps2Vec q = pose_point_or_origin(pose, wrapping_cast<int32_t>(prim.word(4)));
            // The record centre is an offset from the pose point, added before scale and rotation
            // so that it turns with the moby.
            out.centre = pose_local_point(view, q32::add3(q, record_centre), m);
            out.radius = ps2_mul(prim.f32(12), s);
            return out;
        }
        case 3: {
            out.centre = pose_local_point(view, record_centre, m);
            out.radius = ps2_mul(prim.f32(28), s);
            // out.centre is the foot of the column and h its scaled height. The segment is first
            // tested in x and y alone, against a circle.
            const Ps2Float h = ps2_mul(prim.f32(4), s);
            const Ps2Vec& c = out.centre;
            const Ps2Float dx = ps2_sub32(end.x, start.x), dy = ps2_sub32(end.y, start.y);
            const Ps2Float wx = ps2_sub32(c.x, start.x), wy = ps2_sub32(c.y, start.y);
            Ps2Float l = ps2_add32(square(dx), square(dy));
            // When dx and dy are both zero, a is zero too, so t is 0 and the start's own x and y
            // are tested.
            if (signed_pattern(l) <= signed_pattern(kMinFlatLength)) l = kMinFlatLength;
            const Ps2Float a = ps2_add32(ps2_mul(wx, dx), ps2_mul(wy, dy));
            const Ps2Float k = ps2_add32(square(wx), square(wy));
            const Ps2Float t = clamp_fraction(ps2_div(a, l));
            const Ps2Float ex = ps2_sub32(ps2_add32(start.x, ps2_mul(t, dx)), c.x);
            const Ps2Float ey = ps2_sub32(ps2_add32(start.y, ps2_mul(t, dy)), c.y);
            const Ps2Float r2 = square(out.radius);
            if (signed_pattern(ps2_add32(ps2_sub32(square(ex), r2), square(ey))) > 0) {
                out.rejected = true;
                return out;
            }
            const Ps2Float u = segment_sphere_entry(a, k, l, r2);
            const Ps2Vec e = q32::add_scaled(start, {dx, dy, ps2_sub32(end.z, start.z), {}}, u);
            // The segment's height at the column's side, held between foot and top, places the
            // sphere. With foot 10, h 4 and an entry height of 20 the centre goes to 14, and the
            // caller's sphere test decides whether the segment reaches it.
            out.centre.z = sm_at_most(sm_at_least(e.z, c.z), ps2_add32(c.z, h));
            return out;
        }
        default: {
            const uint32_t word = prim.word(4);
            // The low half of the word is a signed index for the first end. The high half is used
            // for the second end when the whole word is not negative; otherwise that end is the
            // class origin.
            const Ps2Vec q0 = pose_point_or_origin(pose, wrapping_cast<int16_t>(word));
            const Ps2Vec q1 = wrapping_cast<int32_t>(word) >= 0 ? pose_point_or_origin(pose, int64_t{word >> 16})
                                                              : Ps2Vec{};
            const Ps2Float r = ps2_mul(prim.f32(12), s);
            const Ps2Vec a_local = pose_rotate_scaled(view, q0);
            const Ps2Vec b_local = pose_rotate_scaled(view, q1);
            const Ps2Vec v = q32::sub3(b_local, a_local);
            const Ps2Vec a = q32::add3(a_local, m);
            const Ps2Float r2 = square(ps2_add32(kZero, r));

            const Ps2Vec n = q32::cross3(v, delta);
            // n shrinks to zero as segment and axis line up, and its square is a divisor below.
            // With each component under 1 in size the line solution is skipped and start is
            // projected on the axis.
            const bool parallel = sign_set(ps2_sub32(square(n.x), kOne)) && sign_set(ps2_sub32(square(n.y), kOne)) &&
                                  sign_set(ps2_sub32(square(n.z), kOne));
            Ps2Vec x = start;
            if (!parallel) {
                // Finds the closest points of the two endless lines, qv on the axis and qs on the
                // segment's line; a1 / dd and a2 / dd are the fractions along v and delta.
                const Ps2Vec g = q32::cross3(delta, n);
                const Ps2Vec hh = q32::cross3(v, q32::cross3(delta, v));
                const Ps2Float dd = q32::dot3(n, n);
                const Ps2Float a1 = q32::dot3(g, q32::sub3(start, a));
                const Ps2Float a2 = q32::dot3(hh, q32::sub3(a, start));
                const Ps2Vec qv = q32::add_scaled(a, v, ps2_div(a1, dd));
                const Ps2Vec qs = q32::add_scaled(start, delta, ps2_div(a2, dd));
                const Ps2Vec gap = q32::sub3(qs, qv);
                const Ps2Float f = ps2_add32(ps2_add32(ps2_add32(ps2_sub32(kZero, r2), square(gap.x)), square(gap.y)),
                                           square(gap.z));
                // f is the squared gap less r2, so a line that just touches is a miss here, unlike
                // in the column case.
                if (signed_pattern(f) >= 0) {
                    out.rejected = true;
                    return out;
                }
                const Ps2Float e = ps2_sub32(kZero, f);
                const Ps2Vec uv = mul3(v, ps2_div(kOne, ps2_sqrt(q32::dot3(v, v))));
                const Ps2Vec ud = mul3(delta, ps2_div(kOne, ps2_sqrt(q32::dot3(delta, delta))));
                const Ps2Float cosine = q32::dot3(uv, ud);
                // g1 is the squared sine of the angle between the lines, and b the way back from
                // qs to the cylinder's surface. A gap of 3 with radius 5 leaves e = 16: b is 4 at
                // a right angle, and 8 at 30 degrees, where g1 is 0.25.
                const Ps2Float g1 = ps2_sub32(kOne, square(cosine));
                const Ps2Float b = ps2_sqrt(negative_to_zero(ps2_add32(kZero, ps2_div(e, g1))));
                const Ps2Vec entry = q32::sub3(qs, mul3(ud, b));
                // An entry behind start is not on the segment, so start takes its place.
                x = sign_set(q32::dot3(q32::sub3(entry, start), delta)) ? start : entry;
            }
            // Clamping turns the endless cylinder into a capsule: past either end the sphere sits
            // on that end and acts as its round cap.
            const Ps2Float t = clamp_fraction(ps2_div(q32::dot3(q32::sub3(x, a), v), q32::dot3(v, v)));
            out.centre = q32::add_scaled(a, v, t);
            out.radius = ps2_add32(kZero, r);
            return out;
        }
    }
}

void collision_query_mobys_segment(const MobyCollisionContext& ctx, uint32_t flags, const Ps2Vec& start,
                                   const Ps2Vec& end, const Ps2Vec& delta,
                                   std::span<const CollisionCellCrossing> crossings, uint64_t ignore_flag,
                                   uint64_t ignore_slot, Ps2Float& best, CollisionHit& hit) {
    if (crossings.empty()) return;
    thread_local std::vector<GridCellPair> cells;
    segment_moby_cells_into(crossings, cells);
    const Ps2Float inv = ps2_div(kOne, q32::dot3(delta, delta));
    const Ps2Vec dn = mul3(delta, inv);
    const bool damageable_only = (flags & (query_flags::kSkipLevel | query_flags::kDamageableOnly)) != 0;
    // These vectors keep their storage between calls on a thread, so visited has to be emptied for
    // each query.
    thread_local std::vector<uint64_t> visited;
    thread_local std::vector<TransformedVertex> verts;
    thread_local std::vector<Ps2Vec> pose;
    visited.clear();

    for (const GridCellPair& cell : cells) {
        for (uint64_t slot : grid_cell_slots(ctx.grid, cell.column, cell.row)) {
            if ((ignore_flag & 1u) != 0 && slot == ignore_slot) continue;
            const MobyCollisionView view = ctx.source.moby_collision_view(slot);
            if (view.in_grid == kViewBeyondArray) continue;
            if (damageable_only && (view.flags & 0x4000u) == 0) continue;

            const Ps2Vec centre{view.bounds.x, view.bounds.y, view.bounds.z, {}};
            // dn is delta over its squared length, so the dot product is already a fraction: for
            // delta (10, 0, 0) and a centre 5 along it, 0.5. Capping it at best drops mobys that
            // lie wholly beyond the hit found so far.
            Ps2Float t = negative_to_zero(q32::dot3(q32::sub3(centre, start), dn));
            if (sm_less(best, t)) t = best;
            const Ps2Vec p = q32::add_scaled(start, delta, t);
            if (!(signed_pattern(sphere_excess(p, centre, square(view.bounds.w))) <= 0 && (view.in_grid & 1u) != 0))
                continue;
            // A moby is marked after passing the sphere test, so one that failed is tested again
            // if a later cell lists it.
            if (std::find(visited.begin(), visited.end(), slot) != visited.end()) continue;
            visited.push_back(slot);

            const ClassCollision* cls = moby_class_and_pose(ctx, slot, view, flags, pose);
            if (cls == nullptr) continue;
            const Ps2Vec m = scale_to_query_units(view.position);

            if (!cls->vertices.empty()) {
                // The segment moves into the moby's frame by translation alone; rotation and scale
                // are applied to the vertices instead.
                const Ps2Vec s1 = q32::sub3(start, m), e1 = q32::sub3(end, m);
                Ps2Vec box_min{}, box_max{};
                for (int k = 0; k < 3; ++k) {
                    const SmPair pr = sm_order(s1[k], e1[k]);
                    box_min[k] = pr.lo;
                    box_max[k] = pr.hi;
                }
                verts.clear();
                collision_points_transform(cls->vertices, scale_point_iter(view.rotation, view.scale), box_min,
                                           box_max, verts);
                MobyFaceCursor cursor{cls->faces, 0};
                while (const auto face = moby_face_filter(cursor, verts, flags)) {
                    const SegmentTriangleTest tt =
                        collision_segment_triangle(flags, delta, s1, e1, face->a.p, face->b.p, face->c.p, best);
                    if (!tt.hit) continue;
                    best = tt.t;
                    hit = collision_hit_from_triangle(face->surface, tt.p, tt.n, face->a.p, tt.ab, tt.ac, m, kHitMoby,
                                                      slot);
                }
            }

            if ((flags & query_flags::kMeshesOnly) != 0) continue;
            const size_t count = collision_primitive_count(*cls);
            for (size_t j = 0; j < count; ++j) {
                const CollisionPrimitive& prim = cls->primitives[j];
                if (!collision_primitive_chosen(j, prim, view.primitive_mask, flags)) continue;
                const Ps2Float best0 = best;
                const SegmentPrimitive sp = segment_pose_primitive(prim, view, m, pose, start, end, delta);
                if (sp.rejected) continue;
                // The sphere test runs on end - start, while the pose step also used the delta
                // passed in, so the two arguments must agree.
                const Ps2Vec jv = q32::sub3(end, start);
                const Ps2Vec w = q32::sub3(sp.centre, start);
                const Ps2Float jj = q32::dot3(jv, jv);
                const Ps2Float l = q32::dot3(w, jv);
                const Ps2Float k = q32::dot3(w, w);
                const Ps2Float r2 = square(sp.radius);
                const Ps2Float tq = clamp_fraction(ps2_div(l, jj));
                const Ps2Vec q = q32::add_scaled(start, jv, tq);
                if (signed_pattern(sphere_excess(q, sp.centre, r2)) > 0) continue;
                const Ps2Float u = segment_sphere_entry(l, k, jj, r2);
                const Ps2Vec e = q32::add_scaled(start, jv, u);
                // An equal fraction keeps the earlier hit.
                if (signed_pattern(ps2_sub32(best0, u)) <= 0) continue;
                best = ps2_add32(kZero, u);
                hit = primitive_hit(hit, slot, j, e, q32::sub3(e, sp.centre));
            }
        }
    }
}

}  // namespace qz::game
