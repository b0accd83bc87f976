// The Vivavezev in the program: quelm on the demo folder whose Vivavezev
// names a model, the hero given it. He draws it into his hand; with no
// swing point in the level a press of circle leaves him standing.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The hero's swing and the state after it.
constexpr uint32_t kVivaSwingState = 44;
constexpr uint32_t kVivaAfterSwingState = 45;

struct VivaTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
};

std::vector<VivaTraceTick> viva_trace_ticks(const std::string& out) {
    std::vector<VivaTraceTick> ticks;
    for (const PlayTraceTick& t : play_trace_ticks(out)) {
        VivaTraceTick v{t};
        const size_t hand = t.line.find("| hand ");
        if (hand != std::string::npos) std::sscanf(t.line.c_str() + hand, "| hand %*u:%u", &v.hand);
        ticks.push_back(v);
    }
    return ticks;
}

struct QuelmDemoVivavezev : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vivavezev-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<VivaTraceTick> run(bool swing_point, uint64_t frames, const std::string& script) {
        write_demo_folder(data, {.vivavezev_model = true, .swing_point = swing_point});
        const std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"},
            {"QZ_LEVEL", "1"},
            {"QZ_GIVE_ITEMS", std::to_string(D::kVivavezevItem)},
            {"QZ_PLAY_TRACE", "1"},
            {"QZ_PLAY_SCRIPT", script},
            // A camera on the sky alone: the cheapest picture.
            {"QZ_CAM", "64,64,300,64,64.1,1000"},
            {"QZ_PLAY_FLY", "1"},
            {"QZ_RESOLUTION", "416p"},
            {"QZ_SCREENSHOT_FRAME", std::to_string(frames)},
            {"QZ_SCREENSHOT", (dir / "last.png").string()}};
        const ProgramRun r = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<VivaTraceTick> ticks = viva_trace_ticks(r.out);
        EXPECT_GE(ticks.size(), frames - 1) << r.out << r.err;
        return ticks;
    }
};

// The same press with no swing point in the level: the Vivavezev is in
// his hand, but nothing is hooked and he never swings.
TEST_F(QuelmDemoVivavezev, WithoutThePointThePressSwingsNothing) {
    const std::vector<VivaTraceTick> ticks = run(false, 140, "60-100:press circle");
    ASSERT_GT(ticks.size(), 130u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaSwingState) << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaAfterSwingState) << ticks[k].tick.line;
    }
}

}  // namespace
}  // namespace qz::engine
