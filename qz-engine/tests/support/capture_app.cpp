#include "qz_build_paths.hpp"
#include "qz-engine/tests/support/capture_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/src/camera.hpp"
#include "platform/src/default_plugins.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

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

namespace {

// The synthetic level's sky, as the level load reads it.
SkyLevelData synthetic_level_sky() {
    SyntheticLevelSpec spec;
    spec.sky = true;
    const auto files = first_game_level_files(1, spec);
    const auto plain = first_game_level_plain(1, spec);
    const std::vector<uint8_t>& core = plain.at("levels/01/core_data.bin");
    auto header = formats::read_core_header(files.at("levels/01/core_index.bin"), core.size());
    if (!header.ok()) std::abort();
    auto sky = load_sky_level_data(header->blocks, core, 1);
    if (!sky.ok() || !sky->has_value()) std::abort();
    return std::move(**sky);
}

}  // namespace

void add_sky_capture_world(platform::App& app, bool fly_camera) {
    using namespace qz::platform;
    add_capture_plugins(app);
    app.add_plugin<LevelSwitchPlugin>();
    app.add_plugin<SkyRenderPlugin>();
    LevelData level;
    level.background = kSkyCaptureBackground;
    level.sky = synthetic_level_sky();
    app.insert_resource(std::move(level));
    const auto [r, g, b] = kSkyCaptureBackground;
    app.insert_resource(ClearColor{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f});
    app.add_system(schedule::Startup, make_system("world_camera", [fly_camera](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       w.commands().insert(e, Transform{});
                       if (fly_camera) w.commands().insert(e, FlyCam{});
                       w.commands().insert(e, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
                       w.commands().insert(e, KeepAcrossLevels{});
                   }));
}

void run_capture_app(platform::App& app) {
    add_timed_screenshot_and_diagnostics(app);
    const int code = app.run();
    std::fflush(nullptr);
    std::_Exit(code == platform::kWindowOpenFailed ? 1 : code);
}

}  // namespace qz::engine::test_support
