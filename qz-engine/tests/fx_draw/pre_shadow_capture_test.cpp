// Volume shadows over the world's blended draws, on SDL's offscreen driver
// and llvmpipe: an opaque tie floor, a half-transparent tie in front of it
// (its material blends without writing depth, so it is drawn before the
// shadows) on the left and an additive FX primitive group on the right, the
// two in front of a shadow volume that encloses the middle of the floor. The
// frame is captured once without and once with the volume: where the volume
// darkens the floor, the tie's pixels darken with it (half of what they were
// lit), while the FX group, a transparent draw after the shadows, keeps its
// own share and only loses the floor's. Each run happens in a child process,
// which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/shadow_volume_pass.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/shadows/pre_shadow.hpp"
#include "qz-engine/src/shadows/shadow_render.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/world/world_build.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// A tie class of one quad in the game's x-z plane (y = 0), x from x0 to x1
// and z from z0 to z1 (1024 units to the game unit), drawn at LOD 0 with
// texture `texture`.
formats::TieClass shadowed_tie_class(int32_t id, int16_t x0, int16_t x1, int16_t z0, int16_t z1, uint8_t texture) {
    formats::TieClass c;
    c.class_id = id;
    auto put = [&](size_t at, float v) { formats::store_le32(&c.header.bytes[at], std::bit_cast<uint32_t>(v)); };
    put(16, 10.0f);
    put(20, 20.0f);
    put(24, 40.0f);
    put(60, 4.0f);  // the bounding sphere's radius, about the origin
    put(64, 1.0f);  // the scale
    c.normals.assign(64, {0, 0, 0, 0});
    formats::TiePacket packet;
    const std::array<std::array<int16_t, 2>, 4> corners = {{{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}}};
    for (size_t k = 0; k < corners.size(); ++k) {
        formats::TieVertex v;
        v.position = {corners[k][0], 0, corners[k][1]};
        v.texture = {uint16_t(k % 2 * 4096), uint16_t(k / 2 * 4096), 0};
        packet.vertices.push_back(v);
    }
    packet.strips.push_back({{0, 1, 2, 3}, 0, 0});
    c.packets[0] = {packet};
    c.ad_gifs.assign(1, {});
    std::fill(c.table_entry.bytes.begin() + 16, c.table_entry.bytes.end(), 255);
    c.table_entry.bytes[16] = texture;
    return c;
}

formats::TieInstance shadowed_tie_at(float y) {
    formats::TieInstance t;
    t.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, y, 0, 1};
    t.draw_distance = 100;
    return t;
}

// The floor, grey and opaque, half a unit behind the origin; the blended
// tie, green at console alpha 64, at the origin on the left.
LevelData shadowed_tie_level() {
    LevelData level;
    TieLevelData& d = level.ties;
    d.classes = {shadowed_tie_class(70, -1536, 1536, -1024, 1024, 0),
                 shadowed_tie_class(71, -870, -150, -300, 300, 1)};
    d.instances = {shadowed_tie_at(0.5f), shadowed_tie_at(0.0f)};
    d.instance_class = {0, 1};
    d.instance_lights.assign(d.instances.size(), neutral_tie_light_block());
    const std::array<std::array<uint8_t, 4>, 2> texels = {{{128, 128, 128, 255}, {40, 220, 60, 128}}};
    for (size_t t = 0; t < texels.size(); ++t) {
        MipChain chain(1);
        chain[0].width = chain[0].height = 1;
        chain[0].rgba.assign(texels[t].begin(), texels[t].end());
        d.textures[t] = chain;
    }
    level.occlusion.tie_words.assign(d.instances.size(), 0);
    return level;
}

