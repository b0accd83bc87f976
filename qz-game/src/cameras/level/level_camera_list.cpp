/*
 * Builds the level camera list from the raw records and extracts one pair of floats per camera.
 */
#include "qz-game/src/cameras/level/level_camera_list.hpp"

namespace qz::game {

std::vector<LevelCamera> level_camera_list_build(std::span<const RawLevelCamera> entries) {
    std::vector<LevelCamera> out;
    // The min is needed because first() must not be asked for more entries than the span has.
    level_cameras_build(entries.first(std::min(entries.size(), kLevelCameraSlots)), out);
    return out;
}

std::vector<std::array<float, 2>> level_camera_pairs(std::span<const LevelCamera> cameras) {
    std::vector<std::array<float, 2>> out;
    out.reserve(cameras.size());
    for (const LevelCamera& c : cameras) {
        // The filler pair keeps pair i belonging to camera i.
        if (c.kind18) out.push_back({c.kind18->f52.to_host(), c.kind18->f56.to_host()});
        else out.push_back({0.0f, 0.0f});
    }
    return out;
}

}  // namespace qz::game
