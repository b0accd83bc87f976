#include "qz-game/src/collision_query/shape_query.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/collision_query/triangle_tests.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using test::f32;
using test::host;
using test::LevelBuilder;
using test::vec;

// A floor at z = 8 over cells (8..12, 8..12).
formats::LevelCollision floor_level() {
    LevelBuilder b;
    b.floor(8, 12, 8, 12, 8);
    return b.build();
}

TEST(CollisionQuerySphere, BestDistanceStartsShrunk) {
    const formats::LevelCollision level = floor_level();
    struct Case {
        const char* what;
        Ps2Vec centre;
        float radius;
        uint64_t kind;
    };
    const Case cases[] = {
        {"exactly one radius above", vec(42, 42, 9), 1, kHitNone},
        {"0.9998 above: its square is above 0.9995", vec(42, 42, 8.9998f), 1, kHitNone},
        {"0.9997 above", vec(42, 42, 8.9997f), 1, kHitLevel},
        {"box below 0", vec(0.5f, 42, 9), 1, kHitNone},
        {"box reaching 1024", vec(1023.5f, 42, 9), 1, kHitNone},
        {"radius 0", vec(42, 42, 8.5f), 0, kHitNone},
        {"negative radius", vec(42, 42, 8.5f), -1, kHitNone},
        {"below the one-sided floor", vec(42, 42, 7.5f), 1, kHitNone},
    };
    for (const Case& c : cases) {
        const CollisionResult r = collision_query_sphere(level, nullptr, c.centre, f32(c.radius), 0, 0, 0);
        EXPECT_EQ(r.kind, c.kind) << c.what;
    }
    // Two-sided, the floor is found from below as well.
    EXPECT_EQ(collision_query_sphere(level, nullptr, vec(42, 42, 7.5f), f32(1), 0x10, 0, 0).kind, kHitLevel);
}