// A closed box in render axes, x over [x0, x1], y over [y0, y1], z over
// [z0, z1], three vertices a triangle, faces wound outwards.
ShadowVertexList shadowed_box(float x0, float x1, float y0, float y1, float z0, float z1) {
    const std::array<ShadowVertex, 8> c = {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    ShadowVertexList out;
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(c[size_t(f[k])]);
    return out;
}

struct ShadowedFx {
    FxPrimCache cache;
    FxTextureList textures;
};

[[noreturn]] void run_shadowed_tie_app(bool volume) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {90, 100, 110}});
    app.add_plugin<MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
    app.add_plugin<PreShadowPlugin>();
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.insert_resource(ClearColor{0.0f, 0.0f, 0.3f, 1.0f});
    app.insert_resource(shadowed_tie_level());
    ShadowVolumes volumes;
    // Game x from -1.2 to 1.2 and z from -0.5 to 0.5 about the floor (game
    // y 0.5, render z -0.5), behind both draws (render z 0), whose outlines
    // seen from the camera it holds.
    if (volume)
        volumes.vertices =
            std::make_shared<const ShadowVertexList>(shadowed_box(-1.2f, 1.2f, -0.5f, 0.5f, -0.8f, -0.2f));
    app.insert_resource(std::move(volumes));
    app.insert_resource(platform::ShadowVolumePass{});
    app.add_system(schedule::Last, make_system(kPrepareShadowGpu, prepare_shadow_gpu));
    app.add_system(schedule::PostUpdate, update_tie_lods().before(visibility_set::Propagate));
    app.add_system(schedule::Startup, make_system("shadowed_world", [](World& w) {
                       ensure_world_build_stores<TieMaterial>(w);
                       const TieBuildStats s = build_ties(w.commands(), w.res<LevelData>(), w.res_mut<Meshes>(),
                                                          w.res_mut<Images>(), w.res_mut<TieMaterials>(),
                                                          w.res_mut<StorageBuffers>());
                       std::printf("ties: %llu entities, %llu blended materials\n",
                                   static_cast<unsigned long long>(s.entities),
                                   static_cast<unsigned long long>(s.blended_materials));
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       Transform t;
                       t.translation = {0, 0, 2.0f};
                       w.commands().insert(e, t);
                       w.commands().insert(e, Projection::of(GameProjection{}));
                       w.commands().insert(e, ShadowCamera{});
                   }));
    ShadowedFx fx;
    fx.textures.resize(2);
    fx.textures[1] = formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
    for (size_t i = 0; i < 16; ++i) {
        const std::array<uint8_t, 4> texel{200, 80, 40, 255};
        std::copy(texel.begin(), texel.end(), fx.textures[1]->rgba.begin() + std::ptrdiff_t(4 * i));
    }
    app.insert_resource(std::move(fx));
    app.add_system(schedule::Update, make_system("shadowed_fx", [](World& w) {
                       ShadowedFx& fx = w.res_mut<ShadowedFx>();
                       FxPrimGroup g;
                       const uint32_t rgba = 0x80404040;  // half colour
                       push_quad(g.buffers, {{{0.15f, 0, -0.3f}, {0.85f, 0, -0.3f}, {0.15f, 0, 0.3f}, {0.85f, 0, 0.3f}}},
                                 {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {rgba, rgba, rgba, rgba});
                       g.texture = 1;
                       g.mode = 1;  // added
                       std::vector<FxPrimGroup> groups;
                       groups.push_back(std::move(g));
                       FxPrimInputs inputs;
                       inputs.textures = &fx.textures;
                       build_fx_prim_mesh(fx.cache, w, inputs, std::move(groups), 900000.0f, "shadowed");
                   }));
    run_capture_app(app);
}

struct PreShadowCapture : CaptureFixture {
    PreShadowCapture() : CaptureFixture("pre-shadow-capture-") {}
    ScopedEnv split{{"QZ_GS_ALPHA", "0"}, {"QZ_FOG", "0"}};
};

struct ShadowedPixel {
    std::array<int, 3> lit, shadowed;
};

