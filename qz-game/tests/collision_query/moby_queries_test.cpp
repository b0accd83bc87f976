// The moby parts of the sphere, capsule and segment queries.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/collision_query/mobys/segment_mobys.hpp"
#include "qz-game/src/collision_query/mobys/shape_mobys.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using test::f32;
using test::host;
using test::vec;

struct MobyScene {
    test::FakeMobySource source;
    ClassCollisionMap classes;
    std::vector<std::vector<uint16_t>> grid;
    PoseCache cache;
    formats::LevelCollision level;

    void add_class(uint16_t id, const test::ClassCollisionSpec& spec) { classes[id] = test::read_class_collision(spec); }
    uint64_t add(uint16_t class_id, const Ps2Vec& position, float radius, std::vector<Ps2Vec> pose = {}) {
        const uint64_t slot = source.views.size();
        source.views.push_back(test::moby_view(class_id, position, radius, 1, static_cast<uint32_t>(slot) << 16 | 1));
        source.poses.push_back(std::move(pose));
        return slot;
    }
    MobyCollisionContext ctx() {
        grid = test::grid_of(source.views);
        return {source, grid, &classes, cache};
    }
    CollisionResult sphere(const Ps2Vec& c, float r, uint32_t flags = 0, uint64_t ignore_flag = 0, uint64_t ignore = 0) {
        const MobyCollisionContext x = ctx();
        return collision_query_sphere(level, &x, c, f32(r), flags, ignore_flag, ignore);
    }
    CollisionResult capsule(const Ps2Vec& base, float h, float r, uint32_t flags = 0) {
        const MobyCollisionContext x = ctx();
        return collision_query_capsule(level, &x, base, f32(h), f32(r), flags, 0, 0);
    }
    CollisionResult segment(const Ps2Vec& a, const Ps2Vec& b, uint32_t flags = 0, uint64_t ignore_flag = 0,
                            uint64_t ignore = 0) {
        const MobyCollisionContext x = ctx();
        return collision_query_segment(level, &x, a, b, flags, ignore_flag, ignore);
    }
};

// A class of one fixed sphere of radius 1 world unit (1024 class units) at its origin.
test::ClassCollisionSpec ball(float radius = 1024) {
    test::ClassCollisionSpec c;
    c.primitives = {test::fixed_sphere({0, 0, 0}, radius)};
    return c;
}

// A class whose mesh is one upward-facing triangle of legs 2 units at z = 0.
test::ClassCollisionSpec plate() {
    test::ClassCollisionSpec c;
    c.vertices = {{-1024, -1024, 0}, {-1024, 1024, 0}, {1024, -1024, 0}};
    c.faces = {{0, 1, 2, 0x06}};
    return c;
}

TEST(MobySphereQuery, PrimitiveCases) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint64_t ignore_flag;
        uint64_t kind;
    };
    const Case cases[] = {
        {"hit", 0, 0, kHitMoby},
        {"its own slot ignored", 0, 1, kHitNone},
        {"meshes only: a class of primitives is not hit", 0x2, 0, kHitNone},
        {"the level part skipped, the mobys still tested", 0x1, 0, kHitMoby},
        {"primitive set 1 chosen by flag 0x4", 0x4, 0, kHitNone},
    };
    for (const Case& c : cases) {
        MobyScene s;
        test::ClassCollisionSpec spec = ball();
        spec.primitives[0].set_mask = 2;
        spec.pose_count_a = spec.pose_count_b = 4;
        s.add_class(5, spec);
        s.add(5, vec(100, 100, 10), 1.5f);
        const CollisionResult r = s.sphere(vec(101.5f, 100, 10), 1, c.flags, c.ignore_flag, 0);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (c.flags == 0x2) {
            EXPECT_EQ(s.source.pose_fetches, 0u) << c.what;
        }
    }
}

TEST(MobySphereQuery, CentreInsideAPrimitive) {
    MobyScene s;
    s.add_class(5, ball(2048));
    s.add(5, vec(100, 100, 10), 2);
    const CollisionResult r = s.sphere(vec(100.5f, 100, 10), 1);
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(r.sub_kind, 1u);
    EXPECT_EQ(r.primitive_index, 0u);
    EXPECT_EQ(r.surface_word, static_cast<uint32_t>(-16));
    EXPECT_EQ(r.measure, Ps2Float{});
    EXPECT_EQ(r.point, vec(100.5f, 100, 10));
    // Zero distance: the push-out quotient saturates and the push-out is the point.
    EXPECT_EQ(r.push_out, vec(100.5f, 100, 10));
}

