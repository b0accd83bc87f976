// The level-14 glow sprite: the two views of its definition (straight down,
// and from the side with an offset), and the facing of a quad seen from
// anywhere: in the plane through centre + offset across the view from the
// centre, a square of twice the half-size, its v axis toward world up.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"

namespace qz::game {
namespace {

TEST(VoruzizGlowQuad, TheTwoViewsOfItsDefinition) {
    struct Case {
        FxPoint eye;
        float half;
        FxPoint offset;
        std::array<FxPoint, 4> corners;
    };
    const Case cases[] = {
        {{0, 0, 10}, 1.0f, {0, 0, 0}, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {{10, 0, 0}, 2.0f, {0, 0, 1}, {{{0, -2, 3}, {0, -2, -1}, {0, 2, 3}, {0, 2, -1}}}},
        {{0, 0, 0}, 3.0f, {1, 2, 3}, {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}},  // the eye at the centre
    };
    for (const Case& c : cases) {
        const FxPrim p = fx_glow_quad(c.eye, {0, 0, 0}, c.half, c.offset, 0x607F4040u);
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(p.corners[i][k] + 0.0f, c.corners[i][k]) << i << " " << k;
        EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{0x607F4040u, 0x607F4040u, 0x607F4040u, 0x607F4040u}));
        EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
    }
}

TEST(VoruzizGlowQuad, FacesTheEyeFromAnywhereWithItsUpTowardTheSky) {
    const FxPoint centre = {3, -2, 5}, offset = {0.5f, 0.25f, -0.5f};
    for (const FxPoint& eye : {FxPoint{20, 7, 9}, FxPoint{-4, 30, -6}, FxPoint{3.5f, -2, 40}, FxPoint{-50, -50, 5}}) {
        const FxPrim p = fx_glow_quad(eye, centre, 1.5f, offset, 1u);
        FxPoint d = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& x : d) x /= n;
        FxPoint mid{};
        for (const auto& q : p.corners)
            for (size_t k = 0; k < 3; ++k) mid[k] += q[k] / 4.0f;
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(mid[k], centre[k] + offset[k], 1e-4f);
        for (const auto& q : p.corners) {
            const float across = (q[0] - mid[0]) * d[0] + (q[1] - mid[1]) * d[1] + (q[2] - mid[2]) * d[2];
            EXPECT_NEAR(across, 0.0f, 1e-4f) << "in the plane across the view";
            EXPECT_NEAR(std::hypot(q[0] - mid[0], q[1] - mid[1], q[2] - mid[2]), 1.5f * std::sqrt(2.0f), 1e-4f);
        }
        // Corner 0 is the top left: above corner 1 (v up), and left of corner 2.
        EXPECT_GT(p.corners[0][2], p.corners[1][2] - 1e-6f);
        EXPECT_NEAR(std::hypot(p.corners[2][0] - p.corners[0][0], p.corners[2][1] - p.corners[0][1],
                               p.corners[2][2] - p.corners[0][2]),
                    3.0f, 1e-4f);
        // The side runs level (no z), from corner 0 to corner 2.
        EXPECT_NEAR(p.corners[2][2] - p.corners[0][2], 0.0f, 1e-5f);
    }
}

TEST(VoruzizQuadCorners, AddTheTemplateAlongItsAxesThenTheCentreThenTheOffset) {
    const FxTemplate shape = {{{1, 0}, {0, 1}, {2, 3}, {-1, -1}}};
    const auto c = fx_quad_corners(shape, {1, 0, 0}, {0, 0, 1}, 2.0f, {10, 20, 30}, {1, 1, 1});
    EXPECT_EQ(c[0], (FxPoint{13, 21, 31}));
    EXPECT_EQ(c[1], (FxPoint{11, 21, 33}));
    EXPECT_EQ(c[2], (FxPoint{15, 21, 37}));
    EXPECT_EQ(c[3], (FxPoint{9, 21, 29}));
}

}  // namespace
}  // namespace qz::game
