// The moby part of the sphere and capsule queries: after the level part, the
// same shape against the meshes and primitives of the mobys near it, each
// posed by the moby's rotation, scale, position and current pose.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"

namespace qz::game {

namespace query_math {
constexpr Ps2Float square(Ps2Float v) { return formats::ps2_mul(v, v); }
}  // namespace query_math

// Updates best (squared distance, query units) and hit in place. The shape
// switch is 0 for the sphere, 1 for the capsule of scaled height h.
void collision_query_mobys_shape(const MobyCollisionContext& ctx, uint32_t flags, const CollisionQueryShape& shape,
                                 uint32_t shape_switch, Ps2Float h, uint64_t ignore_flag, uint64_t ignore_slot,
                                 Ps2Float& best, CollisionHit& hit);

struct PosedPrimitive {
    Ps2Vec centre{};  // query units
    Ps2Float radius{};
};
// The primitive posed as a sphere nearest to the query point.
PosedPrimitive collision_pose_primitive(const CollisionPrimitive& prim, const MobyCollisionView& view,
                                        const Ps2Vec& p, std::span<const Ps2Vec> pose, const Ps2Vec& query,
                                        bool capsule);

struct SpherePrimitiveTest {
    bool hit = false;
    Ps2Vec contact{};
    Ps2Vec offset{};
    Ps2Float distance_squared{};
};
SpherePrimitiveTest collision_sphere_primitive(const Ps2Vec& query, Ps2Float query_radius, const Ps2Vec& centre,
                                               Ps2Float radius, Ps2Float best);

// A local point of the class times the scale, rotated as a row vector by the
// view's rotation rows; the second form then adds p.
Ps2Vec pose_rotate_scaled(const MobyCollisionView& view, const Ps2Vec& local);
Ps2Vec pose_local_point(const MobyCollisionView& view, const Ps2Vec& local, const Ps2Vec& p);

}  // namespace qz::game
