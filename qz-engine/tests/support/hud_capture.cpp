/*
 * Takes one HUD picture in two stages that share the caller's world. Opening fills the world with
 * the resources the HUD systems read and runs the render system once; the test then fills the
 * empty HUD frame and 2D hook. Shooting builds the HUD, adds a camera and a screenshot request,
 * and renders a single frame. The window returned by the first stage must stay open for the
 * second, as its renderer draws the frame.
 */
#include "qz-engine/tests/support/hud_capture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "core/src/switches.hpp"
#include "platform/src/camera.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"

namespace qz::engine::test_support {

Res<std::unique_ptr<platform::GlWindow>> open_hud_capture(platform::World& w, uint32_t width, uint32_t height,
                                                          const GraphicsSettings& settings) {
    using namespace qz::platform;
    auto opened = GlWindow::open(WindowSettings{});
    // Returns the open error as it is, before the world has been touched.
    if (!opened.ok()) return opened;
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    w.insert_resource(Images{});
    w.insert_resource(Meshes{});
    w.insert_resource(Materials{});
    w.insert_resource(StorageBuffers{});
    PrimaryWindow win;
    win.physical_width = width;
    win.physical_height = height;
    w.insert_resource(win);
    w.insert_resource(window->renderer().limits());
    LevelData level;
    level.hud.emplace();
    level.hud->hud = formats::read_hud_banks(hud_level_header(), {}).value();
    w.insert_resource(std::move(level));
    w.insert_resource(settings);
    // Clears switches the process may have inherited, so that the picture depends on what the test
    // sets.
    for (const char* n : {"QZ_HUD_DEMO", "QZ_HUD_TEXT", "QZ_HUD_TEXT_WINDOW", "QZ_HUD_HELP"}) set_switch(n, std::nullopt);
    ::testing::internal::CaptureStdout();
    // Done before the test's HUD frame exists, so the level step is over by the time of the shot;
    // its printed output is captured and dropped.
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    w.insert_resource(HudRender{});
    w.insert_resource(Hud2dHook{});
    return window;
}

platform::Picture shoot_hud_capture(platform::World& w, platform::GlWindow& window, uint32_t width, uint32_t height,
                                    float grey) {
    using namespace qz::platform;
    // Has to come before the render call, which draws what this builds.
    hud_build_system(w);
    const Entity cam = w.spawn();
    w.insert(cam, Camera{0, RenderTarget::window(), std::nullopt, ClearColorConfig::custom({grey, grey, grey, 1}), true});
    w.insert(cam, Camera3d{});
    w.insert(cam, DefaultUiCamera{});
    w.insert(cam, RenderLayers::layer(3));
    Picture picture;
    const Entity shot = w.spawn();
    // The callback writes to a local by reference, so it must fire inside the render call below.
    // If the read-back fails, the assertion leaves just the callback: the test is marked failed
    // and an empty picture is returned.
    w.insert(shot, Screenshot{RenderTarget::window(), [&picture](World&, Res<Picture> p) {
                                  ASSERT_TRUE(p.ok()) << p.error().debug();
                                  picture = std::move(p).value();
                              }});
    window.renderer().render(w, width, height);
    return picture;
}

}  // namespace qz::engine::test_support
