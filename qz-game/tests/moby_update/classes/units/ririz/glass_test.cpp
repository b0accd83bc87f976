// The glass pane hook: the facing test against a plainly written model (a
// NaN facing keeps the quad), panes whose plane lists are shorter or longer
// than their quads or absent, the grey layer's slide, bad corner indexes,
// the absent meshes, the record table and the dispatcher's route.
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

constexpr std::array<uint32_t, 7> kGlassTestAddresses = {0x2fd460, 0x2fd1a0, 0x2fd748, 0x300588,
                                                         0x3003f0, 0x300958, 0x300720};

// A pane of `quads` unit squares side by side; quad k uses positions and
// coordinates 4k..4k+3. With `planes` >= 0 it has that many planes, all
// through the origin, normal +x for even entries and -x for odd ones.
OverlayMesh glass_test_pane(uint32_t quads, int planes) {
    OverlayMesh m;
    for (uint32_t k = 0; k < quads; ++k) {
        const float x = float(k);
        m.positions.push_back({x, 0.0f, 0.0f});
        m.positions.push_back({x + 1.0f, 0.0f, 0.0f});
        m.positions.push_back({x, 0.0f, 1.0f});
        m.positions.push_back({x + 1.0f, 0.0f, 1.0f});
        for (uint32_t c = 0; c < 4; ++c) m.uvs.push_back({0.125f * float(4 * k + c), 0.5f + 0.25f * float(c)});
        BubbleQuad q{};
        for (uint16_t c = 0; c < 4; ++c) q[c] = {uint16_t(4 * k + c), uint16_t(4 * k + c)};
        m.quads.push_back(q);
    }
    if (planes >= 0) {
        m.extra.emplace();
        for (int i = 0; i < planes; ++i)
            m.extra->push_back({{0.0f, 0.0f, 0.0f}, {i % 2 == 0 ? 1.0f : -1.0f, 0.0f, 0.0f}});
    }
    return m;
}

void glass_test_set_words(GameState& g, std::array<float, 3> camera, float angle_y, float angle_z) {
    g.console_globals[glass_words::kCameraX] = std::bit_cast<uint32_t>(camera[0]);
    g.console_globals[glass_words::kCameraY] = std::bit_cast<uint32_t>(camera[1]);
    g.console_globals[glass_words::kCameraZ] = std::bit_cast<uint32_t>(camera[2]);
    g.console_globals[glass_words::kAngleY] = std::bit_cast<uint32_t>(angle_y);
    g.console_globals[glass_words::kAngleZ] = std::bit_cast<uint32_t>(angle_z);
}

// The facing model: the cosine between the camera-to-plane direction and
// the normal, in double; positive hides. NaN (camera on the point) keeps.
bool glass_model_hidden(std::array<double, 3> camera, std::array<double, 3> point, std::array<double, 3> normal) {
    const double dx = point[0] - camera[0], dy = point[1] - camera[1], dz = point[2] - camera[2];
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double d = (dx * normal[0] + dy * normal[1] + dz * normal[2]) / len;
    return d > 0.0;
}

TEST(GlassQuadBuild, TheFacingTestAgreesWithAPlainModel) {
    struct Case {
        const char* what;
        std::array<float, 3> camera, point, normal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"camera on the normal's side", {5, 0, 0}, {0, 0, 0}, {1, 0, 0}},
        {"camera behind the plane", {-5, 0, 0}, {0, 0, 0}, {1, 0, 0}},
        {"oblique, in front", {3, 4, -2}, {1, 1, 1}, {0.6f, 0.8f, 0}},
        {"oblique, behind", {-3, -4, 2}, {1, 1, 1}, {0.6f, 0.8f, 0}},
        {"edge on (facing 0)", {0, 7, 0}, {0, 0, 0}, {1, 0, 0}},
        {"camera on the plane point (NaN)", {2, 2, 2}, {2, 2, 2}, {0, 0, 1}},
        {"NaN normal", {5, 0, 0}, {0, 0, 0}, {nan, 0, 0}},
        {"far camera, tilted normal", {1000, -250, 30}, {10, 20, 30}, {-0.2f, -0.9f, 0.3f}},
        {"unnormalised normal", {0, 0, -9}, {0, 0, 0}, {0, 0, -40}},
    };
    for (const Case& c : cases) {
        OverlayMesh pane = glass_test_pane(1, 0);
        pane.extra->push_back({c.point, c.normal});
        const auto prim = glass_quad_build(pane, 0, pane.quads[0], c.camera, {0, 0}, 0x11223344);
        const bool hidden = glass_model_hidden({c.camera[0], c.camera[1], c.camera[2]},
                                               {c.point[0], c.point[1], c.point[2]},
                                               {c.normal[0], c.normal[1], c.normal[2]});
        EXPECT_EQ(!prim.has_value(), hidden) << c.what;
    }
}

