// The level-4 logger in the program: quelm on level 4 of the demo folder
// that holds it at its post west of the wall block, its path running south
// from there and its trigger cuboid on the hero's way north east of the
// wall. The level start finds its routine through the level-4 program. It
// idles at its post until the hero enters the cuboid; then it walks its
// path, point by point, and idles at the last.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kLoggerFrames = 420;
constexpr const char* kLoggerNorth = "10-130:stick 0 -127";
constexpr const char* kStandStill = "0-0:stick 0 0";

// The logger on a trace line: its place and state (none without one).
struct LoggerSeen {
    bool shown = false;
    std::array<float, 3> place{};
    unsigned state = 0;
};

LoggerSeen logger_seen(const PlayTraceTick& t) {
    LoggerSeen s;
    s.shown = scan_after(t.line, " logger at ", "[%f, %f, %f] st %u", &s.place[0], &s.place[1], &s.place[2], &s.state);
    return s;
}

struct QuelmDemoDedazaLogger : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dedaza-logger-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.dedaza_logger = true}); }

    // Level 4, the hero facing north at the walk's start, playing `script`.
    std::vector<PlayTraceTick> play(const char* script) const {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 4,
                            .hero_at = D::kDedazaLoggerWalkStart,
                            .yaw = 1.5707964f,
                            .script = script,
                            .frames = kLoggerFrames});
    }
};

bool in_trigger(const std::array<float, 3>& p) {
    for (size_t k = 0; k < 3; ++k)
        if (std::fabs(p[k] - D::kDedazaLoggerTrigger[k]) > D::kDedazaLoggerTriggerHalf) return false;
    return true;
}

// Before the hero enters the cuboid the logger stands at its post, idle;
// on the tick after the first that traces him in it (the logger sees where
// he stood when its update runs) it starts walking, which ends that
// tick's step, and steps from the next: south along its path at no more than its step of 0.1 a tick, never
// leaving the path's line, past its middle point to its last, where it
// idles again. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoDedazaLogger, WalksItsPathOnceTheHeroEntersItsCuboid) {
    const std::vector<PlayTraceTick> ticks = play(kLoggerNorth);
    ASSERT_GE(ticks.size(), kLoggerFrames - 1);
    size_t enter = ticks.size();
    for (size_t k = 0; k < ticks.size() && enter == ticks.size(); ++k)
        if (in_trigger(ticks[k].pos)) enter = k;
    ASSERT_LT(enter, ticks.size()) << "the hero walks into the cuboid";
    ASSERT_GT(enter, 20u) << "not from his start: " << ticks[enter].line;

    const auto& path = D::kDedazaLoggerPath;
    std::vector<LoggerSeen> seen;
    for (const PlayTraceTick& t : ticks) {
        seen.push_back(logger_seen(t));
        ASSERT_TRUE(seen.back().shown) << t.line;
    }
    for (size_t k = 1; k < enter; ++k) {
        EXPECT_EQ(seen[k].state, 1u) << "idle at its post: " << ticks[k].line;
        EXPECT_FLOAT_EQ(seen[k].place[0], path[0][0]) << ticks[k].line;
        EXPECT_FLOAT_EQ(seen[k].place[1], path[0][1]) << ticks[k].line;
        EXPECT_NEAR(seen[k].place[2], path[0][2], 0.01f) << ticks[k].line;
    }
    size_t walking = ticks.size();
    for (size_t k = enter; k < std::min(enter + 3, ticks.size()) && walking == ticks.size(); ++k)
        if (seen[k].state == 4u) walking = k;
    ASSERT_LT(walking, ticks.size()) << "walking once he is in: " << ticks[enter].line;
    EXPECT_EQ(walking, enter + 1) << "the tick after his first tick in it: " << ticks[walking].line;
    EXPECT_FLOAT_EQ(seen[walking].place[1], path[0][1]) << "the walk's start does not step: " << ticks[walking].line;
    EXPECT_NEAR(seen[walking + 1].place[1], path[0][1] - 0.1f, 1e-4f) << "then a step: " << ticks[walking + 1].line;

    size_t arrived = ticks.size();
    for (size_t k = walking + 1; k < ticks.size(); ++k) {
        const float dx = seen[k].place[0] - seen[k - 1].place[0], dy = seen[k].place[1] - seen[k - 1].place[1];
        EXPECT_LE(std::hypot(dx, dy), 0.1f + 1e-4f) << "one step a tick: " << ticks[k].line;
        EXPECT_LE(dy, 1e-4f) << "south only: " << ticks[k].line;
        EXPECT_NEAR(seen[k].place[0], path[0][0], 1.0f) << "along the path: " << ticks[k].line;
        if (arrived == ticks.size() && seen[k].state == 1u) arrived = k;
    }
    ASSERT_LT(arrived, ticks.size()) << "the walk ends: " << ticks.back().line;
    EXPECT_GT(arrived, walking + 150) << "20 units at 0.1 a tick";
    EXPECT_LT(std::fabs(seen[arrived].place[1] - path[2][1]), 1.0f) << "at the last point: " << ticks[arrived].line;
    for (size_t k = arrived; k < ticks.size(); ++k)
        EXPECT_EQ(seen[k].place[1], seen[arrived].place[1]) << "staying there: " << ticks[k].line;

    const std::vector<PlayTraceTick> again = play(kLoggerNorth);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x327aea7248b90d54},
                                  {60, 0x4a39fbe916f3e208},
                                  {120, 0x24ac41339435f19c},
                                  {180, 0xa873cc80e047483c},
                                  {240, 0x0126c2b471fd2521},
                                  {300, 0x14c5fcfe8130a92a},
                                  {360, 0xd4024560f886efd2},
                                  {kLoggerFrames - 2, 0xad2ef6904bc51fa1}});
}

// Standing still at the walk's start, out of the cuboid and far beyond its
// sight, the hero never sets it walking: it idles at its post throughout.
TEST_F(QuelmDemoDedazaLogger, StaysAtItsPostWhileTheHeroKeepsOutOfItsCuboid) {
    const std::vector<PlayTraceTick> ticks = play(kStandStill);
    ASSERT_GE(ticks.size(), kLoggerFrames - 1);
    for (size_t k = 1; k < ticks.size(); ++k) {
        ASSERT_FALSE(in_trigger(ticks[k].pos)) << ticks[k].line;
        const LoggerSeen s = logger_seen(ticks[k]);
        ASSERT_TRUE(s.shown) << ticks[k].line;
        EXPECT_EQ(s.state, 1u) << ticks[k].line;
        EXPECT_FLOAT_EQ(s.place[0], D::kDedazaLoggerPath[0][0]) << ticks[k].line;
        EXPECT_FLOAT_EQ(s.place[1], D::kDedazaLoggerPath[0][1]) << ticks[k].line;
    }
}

// The logger takes the place of the escape controller and the other units
// there, and its routine needs the code reaching down below the base, as
// the guards' and the combat ship's do: each of those alone makes a
// folder, with the logger it is refused; so is a second level beside its
// level 4.
TEST(QuelmDemoDedazaLoggerFolder, SharesItsPlaceAndItsCodeReachWithNone) {
    const fs::path dir = fresh_dir("demo-dedaza-logger-refusals");
    expect_refused_beside(dir, &DemoVariant::dedaza_logger,
                          {&DemoVariant::escape, &DemoVariant::dedaza_units, &DemoVariant::dedaza_flock,
                           &DemoVariant::rarovi_guards, &DemoVariant::zidedi_ship});
    DemoVariant v;
    v.dedaza_logger = true;
    v.second_level = 2;
    EXPECT_THROW(write_demo_folder(dir / "second", v), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
