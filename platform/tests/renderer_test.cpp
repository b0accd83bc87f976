// The renderer on SDL's offscreen driver with Mesa's llvmpipe: camera order,
// targets, viewports, clears, layers, reversed depth with the upper-left
// clip origin, shader specialisation by defines, storage buffers,
// multisampling and captures.
#include "qz_build_paths.hpp"
#include "platform/src/renderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <xxhash.h>

#include "platform/src/default_plugins.hpp"
#include "platform/src/window.hpp"
#include "platform/tests/flat_world_shader.hpp"
#include "platform/tests/render_world_fixture.hpp"

namespace qz::platform {
namespace {

namespace fs = std::filesystem;
using Rgba = test::Rgba8;

// A shader pair written into a fresh asset folder: a flat colour that the
// defines choose, or that a storage buffer gives.
const char* kFlatVert = test::kFlatWorldVert;
// FROM_BUFFER is tested before RED, so a material that sets both defines takes its colour from the
// buffer, and one that sets neither comes out green. Binding 3 has to match the slot number that
// the tests put in Material::storage_buffers.
const char* kFlatFrag = R"(#version 450
layout(std430, binding = 3) readonly buffer Tint { vec4 tint; };
layout(location = 0) out vec4 colour;
void main() {
#if defined(FROM_BUFFER)
    colour = tint;
#elif defined(RED)
    colour = vec4(1.0, 0.0, 0.0, 1.0);
#else
    colour = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";

// The flat shader reading its transforms from the instance block.
const char* kInstancedVert = R"(#version 450
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world; mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view; vec4 viewport;
};
layout(std430, binding = 7) readonly buffer Instances { mat4 instance_world_from_local[]; };
layout(location = 1) uniform uint first_instance;
layout(location = 0) in vec3 position;
void main() {
    mat4 world_from_local = instance_world_from_local[first_instance + uint(gl_InstanceID)];
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
)";

// Each test fills the world through these helpers and then calls capture, which draws a frame of
// whatever entities exist at that moment. Entities stay until they are despawned, so a test that
// runs several cases in one world has to remove the cameras and covers of one case before the
// next.
class RendererTest : public test::RenderWorldTest {
protected:
    // The first list gives file names with their text, the second names files taken as they are.
    // The flat and the instanced pair share one fragment text, so any difference between their
    // pictures can only come from the vertex stage or from how the draws were issued.
    void SetUp() override {
        // The sprite shader comes from the project's own folder, with the view block it includes.
        open_render_world("renderer-",
                          {{"flat.vert.glsl", kFlatVert},
                           {"flat.frag.glsl", kFlatFrag},
                           {"instanced.vert.glsl", kInstancedVert},
                           {"instanced.frag.glsl", kFlatFrag}},
                          {"sprite.vert.glsl", "sprite.frag.glsl", "view.inc.glsl"});
    }

    ImageHandle add_target(uint32_t w, uint32_t h) { return world.resource_mut<Images>()->add(Image::target(w, h)); }

    // Without a viewport the camera gets the whole target. A viewport is x, y, width and height in
    // pixels from the top left, so {16, 8, 32, 16} reaches from pixel (16, 8) to pixel (47, 23). A
    // camera made here has no RenderLayers, so it sees the covers left on the default layer.
    Entity camera(int order, RenderTarget target, ClearColorConfig clear, std::optional<Viewport> vp = {}) {
        Entity e = world.spawn();
        world.insert(e, Camera{order, target, vp, clear, true});
        return e;
    }

    // A triangle covering the whole clip square at depth z (clip space, identity projection).
    Entity cover(float z, const std::string& shader, std::vector<std::string> defines, RenderLayers layers = {},
                 float y_min = -1.0f) {
        // Every call adds a mesh and a material of its own and returns the entity, which the
        // caller despawns when a later frame must not show it.
        Mesh m;
        // One oversized triangle avoids the inner diagonal that a quad has. With y_min = -1 its
        // long edge runs along x + y = 2 and just touches the corner (1, 1), so the clip square is
        // filled. With y_min = 0 that edge is at y = 1.5 where x = 1, so exactly the half above y
        // = 0 is filled.
        m.positions = {{-1, y_min, z}, {3, y_min, z}, {-1, 3, z}};
        Material mat;
        mat.shader = shader;
        mat.defines = std::move(defines);
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(mat)});
        world.insert(e, layers);
        return e;
    }

    // Draws one frame and returns the capture of `source`.
    Picture capture(RenderTarget source) { return capture_frame(source); }
};

// By order the draws are white over everything (-1), blue over everything (0), green inside the
// viewport (5) and a camera that leaves all as it was (9). A white pixel in the result would mean
// that the cameras ran in the order they were spawned, or that the blue clear did not cover the
// target.
TEST_F(RendererTest, CamerasDrawInOrderWithTheirClearsAndViewports) {
    const ImageHandle img = add_target(64, 48);
    world.insert_resource(ClearColor{0, 0, 1, 1});
    const auto target = RenderTarget::to_image(img);
    // Inserted out of order: the order field decides, not the entity.
    camera(5, target, ClearColorConfig::custom({0, 1, 0, 1}), Viewport{16, 8, 32, 16});
    camera(-1, target, ClearColorConfig::custom({1, 1, 1, 1}));
    camera(0, target, ClearColorConfig{});                           // the world's clear colour
    // Its viewport lies over pixel (0, 0), which is expected to be blue still, so a clear that ran
    // in spite of none() would show there.
    camera(9, target, ClearColorConfig::none(), Viewport{0, 0, 4, 4});  // draws nothing, clears nothing
    const Picture p = capture(target);
    ASSERT_EQ(p.width, 64u);
    ASSERT_EQ(p.height, 48u);
    struct Case {
        uint32_t x, y;
        Rgba want;
    };
    // The samples sit on both sides of the viewport's edges. Its columns end at 16 + 32 - 1 = 47
    // and its rows at 8 + 16 - 1 = 23, so (47, 23) is green while (48, 23) and (47, 24) are blue.
    // A flipped y axis or a clear that ignores the viewport fails at least one of them.
    for (const Case& c : std::vector<Case>{{0, 0, {0, 0, 255, 255}},
                                           {63, 47, {0, 0, 255, 255}},
                                           {16, 8, {0, 255, 0, 255}},    // viewport's top left
                                           {47, 23, {0, 255, 0, 255}},   // its bottom right
                                           {48, 23, {0, 0, 255, 255}},
                                           {47, 24, {0, 0, 255, 255}},
                                           {15, 8, {0, 0, 255, 255}}})
        EXPECT_EQ(at(p, c.x, c.y), c.want) << c.x << "," << c.y;
}

