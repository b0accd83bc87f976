// The display-space blend on SDL's offscreen driver and llvmpipe: two
// quads of one additive (AdditiveNoZ) material over a grey clear colour,
// the left one plain, the middle one marked DisplayEffect; a translucent
// black band of an ordinary blended material in front of the lower half
// of both. The plain pass draws the farther additive quad before the band,
// so the band darkens what it added; the marked quad is drawn in display
// space after every other transparent item, so it adds onto the darkened
// grey. At 1 and 4 samples and with a viewport smaller than the frame, whose
// rest keeps what a camera before it cleared the frame to, byte for byte.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr uint8_t kBlendGrey = 100;

// A quad of console x from x0 to x1 and z from z0 to z1 at console y.
Handle<Mesh> blend_capture_quad(World& w, float x0, float x1, float y, float z0, float z1, uint32_t rgba) {
    MeshBuffers b;
    push_quad(b, {{{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
              {rgba, rgba, rgba, rgba});
    return w.res_mut<Meshes>().add(effect_mesh(std::move(b)));
}

struct BlendCaptureCase {
    uint32_t samples;
    std::optional<Viewport> viewport;
};

[[noreturn]] void run_display_blend_app(BlendCaptureCase c) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<DisplayBlendPlugin>();
    app.insert_resource(ClearColor{kBlendGrey / 255.0f, kBlendGrey / 255.0f, kBlendGrey / 255.0f, 1.0f});
    app.add_system(schedule::Startup, make_system("display_blend_scene", [c](World& w) {
                       ensure_world_build_stores<FxPrimMaterial>(w);
                       if (!w.has_resource<Materials>()) w.insert_resource(Materials{});
                       FxTextureList textures(1);
                       textures[0] = formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
                       for (size_t i = 0; i < 16; ++i) {
                           const std::array<uint8_t, 4> texel{200, 80, 40, 255};
                           std::copy(texel.begin(), texel.end(), textures[0]->rgba.begin() + std::ptrdiff_t(4 * i));
                       }
                       const ImageHandle orange = texture_from_bank_rgba(w.res_mut<Images>(), textures[0]);
                       Material additive = FxPrimMaterial{FogUniform{}, {0, 0, 0, 0}, orange, 0.0f}.as_material();
                       additive.defines.clear();
                       apply_gs_blend(DrawLayer{DrawLayer::Kind::AdditiveNoZ, 0}, additive);
                       const Material band = FxPrimMaterial{FogUniform{}, {0, 0, 0, 0}, orange, 0.0f}.as_material();
                       const auto add_mat = w.res_mut<Materials>().add(additive);
                       const auto band_mat = w.res_mut<Materials>().add(band);
                       auto spawn = [&](Handle<Mesh> mesh, Handle<Material> mat, bool effect) {
                           const Entity e = w.spawn();
                           w.insert(e, MeshDraw{mesh, mat});
                           w.insert(e, Transform{});
                           if (effect) w.insert(e, DisplayEffect{});
                       };
                       spawn(blend_capture_quad(w, -0.95f, -0.35f, 0, -0.25f, 0.25f, 0x80404040), add_mat, false);
                       spawn(blend_capture_quad(w, -0.3f, 0.3f, 0, -0.25f, 0.25f, 0x80404040), add_mat, true);
                       // Nearer the camera (console -y): drawn after both in the plain pass.
                       spawn(blend_capture_quad(w, -1.0f, 0.4f, -0.1f, -0.25f, 0.0f, 0x20000000), band_mat, false);
                       // Before the world camera, the whole frame cleared to its own colour.
                       const Entity under = w.spawn();
                       w.insert(under, Camera{-1, RenderTarget::window(), std::nullopt,
                                              ClearColorConfig::custom({30 / 255.0f, 60 / 255.0f, 90 / 255.0f, 1.0f}),
                                              true});
                       w.insert(under, RenderLayers::layer(5));
                       const Entity cam = w.spawn();
                       w.insert(cam, Camera{0, RenderTarget::window(), c.viewport, ClearColorConfig{}, true});
                       w.insert(cam, Camera3d{});
                       w.insert(cam, Msaa{c.samples});
                       Transform t;
                       t.translation = {0, 0, 2.0f};
                       w.insert(cam, t);
                       w.insert(cam, Projection::of(GameProjection{}));
                   }));
    run_capture_app(app);
}

struct DisplayBlendCapture : CaptureFixture {
    DisplayBlendCapture() : CaptureFixture("display-blend-capture-") {}
};

// Upper halves: grey + orange / 2 = (200, 140, 120) for both quads. Lower
// halves, under the band of alpha 1/4: the plain quad's sum darkened,
// 3/4 x (200, 140, 120); the effect added onto the darkened grey,
// 3/4 x 100 + (100, 40, 20).
void check_display_blend_capture(const fs::path& dir, const BlendCaptureCase& c, uint64_t pinned) {
    const std::array<std::array<int, 3>, 3> expected = {{{200, 140, 120}, {150, 105, 90}, {175, 115, 95}}};
    const fs::path file = dir / "blend.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_display_blend_app(c), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    ASSERT_EQ(picture->height, 416u);
    std::array<size_t, 3> counts{};
    std::array<uint32_t, 3> left{}, right{};
    left.fill(picture->width);
    size_t outside = 0, outside_kept = 0;
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            if (c.viewport) {
                const Viewport& v = *c.viewport;
                if (x < v.x || y < v.y || x >= v.x + v.width || y >= v.y + v.height) {
                    ++outside;
                    outside_kept += p[0] == 30 && p[1] == 60 && p[2] == 90;
                    continue;
                }
            }
            for (size_t k = 0; k < 3; ++k) {
                if (std::abs(p[0] - expected[k][0]) > 2 || std::abs(p[1] - expected[k][1]) > 2 ||
                    std::abs(p[2] - expected[k][2]) > 2)
                    continue;
                ++counts[k];
                left[k] = std::min(left[k], x);
                right[k] = std::max(right[k], x);
            }
        }
    const size_t least = c.viewport ? 800 : 2000;
    for (size_t k = 0; k < 3; ++k) EXPECT_GT(counts[k], least) << "colour " << k;
    // The darkened addition on the left, the effect's own on its right.
    EXPECT_LT(right[1], left[2]);
    EXPECT_EQ(outside_kept, outside) << "outside the viewport, the first camera's clear byte for byte";
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the display-space drawing moves it.
    EXPECT_EQ(*digest, pinned) << fmt::format("digest {:#018x}", *digest);
}

TEST_F(DisplayBlendCapture, OneSample) { check_display_blend_capture(dir, {1, std::nullopt}, 0x1987717762316d38u); }

TEST_F(DisplayBlendCapture, FourSamples) { check_display_blend_capture(dir, {4, std::nullopt}, 0x31f969edeed91ddbu); }

TEST_F(DisplayBlendCapture, ASmallerViewport) {
    check_display_blend_capture(dir, {1, Viewport{80, 40, 380, 300}}, 0x06eb9f1288acb160u);
}

}  // namespace
}  // namespace qz::engine
