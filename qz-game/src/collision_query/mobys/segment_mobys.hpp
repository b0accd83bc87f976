// The moby part of the segment query: after the level's triangles, the same
// segment against the meshes and primitives of every moby whose grid cells
// the segment passes; the running best hit is replaced only by a strictly
// nearer one.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"

namespace qz::game {

// start, end and delta in query units; best is the hit fraction so far.
void collision_query_mobys_segment(const MobyCollisionContext& ctx, uint32_t flags, const Ps2Vec& start,
                                   const Ps2Vec& end, const Ps2Vec& delta,
                                   std::span<const CollisionCellCrossing> crossings, uint64_t ignore_flag,
                                   uint64_t ignore_slot, Ps2Float& best, CollisionHit& hit);

// The fraction at which start + t d enters the sphere of squared radius r2,
// with a = (centre - start) . d, b = |centre - start|^2, c = |d|^2; clamped to [0, 1].
Ps2Float segment_sphere_entry(Ps2Float a, Ps2Float b, Ps2Float c, Ps2Float r2);

// The moby grid cells the crossings pass, in order, without repeats in a row.
std::vector<GridCellPair> segment_moby_cells(std::span<const CollisionCellCrossing> crossings);
void segment_moby_cells_into(std::span<const CollisionCellCrossing> crossings, std::vector<GridCellPair>& cells);

struct SegmentPrimitive {
    bool rejected = false;
    Ps2Vec centre{};
    Ps2Float radius{};
};
// A primitive posed as the sphere to test the segment against (m is the
// moby position in query units).
SegmentPrimitive segment_pose_primitive(const CollisionPrimitive& prim, const MobyCollisionView& view,
                                        const Ps2Vec& m, std::span<const Ps2Vec> pose, const Ps2Vec& start,
                                        const Ps2Vec& end, const Ps2Vec& delta);

}  // namespace qz::game
