// The swamp beast's effect draws through the batch dispatcher: which record
// draws what (and nothing outside the table or for a short block), the
// beam's three cones of 26 quads with its fade and its overlapping last
// segment, the fire line's quad across the view, the shimmer's strips and
// bands by its level, the ring's ten rings of 40 quads, and the tongue's
// tube of 180 quads lit by its rings.
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kFxBeast = 1, kFxRing = 2;

struct FxRig : test::SwampArena {
    FxRig() {
        beast(kFxBeast);
        // Identity axes: the beam's rings lie in the y-z plane.
        MobyRecord& m = moby(kFxBeast);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = ch::w(1.0f);
        ch::set_pvar_vec(ctx.table, kFxBeast, 272, {120, 120, 10, 1});  // beam start A
        ch::set_pvar_vec(ctx.table, kFxBeast, 288, {130, 120, 9, 1});   // beam end B
        ch::set_pvar_vec(ctx.table, kFxBeast, 320, {128, 120, 9, 1});   // ring centre C
        MobyRecord& r = moby(kFxRing);
        r.class_id = 1046;
        r.state = 1;
        r.pvars.assign(32, 0);
        place(kFxRing, 110, 110, 8);
        r.alpha = 0x80;
        ch::set_pvar_f32(ctx.table, kFxRing, 8, 2.0f);
        ch::set_pvar_f32(ctx.table, kFxRing, 16, 3.0f);
        pvar_write_u32(ctx.table, kFxRing, 24, 7);
    }
    std::vector<FxPrimBatch> draw(uint16_t index, uint64_t moby) { return unit_fx_hooks_b(ctx.table, game(), index, moby); }
};

TEST(SwampBeastFx, EachRecordDrawsItsEffect) {
    struct Case {
        uint16_t index;
        uint64_t moby;
        size_t batches;
        size_t quads;
        uint64_t texture;
    };
    const Case cases[] = {
        {523, kFxRing, 1, 400, 7}, {522, kFxBeast, 1, 1, 59}, {520, kFxBeast, 3, 26, 61}, {519, kFxBeast, 1, 180, 21}, {519, 5000, 1, 180, 21},
    };
    for (const Case& c : cases) {
        FxRig r;
        const auto got = r.draw(c.index, c.moby);
        ASSERT_EQ(got.size(), c.batches) << c.index;
        for (const FxPrimBatch& b : got) {
            EXPECT_EQ(b.prims.size(), c.quads) << c.index;
            EXPECT_EQ(b.texture, c.texture) << c.index;
            EXPECT_EQ(b.flag_a, 1) << c.index;
            EXPECT_EQ(b.flag_b, 0) << c.index;
        }
    }
    FxRig r;
    ch::set_pvar_f32(r.ctx.table, kFxBeast, 456, 0.5f);
    const auto shimmer = r.draw(521, kFxBeast);
    ASSERT_EQ(shimmer.size(), 1u);
    EXPECT_EQ(shimmer[0].texture, 60u);
    // Outside the table nothing is drawn (but the tongue, which draws the
    // effect block alone); so it is for blocks too short.
    for (uint16_t index : {520, 521, 522, 523}) EXPECT_TRUE(r.draw(index, 5000).empty()) << index;
    r.moby(kFxRing).pvars.resize(31);
    EXPECT_TRUE(r.draw(523, kFxRing).empty());
    r.moby(kFxBeast).pvars.resize(459);
    EXPECT_TRUE(r.draw(521, kFxBeast).empty());
    r.moby(kFxBeast).pvars.resize(359);
    EXPECT_TRUE(r.draw(520, kFxBeast).empty());
    EXPECT_EQ(r.draw(522, kFxBeast).size(), 1u);  // the fire line reads only the effect block
}

