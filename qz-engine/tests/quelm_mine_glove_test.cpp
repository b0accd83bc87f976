// The mine glove in the program: quelm on the demo folder whose mine glove
// names a model and whose classes hold the mine, the hero given the glove
// and standing west of the crate, facing it. A press of circle throws a
// mine: the play trace shows it fly, come to rest on the floor, arm and
// bob in place. With the shootable a target, a mine laid near it chases it
// and goes off by it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

struct QuelmDemoMineGlove : GivenItemTest {
    QuelmDemoMineGlove() : GivenItemTest("demo-mine-glove-", {.mine_glove = true}) {}

    std::vector<MineTraced> run(uint64_t frames, const std::string& script) {
        return mine_traced_ticks(run_given_item_facing(data, dir, D::kMineGloveItem, frames, script, D::kCrateSpot, 10.0f));
    }
};

// Circle from tick 60 to 64 throws the mine east: it flies, comes to rest
// on the floor (settled, bit 4) and arms (bit 2) at once there, then bobs
// in place 0.4 above the floor by its bob's sine, and never goes off with
// nothing to chase. The digests are pinned.
TEST_F(QuelmDemoMineGlove, AThrownMineSettlesArmsAndBobsInPlace) {
    const std::vector<MineTraced> ticks = run(400, "60-64:press circle");
    ASSERT_GT(ticks.size(), 390u);
    size_t held = 1;
    while (held < ticks.size() && ticks[held].mines == 0) ++held;
    ASSERT_LT(held, 30u) << "the glove's mine is in hand";
    size_t thrown = held;
    while (thrown < ticks.size() && ticks[thrown].state == 0) ++thrown;
    ASSERT_GT(thrown, 60u);
    ASSERT_LT(thrown, 100u) << "thrown soon after the press: " << ticks[thrown].tick.line;
    EXPECT_EQ(ticks[thrown].state, 1) << ticks[thrown].tick.line;
    size_t rest = thrown;
    while (rest < ticks.size() && (ticks[rest].state & 4) == 0) {
        if (rest > thrown) {
            EXPECT_GT(ticks[rest].at[0], ticks[rest - 1].at[0]) << "on east: " << ticks[rest].tick.line;
        }
        ++rest;
    }
    ASSERT_LT(rest, 200u) << "it comes to rest";
    EXPECT_GT(ticks[rest].at[0], ticks[thrown].at[0] + 3.0f) << "east of the throw: " << ticks[rest].tick.line;
    EXPECT_EQ(ticks[rest + 1].state & 6, 6) << "settled and armed: " << ticks[rest + 1].tick.line;
    float low = 1e9f, high = -1e9f;
    for (size_t k = rest + 1; k < ticks.size(); ++k) {
        ASSERT_EQ(ticks[k].mines, 2) << "it stays, a new mine in hand: " << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].at[0], ticks[rest + 1].at[0]) << "in place: " << ticks[k].tick.line;
        low = std::min(low, ticks[k].at[2]);
        high = std::max(high, ticks[k].at[2]);
    }
    EXPECT_GT(low, D::kCrateSpot[2] + 0.25f) << "above the floor by the bob";
    EXPECT_LT(high, D::kCrateSpot[2] + 0.55f);
    EXPECT_GT(high - low, 0.05f) << "it bobs";
    expect_pinned_digests(ticks, {{0, 0x81d9826d6d589f87}, {100, 0x316934bd4a5a6c13}, {399, 0xf2c3acdd3198eb2d}});
}

// With the shootable a target: the hero stands west of it, facing it.
struct QuelmDemoMineChase : GivenItemTest {
    QuelmDemoMineChase() : GivenItemTest("demo-mine-chase-", {.mine_glove = true, .mine_target = true}) {}

    std::vector<MineTraced> run(uint64_t frames, const std::string& script, float west) {
        return mine_traced_ticks(
            run_given_item_facing(data, dir, D::kMineGloveItem, frames, script, D::kShootableSpot, west));
    }
};

// Nine units west of the shootable, circle from tick 60 to 64 throws the
// mine east: it comes to rest about four units short of the shootable, arms
// and, the shootable within its trigger radius, chases it (settled, armed,
// chasing: state 0x17), closing on it along the floor, its bob rising then
// sinking; within 1.5 of it the mine goes off (gone, the camera shaken) and
// a new mine is in hand. The digests are pinned.
TEST_F(QuelmDemoMineChase, ALaidMineChasesTheShootableAndGoesOffByIt) {
    const std::vector<MineTraced> ticks = run(400, "60-64:press circle", 9.0f);
    ASSERT_GT(ticks.size(), 390u);
    size_t chase = 0;
    const auto chasing = [](const MineTraced& t) { return t.state > 0 && (t.state & 0x10) != 0; };
    while (chase < ticks.size() && !chasing(ticks[chase])) ++chase;
    ASSERT_LT(chase, 250u) << "the laid mine chases";
    EXPECT_EQ(ticks[chase].state, 0x17) << ticks[chase].tick.line;
    const float target = D::kShootableSpot[0];
    EXPECT_GT(target - ticks[chase].at[0], 1.5f) << "it starts its chase short of it: " << ticks[chase].tick.line;
    EXPECT_LT(target - ticks[chase].at[0], 4.0f) << "within the trigger radius: " << ticks[chase].tick.line;
    size_t end = chase;
    float top = ticks[chase].at[2];
    while (end + 1 < ticks.size() && ticks[end + 1].mines == 2 && chasing(ticks[end + 1])) {
        ++end;
        EXPECT_GT(ticks[end].at[0], ticks[end - 1].at[0]) << "closing on it: " << ticks[end].tick.line;
        EXPECT_NEAR(ticks[end].at[1], D::kShootableSpot[1], 0.5f) << ticks[end].tick.line;
        top = std::max(top, ticks[end].at[2]);
    }
    ASSERT_GT(end, chase + 10) << "a chase of some ticks";
    EXPECT_GT(top, ticks[chase].at[2] + 0.1f) << "its bob rises as it sets off";
    EXPECT_LT(target - ticks[end].at[0], 1.5f + 0.1f) << "last seen by the shootable: " << ticks[end].tick.line;
    ASSERT_LT(end + 1, ticks.size());
    EXPECT_EQ(ticks[end + 1].mines, 1) << "gone off, the next mine in hand: " << ticks[end + 1].tick.line;
    const auto cam_z = [](const MineTraced& t) {
        float x = 0, y = 0, z = 0;
        const size_t c = t.tick.line.find("cam [");
        if (c != std::string::npos) std::sscanf(t.tick.line.c_str() + c, "cam [%f, %f, %f]", &x, &y, &z);
        return z;
    };
    float shake = 0.0f;
    for (size_t k = end + 1; k < std::min(ticks.size(), end + 10); ++k)
        shake = std::max(shake, std::abs(cam_z(ticks[k]) - cam_z(ticks[end])));
    EXPECT_GT(shake, 0.05f) << "the blast shakes the camera";
    expect_pinned_digests(ticks, {{0, 0xc82ffce24284ef31}, {150, 0x219db6b88bc76b9d}, {399, 0x333a1e679a4072d2}});
}

}  // namespace
}  // namespace qz::engine
