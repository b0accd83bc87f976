// The real program on a level with the fog fixture's two zones over the
// two-cell floor: the world camera flies the developer camera path from the
// middle of zone 0 out of it and down the y axis to just above the floor,
// which, with no water, is the surface the under-water test takes.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/fog_fixture.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
using formats::testing::GameplayWriter;
namespace fs = std::filesystem;

fs::path fog_folder(const char* name) {
    const fs::path data = fresh_dir(name) / "data";
    SyntheticLevelSpec spec;
    spec.collision_block = fog_fixture_collision_block();
    spec.placed_mobys = placed_mobys_with_hero();  // the game ticks: the probe runs with the mobys
    spec.pvar_blocks = placed_moby_blocks();
    spec.edit_gameplay = [](GameplayWriter& g) {
        const std::vector<formats::Record16> circles = {fog_zone_circle(4, 40, 100), fog_zone_circle(4, 70, 100)};
        const std::vector<formats::Record128> records = {
            fog_zone_box({4, 40, 2}, {4, 8, 4}, 2, 0x003264C8, 0x00FA6400, {2, 0, 40, 0.5f}, {4, 0, 80, 0.7f}),
            fog_zone_box({4, 70, 2}, {4, 8, 4}, 1, 0x00FFFFFF, 0, {1, 0, 10, 0}, {1, 0, 10, 0}),
        };
        g.set_section("env_transitions", formats::testing::fog_zones_section(circles, records));
    };
    write_first_game_folder(data, {{1, spec}});
    return data;
}

// The fog state's own lines, in order.
std::vector<std::string> fog_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("fog zone ") || line.starts_with("fog zone:") || line.starts_with("underwater: "))
            lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> fog_env(const fs::path& dir, const char* last_frame) {
    return {
        {"QZ_SETTINGS_FILE", "0"},
        {"QZ_LEVEL", "1"},
        {"QZ_PLAY_FLY", "1"},
        {"QZ_RESOLUTION", "416p"},
        {"QZ_CAM_PATH", "4,40,2.02,4,39,2.02;4,2,2.02,4,1,2.02"},
        {"QZ_CAM_PATH_FRAMES", "38"},
        {"QZ_SCREENSHOT_FRAME", last_frame},
        {"QZ_SCREENSHOT", (dir / "last.png").string()},
    };
}

TEST(QuelmFog, TheCameraPathEntersZoneZeroLeavesItAndGoesUnderWater) {
    const fs::path data = fog_folder("quelm-fog");
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()},
                                       fog_env(data.parent_path(), "42"), 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fog_lines(run.out),
              (std::vector<std::string>{
                  "fog zone 0 (flags 2) t 0.500: FOGCOL [100, 99, 149], near 3.0 far 60.0 units, F 255.0..102.0",
                  "fog zone: left (the level fog keeps its last values)",
                  "underwater: on at [4.00, 4.00, 2.02]",
              }))
        << run.out;
}

TEST(QuelmFog, ForcedUnderWaterFromTheFirstFrameWithACamera) {
    const fs::path data = fog_folder("quelm-fog-forced");
    std::map<std::string, std::string> env = fog_env(data.parent_path(), "5");
    env["QZ_UNDERWATER"] = "1";
    env["QZ_PLAY_TRACE"] = "1";
    env.erase("QZ_CAM_PATH");
    env["QZ_CAM"] = "4,90,30,4,89,30";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fog_lines(run.out), std::vector<std::string>{"underwater: on at [4.00, 90.00, 30.00]"}) << run.out;
    // In the first frame: after its tick, before the second frame's.
    const size_t on = run.out.find("underwater: on"), first = run.out.find("tick     0:"),
                 second = run.out.find("tick     1:");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, on);
    EXPECT_LT(on, second);
}

TEST(QuelmFog, NoZoneLineWithTheZonesOff) {
    const fs::path data = fog_folder("quelm-fog-off");
    std::map<std::string, std::string> env = fog_env(data.parent_path(), "42");
    env["QZ_FOG_ZONES"] = "0";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fog_lines(run.out), std::vector<std::string>{"underwater: on at [4.00, 4.00, 2.02]"}) << run.out;
}

// The demo level's fog zone: the camera flies through it along its box's y.
TEST(QuelmFog, TheCameraCrossesTheDemoFogZone) {
    const fs::path dir = fresh_dir("quelm-fog-demo-zone");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    const auto& c = DemoLevel::kFogZoneCentre;
    std::map<std::string, std::string> env = fog_env(dir, "24");
    env["QZ_CAM_PATH"] = fmt::format("{0},{1},{2},{0},{3},{2};{0},{4},{2},{0},{5},{2}", c[0], c[1], c[2], c[1] + 1,
                                     c[1] + 20, c[1] + 21);
    env["QZ_CAM_PATH_FRAMES"] = "20";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fog_lines(run.out),
              (std::vector<std::string>{
                  "fog zone 0 (flags 2) t 0.500: FOGCOL [199, 119, 79], near 15.0 far 150.0 units, F 255.0..63.8",
                  "fog zone: left (the level fog keeps its last values)",
              }))
        << run.out;
}

// The demo level's pool: its water surface (a collision surface of its own)
// is what the camera dives through.
TEST(QuelmFog, TheCameraDivesIntoTheDemoPool) {
    const fs::path dir = fresh_dir("quelm-fog-demo");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    using D = DemoLevel;
    const float x = (D::kPoolMin[0] + D::kPoolMax[0]) / 2, y = (D::kPoolMin[1] + D::kPoolMax[1]) / 2;
    std::map<std::string, std::string> env = fog_env(dir, "24");
    env["QZ_CAM_PATH"] = fmt::format("{0},{1},25,{2},{1},25;{0},{1},18,{2},{1},18", x, y, x + 1);
    env["QZ_CAM_PATH_FRAMES"] = "20";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fog_lines(run.out), std::vector<std::string>{"underwater: on at [86.00, 66.00, 19.40]"}) << run.out;
}

}  // namespace
}  // namespace qz::engine