TEST(SwampBeastFx, TheBeamFadesAndStops) {
    struct Case {
        int32_t phase, fade;
        std::array<uint32_t, 3> alpha;
    };
    const Case cases[] = {
        {0, 0, {0x20, 0x28, 0x30}},  {3, 0, {0x20, 0x28, 0x30}}, {4, 0, {0, 0, 0}},
        {4, 10, {0x10, 0x14, 0x18}}, {4, 20, {0x20, 0x28, 0x30}}, {4, 900, {0xff, 0xff, 0xff}},
    };
    for (const Case& c : cases) {
        FxRig r;
        pvar_write_u32(r.ctx.table, kFxBeast, 356, static_cast<uint32_t>(c.phase));
        pvar_write_u32(r.ctx.table, kFxBeast, 352, static_cast<uint32_t>(c.fade));
        const auto got = zezadu_beast_fx_beam_draw(r.ctx.table, r.game(), kFxBeast);
        ASSERT_EQ(got.size(), 3u) << c.phase;
        for (size_t i = 0; i < 3; ++i)
            for (const FxPrim& q : got[i].prims)
                for (uint32_t colour : q.colours) ASSERT_EQ(colour >> 24, c.alpha[i]) << c.phase << " " << c.fade;
    }
    for (int32_t phase : {5, 6, 100}) {
        FxRig r;
        pvar_write_u32(r.ctx.table, kFxBeast, 356, static_cast<uint32_t>(phase));
        EXPECT_TRUE(zezadu_beast_fx_beam_draw(r.ctx.table, r.game(), kFxBeast).empty()) << phase;
    }
}

// The cones' rings turn with the frame: the first quad pair against the
// plain rule, and the thirteenth pair on top of the first.
TEST(SwampBeastFx, TheBeamConesTurnAroundTheAxis) {
    for (uint64_t frame : {0u, 37u, 1000u}) {
        FxRig r;
        r.game().beast_effects.frame_copy = frame;
        const auto got = zezadu_beast_fx_beam_draw(r.ctx.table, r.game(), kFxBeast);
        ASSERT_EQ(got.size(), 3u);
        const float radius[3] = {1.0f, 0.7f, 0.4f}, speed[3] = {1.0f, 2.0f, 3.0f};
        const uint64_t offset[3] = {0, 10, 20};
        for (size_t i = 0; i < 3; ++i) {
            const auto& q = got[i].prims;
            const float v = static_cast<float>(offset[i] + frame) * speed[i] * 0.02f;
            const float a = beast_fx_wrap(v + -2.6179938f);
            EXPECT_EQ(q[0].corners[0], (std::array<float, 3>{120, 120, 10}));
            EXPECT_EQ(q[1].corners[0], (std::array<float, 3>{130, 120, 9}));
            EXPECT_FLOAT_EQ(q[0].corners[3][1], 120.0f + radius[i] * host::cos_f32(a)) << frame << i;
            EXPECT_FLOAT_EQ(q[0].corners[3][2], 9.0f + radius[i] * host::sin_f32(a)) << frame << i;
            EXPECT_EQ(q[0].corners[3][0], 128.0f);
            EXPECT_EQ(q[0].corners[3], q[1].corners[3]);
            EXPECT_EQ(q[2].corners[2], q[0].corners[3]);  // each segment starts where the last ended
            for (size_t k = 2; k < 4; ++k)
                for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(q[24].corners[k][l], q[0].corners[k][l], 1e-4f) << frame;
        }
    }
}

// Turned axes: the cones' rings lie across the beast's second and third
// matrix rows, whatever they are.
TEST(SwampBeastFx, TheBeamConesFollowTheBeastsAxes) {
    FxRig r;
    MobyRecord& m = r.moby(kFxBeast);
    m.matrix = {};
    // Second row along z, third along x.
    m.matrix[1] = ch::w(1.0f);
    m.matrix[6] = ch::w(1.0f);
    m.matrix[8] = ch::w(1.0f);
    const auto got = zezadu_beast_fx_beam_draw(r.ctx.table, r.game(), kFxBeast);
    ASSERT_EQ(got.size(), 3u);
    const float a = beast_fx_wrap(0.0f + -2.6179938f);
    const auto& corner = got[0].prims[0].corners[3];
    EXPECT_FLOAT_EQ(corner[0], 128.0f + host::sin_f32(a));
    EXPECT_EQ(corner[1], 120.0f);
    EXPECT_FLOAT_EQ(corner[2], 9.0f + host::cos_f32(a));
}