// Each case first fills the window with red and then draws a second frame with its own camera. Red
// in the second picture would be left over from the frame before; where the case's camera clears
// nothing, the world's blue is expected instead.
TEST_F(RendererTest, WhatTheFirstWindowCameraLeavesShowsTheClearColourNotTheFrameBefore) {
    world.insert_resource(ClearColor{0, 0, 1, 1});
    struct Case {
        const char* what;
        ClearColorConfig clear;
        std::optional<Viewport> viewport;
        Rgba corner, middle;
        bool image_camera_first = false;  // one that clears all of an image, drawn before
    };
    const Rgba blue{0, 0, 255, 255}, green{0, 255, 0, 255};
    // In the 1024 x 768 window the viewport {256, 192, 512, 384} covers columns 256 to 767 and
    // rows 192 to 575. The middle sample (512, 384) is therefore inside it, and both sampled
    // corners are outside.
    const Case cases[] = {
        {"all of the window, cleared", ClearColorConfig::custom({0, 1, 0, 1}), std::nullopt, green, green},
        {"a part of it, cleared", ClearColorConfig::custom({0, 1, 0, 1}), Viewport{256, 192, 512, 384}, blue,
         green},
        {"all of it, not cleared", ClearColorConfig::none(), std::nullopt, blue, blue},
        {"a part of it, after a camera that clears all of an image", ClearColorConfig::custom({0, 1, 0, 1}),
         Viewport{256, 192, 512, 384}, blue, green, true},
    };
    // The image is a separate target, so a camera that clears it in full must not count as having
    // cleared the window. The last case checks this by running such a camera first.
    const auto image = RenderTarget::to_image(add_target(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A frame all red before.
        const Entity red = camera(0, RenderTarget::window(), ClearColorConfig::custom({1, 0, 0, 1}));
        // The picture is dropped; the call is made only to draw the red frame.
        capture(RenderTarget::window());
        // The red camera has to go before the next frame, or it would clear the window to red
        // again and hide what is being tested.
        world.despawn(red);
        const Entity cam = camera(0, RenderTarget::window(), c.clear, c.viewport);
        // Order -1 puts this camera ahead of the case's own, which has order 0. The entity is kept
        // so that it can be removed again below; the other cases leave it empty.
        const std::optional<Entity> before =
            c.image_camera_first ? std::optional(camera(-1, image, ClearColorConfig::custom({1, 1, 1, 1})))
                                 : std::nullopt;
        const Picture p = capture(RenderTarget::window());
        world.despawn(cam);
        if (before) world.despawn(*before);
        EXPECT_EQ(at(p, 0, 0), c.corner);
        EXPECT_EQ(at(p, 1023, 767), c.corner);
        EXPECT_EQ(at(p, 512, 384), c.middle);
    }
}

TEST_F(RendererTest, WindowTargetAndWindowCaptureKeepTheTopRowFirst) {
    camera(0, RenderTarget::window(), ClearColorConfig::custom({0, 0, 0, 1}));
    // Clip y from 0 to 1 maps to rows 0 to 383 of the 768, so row 10 is red and row 700 keeps the
    // black clear. A capture that came out upside down would swap the two.
    cover(0.5f, "flat", {"RED"}, {}, 0.0f);  // the upper half of clip space
    const Picture p = capture(RenderTarget::window());
    ASSERT_EQ(p.width, 1024u);
    ASSERT_EQ(p.height, 768u);
    EXPECT_EQ(at(p, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 10, 700), (Rgba{0, 0, 0, 255}));
    // The back buffer counts rows from the bottom.
    EXPECT_EQ(window->read_pixel(10, 767), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(window->read_pixel(10, 0), (Rgba{0, 0, 0, 255}));
}

// In the first two cases green is drawn first and red second, with the depths swapped. Without a
// depth test red would win both, and with the usual smaller-is-nearer rule both results would turn
// round.
TEST_F(RendererTest, DepthIsReversedAndClippedToZeroToOne) {
    const ImageHandle img = add_target(8, 8);
    const auto target = RenderTarget::to_image(img);
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    struct Case {
        const char* what;
        float first_z, second_z;  // the second is drawn after the first
        Rgba want;
    };
    for (const Case& c : std::vector<Case>{
             {"a farther (smaller) depth drawn later loses", 0.8f, 0.2f, {0, 255, 0, 255}},
             {"a nearer (greater) depth drawn later wins", 0.2f, 0.8f, {255, 0, 0, 255}},
             {"a negative depth is clipped, as depth runs from 0 to 1", 0.5f, -0.5f, {0, 255, 0, 255}},
         }) {
        Entity a = cover(c.first_z, "flat", {});        // green
        Entity b = cover(c.second_z, "flat", {"RED"});  // red
        EXPECT_EQ(at(capture(target), 4, 4), c.want) << c.what;
        // Both covers are removed, since one left behind would write its depth into the next
        // case's frame.
        world.despawn(a);
        world.despawn(b);
    }
}

TEST_F(RendererTest, DefinesAndStorageBuffersSpecialiseTheProgramAndLayersFilter) {
    const ImageHandle img = add_target(32, 8);
    const auto target = RenderTarget::to_image(img);
    // Two cameras side by side: the left one sees layer 0, the right one layer 7.
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}), Viewport{0, 0, 16, 8});
    // This camera runs second and also clears to black, so the left half stays red only if the
    // clear keeps to the viewport that starts at column 16.
    Entity right = camera(1, target, ClearColorConfig::custom({0, 0, 0, 1}), Viewport{16, 0, 16, 8});
    world.insert(right, RenderLayers::layer(7));
    cover(0.5f, "flat", {"RED"});                       // layer 0
    Entity tinted = cover(0.5f, "flat", {"FROM_BUFFER"}, RenderLayers::layer(7));
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    StorageBuffer buf;
    // The buffer holds raw bytes: four floats make 16 bytes, the size of the vec4 that the shader
    // reads at binding 3. As 8-bit colour 0.2, 0.4 and 0.6 become 51, 102 and 153.
    buf.bytes.resize(sizeof tint);
    std::memcpy(buf.bytes.data(), tint, sizeof tint);
    const auto bh = world.resource_mut<StorageBuffers>()->add(buf);
    // The material is already in its collection, so it is edited there through the entity's
    // handle. This happens before the first capture, because the FROM_BUFFER program needs its
    // buffer when it draws.
    Material* m = world.resource_mut<Materials>()->get_mut(world.get<MeshDraw>(tinted)->material);
    m->storage_buffers = {{3, bh}};
    Picture p = capture(target);
    EXPECT_EQ(at(p, 4, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 20, 4), (Rgba{51, 102, 153, 255}));

    // Rewriting the buffer reaches the GPU at the next frame.
    const float tint2[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    // The bytes change in place under the same handle and with the same size. The material is not
    // touched, so the new colour has to arrive through the buffer alone.
    std::memcpy(world.resource_mut<StorageBuffers>()->get_mut(bh)->bytes.data(), tint2, sizeof tint2);
    p = capture(target);
    EXPECT_EQ(at(p, 20, 4), (Rgba{255, 255, 0, 255}));
    // One shader with two sets of defines, RED and FROM_BUFFER, gives two pipelines. The second
    // frame and the rewritten buffer must not add a third, and the two cameras give the two views.
    EXPECT_EQ(world.resource<RenderStats>()->pipelines_known, 2u);
    EXPECT_EQ(world.resource<RenderStats>()->views, 2u);
}

