/*
 * Wraps the level collision queries so that the movement code can stay in plain host floats.
 * Points, heights and radii become console floats on the way in, and hits come back as the query
 * returned them. The normal helper reads a hit's console floats back and makes them unit length,
 * which the slope function relies on.
 */
#include "qz-game2/src/hero/physics/plain_queries.hpp"

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/physics/collision.hpp"

namespace qz::game2 {

namespace {

formats::Ps2Float kep2_query_float(float f) { return formats::ps2_flush_zero(formats::Ps2Float::from_host(f)); }

}  // namespace

formats::Ps2Vec kep2_to_query(const Kep2Vec3& v) {
    return {kep2_query_float(v[0]), kep2_query_float(v[1]), kep2_query_float(v[2]), {}};
}

float kep2_host_float(formats::Ps2Float v) { return formats::ps2_to_ieee(formats::ps2_flush_zero(v)).to_host(); }

Kep2Vec3 kep2_from_query(const formats::Ps2Vec& v) {
    return {kep2_host_float(v.x), kep2_host_float(v.y), kep2_host_float(v.z)};
}

game::CollisionResult capsule_query_plain(const game::CollisionWorld& world, const Kep2Vec3& point, float height,
                                          float radius, uint32_t flags) {
    return game::collision_query_capsule(world.level, nullptr, kep2_to_query(point), kep2_query_float(height),
                                         kep2_query_float(radius), flags, 0, 0);
}

game::CollisionResult kep2_segment_query(const game::CollisionWorld& world, const Kep2Vec3& a, const Kep2Vec3& b,
                                         uint32_t mask) {
    return game::collision_query_segment(world.level, nullptr, kep2_to_query(a), kep2_to_query(b), mask, 0, 0);
}

game::CollisionResult kep2_hero_sphere_query(const game::CollisionWorld& world, const Kep2Vec3& centre, float radius) {
    return game::hero_section_sphere_query(world, kep2_to_query(centre), kep2_query_float(radius));
}

Kep2Vec3 kep2_hit_normal(const game::CollisionResult& r) {
    const Kep2Vec3 n = kep2_from_query(r.normal);
    const float length = game::host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero normal would divide by zero here; the negated test would also catch a NaN length.
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {n[0] / length, n[1] / length, n[2] / length};
}

float kep2_slope_of(const Kep2Vec3& n) {
    // Straight up gives 0 and a vertical wall about 1.57. A normal of (0.707, 0, 0.707) gives
    // 0.785, still below kKep2WallSlope, and one pointing downward gives more than 1.57.
    return game::host::atan2_f32(game::host::sqrt_f32(n[0] * n[0] + n[1] * n[1]), n[2]);
}

}  // namespace qz::game2
