#include "qz-game/src/effects/suck_vortex_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz::game {
namespace {

// A tube along x: ring j a circle of radius 1 + j / 4 at x = j, twisted a
// little per ring, with its own u start and light. A shear leans each ring
// (x grows with y), so the edges along a ring step in x as well.
SuckVortex sv_tube(double shear = 0.0) {
    SuckVortex v;
    for (size_t j = 0; j < kVortexSpinePoints; ++j) {
        const double r = 1.0 + static_cast<double>(j) / 4.0;
        for (size_t k = 0; k < kVortexRingPoints; ++k) {
            const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / 20.0 + 0.05 * static_cast<double>(j);
            const double y = r * std::cos(a);
            v.rings[j][k] = {static_cast<float>(static_cast<double>(j) + shear * y), static_cast<float>(y),
                             static_cast<float>(r * std::sin(a))};
        }
        v.ring_phase[j] = 0.125f * static_cast<float>(j);
        v.ring_light[j] = static_cast<int16_t>(10 * j);
    }
    v.scroll_a_prev = 0.75f;
    return v;
}

struct SvPlainQuad {
    size_t strip, segment;
};

// Which segments face the eye, in double precision.
std::vector<SvPlainQuad> sv_plain_facing(const SuckVortex& v, const VortexVec& e) {
    std::vector<SvPlainQuad> out;
    for (size_t j = 1; j < 10; ++j)
        for (size_t s = 0; s < 20; ++s) {
            const auto& a = v.rings[j][s];
            const auto& b = v.rings[j][(s + 1) % 20];
            const auto& c = v.rings[j - 1][s];
            double ab[3], cb[3], be[3];
            for (size_t i = 0; i < 3; ++i) {
                ab[i] = double{a[i]} - b[i];
                cb[i] = double{c[i]} - b[i];
                be[i] = double{b[i]} - e[i];
            }
            const double n[3] = {ab[1] * cb[2] - ab[2] * cb[1], ab[2] * cb[0] - ab[0] * cb[2],
                                 ab[0] * cb[1] - ab[1] * cb[0]};
            if (be[0] * n[0] + be[1] * n[1] + be[2] * n[2] > 0) out.push_back({j, s});
        }
    return out;
}

TEST(SuckVortexMesh, TheSegmentsFacingTheEyeAsThePlainModel) {
    const VortexVec eyes[] = {{-20, 0, 0}, {30, 0, 0}, {4, 0, 0}, {4, 30, 0}, {4, 0, -30}, {-5, 7, 3}, {12, -2, 9}};
    size_t partial = 0;
    for (const double shear : {0.0, 0.6})
    for (const VortexVec& e : eyes) {
        const SuckVortex v = sv_tube(shear);
        const std::vector<FxPrim> quads = build_suck_vortex_mesh(v, e);
        const std::vector<SvPlainQuad> want = sv_plain_facing(v, e);
        ASSERT_EQ(quads.size(), want.size()) << shear << ": " << e[0] << " " << e[1] << " " << e[2];
        if (!want.empty() && want.size() < 180) ++partial;
        for (size_t i = 0; i < want.size(); ++i) {
            const size_t j = want[i].strip, s = want[i].segment;
            const FxPrim& q = quads[i];
            EXPECT_EQ(q.corners[0], v.rings[j][s]);
            EXPECT_EQ(q.corners[1], v.rings[j][(s + 1) % 20]);
            EXPECT_EQ(q.corners[2], v.rings[j - 1][s]);
            EXPECT_EQ(q.corners[3], v.rings[j - 1][(s + 1) % 20]);
            // u steps on over the hidden segments too.
            const double vv = 0.3 * static_cast<double>(j) + 0.75;
            const double u = 0.125 * static_cast<double>(j) + 0.05 * static_cast<double>(s);
            const double uvs[4][2] = {{vv, u}, {vv, u + 0.05}, {vv - 0.3, u}, {vv - 0.3, u + 0.05}};
            for (size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(q.uv[c][0], uvs[c][0], 1e-5) << j << " " << s << " " << c;
                EXPECT_NEAR(q.uv[c][1], uvs[c][1], 1e-5) << j << " " << s << " " << c;
            }
            // Lights 70 and 80 (rings 7 and 8) draw at 64.
            const uint32_t outer = j == 9 ? 0u : static_cast<uint32_t>(std::min<size_t>(10 * j, 64));
            const uint32_t inner = j == 1 ? 0x20u : static_cast<uint32_t>(std::min<size_t>(10 * (j - 1), 64));
            EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{0x00404040u | outer << 24, 0x00404040u | outer << 24,
                                                          0x00404040u | inner << 24, 0x00404040u | inner << 24}))
                << j << " " << s;
        }
    }
    EXPECT_GE(partial, 6u) << "the eyes beside the tubes see part of them";
}

TEST(SuckVortexMesh, RingLightsAreHeldToZeroThroughSixtyFour) {
    struct Case {
        int16_t light;
        uint32_t alpha;
    };
    const Case cases[] = {{-32768, 0}, {-5, 0}, {-1, 0}, {0, 0}, {1, 1}, {40, 40}, {64, 64}, {65, 64}, {32767, 64}};
    for (const Case& c : cases) {
        SuckVortex v = sv_tube();
        v.ring_light.fill(c.light);
        const VortexVec eye{4, 0, -30};
        const std::vector<FxPrim> quads = build_suck_vortex_mesh(v, eye);
        ASSERT_FALSE(quads.empty());
        bool middle = false;
        for (const FxPrim& q : quads) {
            const float strip = q.corners[0][0];  // x is the ring number
            if (strip == 9.0f) {
                EXPECT_EQ(q.colours[0] >> 24, 0u) << "the last ring's edge is clear";
            }
            if (strip == 1.0f) {
                EXPECT_EQ(q.colours[2] >> 24, 0x20u) << "the mouth's edge";
            }
            if (strip > 1.0f && strip < 9.0f) {
                middle = true;
                EXPECT_EQ(q.colours[0] >> 24, c.alpha) << c.light;
                EXPECT_EQ(q.colours[3] >> 24, c.alpha) << c.light;
            }
        }
        EXPECT_TRUE(middle);
    }
}

TEST(SuckVortexMesh, AnEyeOnAFacesPlaneDropsItAndAFlatTubeNothing) {
    SuckVortex flat;  // every point at the origin: no face has a normal
    EXPECT_TRUE(build_suck_vortex_mesh(flat, {1, 2, 3}).empty());
    const SuckVortex v = sv_tube();
    // From inside at the mouth looking down the tube every face of an outward
    // winding points one way; the count from outside far off either side
    // splits the ring.
    const size_t inside = build_suck_vortex_mesh(v, {4.5f, 0, 0}).size();
    EXPECT_TRUE(inside == 0 || inside == 180) << inside;
    const size_t above = build_suck_vortex_mesh(v, {4.5f, 0, 1000}).size();
    const size_t below = build_suck_vortex_mesh(v, {4.5f, 0, -1000}).size();
    EXPECT_EQ(above + below, 180u) << "each face points at one of two opposite far eyes";
}

}  // namespace
}  // namespace qz::game
