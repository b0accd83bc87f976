/*
 * Checks point-in-outline and point-in-cuboid tests against small hand-made shapes whose answers
 * can be worked out on paper. Small builders turn plain floats into path points and cuboid
 * records, and tables of named cases feed these to the functions under test. The outline rule is
 * also compared with a separate crossing count on random polygons. The last test goes one step
 * further: a cuboid index stored in a creature's private block selects the shape, and the hero's
 * position is the point. Bad path or cuboid indexes must answer false, while a block too short for
 * its index falls back to cuboid 0.
 */
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The z of 99 and w of -7 lie far from the x and y values used here, so an outline test that read
// the wrong lane would give visibly different answers.
std::vector<Ps2Vec> outline_of(std::initializer_list<std::array<float, 2>> points) {
    std::vector<Ps2Vec> out;
    for (const auto& p : points) out.push_back({f(p[0]), f(p[1]), f(99.0f), f(-7.0f)});
    return out;
}

// A cuboid of the given centre whose inverse rows are a rotation by `yaw`
// about z followed by the half-sizes (hx, hy, hz): local = R^T (p - c) / h.
formats::ShapeRecord turned_cuboid(std::array<float, 3> c, float yaw, std::array<float, 3> h) {
    // Starts from all zero bytes, so lanes that are not put below stay 0. The half-sizes are
    // divisors and must not be 0.
    formats::ShapeRecord r{};
    auto put = [&](size_t at, float v) {
        const uint32_t w = std::bit_cast<uint32_t>(v);
        // Stores the word low byte first, whatever the byte order of the host.
        for (size_t i = 0; i < 4; ++i) r.bytes[at + i] = uint8_t(w >> (8 * i));
    };
    put(48, c[0]), put(52, c[1]), put(56, c[2]);
    const float cs = std::cos(yaw), sn = std::sin(yaw);
    // Byte 64 + 16 row + 4 k: component k of the local point takes
    // d.x * [64 + 4k] + d.y * [80 + 4k] + d.z * [96 + 4k].
    put(64, cs / h[0]), put(68, -sn / h[1]), put(72, 0.0f);
    // With yaw 90 degrees and half-sizes (4, 1, 2), a step of 3.5 along world y gives local x =
    // 3.5 / 4 = 0.875, which is inside; a step of 1.5 along world x gives local y = -1.5, which is
    // outside.
    put(80, sn / h[0]), put(84, cs / h[1]), put(88, 0.0f);
    put(96, 0.0f), put(100, 0.0f), put(104, 1.0f / h[2]);
    return r;
}

// Fills the cuboid list alone; a record's place in the vector is the index the tests ask for.
formats::SharedLevelShapes shapes_of(std::vector<formats::ShapeRecord> cuboids) {
    auto s = std::make_shared<formats::LevelShapes>();
    s->cuboids = std::move(cuboids);
    return s;
}

TEST(PathOutline, TheSquareAndItsEdges) {
    const std::vector<std::vector<Ps2Vec>> paths = {outline_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                                    outline_of({{4, 4}}), {}};
    struct Case {
        const char* what;
        std::array<float, 2> point;
        int32_t path;
        bool inside;
    };
    // Sides are half open in y: the lower end is left out and the upper end counts. A crossing
    // must lie strictly left of the point. So (10, 5) counts the side at x 0 but not the one at x
    // 10, one crossing and inside, while (0, 5) counts none.
    const Case cases[] = {
        {"the centre", {5, 5}, 0, true},
        {"right of the square", {15, 5}, 0, false},
        {"left of the square", {-1, 5}, 0, false},
        {"on the top edge (upper end of the sides counts)", {5, 10}, 0, true},
        {"on the bottom edge (lower end does not)", {5, 0}, 0, false},
        {"on the left edge", {0, 5}, 0, false},
        {"on the right edge", {10, 5}, 0, true},
        {"a corner above", {10, 10}, 0, true},
        {"a corner below", {0, 0}, 0, false},
        {"one point", {4, 4}, 1, false},
        {"an empty path", {5, 5}, 2, false},
        {"index -1", {5, 5}, -1, false},
        {"one past the last path", {5, 5}, 3, false},
    };
    for (const Case& c : cases) EXPECT_EQ(point_in_path_outline(paths, c.point, c.path), c.inside) << c.what;
}

