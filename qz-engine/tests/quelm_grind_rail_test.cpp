// The grind in the program: quelm on the demo folder written with its grind
// rail (as a level whose boots search for a rail at the hero's feet), the
// hero given the grind boots and placed on the floor under the rail's west
// end. The play trace shows him take the rail (state 0x28), ride it east to
// its end and fall (state 0x06) six ticks after its last point; without the
// boots he stands under it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

using GrindRailTick = PlayTraceTick;

std::string grind_rail_at(const std::array<float, 3>& p) { return fmt::format("{},{},{}", p[0], p[1], p[2]); }

struct QuelmDemoGrindRail : GivenItemTest {
    QuelmDemoGrindRail() : GivenItemTest("demo-rail-", {.grind_rail = true}) {}

    std::vector<GrindRailTick> run(uint64_t frames, const std::string& items, uint32_t level = D::kGrindRailLevel,
                                   const fs::path& folder = {}) {
        const fs::path& at = folder.empty() ? data : folder;
        return run_traced(at, dir, frames, "", [&](std::map<std::string, std::string>& env) {
                   env["QZ_LEVEL"] = std::to_string(level);
                   env["QZ_HERO_AT"] = grind_rail_at(D::kGrindRailDrop);
                   if (!items.empty()) env["QZ_GIVE_ITEMS"] = items;
               })
            .ticks;
    }
};

// Given the grind boots (item 29) he stands under the rail, his feet within
// its reach: from the first tick he grinds (0x28), on the next he is on the
// rail 0.3 over the floor, riding east along it tick by tick with his speed growing; past its last
// point he keeps the state for five more ticks and on the sixth falls
// (0x06), then lands on the floor beyond. The digests are pinned; they hold
// the boots slot, which wears the grind boots from the first grinding tick.
TEST_F(QuelmDemoGrindRail, GivenTheBootsHeGrindsTheRailToItsEndAndFallsOff) {
    const std::vector<GrindRailTick> ticks = run(120, "29");
    ASSERT_GT(ticks.size(), 110u);
    const float end_x = D::kGrindRailEnd[0];
    size_t last = 0;  // the last tick on the rail
    while (last + 1 < ticks.size() && ticks[last + 1].pos[0] <= end_x) ++last;
    ASSERT_GT(last, 10u);
    ASSERT_LT(last + 7, ticks.size());
    EXPECT_GT(ticks[last].pos[0], end_x - 0.3f) << "he rides to the rail's end: " << ticks[last].line;
    for (size_t k = 0; k <= last + 5; ++k) EXPECT_EQ(ticks[k].state, 0x28u) << ticks[k].line;
    for (size_t k = 1; k <= last; ++k) {
        EXPECT_FLOAT_EQ(ticks[k].pos[1], D::kGrindRailStart[1]) << "on the rail: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], D::kGrindRailStart[2], 0.001f) << ticks[k].line;
        if (k >= 2) {
            EXPECT_GT(ticks[k].pos[0], ticks[k - 1].pos[0]) << "eastward: " << ticks[k].line;
        }
    }
    EXPECT_GT(ticks[last].pos[0] - ticks[last - 1].pos[0], ticks[3].pos[0] - ticks[2].pos[0]) << "faster at the end";
    EXPECT_EQ(ticks[last + 6].state, 0x06u) << "the fall, six ticks after the last point: " << ticks[last + 6].line;
    EXPECT_EQ(ticks.back().pos[2], D::kFloorHeight) << "on the floor again: " << ticks.back().line;
    EXPECT_GT(ticks.back().pos[0], end_x) << ticks.back().line;
    expect_pinned_digests(
        ticks, {{0, 0x5aba17d6d5c70126}, {30, 0x33f18fc71ecaacd0}, {last + 6, 0x86e74386c2bacb36}, {119, 0xff66ff03d80e6bc7}});
}

// Without the boots the same spot holds no grind: he stands on the floor
// under the rail, idle, for every tick.
TEST_F(QuelmDemoGrindRail, WithoutTheBootsHeStandsUnderTheRail) {
    const std::vector<GrindRailTick> ticks = run(60, "");
    ASSERT_GT(ticks.size(), 50u);
    for (const GrindRailTick& t : ticks) {
        EXPECT_EQ(t.state, 0x00u) << t.line;
        EXPECT_EQ(t.pos, D::kGrindRailDrop) << t.line;
    }
}

// Level 1 is not among the levels whose boots look for a rail at the
// hero's feet: the same rail, the same boots and the same spot, with the
// folder written as level 1, hold no grind.
TEST_F(QuelmDemoGrindRail, OnLevelOneTheBootsFindNoRail) {
    const fs::path one = dir / "level-one";
    write_demo_folder(one, {.grind_rail = true, .path_level = 1});
    const std::vector<GrindRailTick> ticks = run(60, "29", 1, one);
    ASSERT_GT(ticks.size(), 50u);
    for (const GrindRailTick& t : ticks) {
        EXPECT_EQ(t.state, 0x00u) << t.line;
        EXPECT_EQ(t.pos, D::kGrindRailDrop) << t.line;
    }
}

}  // namespace
}  // namespace qz::engine
