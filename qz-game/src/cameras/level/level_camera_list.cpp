#include "qz-game/src/cameras/level/level_camera_list.hpp"

namespace qz::game {

std::vector<LevelCamera> level_camera_list_build(std::span<const RawLevelCamera> entries) {
    std::vector<LevelCamera> out;
    level_cameras_build(entries.first(std::min(entries.size(), kLevelCameraSlots)), out);
    return out;
}

}  // namespace qz::game
