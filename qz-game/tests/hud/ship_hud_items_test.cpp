// The ship HUDs' pushers: the strip of flat triangles (too few points, one
// triangle, the turn and the scale, a scale of 0) and the lock marker's four
// quadrants (their squares about the point, a quarter turn apart, the wrap of
// a turn past pi, a size of 0).
#include "qz-game/src/hud/ship_hud_items.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace qz::game {
namespace {

using Corner = std::array<float, 2>;

TEST(ShipHudLineStrip, PushesOneFlatTrianglePerPointPastTheSecond) {
    const std::vector<ShipHudPoint> shape = {{-32, -14}, {-16, -12}, {-24, -2}, {-12, -6}, {-24, 2}};
    struct Case {
        size_t points;
        size_t items;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{5, 3}}) {
        SCOPED_TRACE(c.points);
        std::vector<ShipHudItem> list(1);  // what the list held before stays
        hud_push_line_strip(list, 24, 64, 0.5f, 0.0f, std::span(shape).first(c.points), 0x50008f00);
        ASSERT_EQ(list.size(), c.items + 1);
        for (size_t k = 1; k < list.size(); ++k) {
            const ShipHudItem& t = list[k];
            EXPECT_EQ(t.kind, ship_hud_kind::kFlat);
            EXPECT_EQ(t.colour, 0x50008f00u);
            EXPECT_EQ(t.flag, 0);
            EXPECT_EQ(t.texture, 0u);
            EXPECT_EQ(t.corners[3], t.corners[2]);
            for (const Corner& uv : t.uv) EXPECT_EQ(uv, (Corner{0, 0}));
            // Triangle k - 1 of the strip: points k - 1, k, k + 1, halved and moved.
            for (size_t j = 0; j < 3; ++j) {
                const ShipHudPoint& p = shape[k - 1 + j];
                EXPECT_EQ(t.corners[j], (Corner{p[0] * 0.5f + 24, p[1] * 0.5f + 64})) << k << " " << j;
            }
        }
    }
}

TEST(ShipHudLineStrip, TurnsEachPointThenScalesAndMovesIt) {
    const std::vector<ShipHudPoint> shape = {{10, 0}, {0, 10}, {-4, 3}};
    std::vector<ShipHudItem> list;
    const float a = 0.5f, s = std::sin(a), c = std::cos(a);
    hud_push_line_strip(list, 100, 200, 2.0f, a, shape, 7);
    ASSERT_EQ(list.size(), 1u);
    for (size_t j = 0; j < 3; ++j) {
        const float x = shape[j][0], y = shape[j][1];
        EXPECT_FLOAT_EQ(list[0].corners[j][0], (c * x - s * y) * 2.0f + 100) << j;
        EXPECT_FLOAT_EQ(list[0].corners[j][1], (c * y + s * x) * 2.0f + 200) << j;
    }
    // A quarter turn: +x goes to +y (down the canvas).
    list.clear();
    hud_push_line_strip(list, 0, 0, 1.0f, 1.5707964f, shape, 7);
    EXPECT_NEAR(list[0].corners[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(list[0].corners[0][1], 10.0f, 1e-5f);
    // Scale 0: everything on the centre.
    list.clear();
    hud_push_line_strip(list, 30, 40, 0.0f, 1.0f, shape, 7);
    for (const Corner& k : list[0].corners) EXPECT_EQ(k, (Corner{30, 40}));
}

TEST(ShipHudMarker, FramesThePointWithFourSquaresAQuarterTurnApart) {
    struct Case {
        float angle;
        float size;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{3.0f, 1.0f}, Case{-2.0f, 1.5f}, Case{1.0f, 0.25f}}) {
        SCOPED_TRACE(c.angle);
        std::vector<ShipHudItem> list;
        hud_push_marker_arrows(list, 66, 200, 150, c.size, c.angle, 0x6000ffff);
        ASSERT_EQ(list.size(), 4u);
        const float l = 20.0f * c.size;
        for (size_t j = 0; j < 4; ++j) {
            const ShipHudItem& q = list[j];
            EXPECT_EQ(q.kind, ship_hud_kind::kSprite);
            EXPECT_EQ(q.texture, 66u);
            EXPECT_EQ(q.colour, 0x6000ffffu);
            EXPECT_EQ(q.uv, (std::array<Corner, 4>{{{1, 1}, {63, 0}, {0, 63}, {63, 63}}}));
            EXPECT_EQ(q.corners[3], (Corner{200, 150}));
            // Corners 1 and 2 lie l from the point, at right angles.
            const float ax = q.corners[1][0] - 200, ay = q.corners[1][1] - 150;
            const float bx = q.corners[2][0] - 200, by = q.corners[2][1] - 150;
            EXPECT_NEAR(std::hypot(ax, ay), l, 1e-3f);
            EXPECT_NEAR(std::hypot(bx, by), l, 1e-3f);
            EXPECT_NEAR(ax * bx + ay * by, 0.0f, 1e-2f);
            // Corner 0 closes the square.
            EXPECT_NEAR(q.corners[0][0], 200 + ax + bx, 1e-3f);
            EXPECT_NEAR(q.corners[0][1], 150 + ay + by, 1e-3f);
            // Corner 1 of quadrant j is (l sin t, l cos t) for t = angle + j quarter turns.
            const float t = c.angle + float(j) * 1.5707964f;
            EXPECT_NEAR(ax, l * std::sin(t), 1e-3f) << j;
            EXPECT_NEAR(ay, l * std::cos(t), 1e-3f) << j;
        }
    }
    // The angle 3.0: the second quadrant's turn 4.5707964 is brought below pi
    // by two single additions of -pi.
    std::vector<ShipHudItem> list;
    hud_push_marker_arrows(list, 66, 0, 0, 1.0f, 3.0f, 0);
    const float t2 = (3.0f + 1.5707964f + -3.1415927f) + -3.1415927f;
    EXPECT_FLOAT_EQ(list[1].corners[1][0], 20.0f * std::sin(t2));
    EXPECT_FLOAT_EQ(list[1].corners[1][1], 20.0f * std::cos(t2));
    // Size 0: all sixteen corners on the point.
    list.clear();
    hud_push_marker_arrows(list, 66, 12, 34, 0.0f, 0.7f, 0);
    for (const ShipHudItem& q : list)
        for (const Corner& k : q.corners) EXPECT_EQ(k, (Corner{12, 34}));
}

}  // namespace
}  // namespace qz::game
