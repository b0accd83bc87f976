/*
 * Checks the thin layer between the hero's host floats and the collision queries: the conversion
 * of vectors both ways, segment, capsule and sphere queries, and the helpers that read a result.
 * The geometry tests cast into the shared test world, whose floor lies at z 58, wall at y 60 and
 * pit floor at z 50, and compare points, normals and materials with values worked out by hand. A
 * result has to pass kep2_hit before its point or push-out is read.
 */
#include "qz-game2/src/hero/physics/plain_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-game2/tests/support/kep2_hero_world.hpp"

namespace qz::game2 {
namespace {

using formats::Ps2Float;

TEST(Kep2PlainQueries, HostFloatsInAndOut) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    const formats::Ps2Vec q = kep2_to_query({denormal, -denormal, 1.5f});
    EXPECT_EQ(q.x.bits, 0u) << "a denormal is a zero of its sign";
    EXPECT_EQ(q.y.bits, 0x80000000u);
    EXPECT_EQ(q.z.bits, Ps2Float::from_host(1.5f).bits) << "the bits as they are";
    EXPECT_EQ(q.w.bits, 0u);
    // The first two patterns are NaNs on an IEEE host but huge ordinary numbers on the PS2, which
    // has no NaN or infinity. They have to come back as the largest host float of their sign, or
    // later arithmetic would spread the NaN.
    const Kep2Vec3 back = kep2_from_query({Ps2Float{0x7FFFFFFFu}, Ps2Float{0xFF800001u}, Ps2Float::from_host(-2.0f), {}});
    EXPECT_EQ(back[0], std::numeric_limits<float>::max());
    EXPECT_EQ(back[1], -std::numeric_limits<float>::max());
    EXPECT_EQ(back[2], -2.0f);
}

TEST(Kep2PlainQueries, SegmentsOnTheFloorAndTheWall) {
    const game::CollisionWorld world = test::kep2_hero_world();
    struct Case {
        const char* what;
        Kep2Vec3 a, b;
        uint32_t mask;
        bool hit;
        Kep2Vec3 point, normal;
        int32_t material;
    };
    const Case cases[] = {
        {"down on the floor", {60, 50, 60.2f}, {60, 50, 10}, kKep2WallMask, true, {60, 50, 58}, {0, 0, 1}, 1},
        {"down on the step", {42, 42, 60.2f}, {42, 42, 10}, kKep2WallMask, true, {42, 42, 58.25f}, {0, 0, 1}, 1},
        {"down into the pit", {130, 50, 60.2f}, {130, 50, 10}, kKep2WallMask, true, {130, 50, 50}, {0, 0, 1}, 3},
        {"into the wall", {60, 55, 60}, {60, 65, 60}, kKep2WallMask, true, {60, 60, 60}, {0, -1, 0}, 1},
        {"into the wall low", {61, 59.4f, 58.2f}, {61, 60.1f, 58.2f}, kKep2WallMask, true, {61, 60, 58.2f}, {0, -1, 0}, 1},
        {"look-ahead mask", {60, 50, 58.3f}, {60, 50, 57.65f}, kKep2ProbeMask, true, {60, 50, 58}, {0, 0, 1}, 1},
        {"above the wall", {60, 55, 67}, {60, 65, 67}, kKep2WallMask, false, {}, {}, 0},
        {"up into the ceiling", {154, 62, 51}, {154, 62, 57}, kKep2WallMask, true, {154, 62, 55}, {0, 0, -1}, 0},
        {"short of the floor", {60, 50, 60}, {60, 50, 58.5f}, kKep2WallMask, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const game::CollisionResult r = kep2_segment_query(world, c.a, c.b, c.mask);
        ASSERT_EQ(kep2_hit(r), c.hit) << c.what;
        // A miss has no point, normal or material to compare, so the columns of such rows are not
        // read.
        if (!c.hit) continue;
        const Kep2Vec3 p = kep2_from_query(r.point);
        const Kep2Vec3 n = kep2_hit_normal(r);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], c.point[k], 2e-3) << c.what << " point " << k;
            EXPECT_NEAR(n[k], c.normal[k], 1e-6) << c.what << " normal " << k;
        }
        EXPECT_EQ(kep2_hit_material(r), c.material) << c.what;
        // Steepness goes by the signed z of the normal, so the ceiling with z -1 counts as
        // wall-like just as the upright wall with z 0 does; the floors with z 1 do not.
        EXPECT_EQ(kep2_slope_of(n) > kKep2WallSlope, c.normal[2] < 0.5f) << c.what;
    }
}

TEST(Kep2PlainQueries, CapsulePushesOutOfTheFloorAndTheWall) {
    const game::CollisionWorld world = test::kep2_hero_world();
    struct Case {
        const char* what;
        Kep2Vec3 base;
        float height, radius;
        bool hit;
        Kep2Vec3 out;
    };
    // The push-out is the new place of the base, not an offset. Sunk in the floor it is 58 + 0.45
    // = 58.45, against the wall 60 - 0.45 = 59.55, and the other two coordinates stay as they
    // were.
    const Case cases[] = {
        {"sunk in the floor", {60, 50, 58.3f}, 0.1f, 0.45f, true, {60, 50, 58.45f}},
        {"against the wall", {60, 59.7f, 60}, 0.1f, 0.45f, true, {60, 59.55f, 60}},
        {"in the open", {60, 50, 62}, 0.1f, 0.45f, false, {}},
        {"on the pit floor", {130, 50, 50.2f}, 0.1f, 0.45f, true, {130, 50, 50.45f}},
        // Flags 36 pass over surface id 0.
        {"into the surface-0 ceiling", {154, 62, 54.4f}, 0.1f, 0.45f, false, {}},
        {"above the wall", {60, 59.7f, 66.6f}, 0.1f, 0.45f, false, {}},
    };
    for (const Case& c : cases) {
        const game::CollisionResult r = capsule_query_plain(world, c.base, c.height, c.radius, kKep2CapsuleFlags);
        ASSERT_EQ(kep2_hit(r), c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_EQ(r.has_push_out, 1u) << c.what;
        const Kep2Vec3 out = kep2_from_query(r.push_out);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 2e-3) << c.what << " " << k;
    }
    // Height before radius: a capsule of radius 0.1 swept up by 0.45 stays
    // clear of a floor 0.3 below its base.
    EXPECT_FALSE(kep2_hit(capsule_query_plain(world, {60, 50, 58.3f}, 0.45f, 0.1f, kKep2CapsuleFlags)));
}

TEST(Kep2PlainQueries, NoHeroSectionNoSphereHit) {
    const game::CollisionWorld world = test::kep2_hero_world();
    // The sphere reaches 0.25 below the floor, so the miss shows that this query does not take
    // ordinary level surfaces for hits.
    EXPECT_FALSE(kep2_hit(kep2_hero_sphere_query(world, {60, 50, 58.2f}, 0.45f)));
}

TEST(Kep2PlainQueries, ZeroNormalIsTheZeroVector) {
    game::CollisionResult r;
    // Marked as a hit while the normal is left unset. Dividing by its zero length would give NaN,
    // which is not equal to 0 and would fail the check.
    r.kind = game::kHitLevel;
    EXPECT_EQ(kep2_hit_normal(r), (Kep2Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace qz::game2
