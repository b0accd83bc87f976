#include "qz-game/src/effects/arc_quads.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::game {
namespace {

Ps2Vec arc_vec(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
}

ArcRecord along_x(const Ps2Vec& origin = arc_vec(0, 0, 0)) { return {arc_vec(1, 0, 0), arc_vec(0, 0, 1), arc_vec(0, 0, 1), origin}; }

// The shape as its points (t, x, y) with c = R.y and e = R.z.
std::array<std::array<ArcPoint3, 4>, 6> arc_shape(float c, float e) {
    const float w = 0.25f;
    return {{
        {{{0, 0, 0}, {1, c, e - w}, {0, 0, 0}, {1, c, e + w}}},
        {{{0, 0, 0}, {1, c - w, e}, {0, 0, 0}, {1, c + w, e}}},
        {{{1, c, e - w}, {2, 2 * c, 2 * e - w}, {1, c, e + w}, {2, 2 * c, 2 * e + w}}},
        {{{1, c - w, e}, {2, 2 * c - w, 2 * e}, {1, c + w, e}, {2, 2 * c + w, 2 * e}}},
        {{{2, 2 * c, 2 * e - w}, {3, 0, 0}, {2, 2 * c, 2 * e + w}, {3, 0, 0}}},
        {{{2, 2 * c - w, 2 * e}, {3, 0, 0}, {2, 2 * c + w, 2 * e}, {3, 0, 0}}},
    }};
}

TEST(ArcQuads, TheFrameTurnsTheDirectionTwentyDegreesBack) {
    const ArcFrame f = arc_frame(along_x(arc_vec(5, 6, 7)));
    const float cs = std::cos(0.3490658f), sn = std::sin(0.3490658f);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.r[i], (std::array<float, 3>{cs, -sn, 0})[i], 2e-6f) << i;
        EXPECT_NEAR(f.s[i], (std::array<float, 3>{sn, cs, 0})[i], 2e-6f) << i;
        EXPECT_NEAR(f.u[i], (std::array<float, 3>{0, 0, 1})[i], 2e-6f) << i;
    }
    EXPECT_EQ(f.origin, (ArcPoint3{5, 6, 7}));
    // S is made a unit: a longer reference gives the same side.
    ArcRecord longer = along_x();
    longer.reference = arc_vec(0, 0, 40);
    const ArcFrame g = arc_frame(longer);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(g.s[i], f.s[i], 2e-6f);
    // Denormal lanes of D and K count as zero.
    ArcRecord tiny = along_x();
    tiny.direction.y = Ps2Float::from_bits(0x00400000u);
    tiny.axis.x = Ps2Float::from_bits(0x80000001u);
    EXPECT_EQ(arc_frame(tiny).r, arc_frame(along_x()).r);
}