TEST(GlassQuadBuild, CornersAndCoordinatesFollowTheRecordAndBadIndexesDropTheQuad) {
    const OverlayMesh pane = glass_test_pane(2, -1);
    BubbleQuad q = {{{5, 2}, {4, 7}, {1, 0}, {6, 3}}};
    const auto prim = glass_quad_build(pane, 0, q, {0, 0, 0}, {0.5f, -0.25f}, 0x60ffffff);
    ASSERT_TRUE(prim);
    const std::array<std::array<float, 3>, 4> corners = {{{2, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}}};
    EXPECT_EQ(prim->corners, corners);
    // uv of entry j is (j / 8, 0.5 + (j mod 4) / 4), moved by (0.5, -0.25).
    const std::array<std::array<float, 2>, 4> uvs = {{{0.75f, 0.75f}, {1.375f, 1.0f}, {0.5f, 0.25f}, {0.875f, 1.0f}}};
    EXPECT_EQ(prim->uv, uvs);
    EXPECT_EQ(prim->colours, (std::array<uint32_t, 4>{0x60ffffff, 0x60ffffff, 0x60ffffff, 0x60ffffff}));

    struct Bad {
        const char* what;
        size_t corner;
        BubbleCorner ref;
    };
    const Bad bads[] = {{"vertex at the count", 0, {8, 0}},    {"vertex past the count", 3, {900, 1}},
                        {"coordinate at the count", 2, {1, 8}}, {"coordinate past the count", 1, {0, 65535}}};
    for (const Bad& b : bads) {
        BubbleQuad bad = q;
        bad[b.corner] = b.ref;
        EXPECT_FALSE(glass_quad_build(pane, 0, bad, {0, 0, 0}, {0, 0}, 1)) << b.what;
    }
}

// The seven panes: 0 with fewer planes than quads, 1 with more, 2 without
// planes, 3 with as many, 4 fewer, 5 without, 6 with none listed.
std::shared_ptr<const std::vector<OverlayMesh>> glass_test_seven() {
    auto v = std::make_shared<std::vector<OverlayMesh>>();
    v->push_back(glass_test_pane(6, 3));
    v->push_back(glass_test_pane(4, 9));
    v->push_back(glass_test_pane(5, -1));
    v->push_back(glass_test_pane(4, 4));
    v->push_back(glass_test_pane(7, 2));
    v->push_back(glass_test_pane(3, -1));
    v->push_back(glass_test_pane(2, 0));
    return v;
}

