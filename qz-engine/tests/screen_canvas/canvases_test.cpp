// The canvas service over a headless world: what a new canvas is, and what
// canvas_draw_system makes of the records its users write (camera, image,
// node placement and visibility) across window sizes and on/off changes.
#include "qz-engine/src/screen_canvas/canvases.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"

namespace qz::engine::screen_canvas {
namespace {

using platform::Entity;
using platform::Visibility;

// Fixture: a world with the resources and two entities canvas_draw_system works from. A test adds
// canvases, writes their views, calls run() and reads back what the system made of them. The views
// are its input; cameras, images and node components are its output.
struct CanvasWorld {
    platform::World w;
    Entity fly, box;
    explicit CanvasWorld(uint32_t width = 1920, uint32_t height = 1080) {
        w.insert_resource(platform::Images{});
        w.insert_resource(Canvases{});
        resize(width, height);
        // Canvas cameras take their transform from this entity. Without it a draw leaves the
        // canvases as they were.
        fly = w.spawn();
        w.insert(fly, FlyCam{});
        w.insert(fly, platform::Transform::from_translation({10, 20, 30}));
        // The parent under which a draw hangs the canvas nodes.
        box = w.spawn();
        w.insert(box, platform::Node{});
        w.insert(box, HudBoxNode{});
    }
    // Replaces the window resource and nothing else: canvas images keep their old size until the
    // next run().
    void resize(uint32_t width, uint32_t height) {
        platform::PrimaryWindow window;
        window.physical_width = width;
        window.physical_height = height;
        w.insert_resource(window);
    }
    // Returns the canvas's index in the list, counted from 0. The commands are applied at once so
    // that the new node's components can be read before any draw.
    uint64_t add(std::string_view name, bool plain) {
        const uint64_t i =
            create_canvas(w.res_mut<Canvases>(), w.commands(), w.res_mut<platform::Images>(), name, plain);
        w.commands().apply();
        return i;
    }
    Canvas& canvas(uint64_t i) { return w.res_mut<Canvases>().list.at(i); }
    // A canvas on, as the menu models write theirs.
    void turn_on(uint64_t i, std::array<float, 4> rect = {128, 104, 256, 208}) {
        CanvasView& v = canvas(i).view;
        v.state = 1;
        v.clear_colour = {0.1f, 0.2f, 0.3f, 0.0f};
        // The default rect starts a quarter of the way into the 512 x 416 screen and spans half of
        // it: 128 / 512 and 104 / 416 are 25%, 256 / 512 and 208 / 416 are 50%.
        v.rect = rect;
        // Gives the tangents 256 / 406.34921 = 0.63 and 208 / 426.01126 = 0.48825.
        v.projection = {406.34921f, 426.01126f};
        // Off the middle (256, 208) on both axes and to opposite sides, so a swapped axis or sign
        // shows in the offset: 256 - 200 = 56, 208 - 250 = -42.
        v.centre = {200.0f, 250.0f};
    }
    void run() {
        // What the system queues as commands takes effect at the apply() that follows, so a test
        // reads cameras and nodes after both.
        canvas_draw_system(w);
        w.commands().apply();
    }
    // Null once the canvas's handle no longer names a stored image. The pointer is looked up
    // afresh each time, as a draw may replace the image.
    const platform::Image* image(uint64_t i) { return w.resource<platform::Images>()->get(canvas(i).image); }
    // A node with no Visibility component reads as Inherited, so this can't tell a missing
    // component from a written Inherited.
    Visibility vis(Entity e) {
        const Visibility* v = w.get<Visibility>(e);
        return v ? *v : Visibility::Inherited;
    }
};

TEST(Canvases, ANewCanvasIsOffWithItsImageNodeAndLayer) {
    CanvasWorld c;
    EXPECT_EQ(c.add("vendor item panel", false), 0u);
    EXPECT_EQ(c.add("menu model 1", true), 1u);
    for (const uint64_t i : {0u, 1u}) {
        const Canvas& k = c.canvas(i);
        EXPECT_EQ(k.layer, 40u + i);
        EXPECT_FALSE(k.camera);
        EXPECT_EQ(k.view, CanvasView{});
        EXPECT_EQ(k.view.state, -1);
        // Works as a flag check because canvas 0 was added with plain false and canvas 1 with
        // plain true.
        EXPECT_EQ(k.plain, i);
        ASSERT_NE(c.image(i), nullptr);
        // The first image is 512 x 416 doubled, whatever the window; the first draw with the
        // canvas on fits it to the window.
        EXPECT_EQ(c.image(i)->width, 1024u);
        EXPECT_EQ(c.image(i)->height, 832u);
        EXPECT_TRUE(c.image(i)->render_target);
        const platform::UiImageNode* node = c.w.get<platform::UiImageNode>(k.node);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->image, k.image);
        // With no source rect the node would show its whole image; a draw fills it in.
        EXPECT_FALSE(node->source);
    }
    EXPECT_EQ(c.w.get<platform::Name>(c.canvas(0).node)->value, "canvas vendor item panel");
    EXPECT_EQ(c.w.get<platform::Name>(c.canvas(1).node)->value, "canvas menu model 1");
    // Only a canvas that is not plain goes over everything but the HUD composite.
    ASSERT_NE(c.w.get<platform::GlobalZIndex>(c.canvas(0).node), nullptr);
    // Two below the largest signed 32-bit value, which leaves room above for the composite.
    EXPECT_EQ(c.w.get<platform::GlobalZIndex>(c.canvas(0).node)->value, 2147483645);
    EXPECT_EQ(c.w.get<platform::GlobalZIndex>(c.canvas(1).node), nullptr);
}

TEST(Canvases, AnOnCanvasGetsItsCameraImageAndPlacementForTheWindow) {
    struct Case {
        uint32_t w, h, image_w, image_h;
    };
    // The three shapes take different ways through the size sum: 1080 * 4 / 3 = 1440 fits in 1920,
    // 768 * 4 / 3 is exactly 1024, and 1024 * 4 / 3 = 1365 is over 1280, so the window's width is
    // used.
    for (const Case& k : {Case{1920, 1080, 1440, 1080}, Case{1024, 768, 1024, 768}, Case{1280, 1024, 1280, 1024}}) {
        CanvasWorld c(k.w, k.h);
        c.add("a", true);
        c.add("b", true);
        c.turn_on(1);
        c.run();
        const std::string at = std::to_string(k.w) + "x" + std::to_string(k.h);
        // The canvas left off is hidden and keeps its first image.
        EXPECT_FALSE(c.canvas(0).camera);
        EXPECT_EQ(c.vis(c.canvas(0).node), Visibility::Hidden);
        EXPECT_EQ(c.image(0)->width, 1024u);
        ASSERT_EQ(c.image(1)->width, k.image_w) << at;
        ASSERT_EQ(c.image(1)->height, k.image_h) << at;
        // The draw swapped the image for one of the window's size, so the node must have been
        // given the new handle too.
        EXPECT_EQ(c.w.get<platform::UiImageNode>(c.canvas(1).node)->image, c.canvas(1).image);
        // Both nodes hang under the HUD's box.
        for (const uint64_t i : {0u, 1u}) EXPECT_EQ(c.w.get<platform::Parent>(c.canvas(i).node)->entity, c.box);

        ASSERT_TRUE(c.canvas(1).camera) << at;
        const Entity cam = *c.canvas(1).camera;
        const platform::Camera* camera = c.w.get<platform::Camera>(cam);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->order, -4);
        EXPECT_EQ(camera->target.image, c.canvas(1).image);
        // State 1: the linear 0.2 written as the sRGB bytes the image holds.
        EXPECT_NEAR(camera->clear.colour.g, 1.055 * std::pow(0.2, 1.0 / 2.4) - 0.055, 1e-6);
        // Layer 40 + index, for the canvas at index 1.
        EXPECT_EQ(*c.w.get<platform::RenderLayers>(cam), platform::RenderLayers::layer(41));
        EXPECT_EQ(c.w.get<platform::Name>(cam)->value, "canvas camera (layer 41)");
        EXPECT_EQ(c.w.get<platform::Transform>(cam)->translation, (platform::Vec3{10, 20, 30}));
        const platform::SubCameraView* sub = c.w.get<platform::SubCameraView>(cam);
        ASSERT_NE(sub, nullptr);
        // Full size and part size are equal, so the view is shifted by the offset and not zoomed.
        // All of it is in 512 x 416 units and so is the same for the three windows.
        EXPECT_EQ(*sub, (platform::SubCameraView{{512, 416}, {56, -42}, {512, 416}}));
        const GameProjection* p = c.w.get<platform::Projection>(cam)->as<GameProjection>();
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->tan_x, 0.63f, 1e-6f);
        EXPECT_NEAR(p->tan_y, 0.48825f, 1e-5f);
        EXPECT_EQ(p->near, 32.0f);
        EXPECT_EQ(p->far_units, 745472.0f);