// A frame of no particular axes against the properties of its plain model:
// R is D turned about K (its length and its part along K kept, its part
// across K turned by 0.3490658), S a unit across H and R, U = R x S across
// both with the length of R.
TEST(ArcQuads, AGeneralFrameKeepsItsProperties) {
    const auto dot = [](const ArcPoint3& a, const ArcPoint3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const ArcRecord arc{arc_vec(0.6f, 0.2f, -0.4f), arc_vec(0.1f, 0.9f, 0.2f), arc_vec(0.3f, -0.5f, 0.8f), arc_vec(0, 0, 0)};
    const ArcFrame f = arc_frame(arc);
    const ArcPoint3 d{0.6f, 0.2f, -0.4f}, h{0.3f, -0.5f, 0.8f};
    ArcPoint3 k{0.1f, 0.9f, 0.2f};
    const float lk = std::sqrt(dot(k, k));
    for (float& v : k) v /= lk;
    EXPECT_NEAR(dot(f.r, f.r), dot(d, d), 1e-5f);
    EXPECT_NEAR(dot(f.r, k), dot(d, k), 1e-5f);
    ArcPoint3 dp{}, rp{};
    for (size_t i = 0; i < 3; ++i) {
        dp[i] = d[i] - dot(d, k) * k[i];
        rp[i] = f.r[i] - dot(f.r, k) * k[i];
    }
    EXPECT_NEAR(std::acos(dot(dp, rp) / std::sqrt(dot(dp, dp) * dot(rp, rp))), 0.3490658f, 1e-4f);
    // Turned backwards about K: (dp x rp) points against K.
    const ArcPoint3 turn{dp[1] * rp[2] - dp[2] * rp[1], dp[2] * rp[0] - dp[0] * rp[2], dp[0] * rp[1] - dp[1] * rp[0]};
    EXPECT_LT(dot(turn, k), 0.0f);
    EXPECT_NEAR(dot(f.s, f.s), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(f.s, h), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(f.s, f.r), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(f.u, f.r), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(f.u, f.s), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(f.u, f.u), dot(f.r, f.r), 1e-5f);
    // S = H x R (not R x H): its triple product with H and R is positive.
    const ArcPoint3 hxr{h[1] * f.r[2] - h[2] * f.r[1], h[2] * f.r[0] - h[0] * f.r[2], h[0] * f.r[1] - h[1] * f.r[0]};
    EXPECT_GT(dot(hxr, f.s), 0.0f);
    // U = R x S: (R, S, U) is right-handed.
    const ArcPoint3 rxs{f.r[1] * f.s[2] - f.r[2] * f.s[1], f.r[2] * f.s[0] - f.r[0] * f.s[2],
                        f.r[0] * f.s[1] - f.r[1] * f.s[0]};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(f.u[i], rxs[i], 1e-6f) << i;
}

TEST(ArcQuads, SixQuadsThroughTheFrame) {
    // Along X the turned direction has R.z = 0; the general record gives R.y
    // and R.z both away from zero, so both bend terms of the middle rows count.
    const ArcRecord general{arc_vec(0.6f, 0.2f, -0.4f), arc_vec(0.1f, 0.9f, 0.2f), arc_vec(0.3f, -0.5f, 0.8f),
                            arc_vec(1, 2, 3)};
    for (const ArcRecord& arc : {along_x(arc_vec(1, 2, 3)), general}) {
        const ArcFrame f = arc_frame(arc);
        ASSERT_GT(std::fabs(f.r[1]), 0.01f);
        const FxPrimBatch b = build_arc_quads(arc);
        EXPECT_EQ(b.texture, 14u);
        EXPECT_EQ(b.flag_a, 1);
        EXPECT_EQ(b.flag_b, 0);
        ASSERT_EQ(b.prims.size(), 6u);
        const auto shape = arc_shape(f.r[1], f.r[2]);
        for (size_t q = 0; q < 6; ++q) {
            const FxPrim& p = b.prims[q];
            EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{0x3FF08080u, 0x3FF08080u, 0x3FF08030u, 0x3FF08030u})) << q;
            EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}})) << q;
            for (size_t k = 0; k < 4; ++k) {
                const ArcPoint3& t = shape[q][k];
                for (size_t i = 0; i < 3; ++i) {
                    const float want = f.origin[i] + t[0] * f.r[i] + t[1] * f.s[i] + t[2] * f.u[i];
                    EXPECT_EQ(p.corners[k][i], want) << q << " " << k << " " << i;
                }
            }
        }
        // The ribbons leave the origin and come back to the axis at t = 3.
        EXPECT_EQ(b.prims[0].corners[0], (ArcPoint3{1, 2, 3}));
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(b.prims[5].corners[1][i], f.origin[i] + 3 * f.r[i], 1e-5f);
    }
    // The general frame bends out of the R-S plane.
    EXPECT_GT(std::fabs(arc_frame(general).r[2]), 0.01f);
}

TEST(ArcQuads, AZeroReferenceCollapsesOntoTheLine) {
    ArcRecord arc = along_x(arc_vec(1, 1, 1));
    arc.reference = arc_vec(0, 0, 0);
    const ArcFrame f = arc_frame(arc);
    EXPECT_EQ(f.s, (ArcPoint3{0, 0, 0}));
    EXPECT_EQ(f.u, (ArcPoint3{0, 0, 0}));
    const auto shape = arc_shape(f.r[1], f.r[2]);
    const FxPrimBatch b = build_arc_quads(arc);
    for (size_t q = 0; q < 6; ++q)
        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(b.prims[q].corners[k][i], f.origin[i] + shape[q][k][0] * f.r[i]) << q << k << i;
}

TEST(ArcQuads, FramePointAgainstItsFormula) {
    ArcFrame f;
    f.r = {1, 0, 0};
    f.s = {0, 2, 0};
    f.u = {0, 0, 3};
    f.origin = {10, 20, 30};
    const auto out = arc_frame_point({{{1, 1, 1}, {0, 0, 0}, {2, -1, 0.5f}, {-1, 0, 0}}}, f);
    EXPECT_EQ(out[0], (ArcPoint3{11, 22, 33}));
    EXPECT_EQ(out[1], (ArcPoint3{10, 20, 30}));
    EXPECT_EQ(out[2], (ArcPoint3{12, 18, 31.5f}));
    EXPECT_EQ(out[3], (ArcPoint3{9, 20, 30}));
}

}  // namespace
}  // namespace qz::game
