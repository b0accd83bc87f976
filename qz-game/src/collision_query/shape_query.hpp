// The level sphere and capsule queries: the triangle (or moby shape) nearest
// to a sphere's centre within its radius, or to a vertical capsule (a sphere
// swept upward from its base by a height), with the push-out position where
// the sphere or the capsule's base would just touch it. One routine with a
// shape switch; the level walk is the segment query's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/collision_query/level_cells.hpp"

namespace qz::game {

struct MobyCollisionContext;

struct CollisionQueryShape {
    bool valid = false;            // false when the shape fails the world-box test
    Ps2Vec centre{};               // sphere centre or capsule base, query units
    Ps2Vec box_min{}, box_max{};   // world units; the capsule's z maximum includes the height
    Ps2Vec box_min_scaled{}, box_max_scaled{};
    Ps2Float radius{};             // query units
    Ps2Float height{};             // query units; 0 for the sphere
    Ps2Float radius_squared{};
};

using CollisionCell = std::array<int32_t, 3>;

CollisionQueryShape collision_shape_setup(const Ps2Vec& point, Ps2Float radius, bool capsule, Ps2Float height);
// The cells of the shape's box that lie partly within the radius of its
// centre (for the capsule, of its base), z outermost, x innermost.
std::vector<CollisionCell> collision_sphere_cells(const CollisionQueryShape& shape);
void collision_sphere_cells_into(const CollisionQueryShape& shape, std::vector<CollisionCell>& out);
// Each coordinate truncated to an integer, then shifted right by 2.
CollisionCell collision_cell_of_point(const Ps2Vec& point);

struct ShapeCellFrame {
    Ps2Vec cell_centre{};
    Ps2Vec centre_relative{};
    CellBox box_min{}, box_max{};  // the low 16 bits of the truncated offsets
};
ShapeCellFrame collision_shape_cell_frame(const CollisionQueryShape& shape, const CollisionCell& cell);

// Where the sphere centre (capsule: base) would just touch the hit point; world units.
Ps2Vec collision_push_out(const CollisionQueryShape& shape, const CollisionHit& hit, Ps2Float best, bool capsule);

CollisionResult collision_query_sphere(const LevelCollision& world, const MobyCollisionContext* mobys,
                                       const Ps2Vec& centre, Ps2Float radius, uint32_t flags, uint64_t ignore_flag,
                                       uint64_t ignore_index);
// Note the order: height before radius.
CollisionResult collision_query_capsule(const LevelCollision& world, const MobyCollisionContext* mobys,
                                        const Ps2Vec& base, Ps2Float height, Ps2Float radius, uint32_t flags,
                                        uint64_t ignore_flag, uint64_t ignore_index);

}  // namespace qz::game
