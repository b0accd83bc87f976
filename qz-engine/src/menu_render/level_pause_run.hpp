// The pause run a level starts with: the pause menu from the level's overlay
// (with the quick select ring enabled when there is one) and the map files
// of the data folder. The menu plug-in installs it as the level start's
// maker (gameplay/level_pause_start.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/src/world.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"

namespace qz::engine::menu_render {

std::shared_ptr<gameplay::PauseRun> level_pause_run(const std::filesystem::path& data_dir, uint32_t level);

// Installs level_pause_run as the world's level-start maker.
void install_level_pause_run(platform::World& w);

}  // namespace qz::engine::menu_render
