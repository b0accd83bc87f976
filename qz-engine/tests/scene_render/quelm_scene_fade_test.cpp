// A death in the program: the tick that finds the hero dead asks for a fade
// to black of 16 frames; the game tick then waits while the last view fades,
// and resumes with the done line before the death reload runs.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "qz-engine/tests/support/hero_fall_run.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(QuelmSceneFade, ADeathFadesToBlackForSixteenStepsBeforeTheReload) {
    const ProgramRun run = run_hero_fall(fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-scene-fade-death", 120);
    const std::string& out = run.out;
    const size_t death = out.find("death flag 0x141401 (state 0x77");
    ASSERT_NE(death, std::string::npos) << out << run.err;
    unsigned tick = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.rfind("gameplay: tick ", death), "gameplay: tick %u:", &tick), 1);
    // The start line right after the death line, naming the tick before.
    const size_t start = out.find('\n', death) + 1;
    unsigned frame = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + start, "scene: app frame %u:", &frame), 1) << out.substr(start, 200);
    const std::string start_line = fmt::format(
        "scene: app frame {}: FadeToBlack(16) after gameplay tick {}: the next 16 frames fade the last view to "
        "black, 0 more black\n",
        frame, tick - 1);
    EXPECT_EQ(out.substr(start, start_line.size()), start_line);
    EXPECT_GT(frame, 200u) << "a step counter";
    const size_t done = out.find("scene: FadeToBlack(16) done: the tick resumes\n", start);
    ASSERT_NE(done, std::string::npos) << out;
    // No game tick between the start and the done line; the reload comes
    // after it, on the tick that resumes.
    EXPECT_EQ(out.substr(start, done - start).find("\ntick "), std::string::npos) << out.substr(start, done - start);
    EXPECT_NE(out.find("gameplay: death reload done", done), std::string::npos) << out;
    EXPECT_EQ(out.find("FadeToBlack(16)", start + start_line.size()), done + 7) << "one fade";
}

}  // namespace
}  // namespace qz::engine
