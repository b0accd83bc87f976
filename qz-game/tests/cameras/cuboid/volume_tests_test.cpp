/*
 * Checks whether a point lies in a cuboid, sphere, cylinder or area outline of a level's shape
 * table, and which of those volumes decides a fly-by trigger. One small fixed table feeds both the
 * boundary cases and the fly-by cases, so their expected results depend on where its shapes stand
 * and in what order. Area outlines are checked again with seeded random polygons against a
 * crossing count written out in the test. The fly-by cases build camera records from raw bytes and
 * need the table on the follow camera before they ask for the trigger.
 */
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <random>
#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

Ps2Float vtt_f(float v) { return Ps2Float::from_host(v); }

// The unit frame scaled by 1/2 around (cx, cy, cz): local = (p - c) / 2.
formats::ShapeRecord vtt_frame(float cx, float cy, float cz) { return test::cuboid_at(cx, cy, cz); }

std::vector<Ps2Vec> vtt_outline(std::initializer_list<std::array<float, 2>> points) {
    std::vector<Ps2Vec> out;
    // The height 5 is there to be ignored: the square is expected to hold (5, 5, -50), so x and y
    // alone decide.
    for (const auto& p : points) out.push_back({vtt_f(p[0]), vtt_f(p[1]), vtt_f(5.0f), vtt_f(-1.0f)});
    return out;
}

// Cuboids 0 and 1, sphere 0 and cylinder 0 at the origin (1 at x = 100),
// outlines: the square, one point, none.
formats::SharedLevelShapes vtt_table() {
    auto t = std::make_shared<formats::LevelShapes>();
    // Index 1 stands 100 units away, so looking up the wrong entry changes the answer: (101, 0, 0)
    // is local 0.5 in cuboid 1 but 50.5 in cuboid 0.
    t->cuboids = {vtt_frame(0, 0, 0), vtt_frame(100, 0, 0)};
    t->spheres = {vtt_frame(0, 0, 0), vtt_frame(100, 0, 0)};
    t->cylinders = {vtt_frame(0, 0, 0), vtt_frame(100, 0, 0)};
    t->paths = {vtt_outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), vtt_outline({{4, 4}}), {}};
    return t;
}

// The edge rules differ by kind. Cuboid faces and cylinder caps belong to the volume (local 1.0 is
// inside, 2.0001 / 2 = 1.00005 is not), while the sphere's surface and the cylinder's mantle do
// not. The square takes its upper edge but not its lower one.
TEST(LevelCameraVolumes, BoundariesOfEachKind) {
    const formats::SharedLevelShapes t = vtt_table();
    enum Kind { kCuboid, kSphere, kCylinder, kArea };
    struct Case {
        const char* what;
        Kind kind;
        std::array<float, 3> point;
        int32_t index;
        bool inside;
    };
    // Every frame has half-size 2: a world coordinate of 2 is the local 1.0.
    const Case cases[] = {
        {"cuboid centre", kCuboid, {0, 0, 0}, 0, true},
        {"cuboid face (local 1.0)", kCuboid, {2, 0, 0}, 0, true},
        {"cuboid corner", kCuboid, {-2, 2, 2}, 0, true},
        {"past the cuboid face", kCuboid, {2.0001f, 0, 0}, 0, false},
        {"cuboid 1 by its own centre", kCuboid, {101, 0, 0}, 1, true},
        {"cuboid index -1", kCuboid, {0, 0, 0}, -1, false},
        {"cuboid past the list", kCuboid, {0, 0, 0}, 2, false},
        {"sphere centre", kSphere, {0, 0, 0}, 0, true},
        {"on the sphere (length 1.0)", kSphere, {0, -2, 0}, 0, false},
        {"on the sphere along x", kSphere, {2, 0, 0}, 0, false},
        {"on the sphere along z", kSphere, {0, 0, -2}, 0, false},
        {"just inside the sphere", kSphere, {0, 0, 1.9999f}, 0, true},
        {"sphere 1", kSphere, {100, 1, 1}, 1, true},
        {"sphere index -1", kSphere, {0, 0, 0}, -1, false},
        {"sphere past the list", kSphere, {0, 0, 0}, 2, false},
        {"cylinder axis", kCylinder, {0, 0, 0}, 0, true},
        {"on the mantle (radial 1.0)", kCylinder, {2, 0, 0}, 0, false},
        {"on the mantle along y", kCylinder, {0, -2, 0}, 0, false},
        {"just inside the mantle", kCylinder, {1.9999f, 0, 0}, 0, true},
        {"on the upper cap (z 1.0)", kCylinder, {0, 0, 2}, 0, true},
        {"on the lower cap (z -1.0)", kCylinder, {1, 1, -2}, 0, true},
        {"above the cap", kCylinder, {0, 0, 2.0001f}, 0, false},
        {"cylinder index -1", kCylinder, {0, 0, 0}, -1, false},
        {"cylinder past the list", kCylinder, {0, 0, 0}, 2, false},
        {"square centre (5, 5)", kArea, {5, 5, -50}, 0, true},
        {"square lower edge (5, 0)", kArea, {5, 0, 0}, 0, false},
        {"square upper edge (5, 10)", kArea, {5, 10, 0}, 0, true},
        {"left of the square", kArea, {-1, 5, 0}, 0, false},
        {"right of the square", kArea, {11, 5, 0}, 0, false},
        {"an outline of one point", kArea, {4, 4, 0}, 1, false},
        {"an empty outline", kArea, {0, 0, 0}, 2, false},
        {"outline index -1", kArea, {5, 5, 0}, -1, false},
        {"outline past the list", kArea, {5, 5, 0}, 3, false},
    };
    for (const Case& c : cases) {
        bool got = false;
        switch (c.kind) {
            case kCuboid: got = level_camera_cuboid_test(t, c.point, c.index); break;
            case kSphere: got = point_in_sphere(t, c.point, c.index); break;
            case kCylinder: got = point_in_cylinder(t, c.point, c.index); break;
            case kArea: got = area_contains(t, c.point, c.index); break;
        }
        EXPECT_EQ(got, c.inside) << c.what;
    }
    // Without a table nothing holds the point.
    const formats::SharedLevelShapes none;
    // These points and indices are inside when the table is present, so a false here comes from
    // the missing table alone.
    EXPECT_FALSE(level_camera_cuboid_test(none, {0, 0, 0}, 0));
    EXPECT_FALSE(point_in_sphere(none, {0, 0, 0}, 0));
    EXPECT_FALSE(point_in_cylinder(none, {0, 0, 0}, 0));
    EXPECT_FALSE(area_contains(none, {5, 5, 0}, 0));
}

