// The collision queries as the moby services offer them: the moby table seen
// through a collision source, the level world of the services context (or
// the empty world, so that only mobys are tested), and query points cleaned
// of exponent-255 lanes first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"

namespace qz::game {

// The positions of joints 0..m-1 (m = min(n, 256)) of the moby's current pose
// in model space; n zero points without class data or for n = 0.
std::vector<Ps2Vec> pose_joint_positions(const formats::MobyBindPose* cls, const formats::MobyAnimState& state,
                                         const formats::MobyFrame* snapshot, uint32_t n);

// A moby as the collision queries see it; a slot beyond the table gives a
// view whose grid state is 2.
MobyCollisionView moby_collision_view(const MobyArray& table, uint64_t slot);

// The live moby table as the collision queries' source.
class MobyTableCollisionSource final : public MobyCollisionSource {
public:
    MobyTableCollisionSource(const MobyArray& table, const MobyClassProvider& classes, const GameState& game)
        : table_(table), classes_(classes), game_(game) {}
    MobyCollisionView moby_collision_view(uint64_t slot) const override;
    // Through the class's animation data and the slot's blend snapshot.
    std::vector<Ps2Vec> moby_pose_points(uint64_t slot, uint32_t n) const override;

private:
    const MobyArray& table_;
    const MobyClassProvider& classes_;
    const GameState& game_;
};

// The moby part's context of a query over a table and the game state's
// shared records (grid, class collision map, pose cache); none without a pose
// cache.
class MobyTableQueryContext {
public:
    MobyTableQueryContext(const MobyArray& table, const MobyClassProvider& classes, const GameState& game);
    const MobyCollisionContext* get() const { return ctx_ ? &*ctx_ : nullptr; }

private:
    MobyTableCollisionSource source_;
    std::optional<MobyCollisionContext> ctx_;
};

// The moby part's context of the queries of a whole step (the hero's): a
// source of its own and the game state's grid, class collision map and pose
// cache, each held for the object's life. A grid written meanwhile is copied
// first (its holder is not alone), so the step keeps walking the grid it
// began with; none without a pose cache.
class HeldMobyQueryContext {
public:
    HeldMobyQueryContext(std::unique_ptr<const MobyCollisionSource> source, const GameState& game);
    HeldMobyQueryContext(const HeldMobyQueryContext&) = delete;
    HeldMobyQueryContext& operator=(const HeldMobyQueryContext&) = delete;
    const MobyCollisionContext* get() const { return ctx_ ? &*ctx_ : nullptr; }

private:
    std::unique_ptr<const MobyCollisionSource> source_;
    SharedSpatialGrid grid_;
    std::shared_ptr<const ClassCollisionMap> class_map_;
    std::shared_ptr<PoseCache> pose_cache_;
    std::optional<MobyCollisionContext> ctx_;
};

// The segment query over the services context's world and the moby table.
CollisionResult collision_segment_query(ServicesContext& ctx, const Ps2Vec& a, const Ps2Vec& b, uint32_t flags,
                                        uint64_t ignore_flag, uint64_t ignore_index);
// The sphere query over the same world and table.
CollisionResult collision_probe_ctx(ServicesContext& ctx, const Ps2Vec& centre, Ps2Float radius, uint32_t flags,
                                    uint64_t ignore_flag, uint64_t ignore_index);

}  // namespace qz::game
