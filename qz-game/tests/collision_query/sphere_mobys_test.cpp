// The moby sphere query: which mobys a sphere touches, each once, in the
// order of the grid walk.
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

using test::f32;
using test::vec;

struct SphereScene {
    test::FakeMobySource source;
    ClassCollisionMap classes;
    std::vector<std::vector<uint16_t>> grid;
    PoseCache cache;

    uint64_t add(uint16_t class_id, const Ps2Vec& position, float bounds_radius) {
        const uint64_t slot = source.views.size();
        source.views.push_back(test::moby_view(class_id, position, bounds_radius, 1, static_cast<uint32_t>(slot) << 16 | 1));
        source.poses.emplace_back();
        return slot;
    }
    std::vector<uint64_t> query(const Ps2Vec& c, float r, uint32_t flags = 0, uint64_t ignore_flag = 0,
                                uint64_t ignore = 0) {
        grid = test::grid_of(source.views);
        const MobyCollisionContext ctx{source, grid, &classes, cache};
        return collision_query_mobys_sphere(ctx, c, f32(r), flags, ignore_flag, ignore);
    }
};

// One fixed sphere of radius 1 at the origin, in primitive set `set`.
test::ClassCollisionSpec ball_in_set(uint16_t set = 3, float radius = 1024) {
    test::ClassCollisionSpec c;
    c.primitives = {test::fixed_sphere({0, 0, 0}, radius, set)};
    return c;
}

// A mesh of one upward triangle at z = 0 (legs of 2) and a ball 10 above it.
test::ClassCollisionSpec plate_with_ball() {
    test::ClassCollisionSpec c;
    c.vertices = {{-1024, -1024, 0}, {-1024, 1024, 0}, {1024, -1024, 0}};
    c.faces = {{0, 1, 2, 0x86}};
    c.primitives = {test::fixed_sphere({0, 0, 10240}, 1024)};
    c.pose_count_b = 2;
    return c;
}

TEST(MobysTouchedBySphere, Cases) {
    struct Case {
        const char* what;
        float x, y, z, r;
        uint32_t flags;
        uint64_t ignore_flag;
        std::vector<uint64_t> want;
    };
    // Slot 0: a ball at (100, 100, 10); slot 1: a ball at (103, 100, 10);
    // slot 2: the plate at (200, 200, 10); slot 3: a class without collision.
    const std::vector<Case> cases = {
        {"touches the first ball", 100.0f, 100.0f, 11.5f, 0.6f, 0, 0, {0}},
        {"both balls, in grid order", 101.5f, 100.0f, 10.0f, 0.6f, 0, 0, {0, 1}},
        {"bounding spheres touch, the balls do not", 101.5f, 100.0f, 12.3f, 0.5f, 0, 0, {}},
        {"the ignore flag's bit 0 leaves slot 0 out", 100.0f, 100.0f, 11.5f, 0.6f, 0, 3, {}},
        {"flags 0x1, 0x2 and 0x8 change nothing", 100.0f, 100.0f, 11.5f, 0.6f, 0xB, 0, {0}},
        {"flag 0x4 takes primitive set 1, which the balls lack", 100.0f, 100.0f, 11.5f, 0.6f, 0x4, 0, {}},
        {"the plate's mesh", 199.5f, 199.5f, 10.4f, 0.5f, 0, 0, {2}},
        {"the plate's ball", 200.0f, 200.0f, 20.5f, 0.6f, 0, 0, {2}},
        {"flag 0x80 drops the marked face; the ball is still tested", 199.5f, 199.5f, 10.4f, 0.5f, 0x80, 0, {}},
        {"the box reaches below 0", 0.5f, 100.0f, 11.5f, 0.6f, 0, 0, {}},
        {"the box reaches 1024", 100.0f, 1023.5f, 11.5f, 0.6f, 0, 0, {}},
        {"a radius of 0", 100.0f, 100.0f, 11.0f, 0.0f, 0, 0, {}},
        {"a class missing from the map", 300.0f, 300.0f, 10.0f, 2.0f, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SphereScene s;
        s.classes[7] = test::read_class_collision(ball_in_set(2));
        s.classes[8] = test::read_class_collision(plate_with_ball());
        s.add(7, vec(100, 100, 10), 2.0f);
        s.add(7, vec(103, 100, 10), 2.0f);
        s.add(8, vec(200, 200, 10), 12.0f);
        s.add(9, vec(300, 300, 10), 2.0f);
        s.source.views[1].flags = 0;  // not damageable: tested all the same
        EXPECT_EQ(s.query(vec(c.x, c.y, c.z), c.r, c.flags, c.ignore_flag, 0), c.want);
    }
}

TEST(MobysTouchedBySphere, AMobyInFourCellsIsListedAndTestedOnce) {
    SphereScene s;
    s.classes[8] = test::read_class_collision(plate_with_ball());
    s.add(8, vec(128, 128, 10), 3.0f);  // on the corner of four 16-unit cells
    EXPECT_EQ(s.query(vec(128, 128, 10.2f), 8.0f), (std::vector<uint64_t>{0}));
    EXPECT_EQ(s.source.pose_fetches, 1u);

    // A moby whose bounding sphere is reached but whose shapes are not: not
    // listed, and its pose is fetched once whatever the cells.
    SphereScene t;
    t.classes[8] = test::read_class_collision(plate_with_ball());
    t.add(8, vec(128, 128, 10), 30.0f);
    EXPECT_TRUE(t.query(vec(128, 128, 14.0f), 2.0f).empty());
    EXPECT_EQ(t.source.pose_fetches, 1u);
}

TEST(MobysTouchedBySphere, TheOrderIsTheGridWalkNotTheDistance) {
    SphereScene s;
    s.classes[7] = test::read_class_collision(ball_in_set());
    // Slot 0 in the row of cells y 32..47, slot 1 in the row below it and
    // nearer to the centre: rows come first.
    s.add(7, vec(40, 40, 20), 1.5f);
    s.add(7, vec(40, 31, 20), 1.5f);
    s.add(7, vec(30, 31, 20), 1.5f);
    EXPECT_EQ(s.query(vec(36, 32, 20), 12.0f), (std::vector<uint64_t>{2, 1, 0}));
}

}  // namespace
}  // namespace qz::game