TEST(MobySphereQuery, TestedOnceInTwoCells) {
    MobyScene s;
    test::ClassCollisionSpec spec = ball();
    spec.pose_count_b = 3;
    s.add_class(5, spec);
    // At x = 16 the bounding sphere covers grid columns 0 and 1.
    s.add(5, vec(16, 8, 10), 2);
    const MobyCollisionContext ctx = s.ctx();
    EXPECT_EQ(s.grid[0].size(), 1u);
    EXPECT_EQ(s.grid[1].size(), 1u);
    EXPECT_EQ(collision_query_sphere(s.level, &ctx, vec(16, 8, 11.5f), f32(1), 0, 0, 0).kind, kHitMoby);
    EXPECT_EQ(s.cache.misses, 1u);
    EXPECT_EQ(s.cache.hits, 0u);  // a second test would have found the pose cached
}

TEST(MobySphereQuery, PrimitivesPastThirtyOneIgnoreTheMask) {
    MobyScene s;
    test::ClassCollisionSpec spec;
    for (int j = 0; j < 34; ++j) spec.primitives.push_back(test::fixed_sphere({0, 0, 0}, 1024));
    s.add_class(5, spec);
    const uint64_t slot = s.add(5, vec(100, 100, 10), 2);
    s.source.views[slot].primitive_mask = 0xFFFFFFFFu;
    const CollisionResult r = s.sphere(vec(101.5f, 100, 10), 1);
    ASSERT_EQ(r.kind, kHitMoby);
    // Every later primitive at the same distance is accepted again (no shrink): the last one stays.
    EXPECT_EQ(r.primitive_index, 33u);
    EXPECT_EQ(r.surface_word, static_cast<uint32_t>(-(16 + 32 * 33)));
}

TEST(MobySphereQuery, PrimitiveAfterAMeshHitKeepsItsTriangle) {
    MobyScene s;
    test::ClassCollisionSpec spec = plate();
    // A sphere primitive reaching above the plate.
    spec.primitives = {test::fixed_sphere({0, 0, 512}, 512)};
    s.add_class(5, spec);
    s.add(5, vec(100, 100, 10), 2);
    const CollisionResult r = s.sphere(vec(100, 100, 10.9f), 1);
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(r.sub_kind, 1u);
    EXPECT_EQ(r.a, vec(99, 99, 10));
    EXPECT_EQ(r.b, vec(99, 101, 10));
    EXPECT_EQ(r.c, vec(101, 99, 10));
    // Without the primitive, the plate itself.
    MobyScene t;
    t.add_class(5, plate());
    t.add(5, vec(100, 100, 10), 2);
    const CollisionResult m = t.sphere(vec(100, 100, 10.5f), 1);
    ASSERT_EQ(m.kind, kHitMoby);
    EXPECT_EQ(m.sub_kind, 0u);
    EXPECT_EQ(m.surface_word, 0x1006u);
    EXPECT_EQ(m.point, vec(100, 100, 10));
}

TEST(MobyCapsuleQuery, BesideATallJointCapsule) {
    MobyScene s;
    test::ClassCollisionSpec spec;
    spec.pose_count_b = 2;
    spec.primitives = {test::joint_capsule(0, 1, 512)};
    s.add_class(5, spec);
    // The moby's capsule runs upright from z 12 to 20 at (100, 100).
    s.add(5, vec(100, 100, 10), 6, {vec(0, 0, 2048), vec(0, 0, 10240)});
    // The query capsule's base lies below the moby capsule's bottom: it is
    // measured from its own axis point level with that bottom.
    const CollisionResult r = s.capsule(vec(101.25f, 100, 10.5f), 4, 1);
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(r.sub_kind, 1u);
    // On the moby capsule's surface (truncated: 100.49999), level with its bottom.
    EXPECT_NEAR(host(r.point.x), 100.5f, 1e-5f);
    EXPECT_EQ(r.point.y, f32(100));
    EXPECT_EQ(r.point.z, f32(12));
    EXPECT_NEAR(host(r.measure), 768.0f * 768.0f, 64.0f);
    // The push-out is the base's: one radius out, at the base's height.
    EXPECT_EQ(r.push_out.z, f32(10.5f));
    EXPECT_NEAR(host(r.push_out.x), 101.5f, 1e-5f);
}

