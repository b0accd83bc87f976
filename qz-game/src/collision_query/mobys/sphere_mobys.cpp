/*
 * Lists the mobys a sphere touches by narrowing down candidates from cheap tests to costly ones.
 * The sphere is first turned into a query shape, whose box picks the grid cells to walk. Each slot
 * met there must pass the state checks and a bounding-sphere test before its class collision is
 * looked up. The mesh is tried first and the primitives only if it gives no hit. Scratch vectors
 * are kept per thread, so their contents outlive a call and have to be cleared before reuse.
 */
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/mobys/shape_mobys.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/collision_query/triangle_tests.hpp"

namespace qz::game {

using namespace query_math;
using formats::ps2_add;
using formats::ps2_flush_zero;
using formats::ps2_mul;
using formats::ps2_sub;

namespace {


// ((Sx - cx)^2 - w^2) + (Sy - cy)^2 + (Sz - cz)^2 at most 0 as a signed pattern.
bool bounding_sphere_touches(const Ps2Vec& s, const Ps2Vec& c, Ps2Float r) {
    const Ps2Float w = ps2_add(r, s.w);
    const Ps2Float dy2 = ps2_flush_zero(square(ps2_sub(s.y, c.y)));
    const Ps2Float dz2 = ps2_flush_zero(square(ps2_sub(s.z, c.z)));
    const Ps2Float value = ps2_add(ps2_add(ps2_sub(square(ps2_sub(s.x, c.x)), square(w)), dy2), dz2);
    // Exact contact counts as touching: radii 2 and 3 with centres 5 apart along x give 25 - 25 +
    // 0 + 0 = 0, which passes.
    return signed_pattern(value) <= 0;
}

bool mesh_touches(const ClassCollision& cls, const MobyCollisionView& view, const Ps2Vec& p, const Ps2Vec& c,
                  Ps2Float r, uint32_t flags, std::vector<TransformedVertex>& verts) {
    // The vertices are given the moby's rotation and scale but not its position, so the sphere is
    // moved by -p to meet them.
    const Ps2Vec q = sub3(c, p);
    const Ps2Vec box_min{ps2_sub(q.x, r), ps2_sub(q.y, r), ps2_sub(q.z, r), {}};
    const Ps2Vec box_max{ps2_add(q.x, r), ps2_add(q.y, r), ps2_add(q.z, r), {}};
    verts.clear();
    collision_points_transform(cls.vertices, scale_point_iter(view.rotation, view.scale), box_min, box_max, verts);
    // The limit stays at the squared radius for every face, since the first hit settles the answer
    // and no nearest one is sought.
    const Ps2Float best = square(r);
    MobyFaceCursor cursor{cls.faces, 0};
    while (const auto face = moby_face_filter(cursor, verts, flags))
        if (collision_sphere_triangle(flags, q, face->a.p, face->b.p, face->c.p, best).hit) return true;
    return false;
}

bool primitives_touch(const ClassCollision& cls, const MobyCollisionView& view, const Ps2Vec& p,
                      std::span<const Ps2Vec> pose, const Ps2Vec& c, Ps2Float r, uint32_t flags) {
    const Ps2Float best = square(r);
    const size_t count = collision_primitive_count(cls);
    for (size_t j = 0; j < count; ++j) {
        const CollisionPrimitive& prim = cls.primitives[j];
        if (!collision_primitive_chosen(j, prim, view.primitive_mask, flags)) continue;
        // The sphere keeps its own centre here because p goes into the posing, unlike in
        // mesh_touches.
        const PosedPrimitive posed = collision_pose_primitive(prim, view, p, pose, c, false);
        if (collision_sphere_primitive(c, r, posed.centre, posed.radius, best).hit) return true;
    }
    return false;
}

}  // namespace

std::vector<uint64_t> collision_query_mobys_sphere(const MobyCollisionContext& ctx, const Ps2Vec& centre,
                                                   Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                                   uint64_t ignore_slot) {
    std::vector<uint64_t> out;
    const CollisionQueryShape shape = collision_shape_setup(centre, radius, false, kZero);
    if (!shape.valid) return out;
    const Ps2Vec& c = shape.centre;
    const Ps2Float r = shape.radius;

    thread_local std::vector<uint64_t> visited;
    thread_local std::vector<TransformedVertex> verts;
    thread_local std::vector<Ps2Vec> pose;
    // Slots left from this thread's previous query would otherwise be skipped as already seen.
    visited.clear();
    for_each_grid_slot(ctx.grid, cell_pair_world_min(shape.box_min), cell_pair_world_max(shape.box_max),
                       [&](uint64_t slot) {
        if ((ignore_flag & 1) != 0 && slot == ignore_slot) return;
        const MobyCollisionView view = ctx.source.moby_collision_view(slot);
        if (view.in_grid == kViewBeyondArray) return;
        if (std::find(visited.begin(), visited.end(), slot) != visited.end()) return;
        if (view.in_grid != 1) return;
        if (!bounding_sphere_touches(view.bounds, c, r)) return;
        // Recorded before the mesh and primitive tests, so a moby listed in several cells goes
        // through them once, even when they miss.
        visited.push_back(slot);

        const ClassCollision* cls = class_collision_of(ctx, view.class_id);
        if (cls == nullptr) return;
        // With a pose count of 0 nothing refills this, and primitives_touch would be handed the
        // previous slot's pose.
        pose.clear();
        const uint16_t n = collision_pose_count(*cls, flags);
        if (n != 0) moby_pose_cached_into(ctx, slot, view.pose_stamp, n, pose);
        const Ps2Vec p = scale_to_query_units(view.position);

        // Returning on a mesh hit keeps a moby whose primitives are also touched from being listed
        // twice.
        if (!cls->vertices.empty() && mesh_touches(*cls, view, p, c, r, flags, verts)) {
            out.push_back(slot);
            return;
        }
        if (!cls->primitives.empty() && primitives_touch(*cls, view, p, pose, c, r, flags)) out.push_back(slot);
    });
    return out;
}

}  // namespace qz::game