TEST_F(RendererTest, AReplacedAssetCollectionReachesTheGpu) {
    const ImageHandle img = add_target(8, 8);
    const auto target = RenderTarget::to_image(img);
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    Entity e = cover(0.5f, "flat", {"FROM_BUFFER"});
    // This builds a whole new collection with one buffer in it. Two collections made this way hand
    // out the same handle after the same number of edits, so neither number tells them apart.
    auto buffers_of = [](std::array<float, 4> rgba) {
        StorageBuffers buffers;
        StorageBuffer b;
        b.bytes.resize(sizeof rgba);
        std::memcpy(b.bytes.data(), rgba.data(), sizeof rgba);
        buffers.add(b);
        return buffers;
    };
    // Replacing the resource drops the collection that was there, and with it any handles the test
    // could have kept. That is why the material below names the buffer by the written-out handle
    // {1}, the one that a new collection gives its first entry.
    world.insert_resource(buffers_of({1, 0, 0, 1}));
    world.resource_mut<Materials>()->get_mut(world.get<MeshDraw>(e)->material)->storage_buffers = {{3, {1}}};
    EXPECT_EQ(at(capture(target), 4, 4), (Rgba{255, 0, 0, 255}));
    // Same handle, same number of edits, other bytes.
    world.insert_resource(buffers_of({0, 0, 1, 1}));
    // A GPU copy looked up by handle and edit count alone would still look current and give red
    // here. Blue shows that the replacement of the collection itself is noticed.
    EXPECT_EQ(at(capture(target), 4, 4), (Rgba{0, 0, 255, 255}));
}

TEST_F(RendererTest, MultisamplingBlendsEdgesAndTheSupportedCountsAreListed) {
    const auto& counts = window->renderer().limits().msaa_sample_counts;
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 1u);
    // The count 1 is required above, but 4 depends on the driver, so its absence skips the test
    // and does not fail it.
    if (std::find(counts.begin(), counts.end(), 4u) == counts.end()) GTEST_SKIP() << "no 4-sample support";
    const ImageHandle img = add_target(16, 16);
    const auto target = RenderTarget::to_image(img);
    Entity cam = camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    // A diagonal edge: every pixel on it is partly covered.
    Mesh tri;
    tri.positions = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}};
    Material mat;
    mat.shader = "flat";
    mat.defines = {"RED"};
    Entity e = world.spawn();
    world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(tri), world.resource_mut<Materials>()->add(mat)});
    // This counts pixels whose red channel is neither 0 nor 255. Red on black gives such values
    // only where a pixel is a mix of covered and uncovered samples: with 2 of 4 samples covered,
    // red comes out at about half.
    auto partial_pixels = [&](const Picture& p) {
        int n = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) n += at(p, x, y)[0] != 0 && at(p, x, y)[0] != 255;
        return n;
    };
    // The camera has no Msaa yet, so each pixel takes one sample and is either full red or black,
    // even along the diagonal.
    EXPECT_EQ(partial_pixels(capture(target)), 0);
    world.insert(cam, Msaa{4});
    EXPECT_GT(partial_pixels(capture(target)), 0);
}

