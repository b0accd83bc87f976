// Creature regions: the half-open polygon test, the open chain of solid
// edges (w = 0 and -0.0 never block) and the closed outline, strict
// crossings, pushes out of walls, the waypoint masks with their wrap at 32
// points and the way round a wall.
#include "qz-game/src/moby_update/creature/region/regions.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

Ps2Vec P(float x, float y, float w = 1.0f, float z = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

const std::vector<PathPoints> kRegions = {
    // 0: a square, walls solid
    {P(0, 0), P(10, 0), P(10, 10), P(0, 10)},
    // 1: a wall across x = 5 from y = -10 to 10, solid
    {P(5, -10), P(5, 10)},
    // 2: the same wall with w = 0 at both ends, and with -0.0
    {P(5, -10, 0), P(5, 10, -0.0f)},
    // 3: one point
    {P(3, 3)},
    // 4: no points
    {},
    // 5: a wall whose first end alone is solid
    {P(5, -10, 1), P(5, 10, 0)},
    // 6: a right triangle off the origin, its long side slanted
    {P(2, 1), P(12, 1), P(2, 11)},
};

TEST(RegionContains, HalfOpenEdgesAndEmptyRegions) {
    struct Case {
        uint64_t region;
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {0, 5, 5, true},    {0, 5, 0, false},  // on the bottom edge's y: outside
        {0, 5, 10, true},                      // on the top edge's y: inside
        {0, 0, 5, false},   {0, 10, 5, true},  // x strictly greater than the left crossing
        {0, -1, 5, false},  {0, 11, 5, false}, {0, 5, 10.001f, false},
        {3, 3, 3, false},   {4, 0, 0, false},  {99, 5, 5, false},
        // The slanted side's crossing at x = 13 - y.
        {6, 6, 4, true},    {6, 8, 6, false},  {6, 3, 9, true},    {6, 3, 10.5f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region_contains(kRegions, c.region, c.x, c.y), c.inside)
            << "region " << c.region << " (" << c.x << ", " << c.y << ")";
    }
    // The polygon ignores w: the square with every w 0 contains the same.
    const std::vector<PathPoints> flat = {{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)}};
    EXPECT_TRUE(region_contains(flat, 0, 5, 5));
}

