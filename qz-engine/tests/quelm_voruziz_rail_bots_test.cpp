// The level-14 rail bots in the program wake only for a hero who grinds
// their rail. On level 14 the boots look for a rail at the hero's feet only
// in the level's grind places: the demo rail, laid over the demo floor, lies
// outside them, so the same rail, boots and spot that hold a grind on level
// 0 hold none when the folder is written as level 14.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoVoruzizRailBots : GivenItemTest {
    QuelmDemoVoruzizRailBots() : GivenItemTest("demo-voruziz-rail-bots-", {.grind_rail = true}) {}
};

// Level by level, the hero given the grind boots (item 29) on the floor
// under the rail's west end: on level 0 he takes the rail at once; on level
// 14, away from its grind places, he stands there.
TEST_F(QuelmDemoVoruzizRailBots, OnLevelFourteenTheRailOverTheDemoFloorHoldsNoGrind) {
    struct Case {
        uint32_t level;
        bool grinds;
    };
    for (const Case c : {Case{0, true}, Case{14, false}}) {
        const fs::path folder = dir / fmt::format("level-{}", c.level);
        write_demo_folder(folder, {.grind_rail = true, .path_level = c.level});
        const std::vector<PlayTraceTick> ticks =
            run_traced(folder, dir, 60, "", [&](std::map<std::string, std::string>& env) {
                env["QZ_LEVEL"] = std::to_string(c.level);
                env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kGrindRailDrop[0], D::kGrindRailDrop[1], D::kGrindRailDrop[2]);
                env["QZ_GIVE_ITEMS"] = "29";
            }).ticks;
        ASSERT_GT(ticks.size(), 50u) << "level " << c.level;
        size_t grinding = 0;
        for (const PlayTraceTick& t : ticks) grinding += t.state == 0x28u ? 1 : 0;
        if (c.grinds) {
            EXPECT_GT(grinding, 10u) << "level " << c.level << ": " << ticks.back().line;
        } else {
            EXPECT_EQ(grinding, 0u) << "level " << c.level << ": " << ticks.back().line;
            EXPECT_EQ(ticks.back().pos, D::kGrindRailDrop) << "level " << c.level << ": " << ticks.back().line;
        }
    }
}

}  // namespace
}  // namespace qz::engine