TEST_F(RendererTest, SpritesShowImagesAndMissingTargetsFailTheCapture) {
    // A 2x1 image shown as a 2x1 sprite in the middle of a 4x3 target.
    Image src;
    src.width = 2;
    src.height = 1;
    src.pixels = {10, 20, 30, 255, 40, 50, 60, 255};
    // Nearest filtering keeps the two texels apart, so the picture can be compared with the exact
    // source bytes.
    src.filter = ImageFilter::Nearest;
    const ImageHandle picture = world.resource_mut<Images>()->add(src);
    const ImageHandle img = add_target(4, 3);
    Entity cam = camera(0, RenderTarget::to_image(img), ClearColorConfig::custom({0, 0, 0, 1}));
    world.insert(cam, Camera2d{});
    Entity s = world.spawn();
    // No size is given, so the sprite takes the image's own 2 x 1. Centred in the 4 x 3 target it
    // fills columns 1 and 2 of row 1, and the black samples around it show that it is neither
    // larger nor shifted.
    world.insert(s, Sprite{picture, std::nullopt});
    world.insert(s, Transform{});
    const Picture p = capture(RenderTarget::to_image(img));
    EXPECT_EQ(at(p, 1, 1), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(at(p, 2, 1), (Rgba{40, 50, 60, 255}));
    EXPECT_EQ(at(p, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 2, 2), (Rgba{0, 0, 0, 255}));

    // It starts as false, so the test also fails if the callback is not called at all. The
    // callback holds a reference to this local, and the frame below has to run it before the check
    // reads the value.
    bool failed = false;
    Entity e = world.spawn();
    // No image was added under the handle 999, so the request must still be answered, with a
    // picture whose ok() is false.
    world.insert(e, Screenshot{RenderTarget::to_image(ImageHandle{999}),
                               [&](World&, Res<Picture> r) { failed = !r.ok(); }});
    render_frame(world, *window);
    EXPECT_TRUE(failed);
}

// A scene of every kind of draw, pinned by the XXH64 of its pixels: opaque
// meshes overlapping at several depths, blended ones (two at one depth, so
// the entity decides), an additive one without depth test, sprites of an
// image with transparent pixels (two at one z), a second camera on its own
// layer. Any change of draw order, state or transform shows here.
TEST_F(RendererTest, AMixedSceneDrawsItsRecordedPicture) {
    const ImageHandle img = add_target(64, 48);
    const auto target = RenderTarget::to_image(img);
    camera(0, target, ClearColorConfig::custom({0.1f, 0.1f, 0.1f, 1}), Viewport{0, 0, 40, 48});
    // The left viewport is 40 wide and the right one 24, which together fill the 64 columns. Only
    // the last mesh below is on layer 3, so the right camera draws that one alone.
    Entity side = camera(1, target, ClearColorConfig::custom({0, 0, 0.3f, 1}), Viewport{40, 0, 24, 48});
    world.insert(side, RenderLayers::layer(3));

    Mesh quad;
    quad.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    const auto quad_h = world.resource_mut<Meshes>()->add(quad);
    auto tint = [&](std::array<float, 4> rgba) {
        StorageBuffer buf;
        buf.bytes.resize(sizeof rgba);
        std::memcpy(buf.bytes.data(), rgba.data(), sizeof rgba);
        return world.resource_mut<StorageBuffers>()->add(buf);
    };
    // All the meshes share one quad that lies at z = 0, and the scale leaves z at 1, so the z of
    // the position is the depth of the whole draw.
    auto draw = [&](Vec3 at, float scale, Material mat, RenderLayers layers = {}) {
        Entity e = world.spawn();
        world.insert(e, MeshDraw{quad_h, world.resource_mut<Materials>()->add(std::move(mat))});
        world.insert(e, Transform{at, Quat{}, Vec3{scale, scale, 1}});
        world.insert(e, layers);
        return e;
    };
    auto flat = [](std::vector<std::string> defines) {
        Material m;
        m.shader = "flat";
        m.defines = std::move(defines);
        return m;
    };
    auto tinted = [&](std::array<float, 4> rgba, BlendMode blend) {
        Material m = flat({"FROM_BUFFER"});
        m.storage_buffers = {{3, tint(rgba)}};
        m.blend = blend;
        return m;
    };
    // The three opaque quads overlap and are added at depths 0.3, 0.6 and 0.45. Neither the order
    // of adding nor its reverse matches the depths, so the depth test has to sort out which one
    // shows.
    draw({-0.3f, 0, 0.3f}, 1.2f, flat({}));
    draw({0.2f, 0.1f, 0.6f}, 0.8f, flat({"RED"}));
    draw({0, -0.3f, 0.45f}, 1.0f, tinted({0.1f, 0.2f, 0.9f, 1}, BlendMode::Opaque));
    draw({0.3f, -0.2f, 0.5f}, 0.9f, tinted({1, 1, 0, 0.5f}, BlendMode::Alpha));
    draw({0.1f, 0, 0.5f}, 0.9f, tinted({0, 1, 1, 0.5f}, BlendMode::Alpha));
    draw({-0.2f, 0.2f, 0.7f}, 0.7f, tinted({1, 0, 1, 0.5f}, BlendMode::Alpha));
    Material glow = tinted({0.2f, 0.2f, 0.2f, 1}, BlendMode::Additive);
    // At z = 0.2 the glow lies behind every opaque quad of this camera and would be hidden where
    // they cover it. With the test off it adds its grey over them as well.
    glow.depth_test = false;
    draw({0, 0, 0.2f}, 1.5f, glow);
    draw({0, 0, 0.5f}, 1.0f, flat({"RED"}), RenderLayers::layer(3));

    Image spots;
    spots.width = 2;
    spots.height = 2;
    // The texels are opaque white, two fully transparent ones and a half-transparent orange, so
    // the sprites cover what lies behind them in full, not at all and in part.
    spots.pixels = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 0, 128};
    spots.filter = ImageFilter::Nearest;
    const ImageHandle spots_h = world.resource_mut<Images>()->add(spots);
    for (Vec3 at : {Vec3{-0.5f, 0.5f, 0.1f}, Vec3{-0.4f, 0.4f, 0.1f}, Vec3{-0.45f, 0.3f, -0.2f}}) {
        Entity s = world.spawn();
        world.insert(s, Sprite{spots_h, Vec2{0.5f, 0.5f}});
        world.insert(s, Transform::from_translation(at));
    }
    const Picture p = capture(target);
    ASSERT_EQ(p.rgba.size(), 64u * 48 * 4);
    // The seed is 0 and the hash runs over all 64 x 48 x 4 = 12288 bytes. When it differs, the
    // message prints the new value as 0x and 16 digits, the form in which it is written here.
    EXPECT_EQ(XXH64(p.rgba.data(), p.rgba.size(), 0), 0x1b58d15150cd8bddu)
        << fmt::format("{:#018x}", XXH64(p.rgba.data(), p.rgba.size(), 0));
}

