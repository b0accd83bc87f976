#include "qz-engine/src/menu_render/menu_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/src/camera.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"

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
        world_camera = w.spawn();
        w.insert(world_camera, FlyCam{});
        w.insert(world_camera, platform::Transform::from_translation({10, 20, 30}));
    }
    Entity world_camera;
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
    // One pixel wide is a size like any other.
    m.w.res_mut<platform::PrimaryWindow>().physical_width = 1;
    menu_layer_system(m.w);
    EXPECT_EQ(m.image(rt.layer_image)->width, 1u);
    // A minimised window (a side of 0) leaves the images alone.
    const platform::ImageHandle kept = rt.layer_image;
    m.w.res_mut<platform::PrimaryWindow>().physical_height = 0;
    menu_layer_system(m.w);
    EXPECT_EQ(rt.layer_image, kept);
}

// The same resize over the front end: the images follow the window, but the
// boot flow has no game frame to capture, so nothing is asked for and the
// layer stays on the screen.
TEST(MenuLayer, AResizeOverTheFrontEndAsksForNoCapture) {
    MenuLayerWorld m(1280, 720);
    const MenuRt& rt = m.rt();
    m.rt().mode = 3;
    menu_front_end_cell() = true;
    menu_layer_system(m.w);
    m.rt().snapshot_valid = 1;
    m.w.res_mut<platform::PrimaryWindow>().physical_width = 1920;
    m.w.res_mut<platform::PrimaryWindow>().physical_height = 1080;
    menu_layer_system(m.w);
    menu_front_end_cell() = false;  // the process's other tests start elsewhere
    for (const platform::ImageHandle h : {rt.layer_image, rt.snapshot_image}) {
        ASSERT_NE(m.image(h), nullptr);
        EXPECT_EQ(m.image(h)->width, 1920u);
        EXPECT_EQ(m.image(h)->height, 1080u);
    }
    EXPECT_EQ(rt.snapshot_valid, 0);
    EXPECT_EQ(rt.snapshot_wanted, 0);
    EXPECT_EQ(rt.capture_countdown, 0);
    EXPECT_EQ(m.vis(*rt.layer_node), Visibility::Visible);
    EXPECT_EQ(m.vis(m.composite), Visibility::Inherited);
}

// Without the world camera the layer system does nothing at all.
TEST(MenuLayer, NothingWithoutTheWorldCamera) {
    MenuLayerWorld m(640, 480);
    m.w.despawn(m.world_camera);
    m.rt().mode = 3;
    menu_layer_system(m.w);
    EXPECT_FALSE(m.camera().active);
    EXPECT_EQ(m.vis(*m.rt().layer_node), Visibility::Hidden);
}

// The frame mobys over a world with their buffers and 14 one-entity groups,
// a pause menu whose panel frames pose a class without joints (one identity
// each), and a world camera.
struct FrameMobyLayer : MenuLayerWorld {
    platform::Handle<platform::StorageBuffer> instances, palette;
    FrameMobyLayer() : MenuLayerWorld(640, 480) {
        platform::StorageBuffers& buffers = w.insert_resource(platform::StorageBuffers{});
        FrameMobySetup setup;
        setup.palette_slots = 2;
        setup.frame = menu_frame_matrix(formats::Ps2Float::from_host(2048.0f));
        setup.view = menu_view_matrix();
        formats::MobyLightMatrices light;
        light.rows[3].x = formats::Ps2Float::from_host(0.5f);
        setup.light = light;
        prepare_frame_mobys(setup, MobyLevelData{}, formats::LevelMobyClass{}, buffers, {}, nullptr);
        for (size_t i = 0; i < kFrameMobySlots; ++i) {
            const Entity e = w.spawn();
            w.insert(e, Visibility::Hidden);
            setup.groups.push_back({e});
        }
        instances = setup.group->instance_buffer;
        palette = setup.group->palette_buffer;
        rt().frame_mobys = std::move(setup);
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = game::PauseMenu{};
        game::PauseFrame frame = game::pause_frame_new(game::FrameModel{}, false);
        frame.boxes.emplace();
        play.pause->menu->frame = frame;
        w.insert_resource(std::move(play));
    }
    game::PauseMenu& menu() { return *w.res_mut<gameplay::Play>().pause->menu; }
    const std::vector<uint8_t>& bytes(platform::Handle<platform::StorageBuffer> h) {
        return w.resource<platform::StorageBuffers>()->get(h)->bytes;
    }
    uint64_t version(platform::Handle<platform::StorageBuffer> h) {
        return w.resource<platform::StorageBuffers>()->version(h).value();
    }
    Visibility slot(size_t i) { return vis(m_groups()[i][0]); }
    const std::vector<std::vector<Entity>>& m_groups() { return rt().frame_mobys->groups; }
};