TEST(SwampBeastFx, TheFireLineFacesTheView) {
    FxRig r;
    BeastFxBlock& fx = r.game().beast_effects;
    fx.fire_start = ch::point(100, 100, 10, 1);
    fx.fire_end = ch::point(110, 100, 10, 1);
    fx.view_vector = {ch::w(0.0f), ch::w(0.0f), ch::w(-1.0f)};
    auto got = zezadu_beast_fx_fire_line_draw(r.ctx.table, r.game(), kFxBeast);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].prims.size(), 1u);
    const FxPrim& q = got[0].prims[0];
    EXPECT_EQ(q.corners[0], (std::array<float, 3>{100, 100, 10}));
    EXPECT_EQ(q.corners[1], (std::array<float, 3>{100, 100.25f, 10}));
    EXPECT_EQ(q.corners[2], (std::array<float, 3>{110, 100, 10}));
    EXPECT_EQ(q.corners[3], (std::array<float, 3>{110, 100.25f, 10}));
    EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u}));
    EXPECT_EQ(q.uv[3], (std::array<float, 2>{1, 1}));
    // A tilted view: the quad's side is a quarter across both the line and
    // the view.
    fx.fire_start = ch::point(100, 100, 10, 1);
    fx.fire_end = ch::point(104, 103, 11, 1);
    fx.view_vector = {ch::w(0.3f), ch::w(-0.5f), ch::w(-0.8f)};
    {
        const auto batches = zezadu_beast_fx_fire_line_draw(r.ctx.table, r.game(), kFxBeast);
        const FxPrim& t = batches.at(0).prims.at(0);
        const float side[3] = {t.corners[1][0] - 100, t.corners[1][1] - 100, t.corners[1][2] - 10};
        EXPECT_NEAR(side[0] * side[0] + side[1] * side[1] + side[2] * side[2], 0.0625f, 1e-5f);
        EXPECT_NEAR(side[0] * 4 + side[1] * 3 + side[2] * 1, 0.0f, 1e-5f);
        EXPECT_NEAR(side[0] * 0.3f - side[1] * 0.5f - side[2] * 0.8f, 0.0f, 1e-5f);
        // Its sense: the view crossed with the line's way back.
        const float v[3] = {0.3f, -0.5f, -0.8f}, back[3] = {-4, -3, -1};
        const float want[3] = {v[1] * back[2] - v[2] * back[1], v[2] * back[0] - v[0] * back[2],
                               v[0] * back[1] - v[1] * back[0]};
        EXPECT_GT(side[0] * want[0] + side[1] * want[1] + side[2] * want[2], 0.0f);
        // The far end carries the same side, on every lane.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(t.corners[3][k] - t.corners[2][k], t.corners[1][k] - t.corners[0][k], 1e-5f) << k;
    }
    // Looking along the line: no width.
    fx.fire_start = ch::point(100, 100, 10, 1);
    fx.fire_end = ch::point(110, 100, 10, 1);
    fx.view_vector = {ch::w(1.0f), ch::w(0.0f), ch::w(0.0f)};
    got = zezadu_beast_fx_fire_line_draw(r.ctx.table, r.game(), kFxBeast);
    EXPECT_EQ(got[0].prims[0].corners[1], got[0].prims[0].corners[0]);
}