TEST(PathOutline, AHookedOutlineWithTwoCrossingsEachSide) {
    // A U shape open to +y: the notch between x 4 and 6 above y 3 is outside.
    const std::vector<std::vector<Ps2Vec>> paths = {
        outline_of({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}})};
    // Sides left of each point at y 8: one (x 0) for x 2, three (0, 4, 6) for x 8, two (0, 4) for
    // x 5. Odd means inside. At y 2 the notch sides are not spanned, which leaves one.
    EXPECT_TRUE(point_in_path_outline(paths, {2, 8}, 0));
    EXPECT_TRUE(point_in_path_outline(paths, {8, 8}, 0));
    EXPECT_FALSE(point_in_path_outline(paths, {5, 8}, 0));
    EXPECT_TRUE(point_in_path_outline(paths, {5, 2}, 0));
}

// A plainly written crossing test: each edge as a separate segment, the ray
// to +x, with the span rule spelt out per direction.
bool model_outline(const std::vector<std::array<float, 2>>& pts, float a, float b) {
    if (pts.size() < 2) return false;
    int crossings = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::array<float, 2> from = pts[i];
        // The remainder closes the outline by joining the last point to the first.
        const std::array<float, 2> to = pts[(i + 1) % pts.size()];
        const bool going_up = from[1] < to[1];
        const bool going_down = from[1] > to[1];
        bool spans = false;
        // Leaving out the lower end makes a vertex shared by two rising edges count once, not
        // twice. A level edge is neither up nor down, so it is skipped and the division below
        // never has a zero divisor.
        if (going_up) spans = b > from[1] && b <= to[1];
        if (going_down) spans = b <= from[1] && b > to[1];
        if (!spans) continue;
        const float dy = b - from[1];
        const float t = dy / (to[1] - from[1]);
        const float dx = to[0] - from[0];
        const float product = dx * t;
        const float x_at = product + from[0];
        // The comparison is strict and many test points lie exactly on an edge, so a different
        // order of rounding in the steps above could flip the answer.
        if (a > x_at) ++crossings;
    }
    return crossings % 2 == 1;
}

TEST(PathOutline, AgreesWithAPlainModelOnRandomOutlines) {
    std::mt19937 rng(7230);
    std::uniform_int_distribution<int> coord(-8, 8);  // coarse: many points on edges and vertices
    // Counts of 0 and 1 are drawn too, which covers outlines without any edge.
    std::uniform_int_distribution<int> count(0, 9);
    std::uniform_real_distribution<float> fine(-9.0f, 9.0f);
    int inside = 0, total = 0;
    for (int shape = 0; shape < 300; ++shape) {
        std::vector<std::array<float, 2>> pts(static_cast<size_t>(count(rng)));
        for (auto& p : pts) p = {float(coord(rng)), float(coord(rng)) * 0.5f};
        std::vector<Ps2Vec> path;
        for (const auto& p : pts) path.push_back({f(p[0]), f(p[1]), f(1.0f), f(0.0f)});
        const std::vector<std::vector<Ps2Vec>> paths = {path};
        for (int k = 0; k < 40; ++k) {
            // Even rounds draw from the same grid as the vertices, to hit corners and edges; odd
            // rounds draw from a range wider than the outline.
            const std::array<float, 2> q = k % 2 == 0 ? std::array<float, 2>{float(coord(rng)), float(coord(rng)) * 0.5f}
                                                      : std::array<float, 2>{fine(rng), fine(rng)};
            const bool got = point_in_path_outline(paths, q, 0);
            ASSERT_EQ(got, model_outline(pts, q[0], q[1])) << "shape " << shape << " point " << q[0] << ", " << q[1];
            inside += got;
            ++total;
        }
    }
    // 300 shapes with 40 points each make 12000 checks, so more than 600 must be inside.
    EXPECT_GT(inside, total / 20);  // the cases are not all outside
}

