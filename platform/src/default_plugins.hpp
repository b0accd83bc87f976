// The platform's default set: the window (unless headless), the asset
// folder and the task pools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/task_pool.hpp"
#include "platform/src/window.hpp"

namespace qz::platform {

struct AssetFolder {
    std::string path;
};

struct DefaultPluginsConfig {
    WindowSettings window;
    std::string asset_folder = "assets";
    std::optional<uint32_t> threads;  // the task pools' total; absent: one per hardware thread
    bool headless = false;  // no window: tests drive App::update() themselves
    // Pools made before the application (the start-up load ran on them);
    // absent: made from `threads`.
    std::optional<TaskPools> pools;
};

class DefaultPlugins : public Plugin {
public:
    explicit DefaultPlugins(DefaultPluginsConfig config) : config_(std::move(config)) {}
    std::string name() const override { return "DefaultPlugins"; }
    void build(App& app) override {
        app.insert_resource(AssetFolder{config_.asset_folder});
        app.insert_resource(config_.pools ? *config_.pools : make_task_pools(config_.threads));
        if (!config_.headless) app.add_plugin<WindowPlugin>(config_.window);
    }

private:
    DefaultPluginsConfig config_;
};

}  // namespace qz::platform
