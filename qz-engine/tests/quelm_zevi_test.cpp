// The Z.E.V.I. in the program: quelm on the demo folder whose Z.E.V.I.
// names a model, the hero given it. Once drawn it is ready; a circle press
// fires a salvo of seven missiles nine ticks apart, which fly off trailing
// smoke; the launcher rests 60 ticks and is ready again.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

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

struct ZeviTick {
    PlayTraceTick tick;
    int mode = -1;  // -1: no Z.E.V.I. text
    int fired = 0;
    int missiles = 0;
    std::array<float, 3> at{};
    int particles = 0;
};

std::vector<ZeviTick> zevi_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<ZeviTick> out;
    for (const PlayTraceTick& t : ticks) {
        ZeviTick z{t};
        if (const size_t p = t.line.find(" parts "); p != std::string::npos)
            std::sscanf(t.line.c_str() + p, " parts %d", &z.particles);
        if (const size_t p = t.line.find(" zevi mode "); p != std::string::npos) {
            std::sscanf(t.line.c_str() + p, " zevi mode %d fired %d missiles %d at [%f, %f, %f]", &z.mode, &z.fired,
                        &z.missiles, &z.at[0], &z.at[1], &z.at[2]);
        }
        out.push_back(z);
    }
    return out;
}

struct QuelmDemoZevi : GivenItemTest {
    QuelmDemoZevi() : GivenItemTest("demo-zevi-", {.zevi_model = true}) {}
};

TEST_F(QuelmDemoZevi, APressFiresASalvoOfSevenMissilesThatFlyAndSmoke) {
    const std::vector<ZeviTick> ticks =
        zevi_ticks(run_given_item(data, dir, D::kZeviItem, 240, "60-64:press circle"));
    ASSERT_GT(ticks.size(), 230u);
    // Drawn and ready before the press, nothing fired.
    int before_parts = 0;
    for (size_t k = 20; k < 60; ++k) {
        EXPECT_EQ(ticks[k].mode, 2) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].fired, 0) << k;
        EXPECT_EQ(ticks[k].missiles, 0) << k;
        before_parts = std::max(before_parts, ticks[k].particles);
    }
    // The salvo: the count of missiles fired steps by one every nine ticks
    // up to seven; then the rest and the ready state again.
    std::vector<size_t> steps;
    for (size_t k = 60; k < ticks.size(); ++k)
        if (ticks[k].fired > ticks[k - 1].fired) {
            EXPECT_EQ(ticks[k].fired, ticks[k - 1].fired + 1) << k;
            steps.push_back(k);
        }
    ASSERT_EQ(steps.size(), 7u) << "a salvo of seven";
    EXPECT_LE(steps[0], 64u) << "the first missile on the press";
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 9u) << i;
    EXPECT_EQ(ticks[steps[0]].mode, 4) << "the salvo";
    EXPECT_EQ(ticks[steps[6]].mode, 5) << "the rest after the seventh";
    const size_t ready = steps[6] + 61;
    ASSERT_LT(ready, ticks.size());
    EXPECT_EQ(ticks[ready].mode, 2) << ticks[ready].tick.line;
    EXPECT_EQ(ticks[ready].fired, 0);
    // The missiles fly: the first one's place moves on from tick to tick,
    // away from the hero; and while they fly the smoke adds particles.
    int most = 0, flying = 0, most_parts = 0;
    for (size_t k = steps[0]; k < steps[6]; ++k) {
        most = std::max(most, ticks[k].missiles);
        most_parts = std::max(most_parts, ticks[k].particles);
        if (ticks[k].missiles > 0 && ticks[k + 1].missiles > 0 && ticks[k].at != ticks[k + 1].at) ++flying;
    }
    EXPECT_GE(most, 2) << "more than one in the air";
    EXPECT_GT(flying, 20) << "they move";
    EXPECT_GT(most_parts, before_parts + 10) << "their smoke";
    expect_pinned_digests(ticks, {{0, 0xd313a90c51b314e8}, {100, 0x052cd5212b04f6f4}, {239, 0x0207746ae28d6f76}});
}

}  // namespace
}  // namespace qz::engine
