// The units' billboard quad: the square for a facing of zero length, along
// z and along x, the texture coordinates, and random quads against a plain
// model bit for bit.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/view_test.hpp"

namespace qz::game::units {
namespace {

using Corners = std::array<std::array<float, 3>, 4>;

TEST(UnitsBillboardQuad, FacesItsDirectionInTheTableCases) {
    struct Case {
        const char* what;
        std::array<float, 3> facing;
        Corners corners;
    };
    const Case cases[] = {
        {"zero length: the square unprojected", {0, 0, 0}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along z: the x-y square", {0, 0, 5}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along -z", {0, 0, -0.25f}, {{{12, 18, 30}, {8, 18, 30}, {12, 22, 30}, {8, 22, 30}}}},
        {"along x: a line of the y offsets", {3, 0, 0}, {{{10, 18, 30}, {10, 18, 30}, {10, 22, 30}, {10, 22, 30}}}},
        {"along y: a line of the x offsets", {0, -2, 0}, {{{12, 20, 30}, {8, 20, 30}, {12, 20, 30}, {8, 20, 30}}}},
    };
    for (const Case& c : cases) {
        BillboardQuadOut out;
        billboard_quad(out, {{10, 20, 30}, 2.0f, c.facing});
        EXPECT_EQ(out.corners, c.corners) << c.what;
        EXPECT_EQ(out.uv, (std::array<std::array<float, 2>, 4>{{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}));
    }
    // A diagonal facing in x-y: the corners on its line keep nothing of it.
    BillboardQuadOut out;
    billboard_quad(out, {{0, 0, 0}, 1.0f, {1, 1, 0}});
    EXPECT_NEAR(out.corners[2][0], 0.0f, 1e-6f) << "(1, 1) lies along the facing";
    EXPECT_NEAR(out.corners[0][0], 1.0f, 1e-6f) << "(1, -1) is across it";
    EXPECT_NEAR(out.corners[0][1], -1.0f, 1e-6f);
}

// The same figures written out plainly: unit facing, the offset's part
// along it, the corner.
Corners quad_model(const BillboardQuadIn& q) {
    const float ox[4] = {1, -1, 1, -1}, oy[4] = {-1, -1, 1, 1};
    const float len = std::sqrt(q.facing[0] * q.facing[0] + q.facing[1] * q.facing[1] + q.facing[2] * q.facing[2]);
    const float ux = len == 0 ? 0 : q.facing[0] / len, uy = len == 0 ? 0 : q.facing[1] / len,
                uz = len == 0 ? 0 : q.facing[2] / len;
    Corners c{};
    for (int k = 0; k < 4; ++k) {
        const float d = ox[k] * ux + oy[k] * uy + 0.0f * uz;
        c[size_t(k)] = {q.centre[0] + q.half_size * (ox[k] - d * ux), q.centre[1] + q.half_size * (oy[k] - d * uy),
                        q.centre[2] + q.half_size * (0.0f - d * uz)};
    }
    return c;
}

TEST(UnitsBillboardQuad, RandomQuadsMatchThePlainModel) {
    uint32_t x = 0x9E3779B9u;
    const auto next = [&x](float scale) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f) * scale;
    };
    for (int i = 0; i < 3000; ++i) {
        BillboardQuadIn q{{next(500), next(500), next(100)}, next(8), {next(1), next(1), next(1)}};
        if (i % 7 == 0) q.facing[i % 3] = 0.0f;
        if (i % 50 == 0) q.facing = {0, 0, 0};
        BillboardQuadOut out;
        billboard_quad(out, q);
        ASSERT_EQ(out.corners, quad_model(q)) << i;
    }
}

}  // namespace
}  // namespace qz::game::units
