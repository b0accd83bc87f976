/*
 * Builds the pause run of a level and registers that builder as a world resource for the level
 * start to call.
 */
#include "qz-engine/src/menu_render/level_pause_run.hpp"

#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/gameplay/level_pause_start.hpp"

namespace qz::engine::menu_render {

std::shared_ptr<gameplay::PauseRun> level_pause_run(const std::filesystem::path& data_dir, uint32_t level) {
    auto run = std::make_shared<gameplay::PauseRun>();
    run->menu = gameplay::load_level_pause_menu(data_dir, level);
    run->map_files = std::make_shared<gameplay::DataFolderMapFiles>(data_dir);
    if (run->menu) {
        // Without a loaded menu the run is still returned with its map files, and the ring stays
        // as PauseRun builds it.
        run->ring = game::QuickSelect{};
        run->ring->enabled = 1;
    }
    return run;
}

void install_level_pause_run(platform::World& w) { w.insert_resource(gameplay::LevelPauseStart{level_pause_run}); }

}  // namespace qz::engine::menu_render
