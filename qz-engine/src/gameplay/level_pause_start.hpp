// The level's pause run, made at each level start by the menus that own it
// (menu_render/level_pause_run.hpp). Without the menus' maker a level is
// played without a pause run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace qz::engine::gameplay {

struct PauseRun;

struct LevelPauseStart {
    std::shared_ptr<PauseRun> (*make)(const std::filesystem::path& data_dir, uint32_t level) = nullptr;
};

}  // namespace qz::engine::gameplay
