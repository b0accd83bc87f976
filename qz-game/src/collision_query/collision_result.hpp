// The answer of every collision query and the arithmetic rules they share.
//
// Inside the queries coordinates are query units: world units times 1024,
// with the level cells 4 world units (4096 query units) on a side. Every
// value is a console float and every operation a console operation; the
// early-out and tie rules compare raw bit patterns, so the order of each sum
// and the exact comparison used are part of the result.
//
// Vectors are Ps2Vec with the fourth lane unused (kept at zero).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::game {

// The query flag word: one meaning in every query.
namespace query_flags {
// The level geometry is not tested; in the segment query's moby part only
// mobys whose flags carry 0x4000 are tested.
inline constexpr uint32_t kSkipLevel = 0x1;
// Moby parts: class meshes only, no primitives.
inline constexpr uint32_t kMeshesOnly = 0x2;
// Moby parts: the class's first primitive set and pose count (else the second).
inline constexpr uint32_t kFirstSet = 0x4;
// Segment query's moby part: only mobys whose flags carry 0x4000.
inline constexpr uint32_t kDamageableOnly = 0x8;
// Triangles are hit from either side.
inline constexpr uint32_t kTwoSided = 0x10;
// Triangles whose surface id equals flag bits 8-12 are ignored.
inline constexpr uint32_t kSkipSurfaceId = 0x20;
// Triangles whose surface byte has bit 7 set are ignored.
inline constexpr uint32_t kSkipMarked = 0x80;
}  // namespace query_flags

inline constexpr uint64_t kHitLevel = 0;
inline constexpr uint64_t kHitMoby = 1;
inline constexpr uint64_t kHitNone = 2;

// The working hit record, in query units.
struct CollisionHit {
    uint64_t kind = kHitNone;        // 0 level triangle, 1 moby, 2 none
    uint64_t moby_index = 0;         // slot of the struck moby (kind 1)
    uint64_t sub_kind = 0;           // 0 triangle, 1 moby collision primitive
    uint64_t primitive_index = 0;    // sub-kind 1 only
    uint32_t surface_word = 0;       // triangle: surface byte | 0x1000; primitive j: -(16 + 32 j)
    Ps2Vec point{};                  // absolute query units
    Ps2Vec normal{};                 // (C - A) x (B - A), not normalised
    Ps2Vec a{}, b{}, c{};            // the struck triangle, absolute query units

    friend bool operator==(const CollisionHit&, const CollisionHit&) = default;
};

// What the queries hand back, in world units.
struct CollisionResult {
    uint64_t kind = kHitNone;  // 0 level, 1 moby, 2 no hit (then nothing else is meaningful)
    uint64_t moby_index = 0;
    uint64_t sub_kind = 0;
    uint64_t primitive_index = 0;
    uint32_t has_push_out = 0;  // 1 for sphere and capsule hits
    Ps2Vec push_out{};
    uint32_t surface_word = 0;
    Ps2Vec point{};
    Ps2Vec normal{};  // copied unscaled: its magnitude is in query units squared
    Ps2Vec a{}, b{}, c{};
    // Segment query: the hit fraction along a to b. Sphere and capsule: the
    // final best squared distance, query units.
    Ps2Float measure{};

    friend bool operator==(const CollisionResult&, const CollisionResult&) = default;
};

// One cell entered by a segment: the entry fraction along it and the cell.
struct CollisionCellCrossing {
    Ps2Float t{};
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const CollisionCellCrossing&, const CollisionCellCrossing&) = default;
};

// ---- The shared arithmetic rules -----------------------------------------

namespace query_math {
inline constexpr Ps2Float kZero{0x00000000u};
inline constexpr Ps2Float kOne{0x3F800000u};
inline constexpr Ps2Float kWorldSize{0x44800000u};  // 1024.0
inline constexpr Ps2Float kUnscale{0x3A800000u};    // 1 / 1024
inline constexpr Ps2Float kShrink{0x3F7FDF3Bu};     // 0.9995, the best-distance shrink
}  // namespace query_math

// x 1024 on the exponent: a zero exponent gives a zero of the sign, an
// exponent field of 246 or more saturates to the sign with every other bit set.
constexpr Ps2Float scale_to_query_units(Ps2Float v) {
    const uint32_t e = v.exponent();
    if (e == 0) return {v.bits & formats::ps2::kSign};
    if (e >= 246) return {v.bits | formats::ps2::kMagnitude};
    return {v.bits + (10u << 23)};
}
constexpr Ps2Vec scale_to_query_units(const Ps2Vec& v) {
    return {scale_to_query_units(v.x), scale_to_query_units(v.y), scale_to_query_units(v.z), {}};
}

