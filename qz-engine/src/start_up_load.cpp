#include "qz-engine/src/start_up_load.hpp"

#include <fmt/format.h>

#include "platform/src/window.hpp"

namespace qz::engine {

Res<StartUpLoad> load_start_up(const std::filesystem::path& data_dir, bool) {
    return Err{Error("load_start_level: level loading is not part of this build yet")
                   .context(fmt::format("loading the start level from {}", data_dir.string()))};
}

Res<void> load_front_end(const std::filesystem::path& data_dir) {
    return Err{Error("load_kep2_front_end: the second game's front end is not part of this build yet")
                   .context(fmt::format("loading the front end from {}", data_dir.string()))};
}

void insert_level_resources(platform::App& app, StartUpLoad& load) {
    app.insert_resource(platform::ClearColor{load.background[0] / 255.0f, load.background[1] / 255.0f,
                                             load.background[2] / 255.0f, 1.0f});
}

}  // namespace qz::engine