TEST(LevelCuboid, InsideFacesOutsideAndIndexes) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Cuboid 1 is turned 90 degrees about z, half-sizes 4 (local x), 1 (local y), 2 (z):
    // its local x runs along world y.
    const formats::SharedLevelShapes shapes =
        shapes_of({test::cuboid_at(0, 0, 0), turned_cuboid({10, 20, 5}, 1.57079633f, {4, 1, 2})});
    struct Case {
        const char* what;
        std::array<float, 3> point;
        int32_t n;
        bool inside;
    };
    // A face belongs to the cuboid: (2, 0, 0) is exactly at |q| = 1, and 2.0001 is already out. In
    // the turned cuboid, 2.5 above the centre over a half-size of 2 gives 1.25, past the top. A
    // NaN lane must fail even though it compares false with both bounds.
    const Case cases[] = {
        {"the centre of cuboid 0", {0, 0, 0}, 0, true},
        {"on a face of cuboid 0 (|q| = 1)", {2, 0, 0}, 0, true},
        {"just past the face", {2.0001f, 0, 0}, 0, false},
        {"the corner of cuboid 0", {-2, 2, -2}, 0, true},
        {"along the turned long axis", {10, 23.5f, 5}, 1, true},
        {"across the turned short axis", {11.5f, 20, 5}, 1, false},
        {"past the top", {10, 20, 7.5f}, 1, false},
        {"a NaN lane", {kNaN, 0, 0}, 0, false},
        {"index -1", {0, 0, 0}, -1, false},
        {"index -2", {0, 0, 0}, -2, false},
        {"one past the list", {0, 0, 0}, 2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(point_in_level_cuboid(shapes, c.point, c.n), c.inside) << c.what;
    // Index -1 answers without looking at the shapes at all, and no table
    // answers false for the others.
    EXPECT_FALSE(point_in_level_cuboid(formats::SharedLevelShapes{}, {0, 0, 0}, -1));
    EXPECT_FALSE(point_in_level_cuboid(formats::SharedLevelShapes{}, {0, 0, 0}, 0));
}

TEST(PvarCuboid, TheIndexInTheBlockPicksTheCuboid) {
    test::CreatureLevel l(1);
    auto record = std::make_shared<SharedLevelRecord>();
    // Cuboid 0 around the origin, cuboid 1 around (50, 0, 0).
    record->shapes = shapes_of({test::cuboid_at(0, 0, 0), test::cuboid_at(50, 0, 0)});
    l.game().shared_level_record = record;
    ServicesContext ctx = l.ctx();
    struct Case {
        const char* what;
        uint64_t block_size;
        int32_t index;  // written at offset 40 when the block holds it
        std::array<float, 3> hero;
        bool holds;
        uint64_t offset = 40;
        uint8_t fill = 0;  // every byte of the block before the index is written
    };
    // The index takes bytes 40 to 43, so 44 bytes are just enough and 43 are not. The 0xFF fill
    // shows that leftover bytes are ignored: three of them padded with a zero would make a huge
    // index and answer false, not pick cuboid 0.
    const Case cases[] = {
        {"index 1, hero in it", 128, 1, {50, 1, 0}, true},
        {"index 1, hero in cuboid 0", 128, 1, {0, 0, 0}, false},
        {"index -1", 128, -1, {0, 0, 0}, false},
        {"index out of range", 128, 7, {0, 0, 0}, false},
        {"block too short: cuboid 0", 43, 1, {0, 0, 0}, true},
        {"block too short, hero elsewhere", 43, 1, {50, 0, 0}, false},
        {"block exactly long enough", 44, 1, {50, 0, 0}, true},
        {"three bytes left, all set: not read, cuboid 0", 43, 1, {0, 0, 0}, true, 40, 0xFF},
        {"an offset past the block: cuboid 0", 43, 1, {0, 0, 0}, true, 4000, 0xFF},
        {"an offset at the block's end: cuboid 0", 44, 1, {0, 0, 0}, true, 44, 0xFF},
    };
    for (const Case& c : cases) {
        MobyRecord& m = l.moby(1);
        // Replaces the whole block, so no index survives from the case before.
        m.pvars.assign(c.block_size, c.fill);
        // A shorter block is left without an index, since writing all four bytes would run past
        // its end.
        if (c.block_size >= 44)
            for (size_t i = 0; i < 4; ++i) m.pvars[40 + i] = uint8_t(uint32_t(c.index) >> (8 * i));
        ctx.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(1.0f)};
        EXPECT_EQ(pvar_cuboid_holds_hero(ctx, 1, c.offset), c.holds) << c.what;
    }
    // The fallback to cuboid 0 covers short blocks only; a row just past the moby table stops the
    // program.
    EXPECT_DEATH(pvar_cuboid_holds_hero(ctx, l.table().size(), 40), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