// Items sharing pipeline, material and mesh draw as one instanced draw when
// the program reads the instance block, one draw each otherwise, with the
// same picture; a transparent run is cut wherever the depth order puts
// another material between its items.
TEST_F(RendererTest, RunsOfOneMeshAndMaterialDrawAsOneInstancedDraw) {
    const ImageHandle img = add_target(32, 32);
    const auto target = RenderTarget::to_image(img);
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    Mesh quad;
    quad.positions = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    const auto quad_h = world.resource_mut<Meshes>()->add(quad);
    // This spawns ten items with one mesh: six opaque green ones in a row at one depth, then four
    // blended ones at depths 0.1 to 0.4. The entities are returned so that the caller can clear
    // the scene before building it with the other shader.
    auto scene = [&](const std::string& shader) {
        Material green;
        green.shader = shader;
        Material red = green;
        red.defines = {"RED"};
        const auto g = world.resource_mut<Materials>()->add(green), r = world.resource_mut<Materials>()->add(red);
        std::vector<Entity> es;
        for (int i = 0; i < 6; ++i) {
            es.push_back(world.spawn());
            world.insert(es.back(), MeshDraw{quad_h, g});
            world.insert(es.back(), Transform::from_translation({-0.75f + 0.3f * float(i), -0.5f, 0.5f}));
        }
        Material glass = red;
        glass.blend = BlendMode::Alpha;
        Material glass2 = green;
        glass2.blend = BlendMode::Alpha;
        const auto a = world.resource_mut<Materials>()->add(glass), b = world.resource_mut<Materials>()->add(glass2);
        for (int i = 0; i < 4; ++i) {
            es.push_back(world.spawn());
            // The third item has another material. From back to front the blended ones are a, a,
            // b, a, which makes three runs; the last a cannot join the first two without being
            // drawn before b.
            world.insert(es.back(), MeshDraw{quad_h, i == 2 ? b : a});
            world.insert(es.back(), Transform::from_translation({-0.6f + 0.4f * float(i), 0.5f, 0.1f * float(i + 1)}));
        }
        (void)r;
        return es;
    };
    struct Case {
        const char* shader;
        uint64_t draw_calls;
    };
    std::vector<Picture> pictures;
    // The flat shader reads one transform per draw, so the ten items need ten calls. The instanced
    // one needs a single call for the green row and three for the blended runs, which makes 4. The
    // number of items drawn is 10 either way.
    for (const Case& c : std::vector<Case>{{"flat", 10}, {"instanced", 4}}) {
        const auto es = scene(c.shader);
        pictures.push_back(capture(target));
        EXPECT_EQ(world.resource<RenderStats>()->draw_calls, c.draw_calls) << c.shader;
        EXPECT_EQ(world.resource<RenderStats>()->items_drawn, 10u) << c.shader;
        for (Entity e : es) world.despawn(e);
    }
    EXPECT_EQ(pictures[0].rgba, pictures[1].rgba);
    EXPECT_EQ(at(pictures[1], 1, 24), (Rgba{0, 0, 0, 255}));
    // The squares are centred on column 4 and then every 4.8 columns, each 3.2 wide, so samples 5
    // apart still fall inside all six: the last one spans 26.4 to 29.6 and is sampled at 29.5. Row
    // 24 is y = -0.5. Column 1 lies left of the first square and stays black.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at(pictures[1], 4 + 5 * uint32_t(i), 24), (Rgba{0, 255, 0, 255})) << i;
}


// ---- the pipeline state, vertex layouts and bindings the world renderers use

