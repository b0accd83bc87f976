// The Zadazeru in the program: quelm on the demo folder whose Zadazeru names
// a model and whose level holds its bomb's classes, the hero given it. A
// circle press launches the bomb: the hero steers it (state 0x1d) while the
// view follows it away from him under the stick and the cross button; a
// second press detonates it, and once the view has lingered on the blast
// the hero stands again.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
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

constexpr uint32_t kSteering = 0x1d;

struct QuelmDemoZadazeru : GivenItemTest {
    QuelmDemoZadazeru() : GivenItemTest("demo-zadazeru-", {.zadazeru = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return run_given_item(data, dir, D::kZadazeruItem, frames, script);
    }
};

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST_F(QuelmDemoZadazeru, APressLaunchesABombTheStickFliesAndASecondPressDetonates) {
    const std::vector<PlayTraceTick> ticks =
        run(340, "60:press circle, 90-140:stick -90 0, 100-130:press cross, 180:press circle");
    ASSERT_GT(ticks.size(), 330u);
    size_t first = 0, last = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].state != kSteering) continue;
        if (first == 0) first = k;
        last = k;
    }
    ASSERT_NE(first, 0u) << "the bomb never flew";
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 64u);
    for (size_t k = first; k <= last; ++k) EXPECT_EQ(ticks[k].state, kSteering) << ticks[k].line;
    EXPECT_GT(last, 180u) << "the view lingers after the blast";
    EXPECT_LT(last, 300u) << "and hands back to the hero";
    EXPECT_NE(ticks.back().state, kSteering);
    // The view leaves the hero with the bomb and comes back once it is over.
    const float before = distance(ticks[first - 1].cam, ticks[first - 1].pos);
    float farthest = 0;
    for (size_t k = first; k <= 180; ++k) farthest = std::max(farthest, distance(ticks[k].cam, ticks[k].pos));
    EXPECT_GT(farthest, before + 5.0f) << ticks[180].line;
    expect_pinned_digests(
        ticks, {{0, 0x64dd76d599ab61fa}, {100, 0xb960f46cb396857d}, {200, 0xae8669a8d1959562}, {339, 0x732bd64d589ab757}});
}

}  // namespace
}  // namespace qz::engine
