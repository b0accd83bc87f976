// The vazera help manager in the program: quelm on the demo folder that
// holds the help manager (class 1324), found through its routine, and the
// level's help log table. The manager has no block, so every box it reads
// is the level's first cuboid: the hero started outside it asks for
// nothing; started inside it, the seen box's request reaches the help
// record and its text the help queue, on every tick once the manager runs.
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
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kHelpFrames = 40;

std::vector<PlayTraceTick> play(const fs::path& dir, const fs::path& data, const std::array<float, 3>& at) {
    return traced_play({.data = data, .dir = dir, .hero_at = at, .frames = kHelpFrames, .untraced = 9});
}

TEST(QuelmDemoVazeraHelp, TheSeenBoxsRequestReachesTheHelpRecord) {
    const fs::path dir = fresh_dir("demo-vazera-help");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.vazera_help = true});
    const std::vector<PlayTraceTick> inside = play(dir, data, D::kFixedCameraCuboidCentre);
    for (const PlayTraceTick& t : inside) ASSERT_TRUE(help_traced(t).present) << t.line;
    const auto asked = std::find_if(inside.begin(), inside.end(),
                                    [](const PlayTraceTick& t) { return help_traced(t).slot == D::kVazeraSeenSlot; });
    ASSERT_NE(asked, inside.end()) << "never asked: " << inside.back().line;
    EXPECT_LE(size_t(asked - inside.begin()), 2u) << asked->line;
    // The record keeps the seen slot; from the next tick on (the help logs
    // of the first are the start state's) the queue holds the text once.
    for (auto t = asked; t != inside.end(); ++t) {
        EXPECT_EQ(help_traced(*t).slot, D::kVazeraSeenSlot) << t->line;
        if (t != asked) {
            EXPECT_EQ(help_traced(*t).queued, 1) << t->line;
        }
    }
    // Started away from the cuboid, the manager runs but asks for nothing.
    const std::vector<PlayTraceTick> outside = play(dir, data, D::kHeroStart);
    for (const PlayTraceTick& t : outside) {
        const HelpTraced h = help_traced(t);
        ASSERT_TRUE(h.present) << t.line;
        EXPECT_EQ(h.slot, 0u) << t.line;
        EXPECT_EQ(h.queued, 0) << t.line;
    }
}

}  // namespace
}  // namespace qz::engine
