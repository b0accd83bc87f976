// The ring effects' quads: the Zazaroz squares against worked corners and
// alphas, the beam's list order and counts, the pulse alpha byte, the flare
// corner, the tube's drawn half, its UVs and far-end fade, and the tube's
// facing test against a plainly written double-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

namespace qz::game::test {
namespace {

void rmt_near(const MorphVec& got, const MorphVec& want, float tol, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " lane " << k;
}

ZazarozRingMeshInput rmt_rings() {
    ZazarozRingMeshInput in;
    in.ring_rate = 1.0f / 30.0f;
    in.ring_center = {100, 200, 300};
    in.ring_axis = {1, 0, 0};
    in.ring_back = {0, 1, 0};
    return in;
}

TEST(ZazarozRingMesh, ASquarePerActiveRingGrowingAndFadingWithItsLife) {
    struct Case {
        int16_t life;
        int16_t word;
        float half;
        uint32_t alpha;
    };
    const Case cases[] = {
        {15, 20, 5.15f, 0x0a},   // half-way through its life
        {30, 20, 0.3f, 20},      // new
        {0, 20, 10.0f, 0},       // run out while still active
        {60, 20, 0.3f, 20},      // past the rate's full span: clamped
        {15, -20, 5.15f, 0},     // a negative product
        {30, 300, 0.3f, 0x2c},   // the low byte only
    };
    for (const Case& c : cases) {
        ZazarozRingMeshInput in = rmt_rings();
        in.rings[3] = {2.0f, c.life, c.word, 1};
        const std::vector<FxPrim> out = build_zazaroz_ring_mesh(in);
        ASSERT_EQ(out.size(), 1u) << c.life;
        const float s = c.half;
        const std::array<MorphVec, 4> want{{{102, 200 + s, 300 - s},
                                            {102, 200 - s, 300 - s},
                                            {102, 200 + s, 300 + s},
                                            {102, 200 - s, 300 + s}}};
        for (size_t k = 0; k < 4; ++k) rmt_near(out[0].corners[k], want[k], 1e-3f, "ring corner");
        for (uint32_t colour : out[0].colours) EXPECT_EQ(colour, c.alpha << 24 | 0x7f5050u) << c.life << " " << c.word;
        EXPECT_EQ(out[0].uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
    }
    // The worked ring's colour in full.
    ZazarozRingMeshInput in = rmt_rings();
    in.rings[0] = {2.0f, 15, 20, 1};
    EXPECT_EQ(build_zazaroz_ring_mesh(in)[0].colours[0], 0x0a7f5050u);
}

TEST(ZazarozRingMesh, InactiveRingsAreSkippedAndAParallelBackFoldsTheSquare) {
    ZazarozRingMeshInput in = rmt_rings();
    EXPECT_TRUE(build_zazaroz_ring_mesh(in).empty());
    in.rings[1] = {1.0f, 10, 50, 1};
    in.rings[4] = {3.0f, 10, 50, 0};
    in.rings[7] = {4.0f, 10, 50, 1};
    const std::vector<FxPrim> two = build_zazaroz_ring_mesh(in);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FLOAT_EQ(two[0].corners[0][0], 101.0f);
    EXPECT_FLOAT_EQ(two[1].corners[0][0], 104.0f);
    in.ring_back = {-2, 0, 0};
    for (const FxPrim& q : build_zazaroz_ring_mesh(in))
        for (const MorphVec& c : q.corners) {
            EXPECT_EQ(c[1], 200.0f);
            EXPECT_EQ(c[2], 300.0f);
        }
}

TEST(ZazarozRingMesh, TheBlockIsReadInRecordOrderWithItsSixteenBitWordsSigned) {
    ZazarozState z;
    z.ring_rate = 1.0f / 30.0f;
    z.ring_center = {100, 200, 300};
    z.ring_axis = {1, 0, 0};
    z.ring_back = {0, 1, 0};
    z.taunt_rings[0] = {2.0f, 15, 20, 1};
    z.taunt_rings[4] = {5.0f, 0xffff, 20, 1};   // life -1: grows past 10, clear
    z.taunt_rings[6] = {1.0f, 30, 0xffec, 1};   // word -20: clear
    z.taunt_rings[9] = {7.0f, 30, 20, 1};
    const ZazarozRingMeshInput in = zazaroz_ring_mesh_input(z);
    for (size_t i = 0; i < kTauntRings; ++i) {
        EXPECT_EQ(in.rings[i].radius, z.taunt_rings[i].radius) << i;
        EXPECT_EQ(in.rings[i].active, z.taunt_rings[i].active) << i;
    }
    EXPECT_EQ(in.rings[4].life, -1);
    EXPECT_EQ(in.rings[6].ring_word, -20);
    EXPECT_EQ(in.ring_rate, z.ring_rate);
    EXPECT_EQ(in.ring_center, z.ring_center);
    EXPECT_EQ(in.ring_axis, z.ring_axis);
    EXPECT_EQ(in.ring_back, z.ring_back);
    const std::vector<FxPrim> out = build_zazaroz_ring_mesh(in);
    ASSERT_EQ(out.size(), 4u);
    const std::array<float, 4> x{102, 105, 101, 107};
    const std::array<float, 4> half{5.15f, 10.0f + 9.7f / 30.0f, 0.3f, 0.3f};
    const std::array<uint32_t, 4> alpha{10, 0, 0, 20};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].corners[0][0], x[i]) << i;
        EXPECT_NEAR(out[i].corners[0][1], 200.0f + half[i], 1e-3f) << i;
        EXPECT_EQ(out[i].colours[0], alpha[i] << 24 | 0x7f5050u) << i;
    }
}