// Vertex attributes of a mesh's own: a u32 code at location 3 and a float
// colour at location 4; and a snippet taken in with #include.
const char* kAttrVert = R"(#version 450
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world; mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view; vec4 viewport;
};
layout(location = 0) uniform mat4 world_from_local;
layout(location = 0) in vec3 position;
layout(location = 3) in uint code;
layout(location = 4) in vec4 tint_in;
layout(location = 0) flat out uint v_code;
layout(location = 1) out vec4 v_tint;
void main() {
    v_code = code;
    v_tint = tint_in;
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
)";
const char* kAttrFrag = R"(#version 450
#extension GL_GOOGLE_include_directive : require
#include "pick.inc.glsl"
layout(location = 0) flat in uint v_code;
layout(location = 1) in vec4 v_tint;
layout(location = 0) out vec4 colour;
void main() { colour = pick(v_code, v_tint); }
)";
// The snippet has no #version line, because its text lands in the middle of a shader that already
// begins with one.
const char* kPickSnippet = R"(vec4 pick(uint code, vec4 tint) { return code == 7u ? vec4(1.0, 0.0, 0.0, 1.0) : tint; }
)";
// A colour from the material's own uniform block.
const char* kUboFrag = R"(#version 450
layout(std140, binding = 3) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 colour;
void main() { colour = tint; }
)";
// Texture probes: uv from the position, a chosen mip level or a far uv; the
// vertex stage is the flat one.
const char* kTexVert = kFlatVert;
// The fixed uv and the explicit level make the result independent of the triangle's size on
// screen. The define LEVEL0 used by the test matches no branch and so takes the last one, which
// reads level 0.
const char* kTexFrag = R"(#version 450
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) out vec4 colour;
void main() {
#if defined(LEVEL1)
    colour = textureLod(tex, vec2(0.25, 0.25), 1.0);
#elif defined(FAR_UV)
    colour = texture(tex, vec2(1.25, 0.5));
#else
    colour = textureLod(tex, vec2(0.25, 0.25), 0.0);
#endif
}
)";
// The mesh tag as the red channel, one draw per item or instanced.
const char* kTaggedFrag = R"(#version 450
layout(location = 2) uniform uint mesh_tag;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(float(mesh_tag) / 255.0, 0.0, 0.0, 1.0); }
)";
// gl_InstanceID starts from 0 in each draw, so first_instance has to be added to find the run's
// place in the shared arrays. The transform and the tag use the same index and must stay in step.
// The tag is an integer and so has to be passed on as flat.
const char* kTaggedInstancedVert = R"(#version 450
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world; mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view; vec4 viewport;
};
layout(std430, binding = 7) readonly buffer Instances { mat4 instance_world_from_local[]; };
layout(std430, binding = 8) readonly buffer InstanceTags { uint instance_tag[]; };
layout(location = 1) uniform uint first_instance;
layout(location = 0) in vec3 position;
layout(location = 0) flat out uint v_tag;
void main() {
    uint i = first_instance + uint(gl_InstanceID);
    v_tag = instance_tag[i];
    gl_Position = clip_from_world * instance_world_from_local[i] * vec4(position, 1.0);
}
)";
// The tag goes to the green channel here and to the red one in the shader without instances, so
// the colour also tells which of the two pairs drew.
const char* kTaggedInstancedFrag = R"(#version 450
layout(location = 0) flat in uint v_tag;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.0, float(v_tag) / 255.0, 0.0, 1.0); }
)";

// The tests here share one 8 x 8 target and mostly look at a single pixel of it, since their
// covers fill the whole square. Further shader pairs are written next to those of the base
// fixture.
class RenderStateTest : public RendererTest {
protected:
    void SetUp() override {
        // The base has to run first: it makes the asset folder that the files below go into and
        // the world that the target image is added to.
        RendererTest::SetUp();
        // The stream is a temporary, so the file is flushed and closed at the end of the statement
        // and is complete before any frame loads it.
        auto put = [&](const char* name, const char* text) { std::ofstream(assets / "shaders" / name) << text; };
        put("attr.vert.glsl", kAttrVert);
        put("attr.frag.glsl", kAttrFrag);
        put("pick.inc.glsl", kPickSnippet);
        put("ubo.vert.glsl", kFlatVert);
        put("ubo.frag.glsl", kUboFrag);
        put("tex.vert.glsl", kTexVert);
        put("tex.frag.glsl", kTexFrag);
        put("tagged.vert.glsl", kFlatVert);
        put("tagged.frag.glsl", kTaggedFrag);
        put("tagged_instanced.vert.glsl", kTaggedInstancedVert);
        put("tagged_instanced.frag.glsl", kTaggedInstancedFrag);
        target = RenderTarget::to_image(add_target(8, 8));
    }
    // A triangle over the whole clip square at depth z, with a material.
    Entity cover_with(float z, Material mat, std::vector<VertexAttribute> attributes = {}) {
        // The whole material comes from the caller here, and the entity gets no layers. An
        // attribute needs values for all three vertices of the triangle.
        Mesh m;
        m.positions = {{-1, -1, z}, {3, -1, z}, {-1, 3, z}};
        m.attributes = std::move(attributes);
        Entity e = world.spawn();
        world.insert(e, MeshDraw{world.resource_mut<Meshes>()->add(m), world.resource_mut<Materials>()->add(std::move(mat))});
        return e;
    }
    static Material shaded(const std::string& shader, std::vector<std::string> defines = {}) {
        Material m;
        m.shader = shader;
        m.defines = std::move(defines);
        return m;
    }
    Handle<StorageBuffer> tint(std::array<float, 4> rgba) {
        StorageBuffer b;
        b.bytes.resize(sizeof rgba);
        std::memcpy(b.bytes.data(), rgba.data(), sizeof rgba);
        return world.resource_mut<StorageBuffers>()->add(b);
    }
    // Each call draws a new frame, so an edit made between two calls is visible in the second one.
    Rgba centre() { return at(capture(target), 4, 4); }
    RenderTarget target;
};