// Which shapes a query takes: a radius and, for a capsule, a height whose
// bit patterns are above 0 (a negative zero is not), and a box inside the
// world's [0, 1024) on every axis.
TEST(CollisionShapeSetup, ValidShapes) {
    struct Case {
        const char* what;
        Ps2Vec centre;
        Ps2Float radius;
        bool capsule;
        Ps2Float height;
        bool valid;
    };
    const Ps2Float tiny{0x00800000};  // the smallest normal float
    const Case cases[] = {
        {"a sphere", vec(42, 42, 9), f32(1), false, {}, true},
        {"radius +0", vec(42, 42, 9), Ps2Float{0}, false, {}, false},
        {"radius -0", vec(42, 42, 9), Ps2Float{0x80000000}, false, {}, false},
        {"the smallest radius", vec(42, 42, 9), tiny, false, {}, true},
        {"a capsule", vec(42, 42, 9), f32(1), true, f32(2), true},
        {"a capsule of height +0", vec(42, 42, 9), f32(1), true, Ps2Float{0}, false},
        {"a capsule of height -0", vec(42, 42, 9), f32(1), true, Ps2Float{0x80000000}, false},
        {"a capsule of the smallest height", vec(42, 42, 9), f32(1), true, tiny, true},
        {"a capsule whose height is the pattern 1", vec(42, 42, 9), f32(1), true, Ps2Float{1}, true},
        {"a sphere whose radius is the pattern 1", vec(42, 42, 9), Ps2Float{1}, false, {}, true},
        {"a capsule reaching 1024 by its height", vec(42, 42, 1020), f32(1), true, f32(3), false},
        {"a capsule just below 1024", vec(42, 42, 1020), f32(1), true, f32(2.5f), true},
        {"a box touching 0 from above", vec(1, 42, 9), f32(1), false, {}, true},
        {"a box below 0 in y", vec(42, 0.5f, 9), f32(1), false, {}, false},
        {"a box reaching 1024 in z", vec(42, 42, 1023), f32(1), false, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collision_shape_setup(c.centre, c.radius, c.capsule, c.height).valid, c.valid) << c.what;
}

TEST(CollisionQuerySphere, PushOutLeavesTheSphereJustClear) {
    const formats::LevelCollision level = floor_level();
    const CollisionResult r = collision_query_sphere(level, nullptr, vec(41, 43, 8.5f), f32(1), 0, 0, 0);
    ASSERT_EQ(r.kind, kHitLevel);
    EXPECT_EQ(r.has_push_out, 1u);
    EXPECT_EQ(r.point, vec(41, 43, 8));
    EXPECT_EQ(r.normal, vec(0, 0, 4096.0f * 4096));  // legs of 4 units
    EXPECT_EQ(r.surface_word, 0x1000u);
    // The measure is the shrunk squared distance in query units.
    const Ps2Float d2 = formats::ps2_mul(f32(512), f32(512));
    EXPECT_EQ(r.measure, formats::ps2_mul(d2, query_math::kShrink));
    // One radius over the square root of the shrunk distance: slightly more than the radius.
    EXPECT_EQ(r.push_out.x, f32(41));
    EXPECT_EQ(r.push_out.y, f32(43));
    EXPECT_GT(host(r.push_out.z), 9.0f);
    EXPECT_LT(host(r.push_out.z), 9.0003f);
}

TEST(CollisionQuerySphere, EqualDistancesKeepTheFirstFace) {
    LevelBuilder b;
    b.triangle({10, 10, 2}, {40, 40, 8}, {40, 44, 8}, {44, 40, 8}, 0x01);
    b.triangle({10, 10, 2}, {40, 40, 8}, {40, 44, 8}, {44, 40, 8}, 0x02);
    const CollisionResult r = collision_query_sphere(b.build(), nullptr, vec(41, 41, 8.5f), f32(1), 0, 0, 0);
    ASSERT_EQ(r.kind, kHitLevel);
    EXPECT_EQ(r.surface_word, 0x1001u);
}

TEST(CollisionQuerySphere, FarBoxWrapsTheSixteenBitCellBox) {
    // The floor face of cell (10, 10, 2) lies 20 units below the centre,
    // within the radius of 21; but the box's top is 39 units above the cell
    // centre, which wraps in 16 bits and puts every vertex "above" the box.
    LevelBuilder b;
    b.quad({10, 10, 2}, {40, 40, 8}, {40, 44, 8}, {44, 44, 8}, {44, 40, 8});
    const formats::LevelCollision level = b.build();
    const CollisionQueryShape far = collision_shape_setup(vec(42, 42, 28), f32(21), false, {});
    const ShapeCellFrame frame = collision_shape_cell_frame(far, {10, 10, 2});
    EXPECT_EQ(frame.box_max[2], static_cast<int16_t>(39 * 1024 - 65536));
    EXPECT_EQ(collision_query_sphere(level, nullptr, vec(42, 42, 28), f32(21), 0, 0, 0).kind, kHitNone);
    // Ten units up, with the box inside the reach of 16 bits, it is found.
    EXPECT_EQ(collision_query_sphere(level, nullptr, vec(42, 42, 18), f32(11), 0, 0, 0).kind, kHitLevel);
}

TEST(CollisionSphereCells, KeptCellsLieWithinTheRadius) {
    // A sphere of radius 1 at the corner of four cells keeps those four of the
    // 27 in its box range.
    const CollisionQueryShape s = collision_shape_setup(vec(8, 8, 6), f32(1), false, {});
    const std::vector<CollisionCell> expected = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {2, 2, 1}};
    EXPECT_EQ(collision_sphere_cells(s), expected);
    // The capsule's cell range reaches up by its height, but the distance test
    // stays around the base: cells above the radius are not kept.
    const CollisionQueryShape c = collision_shape_setup(vec(6, 6, 6), f32(1), true, f32(8));
    EXPECT_EQ(collision_sphere_cells(c), (std::vector<CollisionCell>{{1, 1, 1}}));
    EXPECT_EQ(collision_cell_of_point(vec(7.9f, 8, 0.5f)), (CollisionCell{1, 2, 0}));
}