TEST(ZazarozRingMesh, ARateThatIsNotANumberCountsAsAFullSpan) {
    // The smaller of the product and 1 is 1 when the product is not a
    // number: a new ring's square and its word's alpha.
    for (const float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ZazarozRingMeshInput in = rmt_rings();
        in.ring_rate = rate;
        in.rings[0] = {0.0f, 0, 20, 1};   // 0 x infinity: not a number
        in.rings[1] = {0.0f, 12, 20, 1};
        const std::vector<FxPrim> out = build_zazaroz_ring_mesh(in);
        ASSERT_EQ(out.size(), 2u);
        for (const FxPrim& q : out) {
            EXPECT_FLOAT_EQ(q.corners[0][1], 200.3f) << rate;
            EXPECT_EQ(q.colours[3], 20u << 24 | 0x7f5050u) << rate;
        }
    }
}

// Rings of radius 1 about the x axis, ring k at x = k, point m at 18 m
// degrees in the y-z plane.
MorphBeam rmt_tube_beam() {
    MorphBeam b;
    for (size_t k = 0; k < kMorphRings; ++k)
        for (size_t m = 0; m < kMorphRingPoints; ++m) {
            const double a = static_cast<double>(m) * std::numbers::pi / 10.0;
            b.rings[k][m] = {static_cast<float>(k), static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        }
    b.flare_point = {5, 0, 0};
    b.gravity_dir = {0, 0, 1};
    return b;
}

constexpr MorphVec kRmtEye{0, 0, 10};

std::vector<uint64_t> rmt_keys(const std::vector<FxKeyedQuad>& q) {
    std::vector<uint64_t> keys;
    for (const FxKeyedQuad& x : q)
        if (keys.empty() || keys.back() != x.texture) keys.push_back(x.texture);
    return keys;
}

TEST(MorphBeamMesh, TheListRunsStrandsPulsesFlareThenTheEyeFacingHalfOfTheTube) {
    MorphBeam b = rmt_tube_beam();
    b.pulses[1] = {60, 64.0f, 0.0f, 0.1f, {3, 0, 0}, {1, 0, 0}, 1};
    b.strand_scroll = -2.5f;
    b.pulses[2] = {60, 64.0f, 0.0f, 0.1f, {4, 0, 0}, {1, 0, 0}, 0};
    const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, kRmtEye);
    // Strands whose points all lie in one spot still give 2 x (10 + 11).
    ASSERT_EQ(out.size(), 42u + 1u + 2u + 200u);
    EXPECT_EQ(rmt_keys(out), (std::vector<uint64_t>{14, 16, 14, 16, 8, 11, 13}));
    size_t ribbons = 0;
    for (size_t i = 0; i < 42; ++i) ribbons += out[i].texture == 14 ? 1 : 0;
    EXPECT_EQ(ribbons, 20u);
    // Each strand: white ribbons at alpha 128, glows in its own colour at 64
    // (the middle quads are fully lit), the ribbons starting at the scroll.
    const auto all = [](uint32_t c) { return std::array<uint32_t, 4>{c, c, c, c}; };
    EXPECT_EQ(out[1].prim.colours, all(0x807f7f7fu));
    EXPECT_EQ(out[11].prim.colours, all(0x407f2020u));
    EXPECT_EQ(out[22].prim.colours, all(0x807f7f7fu));
    EXPECT_EQ(out[32].prim.colours, all(0x4020207fu));
    EXPECT_EQ(out[22].prim.uv[0][0], -2.5f);
    // Only the turned-away half of each ring pair, m = 10..19, is drawn.
    const size_t first_tube = 45;
    for (size_t pair = 0; pair < 10; ++pair)
        for (size_t j = 0; j < 10; ++j) {
            const size_t m = 10 + j;
            const size_t ring = pair + 2;
            const FxKeyedQuad& q = out[first_tube + 20 * pair + 2 * j];
            EXPECT_EQ(q.prim.corners[0], b.rings[ring][m]) << ring << " " << m;
            EXPECT_EQ(q.prim.corners[1], b.rings[ring][(m + 1) % 20]);
            EXPECT_EQ(q.prim.corners[2], b.rings[ring - 1][m]);
            EXPECT_EQ(q.prim.corners[3], b.rings[ring - 1][(m + 1) % 20]);
            EXPECT_EQ(out[first_tube + 20 * pair + 2 * j + 1].prim.corners, q.prim.corners);
        }
}

