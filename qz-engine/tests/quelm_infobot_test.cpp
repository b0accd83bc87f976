// The flying infobot in the program: quelm on the demo folder that holds an
// infobot hovering on the terminal's lane, the hero walking east into it.
// The catch makes the restart point its catch cuboid's centre, and after the
// steps that follow the catch it is gone.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct InfobotTraced {
    std::array<float, 3> at{};
    uint32_t state = 0;
};

// The trace's infobot text (" infobot at [x, y, z] st S"), none without it.
std::optional<InfobotTraced> infobot_of(const PlayTraceTick& t) {
    InfobotTraced s;
    if (!scan_after(t.line, " infobot at ", "[%f, %f, %f] st %u", &s.at[0], &s.at[1], &s.at[2], &s.state))
        return std::nullopt;
    return s;
}

// The trace's restart point ("| ckpt [x, y, z]"), none while unset.
std::optional<std::array<float, 3>> infobot_restart_of(const PlayTraceTick& t) {
    std::array<float, 3> p{};
    if (!scan_after(t.line, "| ckpt ", "[%f, %f, %f]", &p[0], &p[1], &p[2])) return std::nullopt;
    return p;
}

struct QuelmDemoInfobot : GivenItemTest {
    QuelmDemoInfobot() : GivenItemTest("demo-infobot-", {.flying_infobot = true}) {}
};

// Walking east along the lane the hero reaches the hovering infobot: until
// then it hovers (state 2) where it was placed and the restart point is
// unset; the tick it is caught (state 8) he stands within 1 of it, and from
// its next update on (state 9) the restart point is the catch cuboid's
// centre.
// A few ticks later it has gone from the trace. The digests are pinned.
TEST_F(QuelmDemoInfobot, TheHeroCatchesItAndTheRestartPointBecomesItsCuboid) {
    const uint64_t frames = 200;
    const std::vector<PlayTraceTick> ticks =
        run_traced(data, dir, frames, "10-190:stick 0 -127", [](std::map<std::string, std::string>& env) {
            const std::array<float, 3>& s = D::kTerminalWalkStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", s[0], s[1], s[2]);
        }).ticks;
    ASSERT_GE(ticks.size(), frames - 1);

    size_t caught = 0, gone = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<InfobotTraced> b = infobot_of(ticks[k]);
        const std::optional<std::array<float, 3>> restart = infobot_restart_of(ticks[k]);
        if (caught == 0) {
            ASSERT_TRUE(b.has_value()) << ticks[k].line;
            if (b->state == 2) {
                EXPECT_FALSE(restart.has_value()) << ticks[k].line;
                for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b->at[i], DemoInfobot::kSpot[i]) << ticks[k].line;
                continue;
            }
            caught = k;
            EXPECT_EQ(b->state, 8u) << ticks[k].line;
            EXPECT_FALSE(restart.has_value()) << "the catch's own steps run on its next update: " << ticks[k].line;
            continue;
        } else if (gone == 0 && !b) {
            gone = k;
        } else if (k == caught + 1) {
            ASSERT_TRUE(b.has_value());
            EXPECT_EQ(b->state, 9u) << ticks[k].line;
        }
        ASSERT_TRUE(restart.has_value()) << "set from the catch on: " << ticks[k].line;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*restart)[i], DemoInfobot::kCatchCentre[i]) << ticks[k].line;
    }
    ASSERT_GT(caught, 0u) << "never caught: " << ticks.back().line;
    const float dx = ticks[caught].pos[0] - DemoInfobot::kSpot[0], dy = ticks[caught].pos[1] - DemoInfobot::kSpot[1],
                dz = ticks[caught].pos[2] - DemoInfobot::kSpot[2];
    // The trace shows the hero one step on from where the infobot saw him.
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 1.2f) << ticks[caught].line;
    ASSERT_GT(gone, caught) << "still there: " << ticks.back().line;
    EXPECT_LT(gone - caught, 10u) << ticks[gone].line;
    for (size_t k = gone; k < ticks.size(); ++k) EXPECT_FALSE(infobot_of(ticks[k]).has_value()) << ticks[k].line;
    expect_pinned_digests(ticks, {{0, 0x287ccd152f4d230f}, {100, 0x6303c5eb6f726668}, {190, 0x78ba3ed93aa22193}});
}

}  // namespace
}  // namespace qz::engine
