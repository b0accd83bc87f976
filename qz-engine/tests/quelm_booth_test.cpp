// The teleport booths in the program: quelm on the demo folder that holds a
// booth pair. The hero standing at booth A presses the interaction button:
// A opens, the hero walks into it and turns to its heading, A beams him out
// and he arrives above its partner B, which closes behind him.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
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

struct BoothTick {
    PlayTraceTick tick;
    std::array<int32_t, 2> booths{-1, -1};  // A's and B's states
    float yaw = 0;
    std::array<int32_t, 3> box{0, 0, 0};  // the message box's owner, count and showing (0 while free)
};

std::vector<BoothTick> booth_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<BoothTick> out;
    for (const PlayTraceTick& t : ticks) {
        BoothTick b{t, {-1, -1}, 0.0f};
        if (const size_t at = t.line.find(" yaw "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " yaw %f", &b.yaw);
        if (const size_t at = t.line.find(" booths st "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " booths st %d %d", &b.booths[0], &b.booths[1]);
        if (const size_t at = t.line.find(" msgbox "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " msgbox %d n %d show %d", &b.box[0], &b.box[1], &b.box[2]);
        out.push_back(b);
    }
    return out;
}

struct QuelmDemoBooths : GivenItemTest {
    QuelmDemoBooths() : GivenItemTest("demo-booths-", {.booths = true}) {}

    std::vector<BoothTick> run(uint64_t frames, const std::string& script) {
        return booth_ticks(run_traced(data, dir, frames, script, [](std::map<std::string, std::string>& env) {
                               const std::array<float, 3>& s = D::kBoothWalkStart;
                               env["QZ_HERO_AT"] = fmt::format("{},{},{}", s[0], s[1], s[2]);
                           }).ticks);
    }
};

float xy_distance(const PlayTraceTick& t, const std::array<float, 3>& p) {
    return std::hypot(t.pos[0] - p[0], t.pos[1] - p[1]);
}

// Triangle at tick 40 (within reach of A, which the interaction search names
// his target): A opens (2) and the hero walks to its middle (101), turns to
// its heading (103); once A's doors stand open it beams him out (3), and he
// arrives above B (4 there), falls to the floor, and B closes behind him; both
// are idle again. Before the press nothing happens. The digests are pinned.
TEST_F(QuelmDemoBooths, ThePressWalksTheHeroInAndBeamsHimToThePartner) {
    constexpr uint64_t kFrames = 300;
    const std::vector<BoothTick> ticks = run(kFrames, "40-41:press triangle");
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t pressed = 0;
    while (pressed < ticks.size() && ticks[pressed].booths[0] != 2) {
        EXPECT_EQ(ticks[pressed].tick.state, 0u) << ticks[pressed].tick.line;
        ++pressed;
    }
    ASSERT_LT(pressed, ticks.size()) << "A never opened";
    EXPECT_GE(pressed, 39u) << "only on the press";
    EXPECT_LE(pressed, 42u);
    EXPECT_EQ(ticks[pressed - 1].booths, (std::array<int32_t, 2>{1, 1})) << "both active and idle";
    // A's help text holds the message box (owner 4) while the hero stands at
    // it: posted every tick (also on the tick of the press), it shows. Once A
    // opens it posts no more: the text is up for one more run, then the box
    // is free.
    EXPECT_EQ(ticks[pressed - 1].box, (std::array<int32_t, 3>{4, 2, 1})) << ticks[pressed - 1].tick.line;
    ASSERT_LT(pressed + 2, ticks.size());
    EXPECT_EQ(ticks[pressed].box, (std::array<int32_t, 3>{4, 2, 1})) << ticks[pressed].tick.line;
    EXPECT_EQ(ticks[pressed + 1].box, (std::array<int32_t, 3>{4, 1, 1})) << ticks[pressed + 1].tick.line;
    EXPECT_EQ(ticks[pressed + 2].box, (std::array<int32_t, 3>{0, 0, 0})) << "freed: " << ticks[pressed + 2].tick.line;
    // The walk in: state 101 toward A's middle, then the turn, all while A is open.
    size_t k = pressed;
    while (k < ticks.size() && ticks[k].tick.state == 101) {
        if (k > pressed) {
            EXPECT_GE(ticks[k].tick.pos[0], ticks[k - 1].tick.pos[0]) << "on toward A: " << ticks[k].tick.line;
        }
        ++k;
    }
    ASSERT_LT(k, ticks.size());
    EXPECT_EQ(ticks[k].tick.state, 103u) << ticks[k].tick.line;
    EXPECT_LT(xy_distance(ticks[k].tick, D::kBoothSpotA), 0.2f) << "at A's middle: " << ticks[k].tick.line;
    EXPECT_NEAR(ticks[k].yaw, 0.0f, 0.0349066f) << "facing A's heading";
    size_t beam = k;
    while (beam < ticks.size() && ticks[beam].booths[0] == 2) ++beam;
    ASSERT_LT(beam, ticks.size());
    EXPECT_EQ(ticks[beam].booths[0], 3) << "A beams him out: " << ticks[beam].tick.line;
    EXPECT_EQ(ticks[beam - 1].tick.state, 103u) << "while he turns: " << ticks[beam - 1].tick.line;
    size_t arrived = beam;
    while (arrived < ticks.size() && xy_distance(ticks[arrived].tick, D::kBoothSpotB) > 0.001f) {
        EXPECT_LT(xy_distance(ticks[arrived].tick, D::kBoothSpotA), 0.2f) << "held in A: " << ticks[arrived].tick.line;
        ++arrived;
    }
    ASSERT_LT(arrived, ticks.size()) << "never beamed to B";
    EXPECT_EQ(ticks[arrived].booths, (std::array<int32_t, 2>{1, 4})) << ticks[arrived].tick.line;
    EXPECT_GT(ticks[arrived].tick.pos[2], D::kBoothSpotB[2]) << "above B: " << ticks[arrived].tick.line;
    EXPECT_LE(ticks[arrived].tick.pos[2], D::kBoothSpotB[2] + D::kBoothArrivalRaise + 0.001f);
    EXPECT_EQ(ticks.back().booths, (std::array<int32_t, 2>{1, 1})) << "B closed behind him";
    EXPECT_EQ(ticks.back().tick.pos, D::kBoothSpotB) << "on the floor at B";
    expect_pinned_digests(
        ticks, {{0, 0x19e0dcab90d267c8}, {60, 0xd013558cb13eb326}, {120, 0x230a31e0d17b85dc}, {200, 0x178cbb18e09f689b}, {299, 0x41b2204b5fb94464}});
}

}  // namespace
}  // namespace qz::engine
