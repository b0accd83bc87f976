// The level's class cameras in the program: a fixed camera whose cuboid
// holds the hero's start takes the view while he stands in it and gives it
// back when he walks out; a fly-by whose cuboid holds the start fades the
// screen out, flies its path, fades out again and hands back behind the hero
// as the screen clears. Without the level's camera records the program says
// so and stays on the camera behind the hero.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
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

// The fixed camera's point: 6 behind the start along -x, 3 above it.
constexpr std::array<float, 3> kQccFixedAt{-3.0f, 2.5f, 5.0f};

using QccTick = CameraTraceTick;
using QccRecord = CameraFolderRecord;

struct QuelmClassCameras : ::testing::Test {
    ProgramRun play(const std::string& name, const std::vector<QccRecord>& records, int ticks,
                    const std::string& script, std::map<std::string, std::string> extra = {}) const {
        // The fly-by's path 0 runs along y past the start, 6 units up; path 1,
        // which it looks along, lies on the hero.
        const auto [sx, sy, sz] = kSyntheticHeroStart;
        auto v = [](float x, float y, float z) {
            return formats::Ps2Vec{formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y),
                                   formats::Ps2Float::from_host(z), {}};
        };
        const fs::path root = write_camera_level_folder(
            "quelm-class-cameras-" + name, records,
            {{v(sx - 4, sy - 8, sz + 4), v(sx - 4, sy, sz + 4), v(sx - 4, sy + 8, sz + 4)},
             {v(sx, sy, sz), v(sx + 0.5f, sy, sz)}});
        extra.insert({{"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"}, {"QZ_PLAY_TRACE", "1"}});
        if (!script.empty()) extra.insert({"QZ_PLAY_SCRIPT", script});
        return run_program_until(quelm_binary(), {"--data-dir", root.string()}, extra, fmt::format("tick {:5}: ", ticks),
                                 90);
    }
};

// The main camera's record (class 0, the lowest priority) that the class
// cameras hand back to.
QccRecord qcc_main_record() { return {0, {0, 0, 0}, camera_blob(1, 0).size(32)}; }
QccRecord qcc_fixed_record() { return {1, kQccFixedAt, camera_blob(6, 4).volumes(-1, 0, -1, -1).size(32)}; }

TEST_F(QuelmClassCameras, TheFixedCameraHoldsTheViewWhileTheHeroStandsInItsCuboid) {
    const ProgramRun run = play("fixed", {qcc_main_record(), qcc_fixed_record()}, 260, "140-200:stick 0 -127");
    EXPECT_NE(run.out.find("gameplay: 2 camera records, "), std::string::npos) << run.out;
    const std::vector<QccTick> ticks = camera_trace_ticks(run.out);
    ASSERT_GE(ticks.size(), size_t{260}) << run.out << run.err;
    // Standing at the start, once the switch's blend has run out: the camera
    // sits at the record's point.
    for (size_t t = 90; t < 140; ++t) {
        ASSERT_TRUE(inside_start_cuboid(ticks[t].pos)) << t;
        EXPECT_LT(trace_distance(ticks[t].cam, kQccFixedAt), 0.002f) << "tick " << t;
    }
    // The blend from the main camera took it there.
    EXPECT_GT(trace_distance(ticks[2].cam, kQccFixedAt), 1.0f);
    // He walks out: the camera leaves the point and comes back behind him.
    size_t left = 0;
    for (size_t t = 140; t < ticks.size() && !left; ++t)
        if (!inside_start_cuboid(ticks[t].pos)) left = t;
    ASSERT_NE(left, 0u) << "the hero never left the cuboid";
    const QccTick& last = ticks[259];
    EXPECT_GT(trace_distance(last.cam, kQccFixedAt), 1.0f);
    EXPECT_LT(trace_distance(last.cam, last.pos), 8.0f);
    EXPECT_LT(last.cam[0], last.pos[0]) << "behind the hero, who walked along +x";
}

TEST_F(QuelmClassCameras, AFlyByFadesOutFliesItsPathAndFadesBack) {
    CameraBlob flyby = camera_blob(6, 0).volumes(-1, 0, -1, -1);
    // Plays once, path 0 at 30 units a second, looking along path 1.
    flyby.word(32, 1).index(36, 0).index(40, -1).index(44, 1).index(48, -1).index(52, -1).real(60, 30.0f).size(88);
    const ProgramRun run = play("flyby", {qcc_main_record(), {19, {0, 0, 0}, flyby}}, 200, "");
    const std::vector<QccTick> ticks = camera_trace_ticks(run.out);
    ASSERT_GE(ticks.size(), size_t{200}) << run.out << run.err;
    // Twenty ticks of fade-out, the camera where it was.
    size_t first = 0;
    while (first < ticks.size() && ticks[first].fade == 0.0f) ++first;
    ASSERT_LT(first, size_t{5});
    for (size_t k = 0; k < 20; ++k)
        EXPECT_NEAR(ticks[first + k].fade, 0.05f * static_cast<float>(k + 1), 0.006f) << "tick " << first + k;
    // Then the path's first point, the screen clearing as it flies.
    const auto [sx, sy, sz] = kSyntheticHeroStart;
    const QccTick& start = ticks[first + 20];
    EXPECT_LT(trace_distance(start.cam, {sx - 4, sy - 8, sz + 4}), 0.6f) << start.tick;
    EXPECT_LT(start.fade, 1.0f);
    size_t flown = first + 20;
    while (flown + 1 < ticks.size() && std::fabs(ticks[flown + 1].cam[0] - (sx - 4)) < 0.01f &&
           ticks[flown + 1].cam[1] > ticks[flown].cam[1])
        ++flown;
    EXPECT_GT(ticks[flown].cam[1], sy + 7.0f) << "along the path to its end";
    EXPECT_EQ(ticks[first + 45].fade, 0.0f);
    // At the end, out to black (the tick that reaches 1.0 also starts the
    // release, so the trace shows 0.95) and back behind the hero as it clears.
    float highest = 0;
    size_t back = 0;
    for (size_t t = first + 40; t < ticks.size(); ++t) {
        if (ticks[t].fade > highest) highest = ticks[t].fade;
        if (highest >= 0.94f && trace_distance(ticks[t].cam, ticks[t].pos) < 8.0f) {
            back = t;
            break;
        }
    }
    EXPECT_NEAR(highest, 0.95f, 0.006f);
    EXPECT_GT(ticks[back].fade, 0.5f) << "the cut comes while the screen is dark";
    ASSERT_NE(back, 0u) << "the camera never came back to the hero";
    EXPECT_EQ(ticks.back().fade, 0.0f) << "cleared again";
    for (size_t t = back; t < ticks.size(); ++t)
        EXPECT_LT(trace_distance(ticks[t].cam, ticks[t].pos), 8.0f) << "played once: tick " << t;
}

TEST_F(QuelmClassCameras, WithoutTheLevelsCameraRecordsTheMainCameraStays) {
    const ProgramRun run = play("off", {qcc_main_record(), qcc_fixed_record()}, 140, "", {{"QZ_LEVEL_CAMERAS", "0"}});
    EXPECT_NE(run.out.find("gameplay: QZ_LEVEL_CAMERAS=0: the level's camera records not loaded\n"),
              std::string::npos)
        << run.out;
    const std::vector<QccTick> ticks = camera_trace_ticks(run.out);
    ASSERT_GE(ticks.size(), size_t{140}) << run.out << run.err;
    for (const QccTick& t : ticks) EXPECT_GT(trace_distance(t.cam, kQccFixedAt), 1.0f) << t.tick;
}

}  // namespace
}  // namespace qz::engine::gameplay