        const platform::Node* node = c.w.get<platform::Node>(c.canvas(1).node);
        // Percentages of the parent box, hence independent of the window, unlike the source rect
        // below, which is in image pixels.
        EXPECT_EQ(*node, (platform::Node{platform::Val::percent(25), platform::Val::percent(25),
                                         platform::Val::percent(50), platform::Val::percent(50)}));
        // The sums have their own tests; here it matters that the system hands their result on in
        // the order min x, min y, max x, max y. At 1920 x 1080 that is 360, 270, 1080, 810.
        const CanvasPlacement want = canvas_placement({128, 104, 256, 208}, canvas_image_size(k.w, k.h));
        EXPECT_EQ(*c.w.get<platform::UiImageNode>(c.canvas(1).node)->source,
                  (std::array<float, 4>{want.source_min[0], want.source_min[1], want.source_max[0],
                                        want.source_max[1]}));
        EXPECT_EQ(c.vis(c.canvas(1).node), Visibility::Inherited);
    }
}

// One canvas is taken through a chain of changes, and each step starts from the state the one
// before left, so the order of the steps matters.
TEST(Canvases, TheCameraFollowsTheRecordAndLivesWhileTheCanvasIsOn) {
    CanvasWorld c;
    c.add("a", true);
    c.turn_on(0);
    c.run();
    // Copies, not references: later draws reset the camera and replace the image, and the old
    // values are needed to compare with.
    const Entity first = *c.canvas(0).camera;
    const platform::ImageHandle image = c.canvas(0).image;
    // A change of view, colour and scale is brought into the same camera.
    CanvasView& v = c.canvas(0).view;
    // State 0 is still on; it differs from 1 in how the clear colour is written. Off is -1.
    v.state = 0;
    v.clear_colour = {0.5f, 0.0f, 1.0f, 0.25f};
    // With fixed_scale set, scale is used as the tangents directly and the projection written by
    // turn_on() is passed over.
    v.fixed_scale = 1;
    v.scale = {0.25f, 0.5f};
    // The middle of the 512 x 416 screen, which makes the view offset zero.
    v.centre = {256, 208};
    c.w.get_mut<platform::Transform>(c.fly)->translation = {1, 2, 3};
    c.run();
    ASSERT_EQ(c.canvas(0).camera, first);
    const platform::Camera* camera = c.w.get<platform::Camera>(first);
    EXPECT_EQ(camera->clear.colour.r, 0.5f);  // state 0: the sRGB colour as it is
    EXPECT_EQ(camera->clear.colour.g, 0.0f);
    EXPECT_EQ(camera->clear.colour.b, 1.0f);
    EXPECT_EQ(camera->clear.colour.a, 0.25f);
    EXPECT_EQ(c.w.get<platform::SubCameraView>(first)->offset, (platform::Vec2{0, 0}));
    const GameProjection* p = c.w.get<platform::Projection>(first)->as<GameProjection>();
    EXPECT_EQ(p->tan_x, 0.25f);
    EXPECT_EQ(p->tan_y, 0.5f);
    EXPECT_EQ(c.w.get<platform::Transform>(first)->translation, (platform::Vec3{1, 2, 3}));
    // A rect under half a pixel wide hides the node of a canvas still on;
    // a negative width is placed from x + w to x.
    v.rect = {128, 104, 0.4f, 208};
    c.run();
    EXPECT_EQ(c.vis(c.canvas(0).node), Visibility::Hidden);
    // The camera's life hangs on the canvas's state, not on whether its node is visible.
    EXPECT_TRUE(c.canvas(0).camera);
    v.rect = {384, 104, -256, 208};
    c.run();
    EXPECT_EQ(c.vis(c.canvas(0).node), Visibility::Inherited);
    // 384 - 256 = 128, and 128 / 512 is 25%.
    EXPECT_EQ(c.w.get<platform::Node>(c.canvas(0).node)->left, platform::Val::percent(25));
    // Off: the camera is despawned; on again: a new one, on the same image.
    v.state = -1;
    c.run();
    EXPECT_FALSE(c.canvas(0).camera);
    EXPECT_FALSE(c.w.alive(first));
    EXPECT_EQ(c.vis(c.canvas(0).node), Visibility::Hidden);
    v.state = 1;
    c.run();
    ASSERT_TRUE(c.canvas(0).camera);
    EXPECT_NE(*c.canvas(0).camera, first);
    // Turning off and on drops the camera but not the image, as the window's size has not changed.
    EXPECT_EQ(c.canvas(0).image, image);
    // A resize: a new image and a new camera drawing into it, the old image let go.
    const Entity second = *c.canvas(0).camera;
    c.resize(1280, 720);
    c.run();
    EXPECT_NE(c.canvas(0).image, image);
    // The canvas must drop its old image on a resize, or a full-size render target would stay in
    // Images after every change of size.
    EXPECT_EQ(c.w.resource<platform::Images>()->get(image), nullptr);
    // 720 * 4 / 3 = 960.
    EXPECT_EQ(c.image(0)->width, 960u);
    EXPECT_EQ(c.image(0)->height, 720u);
    EXPECT_EQ(c.w.get<platform::UiImageNode>(c.canvas(0).node)->image, c.canvas(0).image);
    ASSERT_TRUE(c.canvas(0).camera);
    EXPECT_NE(*c.canvas(0).camera, second);
    EXPECT_FALSE(c.w.alive(second));
    // Node and camera both have to follow the new handle; if one kept the old, the node would not
    // show what the camera draws.
    EXPECT_EQ(c.w.get<platform::Camera>(*c.canvas(0).camera)->target.image, c.canvas(0).image);
}

