/*
 * Builds the benchmark level on the first get() that succeeds and returns the same pointer
 * afterwards, whatever name or spec later calls pass. A failed load stores nothing, so the next
 * call tries again.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/tests/support/bench_level.hpp"

#include <filesystem>

#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

const LevelData* BenchLevel::get(const std::string& name, const SyntheticLevelSpec& spec, std::string& error) {
    if (level_) return &*level_;
    QuietOutput quiet;
    const std::filesystem::path root = std::filesystem::path(QZ_TEST_TMP) / "bench" / name;
    write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    if (!loaded.ok()) {
        error = loaded.error().debug();
        return nullptr;
    }
    // The level is stored first because the plug-in below takes its fog.
    level_ = std::move(loaded).value();
    app_ = std::make_unique<platform::App>();
    app_->add_plugin<GameCameraPlugin>(level_->fog);
    return &*level_;
}

}  // namespace qz::engine::test_support
