// The level segment query: walking in a straight line from a to b, what is
// hit first? The level's triangles are tested cell by cell along the
// segment, then, with a moby context, the mobys' collision (the moby part).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/level_cells.hpp"

namespace qz::game {

struct MobyCollisionContext;

// Whether both ends lie inside the world box [0, 1024) on every axis.
bool collision_segment_in_world(const Ps2Vec& a, const Ps2Vec& b);

// The cells the segment between the scaled ends enters, in order of entry
// fraction; none when the ends truncate to the same integer point.
std::optional<std::vector<CollisionCellCrossing>> collision_segment_cells(const Ps2Vec& a_scaled,
                                                                          const Ps2Vec& b_scaled);
// The same into a buffer; false (and the buffer empty) for the short segment.
bool collision_segment_cells_into(const Ps2Vec& a_scaled, const Ps2Vec& b_scaled,
                                  std::vector<CollisionCellCrossing>& out);

struct SegmentTriangleTest {
    bool hit = false;
    Ps2Float t{};
    Ps2Vec p{};   // the crossing point, relative to A
    Ps2Vec n{};   // AC x AB
    Ps2Vec ab{}, ac{};
};
// The segment start..end (delta = end - start) against triangle A, B, C, all
// relative to one origin; a hit must be strictly nearer than best.
SegmentTriangleTest collision_segment_triangle(uint32_t flags, const Ps2Vec& delta, const Ps2Vec& start,
                                               const Ps2Vec& end, const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c,
                                               Ps2Float best);

// The nearest hit between a and b (world units). The ignore flag and index go
// to the moby part, which skips that slot when the flag is 1.
CollisionResult collision_query_segment(const LevelCollision& world, const MobyCollisionContext* mobys,
                                        const Ps2Vec& a, const Ps2Vec& b, uint32_t flags, uint64_t ignore_flag,
                                        uint64_t ignore_index);

// The height (world units) at which the level alone stops the segment a to
// b: the z of collision_query_segment's point with no moby context, worked
// out without the rest of the result; none where that query finds nothing.
std::optional<Ps2Float> collision_query_segment_height(const LevelCollision& world, const Ps2Vec& a, const Ps2Vec& b,
                                                       uint32_t flags);

// The ground probe the particle emitter holds: a level-only segment query
// with flags 0x12; no world means no hit.
struct SegmentHitPoint {
    uint32_t found = 0;
    Ps2Vec point{};
    friend bool operator==(const SegmentHitPoint&, const SegmentHitPoint&) = default;
};
class WorldSegmentHitPoint {
public:
    explicit WorldSegmentHitPoint(std::shared_ptr<const LevelCollision> world = {}) : world_(std::move(world)) {}
    // Entry 0 takes the ends by value, entry 1 by reference; identical in effect.
    SegmentHitPoint entry0(Ps2Vec a, Ps2Vec b) const { return world_segment_hit_point(world_.get(), a, b); }
    SegmentHitPoint entry1(const Ps2Vec& a, const Ps2Vec& b) const {
        return world_segment_hit_point(world_.get(), a, b);
    }
    static SegmentHitPoint world_segment_hit_point(const LevelCollision* world, const Ps2Vec& a, const Ps2Vec& b);

private:
    std::shared_ptr<const LevelCollision> world_;
};

}  // namespace qz::game