// Attribute data is stored as 32-bit words whatever its format, so floats are passed by their bit
// pattern: 1.0f becomes 0x3F800000, not the integer 1. Copying the bytes avoids the undefined
// behaviour of a pointer cast.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(RenderStateTest, OwnAttributesAtFixedLocationsAndTheAttributesAMaterialNeeds) {
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    // The 3 is the shader location and 0x11 the id by which Material::required_attributes asks for
    // the attribute. The list holds one value for each of the three vertices.
    const VertexAttribute code7{3, "Code", 0x11, VertexFormat::U32, 1, {7, 7, 7}};
    const VertexAttribute code0{3, "Code", 0x11, VertexFormat::U32, 1, {0, 0, 0}};
    std::vector<uint32_t> blue;
    for (int v = 0; v < 3; ++v)
        for (float c : {0.0f, 0.0f, 1.0f, 1.0f}) blue.push_back(bits(c));
    const VertexAttribute tint_attr{4, "Tint", 0x12, VertexFormat::F32, 4, blue};
    struct Case {
        const char* what;
        std::vector<VertexAttribute> attributes;
        std::vector<uint32_t> required;
        Rgba want;
    };
    // In the last case the code is 7, so the triangle would come out red if it were drawn at all.
    // Black therefore means that the draw was left out because 0x12 is missing, not that it ran
    // with a default colour.
    for (const Case& c : std::vector<Case>{
             {"the u32 code 7 picks red", {code7, tint_attr}, {0x11}, {255, 0, 0, 255}},
             {"code 0 takes the float colour", {code0, tint_attr}, {0x11, 0x12}, {0, 0, 255, 255}},
             {"a mesh without a needed attribute is not drawn", {code7}, {0x11, 0x12}, {0, 0, 0, 255}},
         }) {
        Material m = shaded("attr");
        m.required_attributes = c.required;
        const Entity e = cover_with(0.5f, m, c.attributes);
        EXPECT_EQ(centre(), c.want) << c.what;
        world.despawn(e);
    }
}

TEST_F(RenderStateTest, AMaterialsUniformBlockFollowsItsEdits) {
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    auto block = [](std::array<float, 4> rgba) {
        std::vector<uint8_t> b(16);
        std::memcpy(b.data(), rgba.data(), 16);
        return b;
    };
    Material m = shaded("ubo");
    // The 3 is the binding of the Tint block in the shader, and the 16 bytes are one vec4 as
    // std140 lays it out.
    m.uniform_blocks = {{3, block({0.2f, 0.4f, 0.6f, 1})}};
    const Entity e = cover_with(0.5f, m);
    EXPECT_EQ(centre(), (Rgba{51, 102, 153, 255}));
    // Only the bytes in the material change, after a frame has already used the old ones, so a
    // copy made once on first use would still give the first colour.
    world.resource_mut<Materials>()->get_mut(world.get<MeshDraw>(e)->material)->uniform_blocks[0].second =
        block({1, 1, 0, 1});
    EXPECT_EQ(centre(), (Rgba{255, 255, 0, 255}));
}

TEST_F(RenderStateTest, MipChainsAndSamplersReachTheShader) {
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    // Level 0 is 2 x 1 (red, green), level 1 is 1 x 1 (blue).
    Image chain;
    chain.width = 2;
    chain.height = 1;
    chain.mip_levels = 2;
    // The levels follow one another without gaps: 8 bytes for the two texels of level 0, then 4
    // for the single texel of level 1.
    chain.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    struct Case {
        const char* what;
        const char* define;
        AddressMode u;
        Rgba want;
    };
    for (const Case& c : std::vector<Case>{
             {"level 0 at u 0.25", "LEVEL0", AddressMode::Repeat, {255, 0, 0, 255}},
             {"level 1", "LEVEL1", AddressMode::Repeat, {0, 0, 255, 255}},
             {"u 1.25 repeats to the first texel", "FAR_UV", AddressMode::Repeat, {255, 0, 0, 255}},
             {"u 1.25 clamps to the last texel", "FAR_UV", AddressMode::ClampToEdge, {0, 255, 0, 255}},
         }) {
        Image img = chain;
        Sampler s;
        s.address_u = c.u;
        // With nearest filtering each probe returns one texel unmixed. Repeated, u = 1.25 becomes
        // 0.25 and hits the red texel; clamped, it stays at the right edge and hits the green one.
        s.mag_filter = s.min_filter = s.mip_filter = ImageFilter::Nearest;
        img.sampler = s;
        Material m = shaded("tex", {c.define});
        m.textures = {{0, world.resource_mut<Images>()->add(img)}};
        const Entity e = cover_with(0.5f, m);
        EXPECT_EQ(centre(), c.want) << c.what;
        world.despawn(e);
    }
}

