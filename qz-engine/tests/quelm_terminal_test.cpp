// The hologram terminal in the program: quelm on the demo folder that holds
// a terminal, the hero walking east past it. Its hologram grows once he is
// within 16 units and shrinks again once he is beyond 18.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_walk.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct TerminalShown {
    uint32_t state = 0;
    float size = 0;
};

// The trace's terminal text (" terminal st S size X"), none without it.
std::optional<TerminalShown> terminal_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" terminal st ");
    if (at == std::string::npos) return std::nullopt;
    TerminalShown s;
    if (std::sscanf(t.line.c_str() + at, " terminal st %u size %f", &s.state, &s.size) != 2) return std::nullopt;
    return s;
}

float distance_to_terminal(const PlayTraceTick& t) {
    const float dx = t.pos[0] - D::kTerminalSpot[0], dy = t.pos[1] - D::kTerminalSpot[1];
    return std::sqrt(dx * dx + dy * dy);
}

struct QuelmDemoTerminal : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-terminal-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.terminal = true}); }

    std::vector<PlayTraceTick> walk(uint64_t frames, const std::string& script) {
        return run_demo_walk(data, dir, D::kTerminalWalkStart, frames, script);
    }
};

// Walking east the hero passes the terminal: asleep at size 0 while he is
// farther than 16, awake (within eight ticks of coming within 16) with the
// hologram growing to full size, and asleep again, the hologram shrinking
// to 0, once he is beyond 18 (again within eight ticks). The trace shows
// where he stands after the tick, one step on from where the terminal saw him.
TEST_F(QuelmDemoTerminal, ItsHologramGrowsAsTheHeroComesNearAndShrinksAsHeLeaves) {
    const std::vector<PlayTraceTick> ticks = walk(620, "10-560:stick 0 -127");
    ASSERT_GT(ticks.size(), 600u);
    size_t woke = 0, slept = 0;
    float largest = 0;
    for (size_t k = 2; k < ticks.size(); ++k) {
        const std::optional<TerminalShown> t = terminal_of(ticks[k]);
        ASSERT_TRUE(t.has_value()) << ticks[k].line;
        const float d = distance_to_terminal(ticks[k]);
        if (woke == 0) {
            if (t->state == 2) {
                woke = k;
            } else {
                EXPECT_EQ(t->state, 1u) << ticks[k].line;
                EXPECT_LE(t->size, 0.0f) << ticks[k].line;
                EXPECT_GT(d, 15.0f) << "asleep only farther off: " << ticks[k].line;
            }
        } else if (slept == 0) {
            if (t->state == 1) {
                slept = k;
                EXPECT_GT(d, 18.0f) << "asleep only beyond 18: " << ticks[k].line;
            } else {
                largest = std::max(largest, t->size);
            }
        } else {
            EXPECT_EQ(t->state, 1u) << ticks[k].line;
        }
    }
    ASSERT_GT(woke, 0u) << "the terminal never woke: " << ticks.back().line;
    ASSERT_GT(slept, woke) << "it never slept again: " << ticks.back().line;
    EXPECT_LE(distance_to_terminal(ticks[woke]), 16.0f) << ticks[woke].line;
    // Within eight ticks (and the hero's own step after the moby run).
    EXPECT_GT(distance_to_terminal(ticks[woke - 9]), 16.0f) << "woke within eight ticks: " << ticks[woke - 9].line;
    EXPECT_LE(distance_to_terminal(ticks[slept - 9]), 18.0f) << "slept within eight ticks: " << ticks[slept - 9].line;
    EXPECT_GE(largest, 1.0f) << "the hologram grew to full size";
    const std::optional<TerminalShown> last = terminal_of(ticks.back());
    ASSERT_TRUE(last.has_value());
    EXPECT_LE(last->size, 0.0f) << "and shrank away: " << ticks.back().line;
}

}  // namespace
}  // namespace qz::engine
