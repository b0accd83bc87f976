// The build benchmarks' level: level 1 of a synthetic first-game folder,
// written under the test folder's "bench/<name>" and loaded once, with the
// game camera plug-in in place (it creates the fog buffer that the world
// materials bind).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::test_support {

class BenchLevel {
public:
    // Writes and loads the level until that succeeds once (quietly: the load
    // prints its lines); then only returns it. Null, with the load's error in
    // `error`, when it does not load.
    const LevelData* get(const std::string& name, const SyntheticLevelSpec& spec, std::string& error);

private:
    std::optional<LevelData> level_;
    std::unique_ptr<platform::App> app_;
};

}  // namespace qz::engine::test_support