TEST(SwampBeastFx, TheShimmerGrowsFromThePole) {
    struct Case {
        float level;
        bool whole;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.4f, false}, Case{0.8f, true}, Case{1.0f, true}}) {
        FxRig r;
        BeastFxBlock& fx = r.game().beast_effects;
        fx.shimmer_centre = {ch::w(120), ch::w(110), ch::w(12)};
        fx.frame_copy = 40;
        ch::set_pvar_f32(r.ctx.table, kFxBeast, 456, c.level);
        pvar_write_u8(r.ctx.table, kFxBeast, 454, 0x95);
        const auto got = zezadu_beast_fx_shimmer_draw(r.ctx.table, r.game(), kFxBeast);
        ASSERT_EQ(got.size(), 1u);
        const auto& q = got[0].prims;
        // Sixteen strips of 15 or 16 bands.
        ASSERT_EQ(q.size() % 16, 0u) << c.level;
        EXPECT_GE(q.size(), 16u * 15u) << c.level;
        EXPECT_LE(q.size(), 16u * 16u) << c.level;
        float top = -1e9f;
        for (const FxPrim& p : q) {
            EXPECT_EQ(p.colours[0], 0x80d5d5d5u);
            for (const auto& corner : p.corners) top = std::max(top, corner[2]);
        }
        // The pole at 5 below; the whole sphere reaches 5.8 above (raised 0.6).
        EXPECT_EQ(q[0].corners[0], (std::array<float, 3>{120, 110, 7}));
        if (c.whole) {
            EXPECT_GT(top, 12.0f + 5.6f + 0.6f) << c.level;
        } else {
            const float edge = 12.0f + 5.8f * host::sin_f32(c.level * 3.043418f / 0.8f + 0.09817477f - 1.5707964f);
            EXPECT_LT(top, std::max(7.0f, edge + 0.6f) + 0.01f) << c.level;
        }
        EXPECT_FLOAT_EQ(q[0].uv[0][0], -0.4f);
        EXPECT_FLOAT_EQ(q[0].uv[0][1], -0.8f);
        EXPECT_FLOAT_EQ(q[0].uv[3][0], 0.6f);
        EXPECT_FLOAT_EQ(q[0].uv[3][1], 0.2f);
        // The first band of the first and the last strip against the plain
        // rule: spin 0.8, strips 22.5 degrees wide, the first latitude one
        // band above the pole.
        const float e = c.level >= 0.8f ? 3.14159265f : std::min(c.level * 3.043418f / 0.8f + 0.09817477f, 3.14159265f);
        const float lat = e / 16.0f - 1.5707964f;
        const size_t bands = q.size() / 16;
        for (const size_t strip : {size_t{0}, size_t{15}}) {
            const float a0 = beast_fx_wrap(0.8f + (-2.7488937f + 0.3926991f * static_cast<float>(strip)));
            float a1 = a0 + 0.3926991f;
            if (a1 >= 3.14159265f) a1 -= 6.2831855f;
            const FxPrim& p = q[strip * bands];
            EXPECT_NEAR(p.corners[2][0], 120.0f + 5.8f * host::cos_f32(a0) * host::cos_f32(lat), 1e-4f) << strip;
            EXPECT_NEAR(p.corners[2][1], 110.0f + 5.8f * host::sin_f32(a0) * host::cos_f32(lat), 1e-4f) << strip;
            EXPECT_NEAR(p.corners[2][2], 12.0f + 5.8f * host::sin_f32(lat) - 0.375f, 1e-4f) << strip;
            EXPECT_NEAR(p.corners[3][0], 120.0f + 5.8f * host::cos_f32(a1) * host::cos_f32(lat), 1e-4f) << strip;
            EXPECT_NEAR(p.corners[3][1], 110.0f + 5.8f * host::sin_f32(a1) * host::cos_f32(lat), 1e-4f) << strip;
        }
    }
}

// A level just below 0 leaves the shimmer so thin an extent that its bands
// no longer move the latitude: each strip ends at 16 bands.
TEST(SwampBeastFx, AShimmerTooThinToClimbStillEnds) {
    float level = -0.0258f;
    int found = 0;
    for (int i = 0; i < 200000; ++i) {
        const float extent = level * 3.043418f / 0.8f + 0.09817477f;
        if (extent >= 0.0f && extent < 1e-7f) {
            found = 1;
            break;
        }
        level = std::nextafter(level, -1.0f);
    }
    ASSERT_EQ(found, 1);
    FxRig r;
    ch::set_pvar_f32(r.ctx.table, kFxBeast, 456, level);
    const auto got = zezadu_beast_fx_shimmer_draw(r.ctx.table, r.game(), kFxBeast);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].prims.size(), 16u * 16u);
}

