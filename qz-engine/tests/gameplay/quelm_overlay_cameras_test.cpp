// The level's overlay cameras in the program: a fixed-point overlay whose
// cuboid holds the hero's start moves the camera behind him to the record's
// point while he stands in it and lets the camera go once he walks out; the
// same level without the record keeps the camera where the main camera puts
// it. The camera never changes mode: overlays only shape the main camera.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qz-engine/tests/support/camera_level_folder.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::engine::test_support;
using game::test::camera_blob;
using game::test::CameraBlob;
namespace fs = std::filesystem;

// The overlay's point: 3 behind the start, 4 to its side, 3 above it.
constexpr std::array<float, 3> kQocPoint{kSyntheticHeroStart[0] - 3.0f, kSyntheticHeroStart[1] + 4.0f,
                                         kSyntheticHeroStart[2] + 3.0f};

using QocTick = CameraTraceTick;

// A run of the synthetic level with the given camera records (class, blob),
// the start cuboid as volume 0, walking out of it (and off the small floor)
// from tick 120.
ProgramRun qoc_play(const std::string& name, const std::vector<std::pair<uint32_t, CameraBlob>>& records) {
    std::vector<CameraFolderRecord> placed;
    for (const auto& [class_id, blob] : records) placed.push_back({class_id, kQocPoint, blob});
    const fs::path root = write_camera_level_folder("quelm-overlay-cameras-" + name, placed);
    return run_program_until(quelm_binary(), {"--data-dir", root.string()},
                             {{"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}, {"QZ_PLAY_TRACE", "1"},
                              {"QZ_PLAY_SCRIPT", "120-175:stick -127 0"}},
                             fmt::format("tick {:5}: ", 260), 90);
}

TEST(QuelmOverlayCameras, AFixedPointOverlayMovesTheCameraWhileTheHeroIsInside) {
    CameraBlob fixed = camera_blob(3, 2).volumes(-1, 0, -1, -1);
    fixed.real(44, 0.35f).size(72);
    const ProgramRun with = qoc_play("fixed", {{0, camera_blob(1, 0).size(32)}, {23, fixed}});
    const ProgramRun bare = qoc_play("bare", {{0, camera_blob(1, 0).size(32)}});
    EXPECT_NE(with.out.find("gameplay: 2 camera records, "), std::string::npos) << with.out;
    const std::vector<QocTick> a = camera_trace_ticks(with.out), b = camera_trace_ticks(bare.out);
    ASSERT_GE(a.size(), size_t{260}) << with.out << with.err;
    ASSERT_GE(b.size(), size_t{260}) << bare.out << bare.err;
    // Standing in the cuboid: the camera at the record's point, far from
    // where the main camera alone puts it.
    for (size_t t = 5; t < 120; ++t) {
        ASSERT_TRUE(inside_start_cuboid(a[t].pos)) << t;
        EXPECT_LT(trace_distance(a[t].cam, kQocPoint), 1.0f) << "tick " << t;
        EXPECT_GT(trace_distance(a[t].cam, b[t].cam), 2.0f) << "tick " << t;
    }
    // He walks out: the camera leaves the point and follows him, within the
    // main camera's reach.
    size_t left = 0;
    for (size_t t = 120; t < a.size() && !left; ++t)
        if (!inside_start_cuboid(a[t].pos)) left = t;
    ASSERT_NE(left, 0u) << "the hero never left the cuboid";
    ASSERT_LT(left + 15, a.size());
    EXPECT_GT(trace_distance(a[left + 15].cam, kQocPoint), 1.0f);
    EXPECT_LT(trace_distance(a[left + 15].cam, a[left + 15].pos), 8.0f);
    // Without the record the camera never sat there.
    for (size_t t = 5; t < 120; ++t) EXPECT_GT(trace_distance(b[t].cam, kQocPoint), 2.0f) << "tick " << t;
}

}  // namespace
}  // namespace qz::engine::gameplay
