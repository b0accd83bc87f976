// The synthetic folder of the level-camera program tests: the synthetic
// level with the hero placed, the given camera records (class, point and
// parameter block) and paths, and a cuboid on the hero's start as volume 0;
// and the trace's per-tick hero position, camera eye and fade, read back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"

namespace qz::engine::test_support {

struct CameraFolderRecord {
    uint32_t class_id = 0;
    std::array<float, 3> at{};
    game::test::CameraBlob blob;
};

// Writes the folder under the tests' scratch directory ("synthetic/<name>")
// and returns it.
std::filesystem::path write_camera_level_folder(const std::string& name, const std::vector<CameraFolderRecord>& records,
                                                const std::vector<formats::PathPoints>& paths = {});

// One "tick" line of QZ_PLAY_TRACE: its number, "pos", "cam" and "fade"
// (0 when the line has none). Lines without a position or camera are left out.
struct CameraTraceTick {
    int tick = 0;
    std::array<float, 3> pos{};
    std::array<float, 3> cam{};
    float fade = 0;
};
std::vector<CameraTraceTick> camera_trace_ticks(const std::string& out);

float trace_distance(const std::array<float, 3>& a, const std::array<float, 3>& b);
// Within the 4-unit cuboid centred on the hero's start.
bool inside_start_cuboid(const std::array<float, 3>& p);

}  // namespace qz::engine::test_support
