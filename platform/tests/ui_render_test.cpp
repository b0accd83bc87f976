// Float render targets drawn by HDR cameras, and UI material nodes drawn over
// a camera's picture, under SDL's offscreen driver with Mesa's llvmpipe.
#include "platform/src/renderer.hpp"

#include <gtest/gtest.h>

#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

// Writes a colour whose channels pass 1 where the define asks.
const char* kUiEmitFrag = R"(#version 450
layout(location = 0) out vec4 colour;
void main() {
#if defined(BRIGHT)
    colour = vec4(0.5, 1.5, 0.25, 2.0);
#else
    colour = vec4(0.25, 0.25, 0.25, 0.5);
#endif
}
)";
// A UI node's quad: position and uv through the view block.
const char* kUiNodeVert = R"(#version 450
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world; mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view; vec4 viewport;
};
layout(location = 0) uniform mat4 world_from_local;
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 v_uv;
void main() {
    v_uv = uv;
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
)";
// The texture's values scaled down (so that values above 1 show), a flat
// colour, or the uv itself.
const char* kUiNodeFrag = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() {
#if defined(SCALED)
    vec4 t = texture(picture, v_uv);
    colour = vec4(t.a * 0.25, t.g * 0.5, t.r, 1.0);
#elif defined(RED)
    colour = vec4(1.0, 0.0, 0.0, 1.0);
#elif defined(GREEN)
    colour = vec4(0.0, 1.0, 0.0, 1.0);
#else
    colour = vec4(v_uv, 0.0, 1.0);
#endif
}
)";

class UiRenderTest : public test::RenderWorldTest {
protected:
    void SetUp() override {
        open_render_world("ui-render-",
                          {{"emit.vert.glsl", test::kFlatWorldVert},
                           {"emit.frag.glsl", kUiEmitFrag},
                           {"uinode.vert.glsl", kUiNodeVert},
                           {"uinode.frag.glsl", kUiNodeFrag}},
                          {"sprite.vert.glsl", "sprite.frag.glsl", "view.inc.glsl"});
    }
    Handle<Material> ui_material(std::vector<std::string> defines, std::optional<ImageHandle> texture = {}) {
        Material m;
        m.shader = "uinode";
        m.defines = std::move(defines);
        m.depth_test = false;
        m.depth_write = false;
        if (texture) m.textures = {{0, *texture}};
        return world.resource_mut<Materials>()->add(m);
    }
    Entity node(Node n, Handle<Material> material) {
        const Entity e = world.spawn();
        world.insert(e, n);
        world.insert(e, UiMaterialNode{material});
        return e;
    }
    Entity window_camera(int32_t order) {
        const Entity e = world.spawn();
        world.insert(e, Camera{order, RenderTarget::window(), std::nullopt, ClearColorConfig::custom({0, 0, 0, 1}), true});
        world.insert(e, RenderLayers::layer(5));
        return e;
    }
    // A 2 x 2 picture sampled nearest: top row red and green, bottom row
    // blue and white of alpha `white_alpha`.
    ImageHandle quarters_image(uint8_t white_alpha) {
        Image picture;
        picture.width = 2;
        picture.height = 2;
        picture.filter = ImageFilter::Nearest;
        picture.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, white_alpha};
        return world.resource_mut<Images>()->add(picture);
    }
};

TEST_F(UiRenderTest, AFloatTargetKeepsValuesAboveOneForTheNodeThatShowsIt) {
    const ImageHandle hdr = world.resource_mut<Images>()->add(Image::float_target(8, 8));
    const Entity cam = world.spawn();
    world.insert(cam, Camera{-10, RenderTarget::to_image(hdr), std::nullopt, ClearColorConfig::custom({0, 0, 0, 0}), true});
    world.insert(cam, Hdr{});
    world.insert(cam, Camera2d{});
    world.insert(cam, RenderLayers::layer(29));
    Mesh cover;
    cover.positions = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    Material emit;
    emit.shader = "emit";
    emit.defines = {"BRIGHT"};
    emit.depth_test = false;
    const Entity e = world.spawn();
    world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(cover), world.resource_mut<Materials>()->add(emit)});
    world.insert(e, RenderLayers::layer(29));
    window_camera(0);
    // The node covers the middle half of the window's width.
    node({Val::percent(25), Val::px(0), Val::percent(50), Val::percent(100)}, ui_material({"SCALED"}, hdr));

    const Picture p = capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{64, 32});
    ASSERT_EQ(p.width, 64u);
    const test::Rgba8 inside = at(p, 32, 16);
    EXPECT_NEAR(inside[0], 128, 1) << "alpha 2 survives the float target";
    EXPECT_NEAR(inside[1], 191, 1) << "green 1.5 survives it";
    EXPECT_NEAR(inside[2], 128, 1);
    EXPECT_EQ(at(p, 8, 16), (test::Rgba8{0, 0, 0, 255})) << "left of the node: the window's clear";
    EXPECT_EQ(at(p, 56, 16), (test::Rgba8{0, 0, 0, 255})) << "right of the node";
    // The float target's own capture is clamped to bytes.
    const Picture t = capture_frame(RenderTarget::to_image(hdr), std::array<uint32_t, 2>{64, 32});
    ASSERT_EQ(t.width, 8u);
    EXPECT_EQ(at(t, 3, 3)[3], 255);
    EXPECT_EQ(at(t, 3, 3)[1], 255);
}

