/*
 * Turns a triangle hit into the result handed to callers. The first step builds a hit with
 * absolute corners from a triangle stored relative to an origin. The second scales the point and
 * corners, cleans the vectors and converts the measure to a host float. Scaling by 1/1024 takes a
 * shortcut on the exponent bits.
 */
#include "qz-game/src/collision_query/collision_result.hpp"

#include "qz-game/src/collision_query/query_math32.hpp"

namespace qz::game {

using namespace query_math;
namespace q32 = query_math32;

CollisionHit collision_hit_from_triangle(uint32_t surface, const Ps2Vec& p, const Ps2Vec& n, const Ps2Vec& a,
                                         const Ps2Vec& ab, const Ps2Vec& ac, const Ps2Vec& origin, uint64_t kind,
                                         uint64_t moby_index) {
    CollisionHit hit;
    hit.kind = kind;
    hit.moby_index = moby_index;
    hit.sub_kind = 0;
    hit.primitive_index = 0;
    // Keeps the low byte and sets bit 12: 0x2A5 becomes 0x10A5.
    hit.surface_word = (surface & 0xFFu) | 0x1000u;
    // The corner must be made absolute first, because the point and the other two corners are
    // offsets from it.
    hit.a = q32::add3(a, origin);
    hit.point = q32::add3(p, hit.a);
    hit.b = q32::add3(ab, hit.a);
    hit.c = q32::add3(ac, hit.a);
    hit.normal = n;
    hit.normal.w = {};
    return hit;
}

namespace {

// sanitize3(mul3(v, 1 / 1024)) by the exponent alone: the significand times
// 1.0 is itself, so each product is the lane with its exponent lowered by 10,
// or a zero of its sign from an exponent of 10 down; an exponent of at most
// 245 is never sanitised.
Ps2Float result_unscaled(Ps2Float v) {
    // 2048.0 has exponent 138, lowered to 128, which is 2.0. The test also keeps the subtraction
    // from borrowing into the sign bit.
    return v.exponent() > 10 ? Ps2Float{v.bits - (10u << 23)} : Ps2Float{v.bits & formats::ps2::kSign};
}
Ps2Vec result_scaled3(const Ps2Vec& v, Ps2Float scale) {
    // The shortcut holds for this one scale, so it is chosen by exact bits; other scales take the
    // full multiplication.
    if (scale.bits != kUnscale.bits) return sanitize3(mul3(v, scale));
    return {result_unscaled(v.x), result_unscaled(v.y), result_unscaled(v.z), {}};
}

}  // namespace

std::array<Ps2Vec, 3> collision_scale_points(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c, Ps2Float scale) {
    return {result_scaled3(a, scale), result_scaled3(b, scale), result_scaled3(c, scale)};
}

CollisionResult collision_result_from_hit(const CollisionHit& hit, Ps2Float measure,
                                          const std::optional<Ps2Vec>& push_out, Ps2Float scale) {
    CollisionResult r;
    r.kind = hit.kind;
    r.moby_index = hit.moby_index;
    r.sub_kind = hit.sub_kind;
    r.primitive_index = hit.primitive_index;
    r.surface_word = hit.surface_word;
    r.point = result_scaled3(hit.point, scale);
    const auto abc = collision_scale_points(hit.a, hit.b, hit.c, scale);
    r.a = abc[0];
    r.b = abc[1];
    r.c = abc[2];
    // The normal is a direction, so it is not scaled with the points.
    r.normal = sanitize3(hit.normal);
    r.measure = formats::ps2_to_ieee(measure);
    if (push_out) {
        r.has_push_out = 1;
        // The push-out is copied without `scale`, unlike the point and corners. With no push-out,
        // both fields keep their defaults.
        r.push_out = sanitize3(*push_out);
    }
    return r;
}

}  // namespace qz::game
