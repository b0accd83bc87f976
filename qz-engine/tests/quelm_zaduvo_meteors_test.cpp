// The level-9 meteor shower in the program: quelm on the demo folder that
// holds the shower's controller on a path of five points. The level start
// finds its routine (for the shower's five classes) through the level-9
// program. On the controller's first run the dynamic slots in use rise by
// 73 at once: 23 falling meteors and 50 sky meteors strung along its path;
// the shower keeps going after that.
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
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kShowerFrames = 240;
constexpr const char* kShowerWalk = "5-120:stick 0 -127";

struct QuelmDemoZaduvoMeteors : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zaduvo-meteors-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The shower's folder, and one whose escape place holds a unit that
    // spawns nothing at the start (the tiered breakable), for the slots the
    // level itself takes.
    fs::path data = dir / "data", plain = dir / "plain";
    void SetUp() override {
        write_demo_folder(data, {.zaduvo_meteors = true});
        write_demo_folder(plain, {.zaduvo_breakables = true});
    }
    std::vector<PlayTraceTick> walk(const fs::path& folder, uint64_t frames) {
        return traced_play({.data = folder, .dir = dir, .script = kShowerWalk, .frames = frames, .untraced = frames});
    }
};

// The dynamic slots in use on a trace line, -1 when the line shows none.
int32_t shower_dynamic(const PlayTraceTick& t) {
    int32_t v = -1;
    const size_t at = t.line.find(" dyn ");
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at + 5, "%d", &v) != 1) return -1;
    return v;
}

// The controller's first run is in the level start's first pass, before the
// first traced tick: from that tick on the shower's folder uses 73 more
// dynamic slots than the plain one (no falling meteor lands and no sky
// meteor leaves in the first ticks), and the sky stays full afterwards
// while the hero walks.
TEST_F(QuelmDemoZaduvoMeteors, TheFirstRunFillsTheSkyWithSeventyThreeMeteors) {
    const std::vector<PlayTraceTick> ticks = walk(data, kShowerFrames);
    const std::vector<PlayTraceTick> base = walk(plain, 8);
    ASSERT_GT(ticks.size(), kShowerFrames - 5);
    ASSERT_GT(base.size(), 2u);
    ASSERT_GE(shower_dynamic(base[0]), 0) << base[0].line;
    EXPECT_EQ(shower_dynamic(ticks[0]) - shower_dynamic(base[0]), 73) << ticks[0].line << "\n" << base[0].line;
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_GE(shower_dynamic(ticks[k]), shower_dynamic(base[0]) + 50) << ticks[k].line;
    // The hero walked (the play script ran).
    EXPECT_GT(ticks.back().pos[0], ticks[0].pos[0] + 5.0f) << ticks.back().line;
}

}  // namespace
}  // namespace qz::engine