TEST_F(RenderStateTest, ColourAndAlphaBlendApartAndTheDepthCompare) {
    camera(0, target, ClearColorConfig::custom({0, 0, 1, 1}));
    // Red at alpha 0.25 over blue: colour by source alpha, alpha dst × (1 - src.a).
    Material glass = shaded("flat", {"FROM_BUFFER"});
    glass.storage_buffers = {{3, tint({1, 0, 0, 0.25f})}};
    // Colour and alpha use different factors. Red is 0.25 x 255, or 64, and blue 0.75 x 255, or
    // 191. Alpha drops the source and keeps 1 x 0.75, again 191; with the colour factors it would
    // be 0.25 x 0.25 + 0.75, or 207.
    glass.target_blend = BlendState{{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                    {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    Entity e = cover_with(0.5f, glass);
    EXPECT_EQ(centre(), (Rgba{64, 0, 191, 191}));
    world.despawn(e);

    // Two covers at one depth: the second passes GreaterEqual, not Greater;
    // a first one that writes no depth lets a farther one pass.
    struct Case {
        const char* what;
        DepthCompare second;
        bool first_writes;
        float second_z;
        Rgba want;
    };
    for (const Case& c : std::vector<Case>{
             {"equal depth fails Greater", DepthCompare::Greater, true, 0.5f, {0, 255, 0, 255}},
             {"equal depth passes GreaterEqual", DepthCompare::GreaterEqual, true, 0.5f, {255, 0, 0, 255}},
             {"farther fails against written depth", DepthCompare::Greater, true, 0.3f, {0, 255, 0, 255}},
             {"farther passes when none was written", DepthCompare::Greater, false, 0.3f, {255, 0, 0, 255}},
             {"Always passes", DepthCompare::Always, true, 0.1f, {255, 0, 0, 255}},
         }) {
        Material green = shaded("flat");
        // When green writes no depth, the buffer still holds the cleared value 0 from the far end,
        // so red at 0.3 passes Greater although it lies behind green's 0.5.
        green.depth_write = c.first_writes;
        Material red = shaded("flat", {"RED"});
        red.depth_compare = c.second;
        red.alpha_mode = AlphaMode::Mask;  // drawn after the opaque first one
        const Entity a = cover_with(0.5f, green), b = cover_with(c.second_z, red);
        EXPECT_EQ(centre(), c.want) << c.what;
        world.despawn(a);
        world.despawn(b);
    }
}

// Without depth test the last item drawn shows: opaque, then alpha-masked,
// then blended ones from back to front, a depth bias counting as nearness.
TEST_F(RenderStateTest, PhasesDrawInOrderAndBlendedOnesSortByDistanceAndBias) {
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    auto item = [&](std::array<float, 4> rgba, AlphaMode mode, float z, float bias = 0) {
        Material m = shaded("flat", {"FROM_BUFFER"});
        m.storage_buffers = {{3, tint(rgba)}};
        // With the depth test off, each full cover replaces the one before it, so the colour at
        // the centre names the item drawn last.
        m.depth_test = false;
        m.alpha_mode = mode;
        m.depth_bias = bias;
        const Entity e = cover_with(0.0f, m);
        world.insert(e, Transform::from_translation({0, 0, z}));
        return e;
    };
    // Entities in the reverse of the drawing order.
    std::vector<Entity> es = {item({1, 0, 0, 1}, AlphaMode::Mask, 0.5f), item({0, 1, 0, 1}, AlphaMode::Opaque, 0.5f)};
    EXPECT_EQ(centre(), (Rgba{255, 0, 0, 255})) << "the masked item after the opaque one";
    // The camera looks down -z from the origin: z = 0.6 is nearer than z = 0.2.
    es.push_back(item({0, 0, 1, 1}, AlphaMode::Blend, 0.6f));
    es.push_back(item({1, 1, 1, 1}, AlphaMode::Blend, 0.2f));
    EXPECT_EQ(centre(), (Rgba{0, 0, 255, 255})) << "the nearer blended item last";
    // Entry 3 is the white item. Its 0.2 plus the bias of 0.5 counts as 0.7, which is more than
    // blue's 0.6, so it moves to the end of the order while its position stays the same.
    world.resource_mut<Materials>()->get_mut(world.get<MeshDraw>(es[3])->material)->depth_bias = 0.5f;
    EXPECT_EQ(centre(), (Rgba{255, 255, 255, 255})) << "a bias of 0.5 puts z = 0.2 nearer than z = 0.6";
    for (Entity e : es) world.despawn(e);
}

TEST_F(RenderStateTest, MeshTagsReachOneDrawPerItemAndInstancedRuns) {
    camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    const Entity e = cover_with(0.5f, shaded("tagged"));
    // The shader divides the tag by 255, so a tag of 51 reads back as a red value of 51.
    world.insert(e, MeshTag{51});
    EXPECT_EQ(centre(), (Rgba{51, 0, 0, 255}));
    world.despawn(e);
    // Two instances of one mesh and material: the left and the right half.
    Mesh half;
    half.positions = {{-1, -1, 0.5f}, {0, -1, 0.5f}, {0, 1, 0.5f}, {-1, 1, 0.5f}};
    half.indices = {0, 1, 2, 0, 2, 3};
    const auto mesh = world.resource_mut<Meshes>()->add(half);
    const auto mat = world.resource_mut<Materials>()->add(shaded("tagged_instanced"));
    for (uint32_t k = 0; k < 2; ++k) {
        const Entity i = world.spawn();
        world.insert(i, MeshDraw{mesh, mat});
        // The mesh spans x from -1 to 0. The first instance stays there and the second moves right
        // by 1, so columns 1 and 6 each show one instance, with the tags 102 and 204.
        world.insert(i, Transform::from_translation({float(k), 0, 0}));
        world.insert(i, MeshTag{102 * (k + 1)});
    }
    const Picture p = capture(target);
    // A single call shows that different tags do not split a run; each instance must then have
    // found its own tag in the buffer.
    EXPECT_EQ(world.resource<RenderStats>()->draw_calls, 1u);
    EXPECT_EQ(at(p, 1, 4), (Rgba{0, 102, 0, 255}));
    EXPECT_EQ(at(p, 6, 4), (Rgba{0, 204, 0, 255}));
}

TEST_F(RenderStateTest, ACameraThatLoadsDepthDrawsBehindWhatItsTargetHolds) {
    Entity near_cam = camera(0, target, ClearColorConfig::custom({0, 0, 0, 1}));
    // Separate layers let each camera draw only its own cover, so the two meet only through the
    // depth that the target keeps between the cameras.
    world.insert(near_cam, RenderLayers::layer(1));
    Entity later = camera(1, target, ClearColorConfig::none());
    world.insert(later, RenderLayers::layer(2));
    Entity red = cover(0.8f, "flat", {"RED"}, RenderLayers::layer(1));
    Entity green = cover(0.3f, "flat", {}, RenderLayers::layer(2));
    EXPECT_EQ(centre(), (Rgba{0, 255, 0, 255})) << "a cleared depth lets the farther cover draw";
    // Loading keeps the 0.8 that the red cover wrote, and green at 0.3 is farther and fails
    // against it. ClearColorConfig::none() leaves only the colour alone, which is why the frame
    // before still started from a cleared depth.
    world.get_mut<Camera>(later)->depth = DepthLoad::Load;
    EXPECT_EQ(centre(), (Rgba{255, 0, 0, 255})) << "the first camera's depth keeps it out";
    (void)red;
    (void)green;
}

}  // namespace
}  // namespace qz::platform