namespace query_math {

// The sign bit of the raw pattern (a negative zero counts as negative).
constexpr bool sign_set(Ps2Float v) { return (v.bits & formats::ps2::kSign) != 0; }
// The pattern read as a signed 32-bit integer.
constexpr int32_t signed_pattern(Ps2Float v) { return wrapping_cast<int32_t>(v.bits); }

// Sign-magnitude comparisons: a value below, or above, another.
constexpr bool sm_less(Ps2Float a, Ps2Float b) { return formats::ps2_order_value(a) < formats::ps2_order_value(b); }
// v limited to at most hi, or raised to at least lo (sign-magnitude order).
constexpr Ps2Float sm_at_most(Ps2Float v, Ps2Float hi) { return sm_less(hi, v) ? hi : v; }
constexpr Ps2Float sm_at_least(Ps2Float v, Ps2Float lo) { return sm_less(v, lo) ? lo : v; }
// The smaller and the larger of a pair: a first unless b is strictly smaller.
struct SmPair {
    Ps2Float lo, hi;
};
constexpr SmPair sm_order(Ps2Float a, Ps2Float b) { return sm_less(b, a) ? SmPair{b, a} : SmPair{a, b}; }

// A negative value whose exponent field is not 0 becomes +0; zeros keep their sign.
constexpr Ps2Float negative_to_zero(Ps2Float v) { return v.negative() && v.exponent() != 0 ? query_math::kZero : v; }
// v limited to at most 1.0, comparing signed patterns.
constexpr Ps2Float at_most_one(Ps2Float v) {
    return signed_pattern(v) > signed_pattern(query_math::kOne) ? query_math::kOne : v;
}
// The fraction clamp of the segment tests: 0 + t, a negative non-zero result
// taken as 0, then limited to 1.0.
constexpr Ps2Float clamp_fraction(Ps2Float t) {
    return at_most_one(negative_to_zero(formats::ps2_add(query_math::kZero, t)));
}

// ((x product + y product) + z product); the console product already flushes
// a zero-exponent result to a zero of its sign.
constexpr Ps2Float dot3(const Ps2Vec& a, const Ps2Vec& b) { return formats::ps2_dot3(a, b); }
constexpr Ps2Vec sub3(const Ps2Vec& a, const Ps2Vec& b) {
    return {formats::ps2_sub(a.x, b.x), formats::ps2_sub(a.y, b.y), formats::ps2_sub(a.z, b.z), {}};
}
constexpr Ps2Vec add3(const Ps2Vec& a, const Ps2Vec& b) {
    return {formats::ps2_add(a.x, b.x), formats::ps2_add(a.y, b.y), formats::ps2_add(a.z, b.z), {}};
}
constexpr Ps2Vec mul3(const Ps2Vec& a, Ps2Float s) {
    return {formats::ps2_mul(a.x, s), formats::ps2_mul(a.y, s), formats::ps2_mul(a.z, s), {}};
}
constexpr Ps2Vec cross3(const Ps2Vec& a, const Ps2Vec& b) {
    Ps2Vec c = formats::ps2_cross(a, b);
    c.w = {};
    return c;
}
// Every lane whose exponent field is 255 becomes the largest finite float of its sign.
constexpr Ps2Vec sanitize3(const Ps2Vec& v) {
    return {formats::ps2_to_ieee(v.x), formats::ps2_to_ieee(v.y), formats::ps2_to_ieee(v.z), {}};
}

}  // namespace query_math

// p + d x t: a console product per lane, then a console add.
constexpr Ps2Vec ps2_vec3_add_scaled(const Ps2Vec& p, const Ps2Vec& d, Ps2Float t) {
    return query_math::add3(p, query_math::mul3(d, t));
}

// ---- Building hits and results --------------------------------------------

// A triangle hit: A, point, B and C made absolute (A + origin first, then
// p, AB and AC added to it, lane by lane); surface word = byte | 0x1000.
CollisionHit collision_hit_from_triangle(uint32_t surface, const Ps2Vec& p, const Ps2Vec& n, const Ps2Vec& a,
                                         const Ps2Vec& ab, const Ps2Vec& ac, const Ps2Vec& origin, uint64_t kind,
                                         uint64_t moby_index);

// The three vertices times the result scale (console products), sanitised.
std::array<Ps2Vec, 3> collision_scale_points(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c, Ps2Float scale);

// The result of a hit: point and vertices times scale, the normal copied,
// every exponent-255 float sanitised; with a push-out (already in world
// units) has push-out is 1.
CollisionResult collision_result_from_hit(const CollisionHit& hit, Ps2Float measure,
                                          const std::optional<Ps2Vec>& push_out, Ps2Float scale);

}  // namespace qz::game
