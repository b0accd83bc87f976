// QZ_LANDING in the program: quelm on the demo folder enters its boot level
// with the landing once, on the first fixed step, and says how it entered.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(QuelmTravel, TheLandingSwitchEntersTheBootLevelOnce) {
    const fs::path dir = fresh_dir("travel-landing");
    const fs::path data = dir / "data";
    write_demo_folder(data, {});
    for (const char* value : {"1", "yes"}) {
        std::map<std::string, std::string> env = sky_trace_env(30, dir);
        env["QZ_LEVEL"] = "1";
        env["QZ_LANDING"] = value;
        const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 90);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string on = "travel: QZ_LANDING=1: the boot's level entry with its landing\n";
        const std::string entry = "travel: level 01 entry: mode 0 at once\n";
        if (std::string(value) == "1") {
            const size_t at = run.out.find(on);
            ASSERT_NE(at, std::string::npos) << run.out;
            EXPECT_EQ(run.out.find(entry), at + on.size()) << run.out;
            EXPECT_EQ(run.out.find(on, at + 1), std::string::npos) << "once: " << run.out;
        } else {
            EXPECT_EQ(run.out.find(on), std::string::npos) << value << ": " << run.out;
        }
    }
}

// With the demo's landing scene the boot level's entry plays it in the
// program: mode 6 while the scene runs, then play resumes.
TEST(QuelmTravel, TheLandingSwitchPlaysTheLandingScene) {
    const fs::path dir = fresh_dir("travel-landing-scene");
    const fs::path data = dir / "data";
    write_demo_folder(data, DemoVariant{.space_scenes = true});
    ASSERT_TRUE(fs::exists(data / "global/unknown_12e8/005.bin"));
    std::map<std::string, std::string> env = sky_trace_env(120, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_LANDING"] = "1";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("travel: QZ_LANDING=1: the boot's level entry with its landing\n"
                           "travel: level 01 entry: the landing (mode 6, sub 8)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the landing ended: mode 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("travel: space scene"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qz::engine
