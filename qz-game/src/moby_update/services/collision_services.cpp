/*
 * Answers segment and sphere queries by joining two halves: the level part of the context's
 * collision world, or of the default world when it has none, and a view of the moby table. The
 * view turns a moby record into a collision view and poses its joints on demand. A query context
 * bundles that source with the game state's grid, class collision map and pose cache, and hands
 * out null when there is no pose cache. Query points pass through sanitize3 first; the radius goes
 * on as given.
 */
#include "qz-game/src/moby_update/services/collision_services.hpp"

#include <optional>
#include <utility>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

std::vector<Ps2Vec> pose_joint_positions(const formats::MobyBindPose* cls, const formats::MobyAnimState& state,
                                         const formats::MobyFrame* snapshot, uint32_t n) {
    if (cls == nullptr || n == 0) return std::vector<Ps2Vec>(n);
    const uint32_t m = std::min<uint32_t>(n, 256);
    std::vector<formats::PoseJointList> lists(m);
    // List k holds joints 0 to k, so k = 2 gives {0, 1, 2}. The cap of 256 keeps the highest index
    // at 255, the largest a uint8_t can hold.
    for (uint32_t k = 0; k < m; ++k)
        for (uint32_t j = 0; j <= k; ++j) lists[k].push_back(wrapping_cast<uint8_t>(j));
    return formats::pose_joints_vec(*cls, state, snapshot, lists);
}

MobyCollisionView moby_collision_view(const MobyArray& table, uint64_t slot) {
    MobyCollisionView v;
    if (slot >= table.size()) {
        v.in_grid = kViewBeyondArray;
        return v;
    }
    const MobyRecord& m = table.records[slot];
    v.bounds = m.bounds;
    v.position = {m.position.x, m.position.y, m.position.z, {}};
    // The matrix is stored with four floats to a row; the fourth is left out and w stays zero.
    for (size_t r = 0; r < 3; ++r) at(v.rotation, r) = {m.matrix[4 * r], m.matrix[4 * r + 1], m.matrix[4 * r + 2], {}};
    v.scale = m.scale;
    v.primitive_mask = m.rig_word;
    // The tag fills the high half and the counter the low: tag 2 with counter 5 gives 0x20005. A
    // change in either changes the stamp.
    v.pose_stamp = uint32_t{m.slot_tag} << 16 | m.change_counter;
    v.flags = m.flags;
    v.class_id = m.class_id;
    v.in_grid = m.kept_in_grid;
    return v;
}

MobyCollisionView MobyTableCollisionSource::moby_collision_view(uint64_t slot) const {
    return qz::game::moby_collision_view(table_, slot);
}

std::vector<Ps2Vec> MobyTableCollisionSource::moby_pose_points(uint64_t slot, uint32_t n) const {
    if (slot >= table_.size()) return std::vector<Ps2Vec>(n);
    const MobyRecord& m = table_.records[slot];
    // The snapshot stays null when the slot has no entry or an empty one; otherwise it points into
    // the game state, without a copy.
    const formats::MobyFrame* snapshot = nullptr;
    if (slot < game_.class_anim_slots.size() && game_.class_anim_slots[slot]) snapshot = &*game_.class_anim_slots[slot];
    return pose_joint_positions(classes_.class_data(m.class_id), m.anim, snapshot, n);
}

namespace {

Ps2Vec cleaned(const Ps2Vec& v) { return query_math::sanitize3(v); }

const LevelCollision& services_world(const ServicesContext& ctx) {
    return (ctx.collision_world != nullptr ? *ctx.collision_world : default_collision_world()).level;
}

}  // namespace

MobyTableQueryContext::MobyTableQueryContext(const MobyArray& table, const MobyClassProvider& classes,
                                             const GameState& game)
    : source_(table, classes, game) {
    if (game.pose_cache == nullptr) return;
    std::span<const std::vector<uint16_t>> grid;
    // The span borrows the grid's cells, so the grid must outlive this object. Without a grid the
    // span is empty.
    if (game.spatial_grid != nullptr) grid = game.spatial_grid->cells;
    ctx_.emplace(MobyCollisionContext{source_, grid, game.class_collisions.get(), *game.pose_cache});
}

HeldMobyQueryContext::HeldMobyQueryContext(std::unique_ptr<const MobyCollisionSource> source, const GameState& game)
    : source_(std::move(source)), grid_(game.spatial_grid), class_map_(game.class_collisions),
      pose_cache_(game.pose_cache) {
    // The source is dereferenced once a pose cache exists, so it must not be null then. The
    // members held here keep the span and references in ctx_ alive.
    if (pose_cache_ == nullptr) return;
    std::span<const std::vector<uint16_t>> grid;
    if (grid_ != nullptr) grid = grid_->cells;
    ctx_.emplace(MobyCollisionContext{*source_, grid, class_map_.get(), *pose_cache_});
}

CollisionResult collision_segment_query(ServicesContext& ctx, const Ps2Vec& a, const Ps2Vec& b, uint32_t flags,
                                        uint64_t ignore_flag, uint64_t ignore_index) {
    const MobyTableQueryContext mobys(ctx.table, ctx.classes, ctx.game);
    return collision_query_segment(services_world(ctx), mobys.get(), cleaned(a), cleaned(b), flags, ignore_flag,
                                   ignore_index);
}

CollisionResult collision_probe_ctx(ServicesContext& ctx, const Ps2Vec& centre, Ps2Float radius, uint32_t flags,
                                    uint64_t ignore_flag, uint64_t ignore_index) {
    const MobyTableQueryContext mobys(ctx.table, ctx.classes, ctx.game);
    return collision_query_sphere(services_world(ctx), mobys.get(), cleaned(centre), radius, flags, ignore_flag,
                                  ignore_index);
}

}  // namespace qz::game