TEST_F(PreShadowCapture, ABlendedTieIsDarkenedWithTheFloorAnFxGroupIsNot) {
    // Each picture read right after its run (a child process runs this test
    // again up to its own run, in a fresh folder), checked after both.
    std::array<PngPicture, 2> pictures;
    for (const bool volume : {false, true}) {
        const fs::path file = dir / (volume ? "shadowed.png" : "lit.png");
        ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
        EXPECT_EXIT(run_shadowed_tie_app(volume), ::testing::ExitedWithCode(0), "");
        auto picture = read_png(file);
        EXPECT_TRUE(picture.ok()) << (picture.ok() ? "" : picture.error().alternate());
        if (picture.ok()) pictures[volume ? 1 : 0] = std::move(*picture);
    }
    for (const PngPicture& p : pictures) ASSERT_EQ(p.height, 416u);
    const PngPicture& lit = pictures[0];
    const PngPicture& shadowed = pictures[1];
    ASSERT_EQ(lit.width, shadowed.width);
    auto rgb = [](const PngPicture& p, size_t i) {
        const uint8_t* c = &p.pixels[p.channels * i];
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    // Each pixel sorted by what the lit frame shows there.
    std::vector<ShadowedPixel> floor, tie, fx;
    for (size_t i = 0; i < size_t{lit.width} * lit.height; ++i) {
        const ShadowedPixel px{rgb(lit, i), rgb(shadowed, i)};
        const auto [r, g, b] = px.lit;
        if (std::abs(r - g) < 4 && std::abs(g - b) < 4 && r > 60) floor.push_back(px);
        else if (g > r + 40 && g > b + 40) tie.push_back(px);
        else if (r > g + 40 && r > b + 40) fx.push_back(px);
    }
    ASSERT_GT(floor.size(), 20000u);
    ASSERT_GT(tie.size(), 5000u);
    ASSERT_GT(fx.size(), 5000u);
    auto near = [](const std::array<int, 3>& a, const std::array<double, 3>& b) {
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(double(a[k]) - b[k]) > 3.0) return false;
        return true;
    };
    auto half = [](const std::array<int, 3>& a) { return std::array<double, 3>{a[0] / 2.0, a[1] / 2.0, a[2] / 2.0}; };
    // The floor: halved inside the volume, unchanged around it.
    size_t floor_dark = 0, floor_same = 0;
    std::array<int, 3> grey = floor.front().lit;
    for (const ShadowedPixel& p : floor) {
        if (near(p.shadowed, half(p.lit))) ++floor_dark;
        else if (p.shadowed == p.lit) ++floor_same;
    }
    EXPECT_GT(floor_dark, 5000u);
    EXPECT_GT(floor_same, 10000u);
    EXPECT_GT(floor_dark + floor_same, floor.size() * 98 / 100) << "the floor is either in the volume or out of it";
    // The tie: every pixel halved with the floor behind it.
    size_t tie_dark = 0;
    for (const ShadowedPixel& p : tie)
        if (near(p.shadowed, half(p.lit))) ++tie_dark;
    EXPECT_GT(tie_dark, tie.size() * 95 / 100) << tie_dark << " of " << tie.size() << " tie pixels darkened";
    // The FX group: its own share kept, only the floor's halved (lit minus
    // half the grey), so never the halved picture.
    size_t fx_kept = 0, fx_dark = 0;
    for (const ShadowedPixel& p : fx) {
        if (near(p.shadowed, {p.lit[0] - grey[0] / 2.0, p.lit[1] - grey[1] / 2.0, p.lit[2] - grey[2] / 2.0})) ++fx_kept;
        if (near(p.shadowed, half(p.lit))) ++fx_dark;
    }
    EXPECT_GT(fx_kept, fx.size() * 95 / 100) << fx_kept << " of " << fx.size() << " FX pixels kept their share";
    EXPECT_EQ(fx_dark, 0u);
    const auto digest = png_pixel_digest(dir / "shadowed.png");
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the tie, FX or shadow drawing moves it.
    EXPECT_EQ(*digest, 0xac1068db08c11ad2u) << fmt::format("digest {:#018x}", *digest);
}

}  // namespace
}  // namespace qz::engine