TEST(MorphBeamMesh, AnEyeBelowSeesTheOtherHalfOfTheTubeFromPointZero) {
    const MorphBeam b = rmt_tube_beam();
    const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, {0, 0, -10});
    ASSERT_EQ(out.size(), 42u + 2u + 200u);
    const size_t first_tube = 44;
    for (size_t pair = 0; pair < 10; ++pair)
        for (size_t m = 0; m < 10; ++m) {
            const FxKeyedQuad& q = out[first_tube + 20 * pair + 2 * m];
            EXPECT_EQ(q.prim.corners[0], b.rings[pair + 2][m]) << pair << " " << m;
            EXPECT_EQ(q.prim.corners[2], b.rings[pair + 1][m]) << pair << " " << m;
        }
}

TEST(MorphBeamMesh, AStrandsGlowReachesNineTenthsPastEachEndOfItsSegment) {
    // Strand 0 along +x, one unit a point, seen from far above: its first
    // glow quad spans x = -0.9 to 1.9 at half-width 0.4.
    MorphBeam b = rmt_tube_beam();
    for (size_t i = 0; i < kMorphStrandPoints; ++i) b.strands[0][i] = {static_cast<float>(i), 0, 0};
    const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, {0, 0, 1000});
    const FxKeyedQuad& glow = out[kMorphStrandPoints - 2];
    ASSERT_EQ(glow.texture, 16u);
    const std::array<MorphVec, 4> want{{{-0.9f, -0.4f, 0}, {-0.9f, 0.4f, 0}, {1.9f, -0.4f, 0}, {1.9f, 0.4f, 0}}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(glow.prim.corners[k][0], want[k][0], 2e-3f) << k;
        EXPECT_NEAR(std::fabs(glow.prim.corners[k][1]), 0.4f, 1e-3f) << k;
        EXPECT_NEAR(glow.prim.corners[k][2], 0.0f, 2e-3f) << k;
    }
    EXPECT_EQ(glow.prim.corners[0][1], -glow.prim.corners[1][1]);
}

TEST(MorphBeamMesh, TubeUvsStepPerPairAndPointAndTheFarPairFadesOut) {
    MorphBeam b = rmt_tube_beam();
    b.tube_u = -0.5f;
    b.tube_v = {0.25f, 3.0f};
    const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, kRmtEye);
    const size_t tube = 44;
    // Pair 2, point 10 (the first drawn): u = tube_u, v = 10 steps of 0.05.
    const FxKeyedQuad& a = out[tube];
    const FxKeyedQuad& second = out[tube + 1];
    EXPECT_FLOAT_EQ(a.prim.uv[0][0], -0.5f);
    EXPECT_FLOAT_EQ(a.prim.uv[2][0], -0.5f - 0.066667f);
    EXPECT_NEAR(a.prim.uv[0][1], 0.25f + 0.5f, 1e-6f);
    EXPECT_NEAR(a.prim.uv[1][1], 0.25f + 0.55f, 1e-6f);
    EXPECT_NEAR(second.prim.uv[0][1], 3.5f, 1e-6f);
    EXPECT_NEAR(second.prim.uv[3][1], 3.55f, 1e-6f);
    // Pair 11 (the last): u has taken nine steps.
    const FxKeyedQuad& last = out.back();
    EXPECT_NEAR(last.prim.uv[0][0], -0.5f + 9 * 0.066667f, 1e-5f);
    const uint32_t k = kMorphColour, k0 = kMorphColour & 0x7f7f7fu;
    EXPECT_EQ(a.prim.colours, (std::array<uint32_t, 4>{k, k, k, k}));
    EXPECT_EQ(last.prim.colours, (std::array<uint32_t, 4>{k0, k0, k, k}));
    b.gold_beam = 1;
    const std::vector<FxKeyedQuad> gold = build_reactive_ring_mesh(b, kRmtEye);
    const uint32_t g = kMorphGoldColour, g0 = kMorphGoldColour & 0x7f7f7fu;
    EXPECT_EQ(gold.back().prim.colours, (std::array<uint32_t, 4>{g0, g0, g, g}));
    // The flare's colours are the same for both weapons.
    EXPECT_EQ(gold[42].prim.colours, out[42].prim.colours);
}