// A frame in which nothing changed writes nothing: every part of the camera
// and the node keeps the tick it was last written at; a change of one
// tangent alone still reaches the projection.
TEST(Canvases, AStillFrameWritesNothing) {
    CanvasWorld c;
    c.add("a", true);
    c.turn_on(0);
    // A turn about all three axes, so the still frame is compared on a rotation with uneven
    // components and not on the identity.
    c.w.get_mut<platform::Transform>(c.fly)->rotation = platform::Quat::from_euler_yxz(0.5f, 0.3f, 0.2f);
    c.run();
    const Entity cam = *c.canvas(0).camera;
    const Entity node = c.canvas(0).node;
    EXPECT_EQ(c.w.get<platform::Camera>(cam)->target.scale_factor, 1.0f);
    // Collects the last-written tick of four camera parts and two node parts; get_with_tick hands
    // the tick back through its second argument.
    const auto ticks = [&] {
        std::array<uint32_t, 6> t{};
        c.w.get_with_tick<platform::Transform>(cam, t[0]);
        c.w.get_with_tick<platform::Camera>(cam, t[1]);
        c.w.get_with_tick<platform::Projection>(cam, t[2]);
        c.w.get_with_tick<platform::SubCameraView>(cam, t[3]);
        c.w.get_with_tick<platform::Node>(node, t[4]);
        c.w.get_with_tick<platform::UiImageNode>(node, t[5]);
        return t;
    };
    const std::array<uint32_t, 6> before = ticks();
    // Closing the system before and after the second draw sets that draw apart from the first, so
    // a write made in it can be told by its tick.
    c.w.end_system();
    c.run();
    c.w.end_system();
    EXPECT_EQ(ticks(), before);
    // The tangents are changed one at a time, so a check that compared just one of them would miss
    // a change here or in the next step. 208 / 300 is the new tan_y.
    c.canvas(0).view.projection[1] = 300.0f;  // tan_y alone
    c.run();
    EXPECT_EQ(c.w.get<platform::Projection>(cam)->as<GameProjection>()->tan_y, 208.0f / 300.0f);
    // 256 / 512 = 0.5.
    c.canvas(0).view.projection[0] = 512.0f;  // tan_x alone
    c.run();
    EXPECT_EQ(c.w.get<platform::Projection>(cam)->as<GameProjection>()->tan_x, 0.5f);
}

