// The level collision questions in host floats: the second game's hero and
// camera work in plain f32, the level queries in console floats. A point
// goes in as its f32 bits with denormals flushed to zero; what comes back is
// read through plain_point (an exponent-255 word becomes the largest finite
// float of its sign). Level only: no moby collision, nothing ignored.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::game2 {

using PlainVec3 = std::array<float, 3>;

// The sphere query at centre with radius and the mask's flags; fills out and returns it.
game::CollisionResult& query_sphere_plain(game::CollisionResult& out, const game::CollisionWorld& world,
                                          const PlainVec3& centre, float radius, uint32_t mask);

// The segment query from a to b with the mask's flags; fills out and returns it.
game::CollisionResult& query_segment_plain(game::CollisionResult& out, const game::CollisionWorld& world,
                                           const PlainVec3& a, const PlainVec3& b, uint32_t mask);

// Whether the result touched anything.
inline bool plain_contact(const game::CollisionResult& r) { return r.kind != game::kHitNone; }

// A result's point (contact, push-out) as host floats.
PlainVec3 plain_point(const formats::Ps2Vec& v);

}  // namespace qz::game2
