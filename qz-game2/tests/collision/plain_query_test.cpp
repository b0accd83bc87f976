/*
 * Checks the plain-float collision queries against a small fixture world, calling them with host
 * floats and reading the answers back through plain_contact and plain_point. The segment and
 * sphere tests walk tables of cases whose coordinates are built from the fixture's floor, wall,
 * ledge and ceiling constants, so the expected points follow the geometry. Each case starts with a
 * fresh result, which the query fills in place. The last test covers the number conversion at both
 * ends: tiny inputs going in and out-of-range words coming out.
 */
#include "qz-game2/src/collision/plain_query.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "qz-game2/tests/support/kep2_collision_world.hpp"

namespace {

using qz::game2::PlainVec3;
using qz::game2::plain_contact;
using qz::game2::plain_point;
using qz::game2::query_segment_plain;
using qz::game2::query_sphere_plain;
namespace fx = qz::game2::test;

// One segment from a to b. For a miss, point stays empty and is never compared.
struct PlainSegmentCase {
    const char* name;
    PlainVec3 a, b;
    uint32_t mask;
    bool hit;
    PlainVec3 point;  // within 1e-3
};

TEST(Kep2PlainQuery, SegmentFindsTheFloorAndTheWallAndMissesOpenAir) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const float z = fx::kKep2FloorZ;
    const PlainSegmentCase cases[] = {
        {"down onto the floor", {20, 22, z + 2}, {20, 22, z - 6}, 18, true, {20, 22, z}},
        {"down onto the floor, look-line mask", {20, 22, z + 2}, {20, 22, z - 6}, 180, true, {20, 22, z}},
        {"across into the wall", {30, 22, z + 2}, {46, 22, z + 2}, 180, true, {fx::kKep2WallX, 22, z + 2}},
        // Hit from behind: every mask here is two-sided.
        {"into the wall from its back", {46, 30, z + 3}, {34, 30, z + 3}, 20, true, {fx::kKep2WallX, 30, z + 3}},
        {"up into the low roof", {10, 22, z + 1}, {10, 22, z + 22}, 180, true, {10, 22, fx::kKep2CeilingZ}},
        {"the ledge, not the floor below it", {20, 50, z + 12}, {20, 50, z - 8}, 18, true,
         {20, 50, fx::kKep2LedgeZ}},
        {"over the pit", {20, 60, z + 12}, {20, 60, z - 8}, 18, false, {}},
        {"open air above the floor", {20, 22, z + 1}, {30, 30, z + 1}, 180, false, {}},
    };
    for (const PlainSegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        qz::game::CollisionResult r;
        r.kind = 7;  // overwritten whatever the answer
        const qz::game::CollisionResult& back = query_segment_plain(r, world, c.a, c.b, c.mask);
        EXPECT_EQ(&back, &r);
        // A wrong hit flag ends the whole test, later cases included, because the checks below
        // depend on it.
        ASSERT_EQ(plain_contact(r), c.hit);
        if (!c.hit) {
            // A miss must still write the result: the 7 set above may not survive.
            EXPECT_EQ(r.kind, qz::game::kHitNone);
            continue;
        }
        EXPECT_EQ(r.kind, qz::game::kHitLevel);
        const PlainVec3 p = plain_point(r.point);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[size_t(k)], c.point[size_t(k)], 1e-3f) << k;
    }
}

struct PlainSphereCase {
    const char* name;
    PlainVec3 centre;
    float radius;
    bool hit;
    // The centre after the push, not the offset: a radius 1 sphere centred 0.5 above the floor is
    // expected at 1.0 above it.
    PlainVec3 push_out;  // within 2e-3
};

TEST(Kep2PlainQuery, SphereIsPushedOutOfTheFloorAndTheWall) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    const float z = fx::kKep2FloorZ;
    // The last row leaves a gap of 0.05 (height 1.05, radius 1), so a query that reports near
    // misses as contacts fails here.
    const PlainSphereCase cases[] = {
        {"sunk into the floor", {20, 22, z + 0.5f}, 1.0f, true, {20, 22, z + 1.0f}},
        {"against the wall", {39.5f, 22, z + 2}, 1.0f, true, {39.0f, 22, z + 2}},
        {"clear of everything", {20, 22, z + 2}, 1.0f, false, {}},
        {"just out of reach of the floor", {20, 22, z + 1.05f}, 1.0f, false, {}},
    };
    for (const PlainSphereCase& c : cases) {
        SCOPED_TRACE(c.name);
        qz::game::CollisionResult r;
        query_sphere_plain(r, world, c.centre, c.radius, 20);
        ASSERT_EQ(plain_contact(r), c.hit);
        // Without contact there is no push-out to compare.
        if (!c.hit) continue;
        EXPECT_EQ(r.has_push_out, 1u);
        const PlainVec3 p = plain_point(r.push_out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[size_t(k)], c.push_out[size_t(k)], 2e-3f) << k;
    }
}

TEST(Kep2PlainQuery, DenormalsGoInAsZeroAndUnboundedWordsComeBackFinite) {
    const qz::game::CollisionWorld world = fx::kep2_collision_world();
    // A denormal radius is no radius: the same answer as zero.
    qz::game::CollisionResult tiny, zero;
    // FLT_MIN is the smallest normal float, so a quarter of it is denormal but not zero. The
    // centre lies exactly on the floor plane.
    query_sphere_plain(tiny, world, {20, 22, fx::kKep2FloorZ}, FLT_MIN / 4.0f, 20);
    query_sphere_plain(zero, world, {20, 22, fx::kKep2FloorZ}, 0.0f, 20);
    EXPECT_EQ(tiny, zero);
    // Read as IEEE floats, both words are NaN. The expected values are the largest finite floats,
    // with the sign bit kept, and 1.5 passes through unchanged.
    const qz::formats::Ps2Float big{0x7F800001u}, small{0xFFFFFFFFu};
    const PlainVec3 p = plain_point({big, small, qz::formats::Ps2Float::from_host(1.5f), {}});
    EXPECT_EQ(p[0], FLT_MAX);
    EXPECT_EQ(p[1], -FLT_MAX);
    EXPECT_EQ(p[2], 1.5f);
}

}  // namespace