TEST(RegionSegmentBlocked, StrictCrossingsOfSolidEdges) {
    struct Case {
        uint64_t region;
        std::array<float, 2> from, to;
        bool blocked;
    };
    const Case cases[] = {
        {1, {0, 0}, {10, 0}, true},
        {1, {10, 3}, {0, -3}, true},
        {2, {0, 0}, {10, 0}, false},   // w = 0 and -0.0: not solid
        {5, {0, 0}, {10, 0}, true},    // one solid end is enough
        {1, {5, 0}, {10, 0}, false},   // starts on the wall: t = 0
        {1, {0, 0}, {5, 0}, false},    // ends on the wall: t = 1
        {1, {0, 11}, {10, 11}, false}, // passes beyond the wall's end
        {1, {0, 0}, {4, 0}, false},
        {1, {2, 2}, {2, 2}, false},    // no length
        {0, {5, 5}, {5, 20}, true},    // through the top edge of the square
        {0, {5, 5}, {-5, 5}, false},   // no closing edge (0, 10) → (0, 0)
        {3, {0, 0}, {10, 10}, false},  {4, {0, 0}, {10, 10}, false}, {99, {0, 0}, {10, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region_segment_blocked(kRegions, c.region, c.from, c.to), c.blocked)
            << "region " << c.region << " (" << c.from[0] << ", " << c.from[1] << ") -> (" << c.to[0] << ", "
            << c.to[1] << ")";
    }
}

TEST(RegionSegmentHit, TheNearestCrossingInAllFourLanes) {
    // Two walls across the move: x = 5 first in the list, x = 2 second.
    const std::vector<PathPoints> walls = {{P(5, -1), P(5, 1), P(2, 1, 0), P(2, -1)}};
    const RegionHit h = region_segment_hit(walls, 0, {0, 0, 10, 100}, {10, 0, 20, 200});
    EXPECT_TRUE(h.hit);
    EXPECT_EQ(h.point, (RegionPoint{2, 0, 12, 120}));
    const RegionHit none = region_segment_hit(kRegions, 2, {0, 0, 0, 0}, {10, 0, 4, 8});
    EXPECT_FALSE(none.hit);
    EXPECT_EQ(none.point, (RegionPoint{10, 0, 4, 8}));
    EXPECT_FALSE(region_segment_hit(kRegions, 1, {0, 0, 0, 0}, {5, 0, 0, 0}).hit);
}

TEST(RegionEdgePush, TheClosedOutlinesFirstCrossing) {
    // The square's w marks only its last point: the edges (2, 3) and the
    // closing (3, 0) are walls, the bottom and right sides are not.
    const std::vector<PathPoints> marked = {{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 1)}};
    struct Case {
        const std::vector<PathPoints>* regions;
        uint64_t region;
        RegionPoint from, to;
        bool hit;
        RegionPoint point;
    };
    const Case cases[] = {
        // Out through the closing edge x = 0, z and w carried along.
        {&kRegions, 0, {5, 5, 2, 4}, {-5, 5, 4, 8}, true, {0, 5, 3, 6}},
        // Through both the closing edge and the right side: the nearer one.
        {&kRegions, 0, {-5, 5, 0, 0}, {15, 5, 0, 0}, true, {0, 5, 0, 0}},
        {&kRegions, 0, {15, 5, 0, 0}, {-5, 5, 0, 0}, true, {10, 5, 0, 0}},
        // Inside without reaching a side.
        {&kRegions, 0, {2, 2, 0, 0}, {8, 8, 0, 0}, false, {8, 8, 0, 0}},
        {&marked, 0, {5, 5, 0, 0}, {-5, 5, 0, 0}, true, {0, 5, 0, 0}},
        {&marked, 0, {5, 5, 0, 0}, {15, 5, 0, 0}, false, {15, 5, 0, 0}},
        {&marked, 0, {5, 5, 0, 0}, {5, 15, 0, 0}, true, {5, 10, 0, 0}},
        // Two points: the wall and its closing edge are the same line.
        {&kRegions, 1, {0, 0, 0, 0}, {10, 0, 0, 0}, true, {5, 0, 0, 0}},
        // Unmarked walls, one point, no points, past the table.
        {&kRegions, 2, {0, 0, 0, 0}, {10, 0, 0, 0}, false, {10, 0, 0, 0}},
        {&kRegions, 3, {0, 3, 0, 0}, {6, 3, 0, 0}, false, {6, 3, 0, 0}},
        {&kRegions, 4, {0, 0, 0, 0}, {6, 3, 0, 0}, false, {6, 3, 0, 0}},
        {&kRegions, 99, {0, 0, 0, 0}, {6, 3, 0, 0}, false, {6, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        const RegionHit h = region_edge_push(*c.regions, c.region, c.from, c.to);
        EXPECT_EQ(h.hit, c.hit) << "region " << c.region << " from x " << c.from[0] << " to x " << c.to[0];
        EXPECT_EQ(h.point, c.point) << "region " << c.region << " from x " << c.from[0] << " to x " << c.to[0];
    }
    // The open chain misses the closing edge the outline crosses.
    EXPECT_FALSE(region_segment_hit(kRegions, 0, {5, 5, 0, 0}, {-5, 5, 0, 0}).hit);
}

TEST(RegionNearestEdgePoint, Pushes) {
    struct Case {
        const char* what;
        uint64_t region;
        float radius;
        RegionPoint p;
        RegionPush want;
    };
    const Case cases[] = {
        {"beside the wall within r: pushed to r", 1, 2, {4, 3, 7, 9}, {1, true, {3, 3, 7, 9}}},
        {"the other side", 1, 2, {6.5f, 3, 7, 9}, {1.5f, true, {7, 3, 7, 9}}},
        {"farther than r", 1, 2, {1, 3, 7, 9}, {4, false, {1, 3, 7, 9}}},
        {"past the end, near it: pushed from the end", 1, 2, {5, -11, 0, 0}, {0, true, {5, -12, 0, 0}}},
        {"past the end, beyond r", 1, 2, {5, -13, 0, 0}, {0, false, {5, -13, 0, 0}}},
        {"w = 0: no wall", 2, 2, {4, 3, 7, 9}, {512, false, {4, 3, 7, 9}}},
        {"r = 0 on the line within the edge", 1, 0, {5, 3, 0, 0}, {0, true, {5, 3, 0, 0}}},
        {"r = 0 off the line", 1, 0, {5.5f, 3, 0, 0}, {0.5f, false, {5.5f, 3, 0, 0}}},
        {"r = 0 on the line past the end", 1, 0, {5, 12, 0, 0}, {0, false, {5, 12, 0, 0}}},
        {"no points", 4, 2, {1, 1, 1, 1}, {512, false, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region_nearest_edge_point(kRegions, c.radius, c.region, c.p), c.want) << c.what;
    }
    // A corner: the bottom edge pushes the point up, the right edge then
    // pushes the moved point left; each edge once.
    const std::vector<PathPoints> corner = {{P(0, 0), P(10, 0), P(10, 10)}};
    const RegionPush r = region_nearest_edge_point(corner, 2, 0, {9, 1, 0, 0});
    EXPECT_TRUE(r.pushed);
    EXPECT_EQ(r.point, (RegionPoint{8, 2, 0, 0}));
    EXPECT_EQ(r.nearest, 1.0f);
}

// A room split by a wall along x = 5 from y = 0 to 8; waypoints around its
// top end.
struct RegionRoom {
    std::vector<PathPoints> regions = {
        {P(5, 0), P(5, 8)},                                  // 0: the wall
        {P(2, 2, 0), P(2, 10, 0), P(8, 10, 0), P(8, 2, 0)},  // 1: waypoints
    };
    const std::vector<uint64_t> obstacles{0};
    RegionRoom() { region_mark_points(regions, obstacles, 1); }
    uint32_t mask(size_t i) const { return regions[1][i].w.bits; }
};

TEST(RegionWaypoints, MasksAndVisibility) {
    RegionRoom room;
    // Round the wall's top: 0 sees 1, 1 sees 0 and 2, 2 sees 1 and 3; the
    // diagonals cross the wall below its top.
    EXPECT_EQ(room.mask(0), 0b0010u);
    EXPECT_EQ(room.mask(1), 0b0101u);
    EXPECT_EQ(room.mask(2), 0b1010u);
    EXPECT_EQ(room.mask(3), 0b0100u);

    EXPECT_EQ(region_visible_points(room.regions, 0, room.obstacles, 1, {1, 4, 0, 0}), 0b0011u);
    EXPECT_EQ(region_visible_points(room.regions, 0, {}, 1, {1, 4, 0, 0}), 0b1111u);
    // With a clearance, both offset lines must be clear: from just left of
    // the wall's top, one offset line to point 2 and one to point 0 clip the
    // wall.
    EXPECT_EQ(region_visible_points(room.regions, 0, room.obstacles, 1, {4, 9, 0, 0}), 0b0111u);
    EXPECT_EQ(region_visible_points(room.regions, 1.5f, room.obstacles, 1, {4, 9, 0, 0}), 0b0010u);
}

TEST(RegionWaypoints, ClipMove) {
    RegionRoom room;
    const RegionPoint from{1, 4, 0, 0}, to{9, 4, 0, 0};
    // Blocked directly: the start sees 0 and 1, the goal 2 and 3; one
    // widening through the masks reaches 1, the waypoint to head for (its w
    // the mask it carries).
    EXPECT_EQ(region_clip_move(room.regions, 0, room.obstacles, 1, from, to),
              (RegionPoint{2, 10, 0, std::bit_cast<float>(0b0101u)}));
    // Both 1 and 2 seen from either end: the one nearest to the goal.
    EXPECT_EQ(region_clip_move(room.regions, 0, room.obstacles, 1, {1, 9, 0, 0}, {9, 6, 0, 0}),
              (RegionPoint{8, 10, 0, std::bit_cast<float>(0b1010u)}));
    // A clear way: the goal, whatever the waypoints.
    EXPECT_EQ(region_clip_move(room.regions, 0, room.obstacles, 1, from, {1, 9, 0, 0}), (RegionPoint{1, 9, 0, 0}));
    EXPECT_EQ(region_clip_move(room.regions, 0, {}, 1, from, to), to);
    // A start on the wall's line (t = 0) sees the goal: the goal.
    EXPECT_EQ(region_clip_move(room.regions, 0, room.obstacles, 1, {5, 4, 0, 0}, to), to);
    // No waypoints at all: none.
    EXPECT_EQ(region_clip_move(room.regions, 0, room.obstacles, 9, from, to), std::nullopt);
}

TEST(RegionWaypoints, OnlyTheFirst32PointsTakePart) {
    // 40 waypoints in a row with no obstacle between them: every pair sees
    // each other, bits wrapping at 32.
    std::vector<PathPoints> regions(2);
    regions[0] = {P(1000, 1000), P(1000, 1001)};
    for (int i = 0; i < 40; ++i) regions[1].push_back(P(float(i), 0, 0));
    const std::vector<uint64_t> obstacles{0};
    region_mark_points(regions, obstacles, 1);
    EXPECT_EQ(regions[1][0].w.bits, 0xfffffffeu | 0x000000ffu);  // 32..39 wrap onto bits 0..7
    EXPECT_EQ(regions[1][35].w.bits, 0xffffffffu);
    EXPECT_EQ(region_visible_points(regions, 0, obstacles, 1, {0, 5, 0, 0}), 0xffffffffu);
    EXPECT_EQ(region_visible_points(regions, 0, {}, 1, {0, 5, 0, 0}), 0xffffffffu);
    const std::vector<PathPoints> three = {{P(0, 0), P(1, 0), P(2, 0)}};
    EXPECT_EQ(region_visible_points(three, 0, {}, 0, {0, 5, 0, 0}), 0b111u);
}

TEST(RegionWaypoints, AWaypointRegionAmongItsOwnObstaclesUsesTheMasksWrittenSoFar) {
    // Points 0..2 with a wall from the outside between 0 and 2. When the
    // waypoints are an obstacle too, the edge (0, 1) turns solid once 0's
    // mask is written, so the pair (1, 2) is tested against it.
    std::vector<PathPoints> regions = {
        {P(1, -5), P(1, 5)},
        {P(0, 0, 0), P(2, 1, 0), P(2, -1, 0)},
    };
    region_mark_points(regions, std::vector<uint64_t>{0}, 1);
    EXPECT_EQ(regions[1][1].w.bits & 0b100u, 0b100u);  // 1 and 2 see each other
    region_mark_points(regions, std::vector<uint64_t>{0, 1}, 1);
    EXPECT_EQ(regions[1][0].w.bits, 0u);  // the wall hides 1 and 2 from 0
    EXPECT_EQ(regions[1][1].w.bits, 0b100u);
}

TEST(RegionWaypoints, TheDirectLinesClearanceIsScaledByTheDistanceInXYAndZ) {
    // From (4, 9) to a goal beyond the wall's top at (5, 8), with k = c / |d|
    // (|d| over x, y and z): the two offset lines start k (d.y, -d.x) either
    // side of the start, and the lower one passes the wall's line below its
    // top when the offset is too wide for the distance.
    RegionRoom room;
    struct Case {
        float goal_y, clearance, dz;
        bool direct;
    };
    const Case cases[] = {
        {9, 2.2f, 0.0f, false},  // |d| = 2: k = 1.1, the lower line at y = 7.9
        {9, 2.2f, 1.0f, true},   // |d| = sqrt(5): k = 0.98, clear of the top only with z
        {9, 2.2f, -1.0f, true},
        {9, 2.0f, 0.5f, true},   // |d| = sqrt(4.25): k = 0.97
        // A slanted line: x, y and z all count.
        {10, 1.7f, 0.0f, false},  // |d| = sqrt(5): the lower line at y = 7.97
        {10, 1.7f, 1.0f, true},   // |d| = sqrt(6): at y = 8.17
        {10, 1.7f, -1.0f, true},
    };
    for (const Case& c : cases) {
        const RegionPoint from{4, 9, 0, 0}, to{6, c.goal_y, c.dz, 0};
        const auto got = region_clip_move(room.regions, c.clearance, room.obstacles, 1, from, to);
        EXPECT_EQ(got == std::optional<RegionPoint>(to), c.direct) << c.goal_y << " " << c.clearance << " " << c.dz;
    }
}

}  // namespace
}  // namespace qz::game
