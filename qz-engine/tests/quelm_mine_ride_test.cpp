// A mine laid on the path platform in the program: quelm on the demo folder
// that holds the path platform (its plate's faces reporting their outward
// normal) and the mine glove, the hero given the glove and standing west of
// the platform, facing it. The mine he throws comes to rest on the plate.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

struct QuelmDemoMineRide : GivenItemTest {
    QuelmDemoMineRide()
        : GivenItemTest("demo-mine-ride-", {.path_platform = true, .mine_glove = true, .mine_ride = true}) {}

    std::vector<MineTraced> run(uint64_t frames, const std::string& script, float west) {
        return mine_traced_ticks(
            run_given_item_facing(data, dir, D::kMineGloveItem, frames, script, D::kPathPlatformSpot, west));
    }
};

// Five and a half units west of the plate, circle from tick 60 to 64 throws
// the mine east: it comes down on the plate's deck, comes to rest there
// (settled and armed, state 7) and from then on stays on the deck, bobbing
// 0.4 above it, never going off. The digests are pinned.
TEST_F(QuelmDemoMineRide, AMineLaidOnThePlateRestsOnItsDeck) {
    const std::vector<MineTraced> ticks = run(400, "60-64:press circle", 5.5f);
    ASSERT_GT(ticks.size(), 390u);
    size_t rest = 0;
    while (rest < ticks.size() && !(ticks[rest].state > 0 && (ticks[rest].state & 4) != 0)) ++rest;
    ASSERT_LT(rest, 200u) << "it comes to rest";
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    const float deck = D::kPathPlatformSpot[2] + D::kVazeraLiftPlateHeight;
    for (size_t k = rest; k < ticks.size(); ++k) {
        const MineTraced& t = ticks[k];
        ASSERT_EQ(t.mines, 2) << "it stays, a new mine in hand: " << t.tick.line;
        EXPECT_EQ(t.state, 7) << "settled and armed: " << t.tick.line;
        EXPECT_LE(std::abs(t.at[0] - D::kPathPlatformSpot[0]), half) << "on the plate: " << t.tick.line;
        EXPECT_LE(std::abs(t.at[1] - D::kPathPlatformSpot[1]), half) << t.tick.line;
        EXPECT_GT(t.at[2], deck + 0.25f) << "above the deck by its bob: " << t.tick.line;
        EXPECT_LT(t.at[2], deck + 0.55f) << t.tick.line;
    }
    expect_pinned_digests(ticks, {{0, 0x274ff39c75f7a395}, {150, 0xe01173a2bed210a1}, {399, 0xb1c001fa83e2823e}});
}

// Mines laid on the boxes of the folder whose faces report their outward
// normal: the lock's pad, which takes no hits, and the crate, which does.
struct QuelmDemoMineOnABox : GivenItemTest {
    QuelmDemoMineOnABox() : GivenItemTest("demo-mine-box-", {.mine_glove = true, .outward_boxes = true}) {}

    std::vector<MineTraced> run(uint64_t frames, const std::array<float, 3>& spot, float west) {
        return mine_traced_ticks(
            run_given_item_facing(data, dir, D::kMineGloveItem, frames, "60-64:press circle", spot, west));
    }
    static size_t crates(const MineTraced& t) {
        int n = -1;
        const size_t c = t.tick.line.find(" crates ");
        if (c != std::string::npos) std::sscanf(t.tick.line.c_str() + c, " crates %d", &n);
        return size_t(n);
    }
};

// 5.3 units west of the pad, circle from tick 60 to 64 throws the mine east:
// it comes down on the pad, comes to rest there (settled and armed, state
// 7) and stays, bobbing 0.25 to 0.55 above the pad's top, never going off.
// (With the inward winding first the pad's top reports a downward normal,
// the mine slides on over it, arms in the air and goes off.) Pinned.
TEST_F(QuelmDemoMineOnABox, ALaidMineComesToRestOnTheLocksPad) {
    const std::vector<MineTraced> ticks = run(300, D::kLockSpot, 5.3f);
    ASSERT_GT(ticks.size(), 290u);
    size_t rest = 0;
    while (rest < ticks.size() && !(ticks[rest].state > 0 && (ticks[rest].state & 4) != 0)) ++rest;
    ASSERT_LT(rest, 160u) << "it comes to rest";
    const float top = D::kLockSpot[2] + D::kLockPadHeight;
    for (size_t k = rest; k < ticks.size(); ++k) {
        const MineTraced& t = ticks[k];
        ASSERT_EQ(t.mines, 2) << "it stays, a new mine in hand: " << t.tick.line;
        EXPECT_EQ(t.state, 7) << "settled and armed: " << t.tick.line;
        EXPECT_LE(std::abs(t.at[0] - D::kLockSpot[0]), 1.0f) << "on the pad: " << t.tick.line;
        EXPECT_LE(std::abs(t.at[1] - D::kLockSpot[1]), 1.0f) << t.tick.line;
        EXPECT_GT(t.at[2], top + 0.25f) << "above its top by its bob: " << t.tick.line;
        EXPECT_LT(t.at[2], top + 0.55f) << t.tick.line;
    }
    expect_pinned_digests(ticks, {{0, 0x731349ac3abb721e}, {150, 0x41e4905e7031bf95}, {299, 0xd05d6f0a310c5711}});
}

// Four units west of the crate the mine comes down on it: the crate takes
// hits, so the mine goes off where it strikes it, its blast breaks the
// crate, and a new mine is in hand. Pinned.
TEST_F(QuelmDemoMineOnABox, OnACrateItGoesOffAndBreaksIt) {
    const std::vector<MineTraced> ticks = run(200, D::kCrateSpot, 4.0f);
    ASSERT_GT(ticks.size(), 190u);
    size_t thrown = 0;
    while (thrown < ticks.size() && ticks[thrown].state != 1) ++thrown;
    ASSERT_LT(thrown, 100u) << "thrown";
    // In flight to the end (state 1); then the first mine is the new one in hand.
    size_t blast = thrown;
    while (blast < ticks.size() && ticks[blast].state == 1) ++blast;
    ASSERT_LT(blast, 150u) << "it goes off";
    EXPECT_EQ(ticks[blast].state, 0) << ticks[blast].tick.line;
    const MineTraced& last = ticks[blast - 1];
    EXPECT_NEAR(last.at[0], D::kCrateSpot[0], 0.75f) << "at the crate: " << last.tick.line;
    EXPECT_GT(last.at[2], D::kCrateSpot[2] + 0.5f) << "on it, not on the floor: " << last.tick.line;
    const size_t before = crates(ticks[thrown]);
    EXPECT_EQ(crates(ticks.back()), before - 1) << ticks.back().tick.line;
    EXPECT_EQ(ticks.back().mines, 1) << ticks.back().tick.line;
    EXPECT_EQ(ticks.back().state, 0) << "a new mine in hand: " << ticks.back().tick.line;
    expect_pinned_digests(ticks, {{0, 0x76673c7fcb925d21}, {100, 0x144b36bdb0bfce3f}, {199, 0x8df39aa1f9c04e76}});
}

}  // namespace
}  // namespace qz::engine
