// The vector helpers of the segment query's inner loops, formed with the
// 32-bit console sum (ps2_add32). Each gives the very words of its namesake
// in query_math: the same operations in the same order, and ps2_add32 is
// ps2_add word for word.
#pragma once

#include "qz-formats/src/numerics/ps2_add32.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game::query_math32 {

using formats::ps2_add32;
using formats::ps2_mul;
using formats::ps2_sub32;

constexpr Ps2Vec sub3(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_sub32(a.x, b.x), ps2_sub32(a.y, b.y), ps2_sub32(a.z, b.z), {}};
}
constexpr Ps2Vec add3(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_add32(a.x, b.x), ps2_add32(a.y, b.y), ps2_add32(a.z, b.z), {}};
}
constexpr Ps2Float dot3(const Ps2Vec& a, const Ps2Vec& b) {
    return ps2_add32(ps2_add32(ps2_mul(a.x, b.x), ps2_mul(a.y, b.y)), ps2_mul(a.z, b.z));
}
constexpr Ps2Vec cross3(const Ps2Vec& a, const Ps2Vec& b) {
    return {ps2_sub32(ps2_mul(a.y, b.z), ps2_mul(b.y, a.z)), ps2_sub32(ps2_mul(a.z, b.x), ps2_mul(b.z, a.x)),
            ps2_sub32(ps2_mul(a.x, b.y), ps2_mul(a.y, b.x)), {}};
}
// p + d x t, lane by lane.
constexpr Ps2Vec add_scaled(const Ps2Vec& p, const Ps2Vec& d, Ps2Float t) {
    return {ps2_add32(p.x, ps2_mul(d.x, t)), ps2_add32(p.y, ps2_mul(d.y, t)), ps2_add32(p.z, ps2_mul(d.z, t)), {}};
}

}  // namespace qz::game::query_math32
