// The doom glove in the program: quelm on the demo folder whose doom glove
// names a model and whose classes hold the dispenser and its doom bots, the
// hero given the glove and standing west of the crate, facing it. A press of
// circle throws the dispenser; the play trace shows it fly, come to rest on
// the floor, let out its four doom bots and fade away.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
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

struct DoomGloveTick {
    PlayTraceTick tick;
    int dispensers = 0;
    int state = -1;  // the first dispenser's state, -1 without one
    int bots = 0;
    std::array<float, 3> at{};
};

std::vector<DoomGloveTick> doom_glove_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<DoomGloveTick> out;
    for (const PlayTraceTick& t : ticks) {
        DoomGloveTick d{t};
        const size_t at = t.line.find(" dispenser ");
        if (at != std::string::npos) {
            if (std::sscanf(t.line.c_str() + at, " dispenser %d at [%f, %f, %f] st %d bots %d", &d.dispensers,
                            &d.at[0], &d.at[1], &d.at[2], &d.state, &d.bots) != 6)
                std::sscanf(t.line.c_str() + at, " dispenser %d at - st %d bots %d", &d.dispensers, &d.state, &d.bots);
        }
        out.push_back(d);
    }
    return out;
}

struct QuelmDemoDoomGlove : GivenItemTest {
    QuelmDemoDoomGlove() : GivenItemTest("demo-doom-glove-", {.doom_glove = true}) {}

    std::vector<DoomGloveTick> run(uint64_t frames, const std::string& script) {
        return doom_glove_ticks(run_given_item_facing(data, dir, D::kDoomGloveItem, frames, script, D::kCrateSpot, 10.0f));
    }
};

// The hero stands ten units west of the crate, facing it, the glove in
// hand: the dispenser waits in his hand (state 1). Circle pressed from tick
// 60 to 64 throws it (state 2): it flies east and falls, comes to rest
// (state 3), lets out one doom bot after another until four more run, then
// fades (state 4) and is gone, while a new one waits in his hand. The
// digests are pinned.
TEST_F(QuelmDemoDoomGlove, AThrownDispenserLandsAndLetsOutFourDoomBots) {
    const std::vector<DoomGloveTick> ticks = run(300, "60-64:press circle");
    ASSERT_GT(ticks.size(), 290u);
    size_t held = 0;
    while (held < 60 && ticks[held].state != 1) ++held;
    ASSERT_LT(held, 60u) << "a dispenser in his hand before the press";
    const int bots_before = ticks[held].bots;
    for (size_t k = held; k < 60; ++k) {
        EXPECT_EQ(ticks[k].state, 1) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].dispensers, 1) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].bots, bots_before) << ticks[k].tick.line;
    }
    size_t thrown = 60;
    while (thrown < ticks.size() && ticks[thrown].state != 2) ++thrown;
    ASSERT_LT(thrown, 100u) << "thrown soon after the press";
    size_t rest = thrown;
    while (rest < ticks.size() && ticks[rest].state == 2) ++rest;
    ASSERT_LT(rest, ticks.size());
    ASSERT_GT(rest, thrown + 5) << "it flies for a while";
    EXPECT_EQ(ticks[rest].state, 3) << "at rest on the floor, not splashed: " << ticks[rest].tick.line;
    EXPECT_GT(ticks[rest].at[0], ticks[thrown].at[0] + 0.5f) << "thrown east: " << ticks[rest].tick.line;
    EXPECT_NEAR(ticks[rest].at[2], D::kCrateSpot[2], 0.25f) << "on the floor: " << ticks[rest].tick.line;
    // While it flies no bot comes out.
    for (size_t k = thrown; k < rest; ++k) EXPECT_EQ(ticks[k].bots, bots_before) << ticks[k].tick.line;
    // At rest it lets the bots out one by one, eight ticks apart, never
    // more than four.
    size_t vanish = rest;
    while (vanish < ticks.size() && ticks[vanish].state == 3) ++vanish;
    ASSERT_LT(vanish, ticks.size());
    EXPECT_EQ(ticks[vanish].state, 4) << ticks[vanish].tick.line;
    std::vector<size_t> releases;
    for (size_t k = rest; k <= vanish; ++k) {
        EXPECT_GE(ticks[k].bots, ticks[k - 1].bots) << ticks[k].tick.line;
        EXPECT_LE(ticks[k].bots, ticks[k - 1].bots + 1) << ticks[k].tick.line;
        if (ticks[k].bots > ticks[k - 1].bots) releases.push_back(k);
    }
    ASSERT_EQ(releases.size(), 4u) << ticks[vanish].tick.line;
    for (size_t i = 1; i < releases.size(); ++i) EXPECT_EQ(releases[i] - releases[i - 1], 8u);
    EXPECT_EQ(ticks[vanish].bots, bots_before + 4);
    // It fades out over 32 ticks (opacity 128 lowered by 4 a tick) and goes;
    // a new dispenser waits in his hand.
    size_t gone = vanish;
    while (gone < ticks.size() && ticks[gone].dispensers > 1) ++gone;
    ASSERT_LT(gone, ticks.size());
    EXPECT_EQ(ticks[gone].state, 1) << "a new dispenser in hand: " << ticks[gone].tick.line;
    EXPECT_EQ(ticks[gone].bots, bots_before + 4) << ticks[gone].tick.line;
    expect_pinned_digests(
        ticks, {{0, 0x9fdd42058b4c9a86}, {60, 0x7daaf04c41050a73}, {150, 0x8140bb773fe0c429}, {299, 0x9bb256d3e5facba5}});
}

}  // namespace
}  // namespace qz::engine
