#include "qz-engine/src/menu_render/menu_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/camera.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"

namespace qz::engine::menu_render {
namespace {

using platform::Entity;
using platform::Visibility;

TEST(MenuLayer, TheLayerIsActiveInModeThreeAndInModeFourOnPageThreeUnlessClosing) {
    struct Case {
        uint8_t mode, state;
        uint32_t page;
        bool active;
    };
    const Case cases[] = {{3, 0, 0, true},  {3, 2, 7, true},  {0, 0, 3, false}, {4, 0, 3, true}, {4, 1, 3, true},
                          {4, 2, 3, false}, {4, 0, 2, false}, {4, 0, 4, false}, {5, 0, 3, false}, {7, 0, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(menu_layer_active(c.mode, c.state, c.page), c.active)
            << int(c.mode) << " " << int(c.state) << " " << c.page;
    struct Clear {
        bool front_end, title;
        float a;
    };
    for (const Clear c : {Clear{false, false, 0.375f}, Clear{false, true, 0.375f}, Clear{true, false, 1.0f},
                          Clear{true, true, 0.0f}}) {
        const platform::ClearColor got = menu_layer_clear(c.front_end, c.title);
        EXPECT_EQ(got.r + got.g + got.b, 0.0f);
        EXPECT_EQ(got.a, c.a) << c.front_end << c.title;
    }
}

struct MenuLayerWorld {
    platform::World w;
    Entity composite;
    MenuLayerWorld(uint32_t width, uint32_t height) {
        w.insert_resource(platform::Images{});
        platform::PrimaryWindow window;
        window.physical_width = width;
        window.physical_height = height;
        w.insert_resource(window);
        MenuRt rt;
        spawn_menu_layer(w, rt);
        spawn_menu_snapshot_node(w, rt);
        w.insert_resource(std::move(rt));
        composite = w.spawn();
        w.insert(composite, HudCompositeNode{});
    }
    MenuRt& rt() { return w.res_mut<MenuRt>(); }
    const platform::Image* image(platform::ImageHandle h) { return w.resource<platform::Images>()->get(h); }
    Visibility vis(Entity e) {
        const Visibility* v = w.get<Visibility>(e);
        return v ? *v : Visibility::Inherited;
    }
    const platform::Camera& camera() { return *w.get<platform::Camera>(*rt().layer_camera); }
};

// The set-up's images, camera and nodes, at the window's size (a side of 0
// counts as 1), all off until a menu opens.
TEST(MenuLayer, TheSetUpMakesTheImagesTheCameraAndTheNodesAllOff) {
    for (const auto size : {std::array<uint32_t, 2>{1280, 720}, std::array<uint32_t, 2>{0, 416}}) {
        MenuLayerWorld m(size[0], size[1]);
        MenuRt& rt = m.rt();
        ASSERT_TRUE(rt.layer_camera && rt.layer_node && rt.snapshot_node);
        for (const platform::ImageHandle h : {rt.layer_image, rt.snapshot_image}) {
            const platform::Image* image = m.image(h);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, std::max<uint32_t>(size[0], 1));
            EXPECT_EQ(image->height, size[1]);
            EXPECT_TRUE(image->render_target);
            EXPECT_EQ(image->pixels.size(), size_t{image->width} * image->height * 4);
            EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(), [](uint8_t b) { return b == 0; }));
        }
        EXPECT_NE(rt.layer_image, rt.snapshot_image);
        const platform::Camera& cam = m.camera();
        EXPECT_EQ(cam.order, -3);
        EXPECT_FALSE(cam.active);
        EXPECT_EQ(cam.target, platform::RenderTarget::to_image(rt.layer_image, 1.0f));
        EXPECT_EQ(cam.clear.colour.a, 0.375f);
        EXPECT_EQ(*m.w.get<platform::RenderLayers>(*rt.layer_camera), platform::RenderLayers::layer(28));
        EXPECT_EQ(m.w.get<platform::UiImageNode>(*rt.layer_node)->image, rt.layer_image);
        EXPECT_EQ(m.w.get<platform::GlobalZIndex>(*rt.layer_node)->value, kHudCompositeZ - 1);
        EXPECT_EQ(m.w.get<platform::Name>(*rt.layer_node)->value, "menu layer (snapshot, black, frame mobys)");
        EXPECT_EQ(m.w.get<platform::UiImageNode>(*rt.snapshot_node)->image, rt.snapshot_image);
        EXPECT_EQ(m.w.get<platform::UiTargetCamera>(*rt.snapshot_node)->camera, *rt.layer_camera);
        EXPECT_EQ(m.vis(*rt.layer_node), Visibility::Hidden);
        EXPECT_EQ(m.vis(*rt.snapshot_node), Visibility::Hidden);
        menu_layer_system(m.w);
        EXPECT_FALSE(m.camera().active) << "no menu";
        EXPECT_EQ(m.vis(*rt.layer_node), Visibility::Hidden);
        EXPECT_EQ(m.w.get<Visibility>(m.composite), nullptr) << "nothing written while nothing changes";
        EXPECT_EQ(menu_layer_size(nullptr), (std::array<uint32_t, 2>{1, 1})) << "no window";
        menu_layer_release(m.w, rt);
        EXPECT_FALSE(m.w.alive(*rt.layer_camera));
        EXPECT_FALSE(m.w.alive(*rt.snapshot_node));
        EXPECT_EQ(m.image(rt.layer_image), nullptr);
    }
}

// An open menu shows the layer; a resize while it is open replaces both
// images with window-sized copies that the camera and the nodes follow,
// asks for a new capture and keeps the layer and the HUD composites off the
// screen for two frames; a resize with the menu closed asks for nothing.
TEST(MenuLayer, TheLayerFollowsTheMenuAndAResizeAsksForACapture) {
    MenuLayerWorld m(1280, 720);
    const MenuRt& rt = m.rt();
    m.rt().mode = 3;
    menu_layer_system(m.w);
    EXPECT_TRUE(m.camera().active);
    EXPECT_EQ(m.vis(*rt.layer_node), Visibility::Visible);
    const platform::ImageHandle old_layer = rt.layer_image, old_snapshot = rt.snapshot_image;
    m.rt().snapshot_valid = 1;
    m.w.res_mut<platform::PrimaryWindow>().physical_width = 1920;
    m.w.res_mut<platform::PrimaryWindow>().physical_height = 1080;
    const Visibility layer_at[] = {Visibility::Hidden, Visibility::Hidden, Visibility::Visible, Visibility::Visible};
    const Visibility hud_at[] = {Visibility::Hidden, Visibility::Hidden, Visibility::Inherited, Visibility::Inherited};
    for (size_t frame = 0; frame < 4; ++frame) {
        menu_layer_system(m.w);
        EXPECT_EQ(m.vis(*rt.layer_node), layer_at[frame]) << "frame " << frame;
        EXPECT_EQ(m.vis(m.composite), hud_at[frame]) << "frame " << frame;
        if (frame == 0) {
            EXPECT_EQ(rt.snapshot_wanted, 1);
            EXPECT_EQ(rt.snapshot_valid, 0);
        }
    }
    // The same size again: the images stay.
    const platform::ImageHandle resized = rt.layer_image;
    menu_layer_system(m.w);
    EXPECT_EQ(rt.layer_image, resized);
    EXPECT_NE(rt.layer_image, old_layer);
    EXPECT_NE(rt.snapshot_image, old_snapshot);
    EXPECT_EQ(m.image(old_layer), nullptr);
    EXPECT_EQ(m.image(old_snapshot), nullptr);
    for (const platform::ImageHandle h : {rt.layer_image, rt.snapshot_image}) {
        ASSERT_NE(m.image(h), nullptr);
        EXPECT_EQ(m.image(h)->width, 1920u);
        EXPECT_EQ(m.image(h)->height, 1080u);
    }
    EXPECT_EQ(m.camera().target, platform::RenderTarget::to_image(rt.layer_image, 1.0f));
    EXPECT_EQ(m.w.get<platform::UiImageNode>(*rt.layer_node)->image, rt.layer_image);
    EXPECT_EQ(m.w.get<platform::UiImageNode>(*rt.snapshot_node)->image, rt.snapshot_image);

    // Closed: a resize replaces the images and asks for nothing.
    m.rt().mode = 0;
    m.rt().snapshot_wanted = 0;
    m.rt().snapshot_valid = 1;
    m.w.res_mut<platform::PrimaryWindow>().physical_width = 800;
    menu_layer_system(m.w);
    EXPECT_EQ(m.image(rt.layer_image)->width, 800u);
    EXPECT_EQ(rt.snapshot_wanted, 0);
    EXPECT_EQ(rt.snapshot_valid, 0);
    EXPECT_EQ(rt.capture_countdown, 0);
    EXPECT_FALSE(m.camera().active);
    EXPECT_EQ(m.vis(*rt.layer_node), Visibility::Hidden);
    // A minimised window (a side of 0) leaves the images alone.
    const platform::ImageHandle kept = rt.layer_image;
    m.w.res_mut<platform::PrimaryWindow>().physical_height = 0;
    menu_layer_system(m.w);
    EXPECT_EQ(rt.layer_image, kept);
}

}  // namespace
}  // namespace qz::engine::menu_render
