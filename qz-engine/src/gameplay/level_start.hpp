// Level start: once per entered level, as soon as the level's moby render
// state exists, the whole play state is built from the loaded level and
// inserted; a level it cannot start runs without a game tick.
#pragma once

#include "platform/src/app.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kLevelStartSystem{"level_start_system"};

// The system with its started flag.
platform::SystemFn level_start_system();

}  // namespace qz::engine::gameplay