TEST(SwampBeastFx, TheRingsSpreadAndFade) {
    FxRig r;
    r.game().beast_effects.frame_copy = 40;
    const auto got = zezadu_beast_fx_ring_draw(r.ctx.table, r.game(), kFxRing);
    ASSERT_EQ(got.size(), 1u);
    const auto& q = got[0].prims;
    ASSERT_EQ(q.size(), 400u);
    // Ring g: grey level 128 - 11 g, alpha 0x80 / 5.
    for (uint32_t g = 0; g < 10; ++g) {
        const uint32_t k = (128u - 11u * g) & 0xffu;
        EXPECT_EQ(q[40 * g].colours[0], 0x80u | k << 8 | k << 16 | 25u << 24) << g;
    }
    // The first ring (h 0): outer radius 2, inner 1.92, its rim 3 above.
    const float theta = -2.8274336f;
    EXPECT_EQ(q[0].corners[0], (std::array<float, 3>{110 - 1.92f, 110, 11}));
    EXPECT_FLOAT_EQ(q[0].corners[1][0], 110 + 1.92f * host::cos_f32(theta));
    EXPECT_FLOAT_EQ(q[0].corners[1][1], 110 + 1.92f * host::sin_f32(theta));
    EXPECT_EQ(q[0].corners[2], (std::array<float, 3>{108, 110, 8}));
    EXPECT_EQ(q[1].corners[0][2], 3.0f);  // the skirt down to 5 below
    EXPECT_EQ(q[1].corners[2][2], 8.0f);
    // Its texture shift: 40 / 40 has no fraction; the second ring's 40 / 44.
    EXPECT_EQ(q[0].uv[0][0], -0.0f);
    EXPECT_EQ(q[0].uv[1][0], 1.0f);
    const float m = 40.0f / (40.0f * 0.1f + 40.0f);
    EXPECT_FLOAT_EQ(q[40].uv[0][0], m - host::trunc_f32(m));
    EXPECT_FLOAT_EQ(q[40].uv[1][0], 2.0f + (m - host::trunc_f32(m)));
    // The last step of a ring closes it at -pi.
    EXPECT_NEAR(q[38].corners[1][0], 108.08f, 1e-4f);
    // From a radius of 0.9 on the rings shrink inward from it.
    ch::set_pvar_f32(r.ctx.table, kFxRing, 8, 0.9f);
    EXPECT_FLOAT_EQ(zezadu_beast_fx_ring_draw(r.ctx.table, r.game(), kFxRing)[0].prims[0].corners[2][0], 109.1f);
    ch::set_pvar_f32(r.ctx.table, kFxRing, 8, 0.8f);
    EXPECT_FLOAT_EQ(zezadu_beast_fx_ring_draw(r.ctx.table, r.game(), kFxRing)[0].prims[0].corners[2][0], 110.0f);
    pvar_write_u32(r.ctx.table, kFxRing, 24, 0xfffffffdu);
    EXPECT_EQ(zezadu_beast_fx_ring_draw(r.ctx.table, r.game(), kFxRing)[0].texture, 0u);
}

// A tongue whose ring k, vertex m lies at (k, m, k + m) with the fourth
// word 1: each quad's corners tell the rings and vertices it joins.
BeastFxBlock tongue_fixture(const std::array<int16_t, 10>& brightness, float tex_u, float tex_v, float twist) {
    BeastFxBlock fx;
    for (size_t k = 0; k < 10; ++k)
        for (size_t m = 0; m < 20; ++m) {
            const float fk = static_cast<float>(k), fm = static_cast<float>(m);
            fx.rings[k][m] = ch::point(fk, fm, fk + fm, 1);
        }
    fx.brightness = brightness;
    fx.tex_u = ch::w(tex_u);
    fx.tex_v = ch::w(tex_v);
    fx.twist = ch::w(twist);
    return fx;
}

