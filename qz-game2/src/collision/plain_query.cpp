/*
 * Turns a sphere or a segment given in host floats into console floats, puts the question to the
 * level query with a null second argument, and hands the answer back through the caller's result.
 */
#include "qz-game2/src/collision/plain_query.hpp"

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game2 {

game::CollisionResult& query_sphere_plain(game::CollisionResult& out, const game::CollisionWorld& world,
                                          const PlainVec3& centre, float radius, uint32_t mask) {
    // The radius gets the same denormal flush as the centre, so the whole question reaches the
    // query in one number format.
    const formats::Ps2Float r = formats::ps2_flush_zero(game::hv::word(radius));
    out = game::collision_query_sphere(world.level, nullptr, game::hv::flushed(centre), r, mask, 0, 0);
    return out;
}

game::CollisionResult& query_segment_plain(game::CollisionResult& out, const game::CollisionWorld& world,
                                           const PlainVec3& a, const PlainVec3& b, uint32_t mask) {
    out = game::collision_query_segment(world.level, nullptr, game::hv::flushed(a), game::hv::flushed(b), mask, 0,
                                        0);
    return out;
}

PlainVec3 plain_point(const formats::Ps2Vec& v) { return game::hv::point(v); }

}  // namespace qz::game2
