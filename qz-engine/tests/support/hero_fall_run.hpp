// A fall to the death in the program: the synthetic first-game folder whose
// level 1 places the hero on its floor over a short death height, and quelm
// on it (traced, one tick a frame) with the stick walking him off the
// floor's edge, until the death reload is done.
#pragma once

#include "qz_build_paths.hpp"

#include <filesystem>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::test_support {

// The line that ends the run.
inline constexpr const char* kFallReloadDone = "gameplay: death reload done: respawned at the uid-0 moby\n";

// The folder written to `folder`; the run ends with the line or after
// `seconds`.
inline ProgramRun run_hero_fall(const std::filesystem::path& folder, int seconds) {
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    spec.death_height = -4;  // a short fall
    write_first_game_folder(folder, {{1, spec}});
    return run_program_until(
        quelm_binary(), {"--data-dir", folder.string()},
        {{"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}, {"QZ_PLAY_TRACE", "1"}, {"QZ_DETERMINISTIC", "1"},
         {"QZ_RESOLUTION", "416p"}, {"QZ_PLAY_SCRIPT", "0-89:stick 0 -1"}},
        kFallReloadDone, seconds);
}

}  // namespace qz::engine::test_support
