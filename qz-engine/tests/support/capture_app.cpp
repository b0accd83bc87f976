#include "qz_build_paths.hpp"
#include "qz-engine/tests/support/capture_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/src/camera.hpp"
#include "platform/src/default_plugins.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/display.hpp"
#include "qz-engine/src/game_camera.hpp"
#include "qz-engine/src/timed_screenshot.hpp"

namespace qz::engine::test_support {

void add_capture_plugins(platform::App& app) {
    platform::DefaultPluginsConfig config;
    config.asset_folder = std::string(QZ_SOURCE_DIR) + "/assets";
    app.add_plugin<platform::DefaultPlugins>(config);
    app.add_plugin<DisplayPlugin>();
    app.add_plugin<DeterminismPlugin>();
}

void add_capture_camera(platform::App& app, float distance) {
    using namespace qz::platform;
    app.add_system(schedule::Startup, make_system("world_camera", [distance](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       Transform t;
                       t.translation = {0, 0, distance};
                       w.commands().insert(e, t);
                       w.commands().insert(e, Projection::of(GameProjection{}));
                   }));
}

void run_capture_app(platform::App& app) {
    add_timed_screenshot_and_diagnostics(app);
    const int code = app.run();
    std::fflush(nullptr);
    std::_Exit(code == platform::kWindowOpenFailed ? 1 : code);
}

}  // namespace qz::engine::test_support
