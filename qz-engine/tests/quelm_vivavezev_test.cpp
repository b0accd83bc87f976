// The Vivavezev in the program: quelm on the demo folder whose Vivavezev
// names a model, the hero given it. With the swing point hanging ahead of
// him, a press of circle hooks it and swings him from it; without the
// point, the same press leaves him standing.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The hero's swing and the state after it.
constexpr uint32_t kVivaSwingState = 44;
constexpr uint32_t kVivaAfterSwingState = 45;

struct VivaTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
};

std::vector<VivaTraceTick> viva_trace_ticks(const std::string& out) {
    std::vector<VivaTraceTick> ticks;
    for (const PlayTraceTick& t : play_trace_ticks(out)) {
        VivaTraceTick v{t};
        const size_t hand = t.line.find("| hand ");
        if (hand != std::string::npos) std::sscanf(t.line.c_str() + hand, "| hand %*u:%u", &v.hand);
        ticks.push_back(v);
    }
    return ticks;
}

struct QuelmDemoVivavezev : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vivavezev-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<VivaTraceTick> run(bool swing_point, uint64_t frames, const std::string& script) {
        write_demo_folder(data, {.vivavezev_model = true, .swing_point = swing_point});
        std::map<std::string, std::string> env = sky_trace_env(frames, dir);
        env["QZ_LEVEL"] = "1";
        env["QZ_GIVE_ITEMS"] = std::to_string(D::kVivavezevItem);
        env["QZ_PLAY_SCRIPT"] = script;
        const ProgramRun r = run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<VivaTraceTick> ticks = viva_trace_ticks(r.out);
        EXPECT_GE(ticks.size(), frames - 1) << r.out << r.err;
        return ticks;
    }
};

// The first tick in a swing state, or 0.
size_t first_swing(const std::vector<VivaTraceTick>& ticks) {
    for (size_t k = 1; k < ticks.size(); ++k)
        if (ticks[k].tick.state == kVivaSwingState) return k;
    return 0;
}

// Circle pressed at tick 60 and held to 100 with the point in reach: the
// Vivavezev is in his hand throughout; soon after the press he swings from
// the point (the hook's swing state), leaves the ground, and after the
// release lets go into the fall that follows a swing.
TEST_F(QuelmDemoVivavezev, CircleNearTheSwingPointSwingsTheHero) {
    const std::vector<VivaTraceTick> ticks = run(true, 200, "60-100:press circle");
    ASSERT_GT(ticks.size(), 190u);
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
    for (size_t k = 1; k < 60; ++k)
        EXPECT_NE(ticks[k].tick.state, kVivaSwingState) << "no swing before the press: " << ticks[k].tick.line;
    const size_t swing = first_swing(ticks);
    ASSERT_GT(swing, 59u);
    EXPECT_LT(swing, 66u) << "the hook catches soon after the press";
    size_t after = 0;
    for (size_t k = swing; k < ticks.size() && after == 0; ++k)
        if (ticks[k].tick.state == kVivaAfterSwingState) after = k;
    ASSERT_GT(after, 100u) << "he swings while circle is held";
    EXPECT_LT(after, 106u) << "and lets go soon after the release";
    float highest = ticks[swing].tick.pos[2];
    for (size_t k = swing; k < after; ++k) highest = std::max(highest, ticks[k].tick.pos[2]);
    EXPECT_GT(highest, D::kHeroStart[2] + 0.5f) << "off the ground while swinging";
}

// The same press with no swing point in the level: the Vivavezev is in
// his hand, but nothing is hooked and he never swings.
TEST_F(QuelmDemoVivavezev, WithoutThePointThePressSwingsNothing) {
    const std::vector<VivaTraceTick> ticks = run(false, 140, "60-100:press circle");
    ASSERT_GT(ticks.size(), 130u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kVivavezevItem) << "in his hand: " << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaSwingState) << ticks[k].tick.line;
        EXPECT_NE(ticks[k].tick.state, kVivaAfterSwingState) << ticks[k].tick.line;
    }
}

}  // namespace
}  // namespace qz::engine