TEST(CollisionQueryCapsule, ShapeTableAndSlope) {
    const formats::LevelCollision level = floor_level();
    struct Case {
        const char* what;
        Ps2Vec base;
        float height, radius;
        uint64_t kind;
    };
    const Case cases[] = {
        {"standing in the floor", vec(42, 42, 7.9f), 2, 0.5f, kHitLevel},
        {"height 0", vec(42, 42, 7.9f), 0, 0.5f, kHitNone},
        {"negative height", vec(42, 42, 7.9f), -1, 0.5f, kHitNone},
        {"above the floor", vec(42, 42, 8.6f), 2, 0.5f, kHitNone},
        {"top reaching 1024", vec(42, 42, 1020), 4, 0.5f, kHitNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collision_query_capsule(level, nullptr, c.base, f32(c.height), f32(c.radius), 0, 0, 0).kind, c.kind)
            << c.what;

    // A capsule beside the top edge of a slope (z = 8 + (x - 40) / 4 up to
    // x = 44): the contact is on its side, within its height. The push-out
    // lies on the line from the contact through the axis, at the height of
    // the base, not of the axis point.
    LevelBuilder b;
    b.quad({10, 10, 2}, {40, 40, 8}, {40, 44, 8}, {44, 44, 9}, {44, 40, 9});
    const CollisionResult r = collision_query_capsule(b.build(), nullptr, vec(44.3f, 42, 8.5f), f32(2), f32(0.5f), 0, 0, 0);
    ASSERT_EQ(r.kind, kHitLevel);
    ASSERT_EQ(r.has_push_out, 1u);
    EXPECT_NEAR(host(r.point.x), 44, 1e-5f);
    EXPECT_NEAR(host(r.point.z), 9, 1e-5f);
    EXPECT_EQ(r.push_out.y, f32(42));
    EXPECT_NEAR(host(r.push_out.x), 44.5f, 1e-3f);  // one radius (and a little) from the contact
    EXPECT_GT(host(r.push_out.x), 44.5f);
    EXPECT_NEAR(host(r.push_out.z), 8.5f, 2e-6f);
}

// ---- The triangle tests themselves ------------------------------------------

TEST(CollisionSphereTriangle, NearestPointTable) {
    // Triangle A (0, 0), B (0, 4), C (4, 0) in z = 0, its normal up; a large best.
    const Ps2Vec a = vec(0, 0, 0), b = vec(0, 4, 0), c = vec(4, 0, 0);
    struct Case {
        const char* what;
        Ps2Vec centre;
        Ps2Vec nearest;  // relative to A
        float d2;
    };
    const Case cases[] = {
        {"above the inside: the plane distance", vec(1, 1, 2), vec(1, 1, 0), 4},
        {"outside AB, beside the triangle", vec(-1, 2, 0), vec(0, 2, 0), 1},
        // Outside AB and BC: measured to B through AB, which is tested first.
        {"beyond vertex B", vec(1, 6, 1), vec(0, 4, 0), 1 + 4 + 1},
        // Outside AB only by sign, nearest feature is edge BC: still measured to AB.
        {"outside AB though nearer BC", vec(-0.25f, 4.5f, 0), vec(0, 4, 0), 0.0625f + 0.25f},
        {"outside CA", vec(2, -1, 1), vec(2, 0, 0), 2},
        {"outside BC", vec(3, 3, 0), vec(2, 2, 0), 2},
    };
    for (const Case& t : cases) {
        const TriangleTest r = collision_sphere_triangle(0, t.centre, a, b, c, f32(100));
        EXPECT_TRUE(r.hit) << t.what;
        EXPECT_EQ(r.point, t.nearest) << t.what;
        EXPECT_EQ(r.distance_squared, f32(t.d2)) << t.what;
        EXPECT_EQ(r.normal, vec(0, 0, 16)) << t.what;
    }
    // Accepted at a squared distance equal to the best, not above it.
    EXPECT_TRUE(collision_sphere_triangle(0, vec(1, 1, 2), a, b, c, f32(4)).hit);
    EXPECT_FALSE(collision_sphere_triangle(0, vec(1, 1, 2), a, b, c, f32(3.9999998f)).hit);
    // Behind a one-sided triangle: no hit; two-sided: the plane distance.
    EXPECT_FALSE(collision_sphere_triangle(0, vec(1, 1, -2), a, b, c, f32(100)).hit);
    EXPECT_TRUE(collision_sphere_triangle(0x10, vec(1, 1, -2), a, b, c, f32(100)).hit);
}

TEST(CollisionSphereTriangle, CentreInThePlaneBySignOfZero) {
    struct Case {
        const char* what;
        std::array<float, 6> abc;
        Ps2Vec centre;
        uint32_t side;  // bits of (centre - A) . n
        bool hit;
    };
    const Case cases[] = {
        {"side +0 is tested", {-4, 0, 3, 2, -3, -2}, vec(-0x1.555556p+0f, 0, 0), 0x00000000u, true},
        {"side -0 is behind", {3, 1, 0, -2, -3, 0}, vec(0, -0x1.555556p-2f, -0.0f), 0x80000000u, false},
    };
    for (const Case& c : cases) {
        const Ps2Vec a = vec(c.abc[0], c.abc[1], 0), b = vec(c.abc[2], c.abc[3], 0), cc = vec(c.abc[4], c.abc[5], 0);
        const Ps2Vec n = query_math::cross3(query_math::sub3(cc, a), query_math::sub3(b, a));
        EXPECT_EQ(query_math::dot3(query_math::sub3(c.centre, a), n).bits, c.side) << c.what;
        EXPECT_EQ(collision_sphere_triangle(0, c.centre, a, b, cc, f32(1)).hit, c.hit) << c.what;
    }
}

TEST(CollisionClosestOnSegment, ClampsToTheEnds) {
    struct Case {
        Ps2Vec p, start, end, nearest;
    };
    const Case cases[] = {
        {vec(1, 1, 0), vec(0, 0, 0), vec(4, 0, 0), vec(1, 0, 0)},
        {vec(-3, 1, 0), vec(0, 0, 0), vec(4, 0, 0), vec(0, 0, 0)},
        {vec(9, 1, 0), vec(0, 0, 0), vec(4, 0, 0), vec(4, 0, 0)},
        // Zero length: the quotient saturates, is clamped to 1, and multiplies a zero vector.
        {vec(9, 1, 0), vec(2, 3, 4), vec(2, 3, 4), vec(2, 3, 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(collision_closest_on_segment(c.p, c.start, c.end), c.nearest);
}

TEST(CollisionCapsuleTriangle, AxisPointTable) {
    // Floor triangle A (0, 0, 0), B (0, 4, 0), C (4, 0, 0).
    const Ps2Vec a = vec(0, 0, 0), b = vec(0, 4, 0), c = vec(4, 0, 0);
    struct Case {
        const char* what;
        Ps2Vec base;
        float height;
        Ps2Vec nearest;
        Ps2Float d2;
        bool hit;
    };
    const Case cases[] = {
        {"base above the triangle: measured from the base", vec(1, 1, 0.5f), 3, vec(1, 1, 0), f32(0.25f), true},
        // The truncated quotient puts the crossing point 2^-24 below the plane.
        {"crossing the plane inside", vec(1, 1, -1), 3, vec(1, 1, 0), Ps2Float{0x27800000u}, true},
        {"wholly behind, one-sided", vec(1, 1, -5), 3, {}, {}, false},
    };
    for (const Case& t : cases) {
        const TriangleTest r = collision_capsule_triangle(0, t.base, f32(t.height), a, b, c, f32(100));
        EXPECT_EQ(r.hit, t.hit) << t.what;
        if (!t.hit) continue;
        EXPECT_EQ(r.point, t.nearest) << t.what;
        EXPECT_EQ(r.distance_squared, t.d2) << t.what;
    }
    // A ceiling facing down: a capsule wholly below is measured from its top.
    const TriangleTest top = collision_capsule_triangle(0, vec(1, 1, -5), f32(3), a, c, b, f32(100));
    ASSERT_TRUE(top.hit);
    EXPECT_EQ(top.distance_squared, f32(4));
    // A vertical wall x = 0 (its normal of z 0): measured from the axis point
    // level with vertex A, clamped into the capsule.
    const Ps2Vec wa = vec(0, 0, 0), wb = vec(0, 4, 0), wc = vec(0, 0, 4);
    const TriangleTest level_a = collision_capsule_triangle(0x10, vec(1, 1, -1), f32(3), wa, wb, wc, f32(100));
    ASSERT_TRUE(level_a.hit);
    EXPECT_EQ(level_a.point, vec(0, 1, 0));
    EXPECT_EQ(level_a.distance_squared, f32(1));
    const TriangleTest clamped = collision_capsule_triangle(0x10, vec(1, 1, 0.5f), f32(3), wa, wb, wc, f32(100));
    ASSERT_TRUE(clamped.hit);
    EXPECT_EQ(clamped.point, vec(0, 1, 0.5f));
}

TEST(CollisionCapsuleTriangle, AnUprightNormalOfExactlyOneIsNotAWall) {
    // Two triangles on the slope z = x, crossed by the capsule's axis at
    // z 0.5. With B at y 0.75 the normal AC x AB is (-0.75, 0, 0.75): its z
    // below 1.0 makes it a wall, measured from the axis point level with A.
    // With B at y 1 the normal is (-1, 0, 1): at exactly 1.0 it is measured
    // from the axis's crossing with the plane.
    const Ps2Vec base = vec(0.5f, 0.25f, -1);
    const Ps2Vec a = vec(0, 0, 0), c = vec(1, 0, 1);
    const TriangleTest wall = collision_capsule_triangle(0, base, f32(3), a, vec(0, 0.75f, 0), c, f32(100));
    ASSERT_EQ(wall.normal.z, f32(0.75f));
    ASSERT_TRUE(wall.hit);
    EXPECT_NEAR(host(wall.distance_squared), 0.125f, 1e-6f);
    const TriangleTest slope = collision_capsule_triangle(0, base, f32(3), a, vec(0, 1, 0), c, f32(100));
    ASSERT_EQ(slope.normal.z, f32(1));
    ASSERT_TRUE(slope.hit);
    EXPECT_LT(host(slope.distance_squared), 1e-6f);
    EXPECT_NEAR(host(slope.point.x), 0.5f, 1e-6f);
    EXPECT_NEAR(host(slope.point.z), 0.5f, 1e-6f);
}

}  // namespace
}  // namespace qz::game