TEST(SwampBeastFx, TheTongueTubeJoinsItsRings) {
    const BeastFxBlock fx = tongue_fixture({64, 64, 64, 64, 64, 64, 64, 64, 64, 64}, 0.25f, 0.5f, 0.006f);
    const FxPrimBatch tube = zezadu_beast_fx_tongue_draw(fx);
    EXPECT_EQ(tube.texture, 21u);
    EXPECT_EQ(tube.flag_a, 1);
    EXPECT_EQ(tube.flag_b, 0);
    ASSERT_EQ(tube.prims.size(), 180u);
    for (size_t k = 1; k < 10; ++k)
        for (size_t m = 0; m < 20; ++m) {
            const FxPrim& q = tube.prims[(k - 1) * 20 + m];
            const float fk = static_cast<float>(k), fm = static_cast<float>(m);
            const float next = m == 19 ? 0.0f : fm + 1.0f;
            EXPECT_EQ(q.corners[0], (std::array<float, 3>{fk, fm, fk + fm})) << k << " " << m;
            EXPECT_EQ(q.corners[1], (std::array<float, 3>{fk, next, fk + next})) << k << " " << m;
            EXPECT_EQ(q.corners[2], (std::array<float, 3>{fk - 1, fm, fk - 1 + fm})) << k << " " << m;
            EXPECT_EQ(q.corners[3], (std::array<float, 3>{fk - 1, next, fk - 1 + next})) << k << " " << m;
            // U along the tongue, V around it.
            EXPECT_FLOAT_EQ(q.uv[0][0], 0.25f + 0.3f * fk);
            EXPECT_FLOAT_EQ(q.uv[2][0], 0.25f + 0.3f * fk - 0.3f);
            EXPECT_EQ(q.uv[1][1], q.uv[0][1] + 0.05f);
            EXPECT_EQ(q.uv[2][1], q.uv[0][1]);
            EXPECT_EQ(q.uv[3], (std::array<float, 2>{q.uv[2][0], q.uv[1][1]}));
        }
    // Each ring pair starts its V one twist further on; the first at tex_v.
    EXPECT_EQ(tube.prims[0].uv[0][1], 0.5f);
    EXPECT_NEAR(tube.prims[20].uv[0][1], 0.506f, 1e-6f);
    EXPECT_NEAR(tube.prims[19].uv[0][1], 0.5f + 19 * 0.05f, 1e-5f);
    EXPECT_NEAR(tube.prims[160].uv[0][1], 0.5f + 8 * 0.006f, 1e-5f);
}

TEST(SwampBeastFx, TheTongueIsLitByItsRings) {
    struct Case {
        const char* what;
        std::array<int16_t, 10> brightness;
        std::array<uint32_t, 9> near, far;  // the alpha of ring k and of ring k - 1, pair k = 1..9
    };
    const Case cases[] = {
        {"fully lit", {64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
         {64, 64, 64, 64, 64, 64, 64, 64, 0}, {0x20, 64, 64, 64, 64, 64, 64, 64, 64}},
        {"above 64 counts as 64", {200, 100, 65, 64, 63, 1, 0, -4, -200, 300},
         {64, 64, 64, 63, 1, 0, 0, 0, 0}, {0x20, 64, 64, 64, 63, 1, 0, 0, 0}},
        {"the wave of a fresh tongue", {36, 4, -28, -60, -92, -124, -156, -188, -220, -252},
         {4, 0, 0, 0, 0, 0, 0, 0, 0}, {0x20, 4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const FxPrimBatch tube = zezadu_beast_fx_tongue_draw(tongue_fixture(c.brightness, 0, 0, 0));
        ASSERT_EQ(tube.prims.size(), 180u);
        for (size_t k = 1; k < 10; ++k)
            for (size_t m = 0; m < 20; ++m) {
                const FxPrim& q = tube.prims[(k - 1) * 20 + m];
                const uint32_t near = 0x404040u | c.near[k - 1] << 24, far = 0x404040u | c.far[k - 1] << 24;
                EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{near, near, far, far})) << c.what << " " << k;
            }
    }
}

TEST(SwampBeastFx, TheTongueTextureWrapsPastSeven) {
    // V restarts 7 lower once a ring pair's start passes 7.
    const FxPrimBatch tube = zezadu_beast_fx_tongue_draw(tongue_fixture({}, 0, 6.0f, 0.5f));
    const float starts[9] = {6.0f, 6.5f, 7.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(tube.prims[k * 20].uv[0][1], starts[k], 1e-5f) << k;
}

}  // namespace
}  // namespace qz::game
