// The platform's default set: the window (unless headless), the asset
// folder and the task-pool sizing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/window.hpp"

namespace qz::platform {

struct AssetFolder {
    std::string path;
};

// The thread total the task pools may use; absent: the platform's own sizing.
struct TaskPoolOptions {
    std::optional<uint32_t> threads;
};

struct DefaultPluginsConfig {
    WindowSettings window;
    std::string asset_folder = "assets";
    std::optional<uint32_t> threads;
    bool headless = false;  // no window: tests drive App::update() themselves
};

class DefaultPlugins : public Plugin {
public:
    explicit DefaultPlugins(DefaultPluginsConfig config) : config_(std::move(config)) {}
    std::string name() const override { return "DefaultPlugins"; }
    void build(App& app) override {
        app.insert_resource(AssetFolder{config_.asset_folder});
        app.insert_resource(TaskPoolOptions{config_.threads});
        if (!config_.headless) app.add_plugin<WindowPlugin>(config_.window);
    }

private:
    DefaultPluginsConfig config_;
};

}  // namespace qz::platform
