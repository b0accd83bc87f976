/*
 * Serves both ends of a camera program test: it writes a level folder for the program to run on,
 * and turns the text the program printed back into numbers. The two comparison helpers then work
 * on the positions read back. The folder and inside_start_cuboid both rely on kSyntheticHeroStart,
 * so the volume written and the volume tested stay at the same place.
 */
#include "qz-engine/tests/support/camera_level_folder.hpp"

#include "qz_build_paths.hpp"

#include <bit>
#include <cmath>
#include <cstdio>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::engine::test_support {

namespace fs = std::filesystem;

fs::path write_camera_level_folder(const std::string& name, const std::vector<CameraFolderRecord>& records,
                                   const std::vector<formats::PathPoints>& paths) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    std::vector<std::array<uint32_t, 8>> cameras;
    // A camera's last word is the index of its parameter block, taken as the list's size just
    // before the block is pushed. With 5 blocks from the placed mobys, the first camera gets 5 and
    // the next 6, so the moby blocks must already be in the list.
    for (const CameraFolderRecord& r : records) {
        cameras.push_back({r.class_id, std::bit_cast<uint32_t>(r.at[0]), std::bit_cast<uint32_t>(r.at[1]),
                           std::bit_cast<uint32_t>(r.at[2]), 0, 0, 0,
                           static_cast<uint32_t>(spec.pvar_blocks.size())});
        spec.pvar_blocks.push_back(r.blob.bytes);
    }
    spec.paths = paths;
    const auto [sx, sy, sz] = kSyntheticHeroStart;
    spec.edit_gameplay = [cameras, sx = sx, sy = sy, sz = sz](formats::testing::GameplayWriter& g) {
        g.set_section("cameras", formats::testing::cameras_section(cameras));
        const formats::ShapeRecord cubes[] = {game::test::cuboid_at(sx, sy, sz)};
        g.set_section("cuboids", formats::testing::shape_section(cubes));
    };
    write_first_game_folder(root, {{1, spec}});
    return root;
}

std::vector<CameraTraceTick> camera_trace_ticks(const std::string& out) {
    std::vector<CameraTraceTick> ticks;
    size_t at = 0;
    // The search includes the newline before "tick", so a tick line at the very start of the
    // output isn't found. Stepping past that newline first also lets the skip below go on to the
    // next line.
    while ((at = out.find("\ntick ", at)) != std::string::npos) {
        ++at;
        // If the last line has no newline, end is npos and the substring runs to the end of the
        // text.
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        CameraTraceTick t;
        const size_t pos = line.find(" pos ["), cam = line.find("| cam ["), fade = line.find("| fade ");
        if (pos == std::string::npos || cam == std::string::npos) continue;
        std::sscanf(line.c_str(), "tick %d", &t.tick);
        std::sscanf(line.c_str() + pos, " pos [%f, %f, %f", &t.pos[0], &t.pos[1], &t.pos[2]);
        std::sscanf(line.c_str() + cam, "| cam [%f, %f, %f", &t.cam[0], &t.cam[1], &t.cam[2]);
        if (fade != std::string::npos) std::sscanf(line.c_str() + fade, "| fade %f", &t.fade);
        ticks.push_back(t);
    }
    return ticks;
}

float trace_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Each axis is checked on its own with the faces included, so a corner 2 units off on all three
// axes, about 3.46 from the centre, is still inside.
bool inside_start_cuboid(const std::array<float, 3>& p) {
    const auto [sx, sy, sz] = kSyntheticHeroStart;
    return std::fabs(p[0] - sx) <= 2.0f && std::fabs(p[1] - sy) <= 2.0f && std::fabs(p[2] - sz) <= 2.0f;
}

}  // namespace qz::engine::test_support
