// The level collision queries as the second game's hero asks them: host
// floats in, the built console-float queries in between (no moby set, no
// further filters), host floats out.
#pragma once

#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

// The query mask of the look-ahead probes, and of walls and the ground.
inline constexpr uint32_t kKep2ProbeMask = 4;
inline constexpr uint32_t kKep2WallMask = 2;
// The flags of the hero's capsule push-outs.
inline constexpr uint32_t kKep2CapsuleFlags = 36;

// A host float vector handed to a console query: the bits as they are, a
// denormal flushed to a zero of its sign.
formats::Ps2Vec kep2_to_query(const Kep2Vec3& v);
// A console float read as a host float: a zero exponent gives a zero of its
// sign, the exponent 255 the largest finite float of its sign.
float kep2_host_float(formats::Ps2Float v);
// A query's vector read back, each lane through kep2_host_float.
Kep2Vec3 kep2_from_query(const formats::Ps2Vec& v);

// The capsule from `point` up by `height`, of `radius` (height before radius).
game::CollisionResult capsule_query_plain(const game::CollisionWorld& world, const Kep2Vec3& point, float height,
                                          float radius, uint32_t flags);
// The nearest hit between a and b.
game::CollisionResult kep2_segment_query(const game::CollisionWorld& world, const Kep2Vec3& a, const Kep2Vec3& b,
                                         uint32_t mask);
// The sphere against the level's hero collision section.
game::CollisionResult kep2_hero_sphere_query(const game::CollisionWorld& world, const Kep2Vec3& centre, float radius);

inline bool kep2_hit(const game::CollisionResult& r) { return r.kind != game::kHitNone; }
// A hit's normal made a unit vector; a zero normal gives the zero vector.
Kep2Vec3 kep2_hit_normal(const game::CollisionResult& r);
// The surface's material: the low 5 bits of its word.
inline int32_t kep2_hit_material(const game::CollisionResult& r) { return static_cast<int32_t>(r.surface_word & 31u); }

// The angle of a unit normal from straight up.
float kep2_slope_of(const Kep2Vec3& n);
// Surfaces steeper than 50 degrees are walls.
inline constexpr float kKep2WallSlope = 0.8726647f;

}  // namespace qz::game2
