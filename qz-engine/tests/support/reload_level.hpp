// A level of a synthetic data folder loaded, with the play state a death
// reload starts from: the moby table built from the level's placed mobys,
// the hero at placed instance 0's row (his saved record that row as built)
// and the tick counter at 57.
#pragma once

#include <filesystem>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::test_support {

struct ReloadLevel {
    LevelData level;
    gameplay::Play play;
};
// Writes level 1 of `spec` under `root` (each test its own folder: the tests
// run in parallel processes); a level that does not load stops the program.
ReloadLevel reload_level(const std::filesystem::path& root, const SyntheticLevelSpec& spec);

}  // namespace qz::engine::test_support