TEST_F(UiRenderTest, NodesStackByGlobalIndexAndTheQuadsUvRunsFromTheTopLeft) {
    window_camera(0);
    const Entity red = node({Val::px(0), Val::px(0), Val::percent(50), Val::percent(100)}, ui_material({"RED"}));
    world.insert(red, GlobalZIndex{5});
    // Drawn first although it came later: no global index.
    node({Val::px(16), Val::px(0), Val::px(32), Val::percent(100)}, ui_material({"GREEN"}));
    const Entity uv = node({Val::px(48), Val::px(0), Val::px(16), Val::px(16)}, ui_material({}));
    world.insert(uv, GlobalZIndex{6});
    const Entity hidden = node({Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)}, ui_material({"GREEN"}));
    world.insert(hidden, GlobalZIndex{7});
    world.insert(hidden, Visibility::Hidden);

    const Picture p = capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{64, 32});
    EXPECT_EQ(at(p, 20, 8), (test::Rgba8{255, 0, 0, 255})) << "red over green";
    EXPECT_EQ(at(p, 40, 8), (test::Rgba8{0, 255, 0, 255})) << "green where red is not";
    EXPECT_EQ(at(p, 10, 30), (test::Rgba8{255, 0, 0, 255}));
    const test::Rgba8 tl = at(p, 48, 0), br = at(p, 63, 15);
    EXPECT_LT(tl[0], 16);
    EXPECT_LT(tl[1], 16);
    EXPECT_GT(br[0], 240);
    EXPECT_GT(br[1], 240);
    EXPECT_EQ(at(p, 56, 24), (test::Rgba8{0, 0, 0, 255})) << "below the uv node: the clear";
}

// An image node stretches its image over its rectangle, row 0 at the top,
// and blends by the image's alpha; it stacks like a material node.
TEST_F(UiRenderTest, AnImageNodeShowsItsImageFromTheTopLeftBlendedByItsAlpha) {
    window_camera(0);
    const ImageHandle image = quarters_image(128);  // the white half-transparent
    const Entity shown = world.spawn();
    world.insert(shown, Node{Val::px(16), Val::px(0), Val::px(32), Val::percent(100)});
    world.insert(shown, UiImageNode{image});
    // A material node under it (lower global index) and a hidden image node over it.
    const Entity under = node({Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)}, ui_material({"RED"}));
    world.insert(under, GlobalZIndex{-1});
    const Entity hidden = world.spawn();
    world.insert(hidden, Node{Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)});
    world.insert(hidden, UiImageNode{image});
    world.insert(hidden, GlobalZIndex{3});
    world.insert(hidden, Visibility::Hidden);

    const Picture p = capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{64, 32});
    EXPECT_EQ(at(p, 20, 4), (test::Rgba8{255, 0, 0, 255})) << "top left: red";
    EXPECT_EQ(at(p, 40, 4), (test::Rgba8{0, 255, 0, 255})) << "top right: green";
    EXPECT_EQ(at(p, 20, 28), (test::Rgba8{0, 0, 255, 255})) << "bottom left: blue";
    const test::Rgba8 mixed = at(p, 40, 28);
    EXPECT_NEAR(mixed[0], 255, 1) << "white at alpha one half over red";
    EXPECT_NEAR(mixed[1], 128, 2);
    EXPECT_NEAR(mixed[2], 128, 2);
    EXPECT_EQ(at(p, 8, 16), (test::Rgba8{255, 0, 0, 255})) << "left of the image: the material node";
    EXPECT_EQ(at(p, 56, 16), (test::Rgba8{255, 0, 0, 255})) << "right of it";
}

// With a source rectangle the node shows only that part of its image,
// stretched over the node: each quarter of a 2 x 2 picture fills the node.
TEST_F(UiRenderTest, AnImageNodeWithASourceShowsOnlyThatPartOfItsImage) {
    window_camera(0);
    const ImageHandle image = quarters_image(255);
    const Entity shown = world.spawn();
    world.insert(shown, Node{Val::px(0), Val::px(0), Val::percent(100), Val::percent(100)});
    struct Case {
        std::array<float, 4> source;
        test::Rgba8 colour;
    };
    const Case cases[] = {{{0, 0, 1, 1}, {255, 0, 0, 255}},
                          {{1, 0, 2, 1}, {0, 255, 0, 255}},
                          {{0, 1, 1, 2}, {0, 0, 255, 255}},
                          {{1, 1, 2, 2}, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
        world.insert(shown, UiImageNode{image, c.source});
        const Picture p = capture_frame(RenderTarget::window(), std::array<uint32_t, 2>{64, 32});
        for (const auto [x, y] : {std::array<uint32_t, 2>{2, 2}, {32, 16}, {61, 29}})
            EXPECT_EQ(at(p, x, y), c.colour) << c.source[0] << "," << c.source[1] << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace qz::platform