// The crossing rule written out edge by edge: the ray toward +x crosses an
// edge whose y span holds py (half-open, the lower end excluded) left of px.
bool vtt_model_inside(const std::vector<std::array<float, 2>>& pts, float px, float py) {
    // An odd number of flips means inside. For (5, 10) in the square, the upright edge at x = 0
    // lies left of the point and the one at x = 10 does not, so there is one flip.
    bool inside = false;
    for (size_t i = 0; i < pts.size(); ++i) {
        const float x0 = pts[i][0], y0 = pts[i][1];
        // The modulo joins the last vertex back to the first. An outline of one point becomes an
        // edge from the point to itself, which spans no height and is never crossed.
        const float x1 = pts[(i + 1) % pts.size()][0], y1 = pts[(i + 1) % pts.size()][1];
        bool spans = false;
        // Leaving out the lower end makes a vertex shared by two rising edges count once, not
        // twice, and puts the square's bottom, py = 0, outside. A level edge passes neither
        // condition, which also keeps the division below from dividing by zero.
        if (y0 < y1) spans = py > y0 && py <= y1;
        if (y0 > y1) spans = py <= y0 && py > y1;
        if (!spans) continue;
        const float t = (py - y0) / (y1 - y0);
        const float x_at = (x1 - x0) * t + x0;
        // Strictly greater, so a point on an edge does not cross that edge: of the square, (0, 5)
        // is outside and (10, 5) is inside.
        if (px > x_at) inside = !inside;
    }
    return inside;
}