TEST(MorphBeamMesh, TheFlareFacesTheEyeAboutTheGravityAxis) {
    const MorphBeam b = rmt_tube_beam();
    const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, kRmtEye);
    const FxKeyedQuad& big = out[42];
    const FxKeyedQuad& small = out[43];
    ASSERT_EQ(big.texture, 11u);
    ASSERT_EQ(small.texture, 11u);
    rmt_near(big.prim.corners[0], {4.642f, 0.4f, -0.179f}, 5e-4f, "large flare");
    rmt_near(big.prim.corners[3], {5.358f, -0.4f, 0.179f}, 5e-4f, "large flare, last corner");
    rmt_near(small.prim.corners[0], {4.9106f, 0.1f, -0.0447f}, 5e-4f, "small flare");
    for (uint32_t c : big.prim.colours) EXPECT_EQ(c, 0x7f207f7fu);
    for (uint32_t c : small.prim.colours) EXPECT_EQ(c, 0xffffffffu);
    // An eye on the flare folds both squares onto it.
    const std::vector<FxKeyedQuad> on = build_reactive_ring_mesh(b, b.flare_point);
    for (const MorphVec& c : on[42].prim.corners) EXPECT_EQ(c, b.flare_point);
}

TEST(MorphBeamMesh, PulseDiscsTakeTheAlphaLowByteOnTheBodyColour) {
    struct Case {
        float alpha;
        uint32_t byte;
    };
    const Case cases[] = {{64.0f, 64},   {300.0f, 44},  {255.9f, 255}, {-1.0f, 0xff},
                          {3e9f, 0xff},  {-3e9f, 0x00}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        MorphBeam b = rmt_tube_beam();
        b.pulses[0] = {60, c.alpha, 0.0f, 0.5f, {2, 0, 0}, {1, 0, 0}, 1};
        const std::vector<FxKeyedQuad> out = build_reactive_ring_mesh(b, kRmtEye);
        const FxKeyedQuad& disc = out[42];
        ASSERT_EQ(disc.texture, 8u);
        for (uint32_t col : disc.prim.colours) EXPECT_EQ(col, (kMorphColour & 0x7f7f7fu) | c.byte << 24) << c.alpha;
        // U = gravity x direction = (0, 1, 0), V = U x direction = (0, 0, -1).
        rmt_near(disc.prim.corners[0], {2, -0.5f, -0.5f}, 1e-6f, "disc");
        rmt_near(disc.prim.corners[3], {2, 0.5f, 0.5f}, 1e-6f, "disc");
    }
}

// The facing test worked plainly in double precision.
bool rmt_plain_faces(const MorphVec& q, const MorphVec& p1, const MorphVec& p2, const MorphVec& eye) {
    double a[3], b[3], e[3];
    for (size_t k = 0; k < 3; ++k) {
        a[k] = static_cast<double>(p1[k]) - q[k];
        b[k] = static_cast<double>(p2[k]) - q[k];
        e[k] = static_cast<double>(q[k]) - eye[k];
    }
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return e[0] * n[0] + e[1] * n[1] + e[2] * n[2] > 0.0;
}

TEST(MorphBeamMesh, TheFacingTestAgreesWithAPlainModel) {
    std::mt19937 rng(52);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
    size_t drawn = 0, compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const MorphVec q{coord(rng), coord(rng), coord(rng)}, p1{coord(rng), coord(rng), coord(rng)},
            p2{coord(rng), coord(rng), coord(rng)}, eye{coord(rng), coord(rng), coord(rng)};
        // Leave out the near-flat cases where single precision may round
        // the other way.
        double e[3], a[3], b[3];
        for (size_t k = 0; k < 3; ++k) e[k] = q[k] - eye[k], a[k] = p1[k] - q[k], b[k] = p2[k] - q[k];
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (std::fabs(e[0] * n[0] + e[1] * n[1] + e[2] * n[2]) < 1.0) continue;
        ++compared;
        const bool faces = morph_tube_faces(q, p1, p2, eye);
        EXPECT_EQ(faces, rmt_plain_faces(q, p1, p2, eye)) << i;
        drawn += faces ? 1 : 0;
    }
    EXPECT_GT(compared, 3800u);
    EXPECT_GT(drawn, compared / 3);
    EXPECT_LT(drawn, 2 * compared / 3);
    // Not a number counts as facing; exactly flat does not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(morph_tube_faces({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}));
    EXPECT_FALSE(morph_tube_faces({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 5}));
}

}  // namespace
}  // namespace qz::game::test
