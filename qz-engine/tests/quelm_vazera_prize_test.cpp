// The level-2 prize in the program: quelm on the demo folder that holds the
// prize (class 1016). Walked onto it the hero collects it once: the game
// writes its item into the progress, one moby fewer runs from then on and
// the dump no longer lists it. Started with the item already his, he finds
// no prize: it is gone from the first tick and nothing is written.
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
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kFrames = 90;
const std::string kWrite = fmt::format("game write Acquired({}, 1)", D::kVazeraPrizeItem);

TracedPlayRun play_prize(const fs::path& dir, const fs::path& data, const std::map<std::string, std::string>& extra) {
    // A step and a half west of the prize, walking east onto it and
    // stopping there.
    const std::array<float, 3>& p = D::kVazeraPrizeSpot;
    TracedPlay play{.data = data,
                    .dir = dir,
                    .hero_at = std::array<float, 3>{p[0] - 1.5f, p[1], p[2]},
                    .script = "10-46:stick 0 -127",
                    .frames = kFrames,
                    .more = {{"QZ_MOBY_DUMP_AT", std::to_string(kFrames - 2)}, {"QZ_MOBY_DUMP_RADIUS", "100"}},
                    .untraced = 9};
    for (const auto& [k, v] : extra) play.more[k] = v;
    return traced_play_whole(play);
}

bool dump_lists_prize(const std::string& out) {
    const size_t dump = out.find("dump: tick ");
    return dump != std::string::npos && out.find(fmt::format("class {:5} ", D::kVazeraPrizeClass), dump) != std::string::npos;
}

TEST(QuelmDemoVazeraPrize, TheHeroWalksOntoItAndCollectsItOnce) {
    const fs::path dir = fresh_dir("demo-vazera-prize");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.vazera_prize = true});
    const TracedPlayRun first = play_prize(dir, data, {});
    const ProgramRun& run = first.run;
    ASSERT_EQ(run.status, 0);
    const std::vector<PlayTraceTick>& ticks = first.ticks;
    ASSERT_GT(ticks.size(), kFrames - 10) << run.err;
    const int32_t running = trace_running_mobys(ticks[2]);
    ASSERT_GT(running, 0) << ticks[2].line;
    const auto gone = std::find_if(ticks.begin(), ticks.end(),
                                   [&](const PlayTraceTick& t) { return trace_running_mobys(t) == running - 1; });
    ASSERT_NE(gone, ticks.end()) << "never collected: " << ticks.back().line;
    const size_t g = size_t(gone - ticks.begin());
    // He was on it (within a unit) before it went, and it went within the
    // ten frames of one touch test and the scene's tick after.
    const auto reach = [](const PlayTraceTick& t) {
        return std::hypot(t.pos[0] - D::kVazeraPrizeSpot[0], t.pos[1] - D::kVazeraPrizeSpot[1]);
    };
    const auto near = std::find_if(ticks.begin(), ticks.end(), [&](const PlayTraceTick& t) { return reach(t) < 1.0f; });
    ASSERT_NE(near, ticks.end()) << "never on it: " << ticks.back().line;
    const size_t r = size_t(near - ticks.begin());
    EXPECT_GT(g, r) << ticks[r].line << "\n" << ticks[g].line;
    EXPECT_LE(g, r + 14) << ticks[r].line << "\n" << ticks[g].line;
    for (size_t k = 2; k < g; ++k) EXPECT_EQ(trace_running_mobys(ticks[k]), running) << ticks[k].line;
    for (size_t k = g; k < ticks.size(); ++k) EXPECT_EQ(trace_running_mobys(ticks[k]), running - 1) << ticks[k].line;
    // Its item goes into the progress, once.
    const size_t write = run.out.find(kWrite);
    ASSERT_NE(write, std::string::npos) << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 3000));
    EXPECT_EQ(run.out.find(kWrite, write + 1), std::string::npos);
    EXPECT_FALSE(dump_lists_prize(run.out));

    // With the item already his (as a game that collected it goes on), the
    // prize removes itself on its first tick: one moby fewer runs from the
    // start, nothing is written, and standing there collects nothing.
    const TracedPlayRun second = play_prize(dir, data, {{"QZ_GIVE_ITEMS", std::to_string(D::kVazeraPrizeItem)}});
    const ProgramRun& again = second.run;
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<PlayTraceTick>& later = second.ticks;
    ASSERT_GT(later.size(), kFrames - 10) << again.err;
    for (size_t k = 2; k < later.size(); ++k) EXPECT_EQ(trace_running_mobys(later[k]), running - 1) << later[k].line;
    EXPECT_EQ(again.out.find(kWrite), std::string::npos);
    EXPECT_FALSE(dump_lists_prize(again.out));
    // The plain demo holds no prize.
    EXPECT_FALSE(dump_lists_prize(run.out.substr(0, run.out.find("dump: tick "))));
}

}  // namespace
}  // namespace qz::engine