TEST(MobySegmentQuery, Cases) {
    // A level floor at z = 8 under everything.
    test::LevelBuilder lb;
    lb.floor(24, 26, 24, 26, 8);
    struct Case {
        const char* what;
        Ps2Vec a, b;
        uint32_t flags;
        uint16_t moby_flags;
        uint64_t kind;
        uint64_t sub_kind;
    };
    const Case cases[] = {
        {"the plate and the floor at one fraction: the level stays", vec(100, 100, 9), vec(100, 100, 7), 0, 0x4000,
         kHitLevel, 0},
        {"the ball above the floor", vec(102, 100, 12), vec(102, 100, 7), 0, 0x4000, kHitMoby, 1},
        {"flag 0x8 skips a moby without 0x4000", vec(102, 100, 12), vec(102, 100, 7), 0x8, 0, kHitLevel, 0},
        {"flag 0x8 keeps one with it", vec(102, 100, 12), vec(102, 100, 7), 0x8, 0x4000, kHitMoby, 1},
        {"flag 0x1 skips the level and mobys without 0x4000", vec(102, 100, 12), vec(102, 100, 7), 0x1, 0, kHitNone, 0},
        {"flag 0x2: no primitives", vec(102, 100, 12), vec(102, 100, 7), 0x2, 0x4000, kHitLevel, 0},
    };
    for (const Case& c : cases) {
        MobyScene s;
        s.level = lb.build();
        s.add_class(5, plate());
        s.add_class(6, ball(512));
        s.add(5, vec(100, 100, 8), 2);
        const uint64_t ball_slot = s.add(6, vec(102, 100, 9), 1);
        s.source.views[ball_slot].flags = c.moby_flags;
        const CollisionResult r = s.segment(c.a, c.b, c.flags);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (r.kind == kHitMoby) {
            EXPECT_EQ(r.sub_kind, c.sub_kind) << c.what;
        }
        if (c.flags == 0x2) {
            EXPECT_EQ(s.source.pose_fetches, 0u) << c.what;
        }
    }
}

TEST(MobySegmentQuery, StartInsideAPrimitive) {
    MobyScene s;
    s.add_class(6, ball(1024));
    s.add(6, vec(100, 100, 10), 1);
    const CollisionResult r = s.segment(vec(100.25f, 100, 10), vec(104, 100, 10));
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(r.measure, Ps2Float{});
    EXPECT_EQ(r.point, vec(100.25f, 100, 10));
    EXPECT_EQ(r.normal, vec(256, 0, 0));  // entry point minus the centre, query units
    EXPECT_EQ(r.a, Ps2Vec{});            // nothing was hit before: zero vertices
}

TEST(MobySegmentQuery, CylinderIsDomedAboveItsTop) {
    MobyScene s;
    test::ClassCollisionSpec spec;
    spec.primitives = {test::vertical_cylinder({0, 0, 0}, 4096, 1024)};
    s.add_class(7, spec);
    s.add(7, vec(100, 100, 2), 6);
    // Across, half a radius above the top at z = 6: met by the sphere at the top.
    const CollisionResult r = s.segment(vec(96, 100, 6.5f), vec(104, 100, 6.5f));
    ASSERT_EQ(r.kind, kHitMoby);
    const float dx = host(r.point.x) - 100, dz = host(r.point.z) - 6;
    EXPECT_NEAR(dx * dx + dz * dz, 1.0f, 1e-4f);
    EXPECT_NEAR(host(r.point.x), 100 - std::sqrt(0.75f), 1e-4f);
    // From the side, below the top: the sphere at the level of the segment.
    const CollisionResult side = s.segment(vec(96, 100, 4), vec(104, 100, 4));
    ASSERT_EQ(side.kind, kHitMoby);
    EXPECT_NEAR(host(side.point.x), 99, 1e-4f);
}

TEST(MobySegmentQuery, JointCapsuleParallelToTheSegment) {
    MobyScene s;
    test::ClassCollisionSpec spec;
    spec.pose_count_b = 2;
    spec.primitives = {test::joint_capsule(0, 1, 512)};
    s.add_class(5, spec);
    s.add(5, vec(100, 100, 0), 6, {vec(0, 0, 2048), vec(0, 0, 6144)});
    // Straight down beside the axis: the start's nearest axis point is the top.
    const CollisionResult r = s.segment(vec(100.25f, 100, 10), vec(100.25f, 100, 1));
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_NEAR(host(r.point.z), 6 + std::sqrt(0.25f - 0.0625f), 1e-4f);
    EXPECT_EQ(r.point.x, f32(100.25f));
}

TEST(MobySegmentQuery, TestedOnceAlongSeveralCells) {
    MobyScene s;
    test::ClassCollisionSpec spec = ball();
    spec.pose_count_b = 1;
    s.add_class(6, spec);
    s.add(6, vec(16, 40, 10), 3);  // grid columns 0 and 1
    const CollisionResult r = s.segment(vec(10, 40, 11.5f), vec(22, 40, 11.5f));
    EXPECT_EQ(r.kind, kHitNone);  // the bounding sphere is passed, the ball is not
    EXPECT_EQ(s.cache.misses, 1u);
    EXPECT_EQ(s.cache.hits, 0u);
}

