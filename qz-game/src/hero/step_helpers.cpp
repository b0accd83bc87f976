/*
 * Gives the hero's state steps one segment query through the tick's own query object, with a
 * default result when there is no world.
 */
#include "qz-game/src/hero/step_helpers.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"

namespace qz::game::step_helpers {

CollisionResult segment(const HeroTickContext& ctx, const Ps2Vec& a, const Ps2Vec& b, uint32_t flags) {
    if (!ctx.world) return CollisionResult{};
    return collision_query_segment(ctx.world->level, ctx.query, a, b, flags, 0, 0);
}

}  // namespace qz::game::step_helpers
