// The water pump in the program: quelm on the demo folder whose pump names a
// model, the hero given it, holds it in his hand; away from any water panel
// a circle press leaves him out of the pump's poses (states 0x38 to 0x3a).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoWaterPump : GivenItemTest {
    QuelmDemoWaterPump() : GivenItemTest("demo-pump-", {.pump_model = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return run_given_item(data, dir, D::kPumpItem, frames, script);
    }
};

// The pump stays in his hand through two presses; with no panel under him
// no use starts. The digests (the hand's item block among them) are pinned.
TEST_F(QuelmDemoWaterPump, ThePumpInHandStartsNoUseOffAPanel) {
    const std::vector<PlayTraceTick> ticks = run(150, "60:press circle,100:press circle");
    ASSERT_GT(ticks.size(), 140u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(trace_hand_item(ticks[k].line), D::kPumpItem) << "in his hand: " << ticks[k].line;
        EXPECT_TRUE(ticks[k].state < 0x38 || ticks[k].state > 0x3a) << ticks[k].line;
    }
    expect_pinned_digests(ticks, {{0, 0x2fb96c32548d067f}, {60, 0x2003fae8c76ae586}, {149, 0x3953b8682a9ed9ff}});
}

}  // namespace
}  // namespace qz::engine
