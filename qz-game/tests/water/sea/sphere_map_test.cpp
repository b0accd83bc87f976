/*
 * Checks sphere_map_uv, which mirrors the line from the eye to a point about the surface normal
 * and turns the reflected direction into a texture coordinate, scaled and then offset. A table
 * gives hand-worked results and the inputs with no usable direction, which fall back to the map's
 * centre. The second test compares random inputs with the same formula worked in doubles, leaving
 * out directions close to the map's rim.
 */
#include "qz-game/src/water/sea/sphere_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qz::game {
namespace {

using V3 = std::array<float, 3>;

TEST(SphereMapUv, ReflectionsMapOntoTheScaledMap) {
    struct Case {
        const char* label;
        V3 p, n, e;
        std::array<float, 2> offset;
        float s;
        std::array<float, 2> want;
    };
    // A ray that goes straight on along +x has r = (1, 0, 0) and the divisor 2 x sqrt(1 + 1), so u
    // is 1 / 2.828 + 0.5, about 0.854.
    const float graze = 1.0f / (2.0f * std::sqrt(2.0f)) + 0.5f;
    const Case cases[] = {
        {"down -z onto a normal along +z: the centre", {0, 0, -5}, {0, 0, 1}, {0, 0, 0}, {0, 0}, 1, {0.5f, 0.5f}},
        {"the normal's sign does not matter", {0, 0, -5}, {0, 0, -3}, {0, 0, 0}, {0, 0}, 1, {0.5f, 0.5f}},
        {"scaled and offset", {3, 4, -5}, {0, 0, 1}, {3, 4, 0}, {0.25f, -1.0f}, 2, {1.25f, 0.0f}},
        {"grazing sideways", {5, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0}, 1, {graze, 0.5f}},
        {"grazing, scaled", {5, 0, 0}, {0, 7, 0}, {0, 0, 0}, {0.5f, 0.5f}, 4, {4 * graze + 0.5f, 2.5f}},
        {"grazing upward in y", {0, 2, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0}, 1, {0.5f, graze}},
        {"the point at the eye: the centre", {1, 2, 3}, {0, 0, 1}, {1, 2, 3}, {0.1f, 0.2f}, 2, {1.1f, 1.2f}},
        {"a zero normal: the centre", {0, 0, -5}, {0, 0, 0}, {0, 0, 0}, {0, 0}, 3, {1.5f, 1.5f}},
        {"reflected into -z: the centre", {0, 0, 5}, {0, 0, 1}, {0, 0, 0}, {1, 1}, 1, {1.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        const std::array<float, 2> got = sphere_map_uv(c.p, c.n, c.e, c.offset, c.s);
        EXPECT_NEAR(got[0], c.want[0], 1e-6f) << c.label;
        EXPECT_NEAR(got[1], c.want[1], 1e-6f) << c.label;
    }
}

// Against a plain model in doubles over random points, normals and eyes.
TEST(SphereMapUv, AgreesWithAPlainModel) {
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    for (int k = 0; k < 2000; ++k) {
        const V3 p = {coord(rng), coord(rng), coord(rng)}, n = {coord(rng), coord(rng), coord(rng)},
                 e = {coord(rng), coord(rng), coord(rng)};
        const std::array<double, 3> d = {double(p[0]) - e[0], double(p[1]) - e[1], double(p[2]) - e[2]};
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double nl = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        std::array<double, 3> v{}, m{}, r{};
        double dot = 0;
        for (size_t i = 0; i < 3; ++i) {
            v[i] = d[i] / dl;
            // The flipped sign has no effect on the result, because m enters the reflection twice,
            // in dot and as the factor beside it.
            m[i] = -n[i] / nl;
            dot += v[i] * m[i];
        }
        for (size_t i = 0; i < 3; ++i) r[i] = v[i] - 2 * dot * m[i];
        const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        for (double& x : r) x /= rl;
        const double kk = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
        if (kk < 0.05) continue;  // nearly straight into -z: the map's rim, ill-conditioned
        const std::array<float, 2> got = sphere_map_uv(p, n, e, {0.3f, -0.2f}, 1.5f);
        // The divisor can be as small as 0.05, where the scale of 1.5 magnifies a float error in r
        // about 30 times, so the tolerance is wider than the table's.
        EXPECT_NEAR(got[0], (r[0] / kk + 0.5) * 1.5 + 0.3, 2e-4) << k;
        EXPECT_NEAR(got[1], (r[1] / kk + 0.5) * 1.5 - 0.2, 2e-4) << k;
    }
}

}  // namespace
}  // namespace qz::game