TEST(Canvases, NothingHappensWithoutTheWorldCamera) {
    CanvasWorld c;
    c.add("a", true);
    c.turn_on(0);
    // Gone before the first draw, so what is checked below is still as create_canvas left it.
    c.w.despawn(c.fly);
    c.run();
    EXPECT_FALSE(c.canvas(0).camera);
    // A draw that had gone ahead would have made this 1440 wide for the 1920 x 1080 window.
    EXPECT_EQ(c.image(0)->width, 1024u);
    // The parent is set by a draw, not at creation, so its absence shows that the node was not
    // touched.
    EXPECT_FALSE(c.w.has<platform::Parent>(c.canvas(0).node));
    // Nor without the list (the plug-in not built).
    c.w.remove_resource<Canvases>();
    // There is no result to check: the test passes if the call returns with the resource missing.
    canvas_draw_system(c.w);
}

TEST(Canvases, TheNodeShowsOnlyTheSourcePartOfItsImage) {
    platform::World w;
    w.insert_resource(platform::Images{});
    const platform::ImageHandle image = w.res_mut<platform::Images>().add(platform::Image::target(1440, 1080));
    const Entity camera = w.spawn();
    w.insert(camera, platform::Camera{});
    // The nodes below name no camera of their own, so their draws are asked for through the
    // default one.
    w.insert(camera, platform::DefaultUiCamera{});
    // The two arrays are laid out differently: source holds two corners in pixels, uv a start and
    // a size as fractions of the image. So 360..1080 of 1440 becomes start 0.25, size 720 / 1440 =
    // 0.5.
    struct Case {
        std::optional<std::array<float, 4>> source;
        std::array<float, 4> uv;
    };
    const Case cases[] = {{std::nullopt, {0, 0, 1, 1}},
                          {std::array<float, 4>{360, 270, 1080, 810}, {0.25f, 0.25f, 0.5f, 0.5f}},
                          {std::array<float, 4>{0, 0, 1440, 1080}, {0, 0, 1, 1}}};
    for (const Case& k : cases) {
        const Entity node = w.spawn();
        w.insert(node, platform::Node{});
        w.insert(node, platform::UiImageNode{image, k.source});
        const std::vector<platform::UiDraw> draws = platform::ui_draws_for_camera(w, camera, {512, 416});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].uv, k.uv);
        // Removed before the next case, or that case would find two draws instead of one.
        w.despawn(node);
    }
}

}  // namespace
}  // namespace qz::engine::screen_canvas
