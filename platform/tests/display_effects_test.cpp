// The display-space pass on SDL's offscreen driver with Mesa's llvmpipe:
// the items of the entities in the pass's set are drawn after every other
// transparent item of a 3D camera, into the display target over the
// camera's depth and inside its viewport, and the copies there and back
// keep every other pixel byte for byte, multisampled or not.
#include "qz_build_paths.hpp"
#include "platform/src/display_effects.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/src/default_plugins.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;
using EffectRgba = test::Rgba8;

const char* kEffectFlatVert = test::kFlatWorldVert;
const char* kEffectFlatFrag = R"(#version 450
layout(std430, binding = 3) readonly buffer Tint { vec4 tint; };
layout(location = 0) out vec4 colour;
void main() { colour = tint; }
)";

constexpr BlendState kEffectPremultiplied{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                          {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};

class DisplayEffectsTest : public test::RenderWorldTest {
protected:
    void SetUp() override {
        open_render_world("display-effects-", {{"flat.vert.glsl", kEffectFlatVert}, {"flat.frag.glsl", kEffectFlatFrag}},
                          {"effect_blit.vert.glsl", "effect_blit.frag.glsl"});
        world.insert_resource(DisplayEffectPass{});
    }

    RenderTarget image_target(uint32_t w, uint32_t h) {
        return RenderTarget::to_image(world.resource_mut<Images>()->add(Image::target(w, h)));
    }
    Entity camera3d(int order, RenderTarget target, ClearColorConfig clear, std::optional<Viewport> vp = {}) {
        Entity e = world.spawn();
        world.insert(e, Camera{order, target, vp, clear, true});
        world.insert(e, Camera3d{});
        return e;
    }
    // A flat colour over the clip square from y_min up (or a triangle of
    // its lower left half), at clip depth z + order_z: the item's
    // translation `order_z` (nearer the larger) orders the blended items.
    Entity flat(std::array<float, 4> rgba, float z, float order_z, std::optional<BlendState> blend, bool depth_test,
                float y_min = -1.0f, bool half_triangle = false) {
        Mesh m;
        if (half_triangle) m.positions = {{-1, -1, z}, {1, -1, z}, {-1, 1, z}};
        else m.positions = {{-1, y_min, z}, {3, y_min, z}, {-1, y_min + 4, z}};
        StorageBuffer tint;
        tint.bytes.resize(sizeof rgba);
        std::memcpy(tint.bytes.data(), rgba.data(), sizeof rgba);
        Material mat;
        mat.shader = "flat";
        mat.storage_buffers = {{3, world.resource_mut<StorageBuffers>()->add(tint)}};
        mat.target_blend = blend;
        mat.depth_test = depth_test;
        mat.depth_compare = DepthCompare::GreaterEqual;
        mat.depth_write = !blend;
        mat.alpha_mode = blend ? AlphaMode::Blend : AlphaMode::Opaque;
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(mat)});
        world.insert(e, Transform::from_translation({0, 0, order_z}));
        return e;
    }
    void mark(std::initializer_list<Entity> es) {
        EntitySet& set = world.resource_mut<DisplayEffectPass>()->entities;
        set.clear();
        for (Entity e : es) set.insert(e);
    }
    Picture capture(RenderTarget source) { return capture_frame(source); }
    static EffectRgba pixel(const Picture& p, uint32_t x, uint32_t y) { return at(p, x, y); }
    const DisplayEffectStats& stats() const { return *world.resource<DisplayEffectStats>(); }
};

