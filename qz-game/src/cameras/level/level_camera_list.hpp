// The follow camera's list of level cameras, built at level start from the
// gameplay file's camera records: each record whole, its activation header,
// the class-3 attachment row and the parameters of its class.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "qz-game/src/cameras/level/level_cameras.hpp"

namespace qz::game {

// The runtime's slots; the file reader refuses a section with more.
inline constexpr size_t kLevelCameraSlots = 48;

// One record per entry, in entry order, for the first kLevelCameraSlots.
std::vector<LevelCamera> level_camera_list_build(std::span<const RawLevelCamera> entries);

// The (distance, eye height) pair of each level camera in slot order, for
// the units that steer a camera's pair (and ask for it back through command
// 22); (0, 0) for a camera without a focus block.
std::vector<std::array<float, 2>> level_camera_pairs(std::span<const LevelCamera> cameras);

}  // namespace qz::game