TEST(MobySegmentQuery, MobyCellsOfTheCrossings) {
    struct Case {
        const char* what;
        std::vector<CollisionCellCrossing> crossings;
        std::vector<GridCellPair> cells;
    };
    const Ps2Float one{0x3F800000u};
    const Case cases[] = {
        {"none", {}, {}},
        {"the second record at 1.0: only the first cell", {{{}, 3, 3, 0}, {one, 4, 3, 0}}, {{0, 0}}},
        {"one moby cell for four level cells, then the next",
         {{{}, 2, 3, 0}, {f32(0.2f), 3, 3, 0}, {f32(0.4f), 4, 3, 0}, {f32(0.6f), 4, 3, 1}}, {{0, 0}, {1, 0}}},
        {"leaving and coming back lists a cell twice",
         {{{}, 3, 0, 0}, {f32(0.3f), 4, 0, 0}, {f32(0.6f), 3, 0, 0}}, {{0, 0}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(segment_moby_cells(c.crossings), c.cells) << c.what;
}

TEST(SegmentSphereEntry, SmallerRootClamped) {
    struct Case {
        float a, b, c, r2, t;
    };
    // start 0, direction d = (4, 0, 0) (c = 16), centre at x: a = 4 x, b = x^2.
    const Case cases[] = {
        {8, 4, 16, 1, 0.25f},   // centre 2, radius 1: enters at x = 1
        {4, 1, 16, 4, 0},       // centre 1, radius 2: starts inside
        {24, 36, 16, 1, 1},     // centre 6: the root beyond the end is limited to 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_sphere_entry(f32(c.a), f32(c.b), f32(c.c), f32(c.r2)), f32(c.t)) << c.a;
}

TEST(MobyCapsuleQuery, TheBoundingSphereEdgesAreStrict) {
    // The moby's bounding sphere (radius 2 at z 10) grown by the query radius
    // (1) spans z 7..13; its ball reaches further than the sphere says, so only
    // the bounds decide whether the moby is tested (a pose fetched).
    struct Case {
        const char* what;
        float base, height;
        uint32_t misses;
    };
    const Case cases[] = {
        {"the top level with the bottom of the bounds", 3, 4, 0},
        {"the top just above it", 3, 4.25f, 1},
        {"the base level with the top of the bounds", 13, 4, 0},
        {"the base just below it", 12.75f, 4, 1},
    };
    for (const Case& c : cases) {
        MobyScene s;
        test::ClassCollisionSpec spec = ball(8192);
        spec.pose_count_b = 3;
        s.add_class(5, spec);
        s.add(5, vec(100, 100, 10), 2);
        s.capsule(vec(100, 100, c.base), c.height, 1);
        EXPECT_EQ(s.cache.misses, c.misses) << c.what;
    }
}

TEST(MobySegmentQuery, TangentsTouch) {
    // A segment whose nearest point lies exactly one radius from a ball's
    // centre, or from a cylinder's axis, touches it there.
    {
        MobyScene s;
        s.add_class(6, ball(1024));
        s.add(6, vec(100, 100, 10), 2);
        const CollisionResult r = s.segment(vec(99, 101, 10), vec(101, 101, 10));
        ASSERT_EQ(r.kind, kHitMoby);
        EXPECT_EQ(r.point, vec(100, 101, 10));
    }
    {
        MobyScene s;
        test::ClassCollisionSpec spec;
        spec.primitives = {test::vertical_cylinder({0, 0, 0}, 4096, 1024)};
        s.add_class(7, spec);
        s.add(7, vec(100, 100, 2), 6);
        const CollisionResult r = s.segment(vec(96, 101, 4), vec(104, 101, 4));
        ASSERT_EQ(r.kind, kHitMoby);
        EXPECT_EQ(r.point, vec(100, 101, 4));
    }
}

TEST(MobySegmentQuery, AJointCapsuleOfOneJointIsABall) {
    // Both joint numbers 0 (the primitive's word 0): the capsule runs from
    // joint 0 to joint 0, a ball at z 6, not down to the moby's origin at z 2.
    MobyScene s;
    test::ClassCollisionSpec spec;
    spec.pose_count_b = 1;
    spec.primitives = {test::joint_capsule(0, 0, 512)};
    s.add_class(5, spec);
    s.add(5, vec(100, 100, 2), 6, {vec(0, 0, 4096)});
    EXPECT_EQ(s.segment(vec(96, 100, 3), vec(104, 100, 3)).kind, kHitNone);
    const CollisionResult r = s.segment(vec(96, 100, 6), vec(104, 100, 6));
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_NEAR(host(r.point.x), 99.5f, 1e-4f);
}

}  // namespace
}  // namespace qz::game