// The 3D camera lives while a menu is open; the slots show while the panel
// frames are open (slot 6 only when the menu shows it), each posed into its
// own palette slot and placed by B, which turns the class's x axis to the
// camera's view, its y axis to the camera's left and its z axis up; a still
// menu writes nothing; closed frames hide every slot.
TEST(FrameMobyLayerTest, SlotsShowWithTheOpenPanelFramesPosedAndPlacedByTheBase) {
    FrameMobyLayer m;
    menu_layer_system(m.w);
    EXPECT_FALSE(m.rt().frame_camera) << "no menu";
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(m.slot(i), Visibility::Hidden) << i;

    // Zeros where no pose was written.
    m.w.res_mut<platform::StorageBuffers>().get_mut(m.palette)->bytes.assign(14 * 2 * 64, 0);
    m.rt().mode = 3;
    m.menu().slot6_shown = 0;
    menu_layer_system(m.w);
    ASSERT_TRUE(m.rt().frame_camera);
    // Each shown slot's first matrix is its pose (one identity), its second untouched.
    const std::vector<uint8_t>& joints = m.bytes(m.palette);
    for (size_t i = 0; i < 14; ++i)
        for (size_t k = 0; k < 32; ++k) {
            float v = 0;
            std::memcpy(&v, joints.data() + 128 * i + 4 * k, 4);
            EXPECT_EQ(v, i != 6 && k < 16 && k % 5 == 0 ? 1.0f : 0.0f) << "slot " << i << " float " << k;
        }
    const Entity cam = *m.rt().frame_camera;
    EXPECT_EQ(m.w.get<platform::Camera>(cam)->order, -2);
    EXPECT_EQ(m.w.get<platform::Camera>(cam)->clear.mode, platform::ClearColorConfig::Mode::None);
    EXPECT_EQ(m.w.get<platform::Camera>(cam)->target, platform::RenderTarget::to_image(m.rt().layer_image, 1.0f));
    EXPECT_EQ(*m.w.get<platform::RenderLayers>(cam), platform::RenderLayers::layer(27));
    EXPECT_NE(m.w.get<BoxedView>(cam), nullptr);
    const GameProjection* projection = m.w.get<platform::Projection>(cam)->as<GameProjection>();
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->tan_x, 0.63f);
    EXPECT_EQ(projection->tan_y, 0.48825f);
    EXPECT_EQ(projection->near, 32.0f);
    EXPECT_EQ(projection->far_units, 745472.0f);
    EXPECT_EQ(m.w.get<platform::Transform>(cam)->translation, (platform::Vec3{10, 20, 30}));
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(m.slot(i), i == 6 ? Visibility::Hidden : Visibility::Inherited) << i;
    // B: the camera's place plus (-k y, k z, -k x), k = 2.
    const platform::Mat4 b = frame_moby_base(platform::Transform::from_translation({10, 20, 30}).matrix(),
                                             *m.rt().frame_mobys);
    const platform::Vec3 p = b.transform_point({1, 2, 3});
    EXPECT_NEAR(p.x, 10 - 4, 1e-4);
    EXPECT_NEAR(p.y, 20 + 6, 1e-4);
    EXPECT_NEAR(p.z, 30 - 2, 1e-4);
    const std::vector<uint8_t>& records = m.bytes(m.instances);
    for (size_t i = 0; i < 14; ++i) {
        uint32_t base = 0, mode = 0;
        std::memcpy(&base, records.data() + 208 * i + 192, 4);
        std::memcpy(&mode, records.data() + 208 * i + 196, 4);
        EXPECT_EQ(base, i == 6 ? 0u : 2 * i) << "slot " << i << ": its palette slot (6 not written)";
        EXPECT_EQ(mode, 0u) << "lit";
        if (i == 6) continue;
        float m00 = 0, lit = 0;
        std::memcpy(&m00, records.data() + 208 * i + 0, 4);
        std::memcpy(&lit, records.data() + 208 * i + 64 + 48, 4);
        EXPECT_EQ(m00, b.m[0][0]);
        EXPECT_EQ(lit, 0.5f) << "the menu light's first colour";
        const platform::Transform* t = m.w.get<platform::Transform>(m.m_groups()[i][0]);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->translation.x, 10, 1e-4);
        EXPECT_NEAR(t->scale.x, 2, 1e-4);
    }
    const uint64_t v_instances = m.version(m.instances), v_palette = m.version(m.palette);
    menu_layer_system(m.w);
    EXPECT_EQ(m.version(m.instances), v_instances) << "a still menu uploads nothing";
    EXPECT_EQ(m.version(m.palette), v_palette);
    m.menu().slot6_shown = 1;
    menu_layer_system(m.w);
    EXPECT_EQ(m.slot(6), Visibility::Inherited);
    m.menu().frame->state = 2;
    menu_layer_system(m.w);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(m.slot(i), Visibility::Hidden) << i;
    EXPECT_TRUE(m.rt().frame_camera) << "the layer is still active";
    m.rt().mode = 0;
    menu_layer_system(m.w);
    EXPECT_FALSE(m.rt().frame_camera);
    EXPECT_FALSE(m.w.alive(cam));
}

