// The menu layer on llvmpipe over a window resize from 1280 x 720 to
// 1920 x 1080, drawn by the real renderer: the layer darkens the whole
// window to 0.625 of its shade at both sizes, and in the two frames after
// the resize (while the new capture is awaited) it is off the screen.
#include "qz-engine/src/menu_render/menu_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "platform/src/world.hpp"

namespace qz::engine::menu_render {
namespace {

using platform::Entity;

struct MenuResizeCapture : ::testing::Test {
    platform::World w;
    std::unique_ptr<platform::GlWindow> window;

    void SetUp() override {
        auto opened = platform::GlWindow::open(platform::WindowSettings{});
        ASSERT_TRUE(opened.ok()) << opened.error().debug();
        window = std::move(opened).value();
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::Meshes{});
        w.insert_resource(platform::Materials{});
        w.insert_resource(platform::StorageBuffers{});
        platform::PrimaryWindow win;
        win.physical_width = 1280;
        win.physical_height = 720;
        w.insert_resource(win);
        w.insert_resource(window->renderer().limits());
        MenuRt rt;
        spawn_menu_layer(w, rt);
        spawn_menu_snapshot_node(w, rt);
        w.insert_resource(std::move(rt));
        // The window's camera, cleared to a mid grey, showing the UI.
        const Entity cam = w.spawn();
        w.insert(cam, platform::Camera{0, platform::RenderTarget::window(), std::nullopt,
                                       platform::ClearColorConfig::custom({0.8f, 0.8f, 0.8f, 1}), true});
        w.insert(cam, platform::Camera3d{});
        w.insert(cam, platform::DefaultUiCamera{});
        // The world camera the layer's frame mobys follow.
        const Entity world_camera = w.spawn();
        w.insert(world_camera, FlyCam{});
        w.insert(world_camera, platform::Transform::from_translation({10, 20, 30}));
    }

    void resize(uint32_t width, uint32_t height) {
        w.res_mut<platform::PrimaryWindow>().physical_width = width;
        w.res_mut<platform::PrimaryWindow>().physical_height = height;
    }

    // One frame of the layer's step and the renderer at the window's size.
    platform::Picture frame() {
        menu_layer_system(w);
        const platform::PrimaryWindow& win = w.res<platform::PrimaryWindow>();
        platform::Picture picture;
        const Entity shot = w.spawn();
        w.insert(shot, platform::Screenshot{platform::RenderTarget::window(), [&picture](platform::World&, Res<platform::Picture> p) {
                                                ASSERT_TRUE(p.ok()) << p.error().debug();
                                                picture = std::move(p).value();
                                            }});
        window->renderer().render(w, win.physical_width, win.physical_height);
        return picture;
    }
};

// The red channel's least and greatest value over the picture.
std::array<int, 2> resize_capture_range(const platform::Picture& p) {
    std::array<int, 2> range = {255, 0};
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        range = {std::min<int>(range[0], p.rgba[i]), std::max<int>(range[1], p.rgba[i])};
    return range;
}

TEST_F(MenuResizeCapture, TheLayerDarkensTheWholeWindowAtBothSizes) {
    const platform::Picture closed = frame();
    ASSERT_EQ(closed.width, 1280u);
    const int grey = resize_capture_range(closed)[1];
    w.res_mut<MenuRt>().mode = 3;
    const platform::Picture small = frame();
    ASSERT_EQ(small.width, 1280u);
    ASSERT_EQ(small.height, 720u);
    const std::array<int, 2> dark = resize_capture_range(small);
    EXPECT_EQ(dark[0], dark[1]) << "one shade over the window";
    // The layer's black at alpha 0.375 leaves 0.625 of the window's grey.
    EXPECT_NEAR(dark[1], 0.625 * grey, 1.0) << "against " << grey;
    resize(1920, 1080);
    for (int k = 0; k < 2; ++k) {
        const platform::Picture waiting = frame();
        ASSERT_EQ(waiting.width, 1920u);
        EXPECT_EQ(resize_capture_range(waiting), (std::array<int, 2>{grey, grey})) << "frame " << k << ": layer off";
    }
    const platform::Picture large = frame();
    ASSERT_EQ(large.width, 1920u);
    ASSERT_EQ(large.height, 1080u);
    EXPECT_EQ(resize_capture_range(large), dark) << "the same shade over the whole larger window";
}

}  // namespace
}  // namespace qz::engine::menu_render
