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

struct QocTick {
    int tick = 0;
    std::array<float, 3> pos{};
    std::array<float, 3> cam{};
};

std::vector<QocTick> qoc_ticks(const std::string& out) {
    std::vector<QocTick> ticks;
    size_t at = 0;
    while ((at = out.find("\ntick ", at)) != std::string::npos) {
        ++at;
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        QocTick t;
        const size_t pos = line.find(" pos ["), cam = line.find("| cam [");
        if (pos == std::string::npos || cam == std::string::npos) continue;
        std::sscanf(line.c_str(), "tick %d", &t.tick);
        std::sscanf(line.c_str() + pos, " pos [%f, %f, %f", &t.pos[0], &t.pos[1], &t.pos[2]);
        std::sscanf(line.c_str() + cam, "| cam [%f, %f, %f", &t.cam[0], &t.cam[1], &t.cam[2]);
        ticks.push_back(t);
    }
    return ticks;
}

float qoc_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool qoc_inside_start_cuboid(const std::array<float, 3>& p) {
    const auto [sx, sy, sz] = kSyntheticHeroStart;
    return std::fabs(p[0] - sx) <= 2.0f && std::fabs(p[1] - sy) <= 2.0f && std::fabs(p[2] - sz) <= 2.0f;
}

// A run of the synthetic level with the given camera records (class, blob),
// the start cuboid as volume 0, walking out of it (and off the small floor)
// from tick 120.
ProgramRun qoc_play(const std::string& name, const std::vector<std::pair<uint32_t, CameraBlob>>& records) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / ("quelm-overlay-cameras-" + name);
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    std::vector<std::array<uint32_t, 8>> cameras;
    for (const auto& [class_id, blob] : records) {
        cameras.push_back({class_id, std::bit_cast<uint32_t>(kQocPoint[0]), std::bit_cast<uint32_t>(kQocPoint[1]),
                           std::bit_cast<uint32_t>(kQocPoint[2]), 0, 0, 0,
                           static_cast<uint32_t>(spec.pvar_blocks.size())});
        spec.pvar_blocks.push_back(blob.bytes);
    }
    const auto [sx, sy, sz] = kSyntheticHeroStart;
    spec.edit_gameplay = [cameras, sx = sx, sy = sy, sz = sz](formats::testing::GameplayWriter& g) {
        g.set_section("cameras", formats::testing::cameras_section(cameras));
        const formats::ShapeRecord cubes[] = {game::test::cuboid_at(sx, sy, sz)};
        g.set_section("cuboids", formats::testing::shape_section(cubes));
    };
    write_first_game_folder(root, {{1, spec}});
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
    const std::vector<QocTick> a = qoc_ticks(with.out), b = qoc_ticks(bare.out);
    ASSERT_GE(a.size(), size_t{260}) << with.out << with.err;
    ASSERT_GE(b.size(), size_t{260}) << bare.out << bare.err;
    // Standing in the cuboid: the camera at the record's point, far from
    // where the main camera alone puts it.
    for (size_t t = 5; t < 120; ++t) {
        ASSERT_TRUE(qoc_inside_start_cuboid(a[t].pos)) << t;
        EXPECT_LT(qoc_distance(a[t].cam, kQocPoint), 1.0f) << "tick " << t;
        EXPECT_GT(qoc_distance(a[t].cam, b[t].cam), 2.0f) << "tick " << t;
    }
    // He walks out: the camera leaves the point and follows him, within the
    // main camera's reach.
    size_t left = 0;
    for (size_t t = 120; t < a.size() && !left; ++t)
        if (!qoc_inside_start_cuboid(a[t].pos)) left = t;
    ASSERT_NE(left, 0u) << "the hero never left the cuboid";
    ASSERT_LT(left + 15, a.size());
    EXPECT_GT(qoc_distance(a[left + 15].cam, kQocPoint), 1.0f);
    EXPECT_LT(qoc_distance(a[left + 15].cam, a[left + 15].pos), 8.0f);
    // Without the record the camera never sat there.
    for (size_t t = 5; t < 120; ++t) EXPECT_GT(qoc_distance(b[t].cam, kQocPoint), 2.0f) << "tick " << t;
}

}  // namespace
}  // namespace qz::engine::gameplay