TEST(LevelCameraVolumes, AreaOutlinesAgreeWithAPlainModel) {
    std::mt19937 rng(4913);
    std::uniform_int_distribution<int> coord(-6, 6);
    std::uniform_int_distribution<int> count(1, 8);
    std::uniform_real_distribution<float> fine(-7.0f, 7.0f);
    auto table = std::make_shared<formats::LevelShapes>();
    std::vector<std::vector<std::array<float, 2>>> outlines(200);
    for (auto& pts : outlines) {
        pts.resize(static_cast<size_t>(count(rng)));
        // Halves are exact in binary floating point, so a lattice point can lie exactly level with
        // a vertex, where the half-open rule decides.
        for (auto& p : pts) p = {float(coord(rng)), float(coord(rng)) * 0.5f};
        std::vector<Ps2Vec> path;
        for (const auto& p : pts) path.push_back({vtt_f(p[0]), vtt_f(p[1]), {}, {}});
        table->paths.push_back(path);
    }
    const formats::SharedLevelShapes shared = table;
    int inside = 0, total = 0;
    for (size_t n = 0; n < outlines.size(); ++n) {
        for (int k = 0; k < 50; ++k) {
            // Half the points on the lattice of the vertices: on edges and corners.
            const std::array<float, 3> q = k % 2 == 0 ? std::array<float, 3>{float(coord(rng)), float(coord(rng)) * 0.5f, 0}
                                                      : std::array<float, 3>{fine(rng), fine(rng), 0};
            const bool got = area_contains(shared, q, static_cast<int32_t>(n));
            ASSERT_EQ(got, vtt_model_inside(outlines[n], q[0], q[1])) << "outline " << n << " at " << q[0] << ", " << q[1];
            inside += got;
            ++total;
        }
    }
    // Agreement would mean little if both sides nearly always said outside: of the 200 * 50 =
    // 10000 points, more than 500 must be inside.
    EXPECT_GT(inside, total / 20);
}

// A fly-by record of class 19 with the given volumes and its two trigger bytes.
LevelCamera vtt_flyby(int32_t sphere, int32_t cuboid, int32_t cylinder, int32_t area, uint8_t standing,
                      uint8_t disabled, size_t blob = 96) {
    // The volumes are given sphere first, which is not the order in which the trigger looks at
    // them.
    test::CameraBlob b;
    b.volumes(sphere, cuboid, cylinder, area).priority(9).byte(56, standing).byte(57, disabled).size(blob);
    return level_camera_of(test::raw_camera(19, b));
}

// The trigger looks for a defined index in the order cuboid, cylinder, sphere, area, and the first
// one found decides alone, even when the table has no such shape. With cuboid 1 at x = 100 and
// sphere 0 around the hero at the origin, the answer is false. The standing byte counts just when
// all four indices are -1.
TEST(LevelCameraVolumes, FlybyTriggerTestsTheFirstDefinedVolume) {
    FollowCamera camera;
    camera.level_views = vtt_table();
    struct Case {
        const char* what;
        LevelCamera record;
        std::array<float, 3> hero;
        bool triggered;
    };
    const Case cases[] = {
        {"cuboid holds the hero", vtt_flyby(-1, 0, -1, -1, 0, 0), {1, 1, 1}, true},
        {"cuboid before the sphere that holds him", vtt_flyby(0, 1, -1, -1, 0, 0), {0, 0, 0}, false},
        {"cylinder before the sphere", vtt_flyby(1, -1, 0, -1, 0, 0), {0, 0, 0}, true},
        {"cylinder before the sphere that holds him", vtt_flyby(0, -1, 1, -1, 0, 0), {0, 0, 0}, false},
        {"sphere alone", vtt_flyby(1, -1, -1, 0, 0, 0), {100, 0, 0}, true},
        {"sphere before the area that holds him", vtt_flyby(1, -1, -1, 0, 0, 0), {5, 5, 0}, false},
        {"area alone", vtt_flyby(-1, -1, -1, 0, 0, 0), {5, 5, 0}, true},
        {"area past the outlines", vtt_flyby(-1, -1, -1, 3, 1, 0), {5, 5, 0}, false},
        {"a missing cuboid is not skipped", vtt_flyby(0, 7, -1, -1, 1, 0), {0, 0, 0}, false},
        {"no volume, standing trigger", vtt_flyby(-1, -1, -1, -1, 1, 0), {500, 500, 500}, true},
        {"no volume, standing trigger, disabled", vtt_flyby(-1, -1, -1, -1, 1, 1), {0, 0, 0}, false},
        {"no volume, no standing trigger", vtt_flyby(-1, -1, -1, -1, 0, 0), {0, 0, 0}, false},
        {"no volume, standing trigger, no fly-by block", vtt_flyby(-1, -1, -1, -1, 1, 0, 79), {0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(flyby_trigger_test(camera, c.record, c.hero), c.triggered) << c.what;
    // No table: nothing triggers, not even the standing trigger.
    camera.level_views = nullptr;
    // With the table in place both records would trigger at the origin, so its absence is what
    // turns them off.
    EXPECT_FALSE(flyby_trigger_test(camera, vtt_flyby(-1, -1, -1, -1, 1, 0), {0, 0, 0}));
    EXPECT_FALSE(flyby_trigger_test(camera, vtt_flyby(-1, 0, -1, -1, 0, 0), {0, 0, 0}));
}

}  // namespace
}  // namespace qz::game
