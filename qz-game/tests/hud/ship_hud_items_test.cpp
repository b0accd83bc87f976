// The ship HUDs' pushers: the strip of flat triangles (too few points, one
// triangle, the turn and the scale, a scale of 0) and the lock marker's four
// quadrants (their squares about the point, a quarter turn apart, the wrap of
// a turn past pi, a size of 0); the radar blip (its fade and cut-off over
// the radar distance, the view direction up, the sprites).
#include "qz-game/src/hud/ship_hud_items.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/creature_level.hpp"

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

// A view at (100, 100) looking along the camera yaw, one blip moby.
struct ShipHudBlipRig {
    test::CreatureLevel level{2};
    ServicesContext ctx = level.ctx();
    ShipHudBlipRig(float yaw, float mx, float my) {
        ctx.camera_yaw = Ps2Float::from_host(yaw);
        level.moby(1).position = {Ps2Float::from_host(mx), Ps2Float::from_host(my), Ps2Float::from_host(8.0f),
                                  Ps2Float::from_host(1.0f)};
    }
    std::vector<ShipHudItem> blip(uint32_t sprite, uint32_t colour, bool mirror = false) {
        std::vector<ShipHudItem> list;
        hud_push_radar_blip(ctx, list, 100, 100, 1, sprite, colour, 20, mirror);
        return list;
    }
};

TEST(ShipHudRadarBlip, FadesBeyondThirtyEightAndGoesAtFortySix) {
    struct Case {
        float d;  // the radar distance: 14 world units a pixel
        bool drawn;
        uint32_t alpha;
    };
    const Case cases[] = {{0.0f, true, 0x7F}, {20.0f, true, 0x7F}, {37.9f, true, 0x7F}, {42.0f, true, 63},
                          {45.9f, true, 1},   {46.0f, false, 0},   {60.0f, false, 0}};
    for (const Case& c : cases) {
        // Looking along +y: a moby along +x lies to the right.
        ShipHudBlipRig r(1.5707964f, 100 + 14.0f * c.d, 100);
        const std::vector<ShipHudItem> list = r.blip(0, 0x7F102030u);
        ASSERT_EQ(list.size(), c.drawn ? 1u : 0u) << c.d;
        if (!c.drawn) continue;
        EXPECT_EQ(list[0].colour >> 24, c.alpha) << c.d;
        EXPECT_EQ(list[0].colour & 0xFFFFFFu, 0x102030u) << c.d;
        EXPECT_EQ(list[0].corners[0], (Corner{std::trunc(c.d) - 3 + 432, 336 - 3})) << c.d;
    }
}

TEST(ShipHudRadarBlip, ShowsTheViewDirectionUp) {
    struct Case {
        const char* name;
        float yaw, mx, my;
        bool mirror;
        Corner want;  // sprite 0's top-left corner
    };
    const Case cases[] = {
        {"ahead: straight up", 0.0f, 100 + 140, 100, false, {432 - 3, 336 - 10 - 3}},
        {"to the left of the view", 0.0f, 100, 100 + 140, false, {432 - 10 - 3, 336 - 3}},
        {"behind, looking along -y", -1.5707964f, 100, 100 + 140, false, {432 - 3, 336 + 10 - 3}},
        // Mirroring waits for the game's mirror mode, which is off.
        {"mirror asked, mode off", 0.0f, 100, 100 + 140, true, {432 - 10 - 3, 336 - 3}},
    };
    for (const Case& c : cases) {
        ShipHudBlipRig r(c.yaw, c.mx, c.my);
        const std::vector<ShipHudItem> list = r.blip(0, 0x40FFFFFFu, c.mirror);
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_NEAR(list[0].corners[0][0], c.want[0], 1.0f) << c.name;
        EXPECT_NEAR(list[0].corners[0][1], c.want[1], 1.0f) << c.name;
    }
}

TEST(ShipHudRadarBlip, EachSpriteItsRectangleOfTheTexture) {
    struct Case {
        uint32_t sprite;
        float u, v, w, h, ax, ay;
    };
    const Case cases[] = {{0, 0, 8, 7, 7, 3, 3}, {1, 9, 13, 2, 2, 0, 0}, {2, 13, 13, 2, 2, 0, 0}};
    for (const Case& c : cases) {
        ShipHudBlipRig r(1.5707964f, 100, 100);
        const std::vector<ShipHudItem> list = r.blip(c.sprite, 0x80808080u);
        ASSERT_EQ(list.size(), 1u);
        const ShipHudItem& q = list[0];
        EXPECT_EQ(q.kind, ship_hud_kind::kSprite);
        EXPECT_EQ(q.texture, 62u);
        EXPECT_EQ(q.flag, 0);
        const float x0 = 432 - c.ax, y0 = 336 - c.ay;
        EXPECT_EQ(q.corners, (std::array<Corner, 4>{{{x0, y0}, {x0 + c.w, y0}, {x0, y0 + c.h}, {x0 + c.w, y0 + c.h}}}))
            << c.sprite;
        EXPECT_EQ(q.uv, (std::array<Corner, 4>{{{c.u, c.v}, {c.u + c.w, c.v}, {c.u, c.v + c.h}, {c.u + c.w, c.v + c.h}}}))
            << c.sprite;
    }
}

}  // namespace
}  // namespace qz::game
