// The level-2 cannon in the program: quelm on the demo folder that holds a
// cannon kCannonReach north of the hero's start. The play trace shows it
// turn, fire a shell, and its report reach the hero once the front, grown
// 1.6666667 a tick from 100, has passed the frame's hero point (the view
// point the frame hands the units, the traced camera).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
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

struct CannonTraced {
    uint32_t state = 0;
    float yaw = 0;
    float front = 0;
    uint64_t reports = 0;
    uint64_t shells = 0;
};

// The trace's cannon text (" cannon st S yaw Y front F reports R shells N").
std::optional<CannonTraced> cannon_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" cannon st ");
    if (at == std::string::npos) return std::nullopt;
    CannonTraced c;
    unsigned long long reports = 0, shells = 0;
    if (std::sscanf(t.line.c_str() + at, " cannon st %u yaw %f front %f reports %llu shells %llu", &c.state, &c.yaw,
                    &c.front, &reports, &shells) != 5)
        return std::nullopt;
    c.reports = reports;
    c.shells = shells;
    return c;
}

struct QuelmDemoCannon : GivenItemTest {
    QuelmDemoCannon() : GivenItemTest("demo-cannon-", {.cannon = true}) {}
};

// Ticks from a front of `front` until it has grown past d.
int report_ticks(float front, float d) {
    for (int n = 1;; ++n) {
        front = front + 1.6666667f;
        if (front > d) return n;
    }
}

// From its first tick the cannon turns toward its drawn heading, never
// faster than its top speed, and fires once on it (a shell leaves the
// muzzle, the front restarts at 100), then recoils and idles. The hero at
// his start, kCannonReach away, hears the one report exactly when the front
// has grown past the frame's hero point: the camera, a little behind and
// above him, so one tick later than the hero's own distance would give.
// The digests are pinned.
TEST_F(QuelmDemoCannon, ItFiresAndItsReportReachesTheHeroLater) {
    const uint64_t frames = 260;
    const std::vector<PlayTraceTick> ticks = run_traced(data, dir, frames, "").ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<CannonTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<CannonTraced> c = cannon_of(t);
        ASSERT_TRUE(c.has_value()) << t.line;
        seen.push_back(*c);
        ASSERT_EQ(t.pos, D::kHeroStart) << t.line;
    }
    const auto first = [&](auto pred) {
        size_t k = 0;
        while (k < seen.size() && !pred(seen[k])) ++k;
        return k;
    };
    const size_t shot = first([](const CannonTraced& c) { return c.state == 2; });
    const size_t heard = first([](const CannonTraced& c) { return c.reports > 0; });
    const size_t idle = first([](const CannonTraced& c) { return c.state == 0; });
    ASSERT_LT(heard, seen.size()) << "no report: " << ticks.back().line;
    ASSERT_LT(shot, heard) << "the shot comes first: " << ticks[heard].line;
    ASSERT_GT(shot, 0u);
    // Turning up to the shot, at most its top speed a tick.
    for (size_t k = 0; k < shot; ++k) EXPECT_EQ(seen[k].state, 1u) << ticks[k].line;
    for (size_t k = 1; k <= shot; ++k)
        EXPECT_LE(std::fabs(seen[k].yaw - seen[k - 1].yaw), 0.0029088822f + 1e-4f) << ticks[k].line;
    // The shot: the front restarts, a shell flies.
    EXPECT_EQ(seen[shot].front, 100.0f) << ticks[shot].line;
    EXPECT_EQ(seen[shot].shells, 1u) << ticks[shot].line;
    EXPECT_EQ(seen[shot - 1].shells, 0u) << ticks[shot - 1].line;
    // The front grows by its step a tick (the trace shows four decimals)
    // until it has passed the hero, and he hears the report.
    for (size_t k = shot + 1; k < heard; ++k)
        EXPECT_NEAR(seen[k].front, seen[k - 1].front + 1.6666667f, 2e-4f) << ticks[k].line;
    const std::array<float, 3> cam = ticks[shot].cam;
    for (size_t k = shot; k <= heard; ++k) ASSERT_EQ(ticks[k].cam, cam) << ticks[k].line;
    const float dx = cam[0] - D::kCannonSpot[0], dy = cam[1] - D::kCannonSpot[1], dz = cam[2] - D::kCannonSpot[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_EQ(heard - shot, size_t(report_ticks(100.0f, d))) << ticks[heard].line;
    EXPECT_EQ(heard - shot, size_t(report_ticks(100.0f, D::kCannonReach)) + 1) << "measured from the camera, not the hero";
    EXPECT_EQ(seen[heard].front, -1.0f) << ticks[heard].line;
    for (size_t k = heard; k < seen.size(); ++k) EXPECT_EQ(seen[k].reports, 1u) << ticks[k].line;
    // The recoil ends in the idle state; it waits there, still.
    ASSERT_LT(idle, seen.size()) << ticks.back().line;
    EXPECT_GT(idle, shot);
    for (size_t k = idle; k < seen.size() && seen[k].state == 0; ++k)
        EXPECT_EQ(seen[k].yaw, seen[shot].yaw) << ticks[k].line;
    EXPECT_EQ(shot, 60u);
    EXPECT_EQ(heard, 121u);
    expect_pinned_digests(
        ticks, {{0, 0x674c121b71f2f9a2}, {60, 0x8ae58d8d2a99b2f8}, {120, 0xef56f898d710c346}, {250, 0x12c41f5bc5d25acb}});
}

}  // namespace
}  // namespace qz::engine
