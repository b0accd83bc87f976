// The PDA in the program: quelm on the demo folder whose PDA names a model,
// the hero given it, holds it in his hand, and a circle press opens it: he
// goes into the cut-scene hold (state 0x64) and stays there.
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

struct QuelmDemoPda : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-pda-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.pda_model = true}); }

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return run_given_item(data, dir, D::kPdaItem, frames, script);
    }
};

// A press on tick 60 opens the PDA within a few ticks; until then he stands
// with it in hand. The digests (the flow request the opening queues among
// them) are pinned.
TEST_F(QuelmDemoPda, APressOpensItAndHoldsTheHero) {
    const std::vector<PlayTraceTick> ticks = run(150, "60:press circle");
    ASSERT_GT(ticks.size(), 140u);
    size_t first = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].state == 0x64 && first == 0) first = k;
        if (first == 0) {
            EXPECT_NE(ticks[k].state, 0x64u) << ticks[k].line;
        } else {
            EXPECT_EQ(ticks[k].state, 0x64u) << "held: " << ticks[k].line;
        }
        if (k > 1 && first == 0) {
            EXPECT_EQ(trace_hand_item(ticks[k].line), D::kPdaItem) << "in his hand: " << ticks[k].line;
        }
    }
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 64u);
    struct Pin {
        size_t tick;
        uint64_t digest;
    };
    const Pin pins[] = {
        {0, 0x9b022d277a164197}, {60, 0x88bdfee8b8e121a1}, {100, 0x35834336c073e81a}, {149, 0x9e37e8bd73a0d687}};
    for (const Pin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

}  // namespace
}  // namespace qz::engine
