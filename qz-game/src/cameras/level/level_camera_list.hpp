// The follow camera's list of level cameras, built at level start from the
// gameplay file's camera records: each record whole, its activation header,
// the class-3 attachment row and the parameters of its class.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game {

// The runtime's slots; the file reader refuses a section with more.
inline constexpr size_t kLevelCameraSlots = 48;

// One record per entry, in entry order, for the first kLevelCameraSlots.
std::vector<LevelCamera> level_camera_list_build(std::span<const RawLevelCamera> entries);

}  // namespace qz::game