// Without the renderer's buffers the slots still follow the frames; nothing
// is posed or placed.
TEST(FrameMobyLayerTest, WithoutTheRenderersBuffersTheSlotsStillShow) {
    FrameMobyLayer m;
    m.rt().frame_mobys->group.reset();
    m.rt().mode = 3;
    m.menu().slot6_shown = 1;
    const uint64_t v_instances = m.version(m.instances), v_palette = m.version(m.palette);
    menu_layer_system(m.w);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(m.slot(i), Visibility::Inherited) << i;
    EXPECT_EQ(m.version(m.instances), v_instances);
    EXPECT_EQ(m.version(m.palette), v_palette);
}

// A layer camera whose clear was changed gets the menu's clear back; the
// frame camera follows the world camera when it moves.
TEST(FrameMobyLayerTest, TheCamerasAreSetAgainWhenTheyDiffer) {
    FrameMobyLayer m;
    m.rt().mode = 3;
    m.w.get_mut<platform::Camera>(*m.rt().layer_camera)->clear = platform::ClearColorConfig::none();
    menu_layer_system(m.w);
    EXPECT_EQ(m.camera().clear.mode, platform::ClearColorConfig::Mode::Custom);
    EXPECT_EQ(m.camera().clear.colour.a, 0.375f);
    // The same colour under another clear mode is not the menu's clear.
    const platform::ClearColor colour = m.camera().clear.colour;
    m.w.get_mut<platform::Camera>(*m.rt().layer_camera)->clear = platform::ClearColorConfig::none();
    m.w.get_mut<platform::Camera>(*m.rt().layer_camera)->clear.colour = colour;
    menu_layer_system(m.w);
    EXPECT_EQ(m.camera().clear.mode, platform::ClearColorConfig::Mode::Custom);
    ASSERT_TRUE(m.rt().frame_camera);
    const Entity frame_camera = *m.rt().frame_camera;
    m.w.get_mut<platform::Transform>(m.world_camera)->translation = {11, 20, 30};
    menu_layer_system(m.w);
    EXPECT_EQ(m.w.get<platform::Transform>(frame_camera)->translation, (platform::Vec3{11, 20, 30}));
    m.w.get_mut<platform::Transform>(m.world_camera)->scale = {2, 2, 2};
    menu_layer_system(m.w);
    EXPECT_EQ(m.w.get<platform::Transform>(frame_camera)->scale, (platform::Vec3{2, 2, 2}));
}

// A slot's pose is written only when it fits whole in the palette buffer:
// the last slot's one matrix ending at the buffer's end is written.
TEST(FrameMobyLayerTest, APoseIsWrittenOnlyWhenItFitsTheBuffer) {
    const size_t last = 13 * 2 * 64;
    for (const size_t size : {last + 64, last + 63}) {
        FrameMobyLayer m;
        m.w.res_mut<platform::StorageBuffers>().get_mut(m.palette)->bytes.assign(size, 0);
        m.rt().mode = 3;
        menu_layer_system(m.w);
        const std::vector<uint8_t>& joints = m.bytes(m.palette);
        ASSERT_EQ(joints.size(), size);
        float first = 0;
        std::memcpy(&first, joints.data() + last, 4);
        EXPECT_EQ(first, size == last + 64 ? 1.0f : 0.0f) << size;
        std::memcpy(&first, joints.data() + 12 * 2 * 64, 4);
        EXPECT_EQ(first, 1.0f) << size;
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