TEST_F(DisplayEffectsTest, EffectItemsDrawAfterTheOtherTransparentItemsOf3dCameras) {
    const RenderTarget target = image_target(8, 8);
    const Entity cam = camera3d(0, target, ClearColorConfig::custom({0, 0, 1, 1}));
    // The effect is the farther one, so the plain pass draws it first.
    const BlendState over{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                          {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    flat({0, 1, 0, 1}, 0.0f, 0.6f, over, false);
    const Entity effect = flat({1, 0, 0, 1}, 0.0f, 0.2f, kEffectPremultiplied, false);
    struct Case {
        const char* what;
        bool marked, camera3d;
        EffectRgba want;
        uint64_t composed, taken;
    };
    for (const Case& c : std::vector<Case>{
             {"unmarked: back to front", false, true, {0, 255, 0, 255}, 0, 0},
             {"marked: after every other transparent item", true, true, {255, 0, 0, 255}, 1, 1},
             {"marked, but the camera is not a 3D one", true, false, {0, 255, 0, 255}, 0, 0},
         }) {
        if (c.marked) mark({effect});
        else mark({});
        if (c.camera3d) world.insert(cam, Camera3d{});
        else world.remove<Camera3d>(cam);
        const Picture p = capture(target);
        for (const auto& [x, y] : {std::pair{4u, 4u}, {0u, 0u}, {7u, 7u}, {0u, 7u}})
            EXPECT_EQ(pixel(p, x, y), c.want) << c.what << " at " << x << "," << y;
        EXPECT_EQ(stats().views_composed, c.composed) << c.what;
        EXPECT_EQ(stats().items_taken, c.taken) << c.what;
        EXPECT_EQ(stats().views_skipped, 0u) << c.what;
    }
    // Drawn twice more: what was taken out went back and comes out again.
    mark({effect});
    world.insert(cam, Camera3d{});
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(pixel(capture(target), 4, 4), (EffectRgba{255, 0, 0, 255})) << k;
        EXPECT_EQ(stats().targets_made, 0u) << "the display target made before is reused";
    }
    EXPECT_EQ(stats().targets_kept, 1u);
    EXPECT_EQ(stats().last_samples, 1u);
    // A new target size makes it again; unused for 60 frames, it is let go.
    world.resource_mut<Images>()->get_mut(target.image)->resize(6, 5);
    capture(target);
    EXPECT_EQ(stats().targets_made, 1u);
    mark({});
    for (int frame = 1; frame <= 60; ++frame) {
        capture(target);
        EXPECT_EQ(stats().targets_kept, frame < 60 ? 1u : 0u) << frame;
    }
}

TEST_F(DisplayEffectsTest, EffectsTestTheCamerasDepth) {
    const RenderTarget target = image_target(8, 8);
    camera3d(0, target, ClearColorConfig::custom({0, 0, 1, 1}));
    flat({0, 1, 0, 1}, 0.8f, 0.0f, std::nullopt, true, 0.0f);  // the upper rows, nearer, writing depth
    const Entity effect = flat({1, 0, 0, 1}, 0.3f, 0.0f, kEffectPremultiplied, true);
    mark({effect});
    const Picture p = capture(target);
    EXPECT_EQ(pixel(p, 4, 6), (EffectRgba{255, 0, 0, 255})) << "the effect where nothing is nearer";
    EXPECT_EQ(pixel(p, 4, 1), (EffectRgba{0, 255, 0, 255})) << "hidden behind the nearer opaque cover";
    EXPECT_EQ(stats().views_composed, 1u);
}

// A camera with a viewport inside a target another camera filled: the
// effect only inside the viewport; every byte outside it, alpha included,
// as the plain pass leaves it.
TEST_F(DisplayEffectsTest, AViewportKeepsTheEffectInsideAndTheRestByteForByte) {
    const RenderTarget target = image_target(16, 16);
    Entity under = world.spawn();
    world.insert(under, Camera{0, target, std::nullopt, ClearColorConfig::custom({0.2f, 0.4f, 0.6f, 0.8f}), true});
    world.insert(under, RenderLayers::layer(3));
    // Its own clear the same colour: a multisampled camera starts from its own samples.
    const Entity cam = camera3d(1, target, ClearColorConfig::custom({0.2f, 0.4f, 0.6f, 0.8f}), Viewport{4, 2, 8, 10});
    // Red at half alpha, premultiplied, over the lower left half of the viewport.
    const Entity effect = flat({0.5f, 0, 0, 0.5f}, 0.5f, 0.0f, kEffectPremultiplied, false, -1.0f, true);
    // A plain opaque band over the viewport's upper rows, farther than the
    // effect: what the camera drew before the effects must reach the copy.
    flat({0, 1, 0, 1}, 0.25f, 0.0f, std::nullopt, true, 0.6f);
    const auto& counts = window->renderer().limits().msaa_sample_counts;
    for (const uint32_t samples : {1u, 2u, 4u}) {
        if (std::find(counts.begin(), counts.end(), samples) == counts.end()) continue;
        world.insert(cam, Msaa{samples});
        mark({});
        const Picture plain = capture(target);
        mark({effect});
        const Picture composed = capture(target);
        EXPECT_EQ(stats().views_composed, 1u) << samples;
        EXPECT_EQ(stats().last_samples, samples);
        EXPECT_EQ(pixel(composed, 11, 2), (EffectRgba{0, 255, 0, 255})) << samples << ": the band";
        ASSERT_EQ(composed.rgba.size(), plain.rgba.size());
        EXPECT_TRUE(composed.rgba == plain.rgba) << samples << " samples: the same picture";
        const EffectRgba under_colour{51, 102, 153, 204};
        EXPECT_EQ(pixel(composed, 0, 0), under_colour) << "outside the viewport";
        EXPECT_EQ(pixel(composed, 15, 15), under_colour);
        EXPECT_EQ(pixel(composed, 3, 11), under_colour) << "left of the viewport, level with the triangle";
        EXPECT_EQ(pixel(composed, 11, 5), under_colour) << "the viewport's right, below the band, no triangle there";
        const EffectRgba inside = pixel(composed, 4, 11);
        EXPECT_NEAR(inside[0], 153, 1) << "the viewport's lower left: 0.5 + 0.5 x 51";
        EXPECT_EQ(inside[1], 51);
        EXPECT_NEAR(inside[2], 77, 1);
        EXPECT_NEAR(inside[3], 230, 1);
        // Multisampled, the triangle's edge comes out partly covered.
        int partial = 0;
        for (uint32_t y = 4; y < 12; ++y)
            for (uint32_t x = 4; x < 12; ++x) {
                const int r = pixel(composed, x, y)[0];
                partial += r != 51 && std::abs(r - 153) > 1;
            }
        if (samples > 1) EXPECT_GT(partial, 0);
        else EXPECT_EQ(partial, 0);
    }
}

TEST_F(DisplayEffectsTest, WithoutItsCopyProgramsTheEffectsAreLeftOutThatFrame) {
    // A copy shader whose way back does not compile.
    fs::copy_file(assets / "shaders/effect_blit.vert.glsl", assets / "shaders/half_blit.vert.glsl");
    std::ofstream(assets / "shaders/half_blit.frag.glsl") << R"(#version 450
layout(binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 colour;
void main() {
#if defined(DISPLAY_TO_FRAME)
    colour = no_such_thing;
#else
    colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
#endif
}
)";
    const RenderTarget target = image_target(8, 8);
    camera3d(0, target, ClearColorConfig::custom({0, 0, 1, 1}));
    const Entity effect = flat({1, 0, 0, 1}, 0.5f, 0.0f, kEffectPremultiplied, false);
    flat({0, 1, 0, 1}, 0.5f, 0.0f, std::nullopt, false, 0.0f);
    mark({effect});
    for (const char* shader : {"no_such_blit", "half_blit"}) {
        world.resource_mut<DisplayEffectPass>()->blit_shader = shader;
        const Picture p = capture(target);
        EXPECT_EQ(pixel(p, 4, 6), (EffectRgba{0, 0, 255, 255})) << shader << ": the effect is not drawn";
        EXPECT_EQ(pixel(p, 4, 1), (EffectRgba{0, 255, 0, 255})) << shader << ": the other items are";
        EXPECT_EQ(stats().views_skipped, 1u) << shader;
        EXPECT_EQ(stats().views_composed, 0u) << shader;
    }
}

TEST_F(DisplayEffectsTest, WithoutThePassResourceNothingIsTakenOrReported) {
    world.remove_resource<DisplayEffectPass>();
    const RenderTarget target = image_target(8, 8);
    camera3d(0, target, ClearColorConfig::custom({0, 0, 1, 1}));
    flat({1, 0, 0, 1}, 0.5f, 0.0f, kEffectPremultiplied, false);
    EXPECT_EQ(pixel(capture(target), 4, 4), (EffectRgba{255, 0, 0, 255}));
    EXPECT_FALSE(world.has_resource<DisplayEffectStats>());
}

}  // namespace
}  // namespace qz::platform
