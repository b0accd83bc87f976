// The electric fist in the program: quelm on the demo folder whose fist
// names a model, the hero given it, holds it in his hand, and a circle
// press sends him into the lunge (state 0x20).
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

struct QuelmDemoElectricFist : GivenItemTest {
    QuelmDemoElectricFist() : GivenItemTest("demo-fist-", {.fist_model = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return run_given_item(data, dir, D::kFistItem, frames, script);
    }
};

// A press on tick 60 starts the lunge within a few ticks. The demo hero's
// sequences are shorter than the lunge's 20 frames, so the lunge holds to
// the end of the run (its end is tested headless); the second press finds
// him still in it. The digests (the fist's block among them) are pinned.
TEST_F(QuelmDemoElectricFist, APressLungesWithTheFistInHand) {
    const std::vector<PlayTraceTick> ticks = run(180, "60:press circle,120:press circle");
    ASSERT_GT(ticks.size(), 170u);
    size_t first = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].state == 0x20 && first == 0) first = k;
        if (k < 60) {
            EXPECT_NE(ticks[k].state, 0x20u) << ticks[k].line;
        }
        if (first != 0) {
            EXPECT_EQ(ticks[k].state, 0x20u) << ticks[k].line;
        }
        EXPECT_EQ(trace_hand_item(ticks[k].line), D::kFistItem) << "in his hand: " << ticks[k].line;
    }
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 64u);
    expect_pinned_digests(
        ticks, {{0, 0x0da3ba70131c138e}, {60, 0xf85b89fd4fd30512}, {100, 0x2ffd90724504455d}, {179, 0xeb3cf060a8535f6c}});
}

}  // namespace
}  // namespace qz::engine
