// The per-triangle tests of the sphere and capsule queries: the point of a
// triangle nearest to a sphere's centre or to a vertical capsule's axis,
// accepted when its squared distance is not above the best so far. All
// points are relative to one origin in query units; only flag 0x10 (two
// sided) is read.
#pragma once

#include <cstdint>

#include "qz-formats/src/level/collision.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game {

struct TriangleTest {
    bool hit = false;
    Ps2Vec point{};  // the nearest point of the triangle, relative to A
    Ps2Float distance_squared{};
    Ps2Vec normal{};  // AC x AB
    Ps2Vec ab{}, ac{};
};

TriangleTest collision_sphere_triangle(uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a, const Ps2Vec& b,
                                       const Ps2Vec& c, Ps2Float best);
// The capsule's axis runs from base to base + (0, 0, height).
TriangleTest collision_capsule_triangle(uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                                        const Ps2Vec& b, const Ps2Vec& c, Ps2Float best);
// The same tests for a face whose frame (AB, AC, AC x AB, AC - AB) a level
// leaf keeps from the load: the stored frame holds the very words the tests
// above form from A, B and C, so the results are theirs, word for word.
TriangleTest collision_sphere_triangle_framed(uint32_t flags, const Ps2Vec& centre, const Ps2Vec& a,
                                              const formats::CollisionFaceFrame& frame, Ps2Float best);
TriangleTest collision_capsule_triangle_framed(uint32_t flags, const Ps2Vec& base, Ps2Float height, const Ps2Vec& a,
                                               const formats::CollisionFaceFrame& frame, Ps2Float best);

struct ClosestOnTriangle {
    bool hit = false;
    Ps2Vec point{};
    Ps2Float distance_squared{};
};
// p is the query's projection on the triangle's plane, all relative to A.
ClosestOnTriangle collision_closest_on_triangle(const Ps2Vec& p, Ps2Float plane_distance_squared,
                                                const Ps2Vec& query, const Ps2Vec& ab, const Ps2Vec& ac,
                                                const Ps2Vec& n, Ps2Float best);
// The point of segment start..end nearest to p.
Ps2Vec collision_closest_on_segment(const Ps2Vec& p, const Ps2Vec& start, const Ps2Vec& end);

struct CapsuleAxisFrame {
    Ps2Vec base{};  // relative to A
    Ps2Float height{};
    Ps2Vec n{};
    Ps2Float nn{};
};
struct CapsuleAxisPoint {
    Ps2Vec point{};
    Ps2Vec offset{};  // to the triangle's plane
};
CapsuleAxisPoint collision_capsule_axis_point(const CapsuleAxisFrame& frame, Ps2Float z);

}  // namespace qz::game
