// The real program on the demo level with the particle statistics on: the
// game tick drives the particle pool, and the line comes every 60 ticks.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Collects the matches in the order they were printed. The pattern stops before the newline, so an
// entry is one line's text without its end and can be matched whole against a shape; output with
// no such line gives an empty vector.
std::vector<std::string> particle_lines(const std::string& out) {
    std::vector<std::string> lines;
    const std::regex line(R"(particles: tick [0-9]+ alive [^\n]*)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        lines.push_back(it->str());
    return lines;
}

TEST(QuelmParticles, TheStatisticsLineAtTicksSixtyAndOneHundredTwenty) {
    const fs::path dir = fresh_dir("quelm-particles");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    // The screenshot frame, 130, lies past tick 120 and short of 180, so a line every 60 ticks
    // comes exactly twice.
    const std::map<std::string, std::string> env = {
        {"QZ_SETTINGS_FILE", "0"},         {"QZ_LEVEL", "1"},         {"QZ_PART_STATS", "1"},
        {"QZ_CAM", "64,64,300,64,64.1,1000"}, {"QZ_PLAY_FLY", "1"},     {"QZ_RESOLUTION", "416p"},
        {"QZ_SCREENSHOT_FRAME", "130"},    {"QZ_SCREENSHOT", (dir / "last.png").string()},
    };
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = particle_lines(run.out);
    // Fatal on a wrong count, since lines[0] and lines[1] are indexed below.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Counts may vary, so mostly the form is fixed: hw may be negative, the by-type lists may be
    // empty, and the rng state has exactly eight lowercase hex digits. The collision branch count
    // must be 0.
    const std::regex shape(
        R"(particles: tick (60|120) alive [0-9]+ \(mean [0-9.e+-]+ over the last 60 ticks, by type \[[0-9: ]*\]\), )"
        R"(hw -?[0-9]+, created [0-9]+, killed [0-9]+, pool full [0-9]+, drawn [0-9]+ culled [0-9]+ \(last frame\), )"
        R"(kinds 2-3 drawn \(total\) [0-9]+, unported types killed \[[0-9: ]*\], collision branch skipped 0, )"
        R"(rng state 0x[0-9a-f]{8})");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], shape)) << lines[1];
    // The shape takes either tick in either line, so 120 before 60 would pass it; finding the
    // prefix at position 0 settles the order.
    EXPECT_EQ(lines[0].rfind("particles: tick 60 alive ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("particles: tick 120 alive ", 0), 0u) << lines[1];
    // The demo level's core has its particle definitions: the banks read.
    EXPECT_EQ(run.err.find("particles: no textures ("), std::string::npos) << run.err;
}

TEST(QuelmParticles, NoLineWithoutTheSwitch) {
    const fs::path dir = fresh_dir("quelm-particles-off");
    const fs::path data = dir / "data";
    write_demo_folder(data);
    // QZ_PART_STATS is left out, and frame 70 is past tick 60, where the first line would be due.
    const std::map<std::string, std::string> env = {
        {"QZ_SETTINGS_FILE", "0"},         {"QZ_LEVEL", "1"},     {"QZ_CAM", "64,64,300,64,64.1,1000"},
        {"QZ_PLAY_FLY", "1"},              {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", "70"},
        {"QZ_SCREENSHOT", (dir / "last.png").string()},
    };
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing with an empty vector makes a failure print the unexpected lines.
    EXPECT_EQ(particle_lines(run.out), std::vector<std::string>{}) << run.out;
}

}  // namespace
}  // namespace qz::engine