TEST(GlassPaneHook, EachPaneDrawsItsLayersWithThePlanesItHas) {
    GameState g;
    g.glass_meshes = glass_test_seven();
    glass_test_set_words(g, {5, 0, 0}, 0.25f, -1.5f);
    struct Case {
        uint32_t pane;
        std::vector<uint64_t> kept;  // quad indexes drawn
    };
    // With the camera at +x, entries with an odd index (normal -x) hide
    // their quad; quads past the plane list are drawn untested.
    const Case cases[] = {{0, {0, 2, 3, 4, 5}}, {1, {0, 2}}, {2, {0, 1, 2, 3, 4}}, {3, {0, 2}},
                          {4, {0, 2, 3, 4, 5, 6}}, {5, {0, 1, 2}}, {6, {0, 1}}};
    for (const Case& c : cases) {
        const auto batches = glass_pane_hook(g, kGlassTestAddresses[c.pane]);
        const bool two = c.pane < 3;
        ASSERT_EQ(batches.size(), two ? 2u : 1u) << c.pane;
        for (size_t b = 0; b < batches.size(); ++b) {
            const FxPrimBatch& batch = batches[b];
            const bool bright = b == 1;
            EXPECT_EQ(batch.texture, bright ? 42u : 21u) << c.pane;
            EXPECT_EQ(batch.flag_a, 0) << c.pane;
            EXPECT_EQ(batch.flag_b, 0) << c.pane;
            ASSERT_EQ(batch.prims.size(), c.kept.size()) << c.pane << " batch " << b;
            // The slide (angle z / 2, angle y / 2) reaches only the grey layer of panes 0 to 2.
            const float du = two && !bright ? -0.75f : 0.0f;
            const float dv = two && !bright ? 0.125f : 0.0f;
            for (size_t n = 0; n < c.kept.size(); ++n) {
                const FxPrim& p = batch.prims[n];
                const uint64_t k = c.kept[n];
                EXPECT_EQ(p.corners[0], (std::array<float, 3>{float(k), 0, 0})) << c.pane;
                EXPECT_EQ(p.uv[3], (std::array<float, 2>{0.125f * float(4 * k + 3) + du, 1.25f + dv})) << c.pane;
                EXPECT_EQ(p.colours[2], bright ? 0x60ffffffu : 0x20202020u) << c.pane;
            }
        }
    }
}

TEST(GlassPaneHook, AbsentMeshesAndWordsAndStrangeAddresses) {
    GameState none;
    for (uint32_t pane = 0; pane < 7; ++pane) {
        const auto batches = glass_pane_hook(none, kGlassTestAddresses[pane]);
        ASSERT_EQ(batches.size(), pane < 3 ? 2u : 1u) << pane;
        for (const auto& b : batches) EXPECT_TRUE(b.prims.empty()) << pane;
        EXPECT_EQ(batches[0].texture, 21u);
    }
    // A level with only three panes: the others answer empty batches.
    GameState short_list;
    auto three = std::make_shared<std::vector<OverlayMesh>>(3, glass_test_pane(2, -1));
    short_list.glass_meshes = three;
    EXPECT_EQ(glass_pane_hook(short_list, kGlassTestAddresses[2])[1].prims.size(), 2u);
    EXPECT_TRUE(glass_pane_hook(short_list, kGlassTestAddresses[3])[0].prims.empty());
    // No words: the camera at the origin and no slide.
    const auto prims = glass_pane_hook(short_list, kGlassTestAddresses[0]);
    EXPECT_EQ(prims[0].prims, prims[1].prims.size() == 2 ? prims[0].prims : prims[1].prims);
    EXPECT_EQ(prims[0].prims[1].uv, (std::array<std::array<float, 2>, 4>{
                                        {{0.5f, 0.5f}, {0.625f, 0.75f}, {0.75f, 1.0f}, {0.875f, 1.25f}}}));
    for (uint32_t address : {0u, 0x2fd461u, 0x2fd088u, 0x300b90u, 0xffffffffu})
        EXPECT_TRUE(glass_pane_hook(short_list, address).empty()) << address;
}

TEST(GlassPaneHook, TheSecondDispatcherRoutesTheSevenRecordsToTheHook) {
    GameState g;
    g.glass_meshes = glass_test_seven();
    glass_test_set_words(g, {5, 0, 0}, 0.5f, 0.5f);
    MobyArray table;
    for (uint16_t row = 552; row <= 558; ++row) {
        const auto got = unit_fx_hooks_b(table, g, row, 0);
        const auto want = glass_pane_hook(g, kGlassTestAddresses[row - 552]);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want) << row;
    }
}

}  // namespace
}  // namespace qz::game
