// The parked ship in the program: the hero walks up to it on the demo level
// and uses it; the ship's take-off request starts the take-off scene, and
// its end opens the ship's planet page.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The lines of the run that travel and the menus print, in order.
std::vector<std::string> quelm_ship_travel_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("travel: ") || line.starts_with("menus: ")) lines.push_back(line);
    return lines;
}

struct QuelmShipTravelRun {
    ProgramRun run;
    std::vector<std::string> lines;
};

QuelmShipTravelRun quelm_ship_travel_run(const fs::path& dir, const std::string& script, uint64_t frames) {
    const fs::path data = dir / "data";
    write_demo_folder(data, DemoVariant{.space_scenes = true});
    std::map<std::string, std::string> env = sky_trace_env(frames, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_SAVE_DIR"] = "0";
    env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kShipSpot[0] - 8.0f, D::kShipSpot[1], D::kFloorHeight);
    env["QZ_PLAY_SCRIPT"] = script;
    QuelmShipTravelRun r{run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4)), {}};
    r.lines = quelm_ship_travel_lines(r.run.out);
    return r;
}

// The first line at or after `from` that begins with `head`; its index.
std::optional<size_t> quelm_ship_travel_find(const std::vector<std::string>& lines, const std::string& head,
                                             size_t from) {
    for (size_t k = from; k < lines.size(); ++k)
        if (lines[k].starts_with(head)) return k;
    return std::nullopt;
}

// The hero walks east up to the ship's nose (the prompt shows from about
// tick 90), stops, and presses Triangle at frame 140: the ship asks for
// the take-off, the take-off scene of ship variant 0 (the demo's scene 1)
// plays in mode 6 with the game tick held, and its end opens the ship's
// planet page (the pause menu in state 14). Pressed far from the ship,
// Triangle opens the quick select and nothing takes off. Two runs print
// the same trace and the same lines.
TEST(QuelmShipTravel, UsingTheParkedShipTakesOffAndOpensThePlanetPage) {
    constexpr uint64_t kFrames = 230;
    constexpr uint64_t kPress = 140;
    const std::string walk = fmt::format("10-110:stick 0 -127, {}:press triangle", kPress);
    std::vector<QuelmShipTravelRun> runs;
    for (int k = 0; k < 2; ++k)
        runs.push_back(quelm_ship_travel_run(fresh_dir(fmt::format("ship-travel-{}", k)), walk, kFrames));
    const QuelmShipTravelRun& r = runs[0];
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(r.run.out);
    ASSERT_GE(ticks.size(), kPress - 1) << r.run.out.substr(0, 2000);
    // Near the ship with its prompt when Triangle goes down.
    const auto before =
        std::find_if(ticks.begin(), ticks.end(), [&](const PlayTraceTick& t) { return t.tick == kPress - 1; });
    ASSERT_NE(before, ticks.end());
    EXPECT_NE(before->line.find(" near 1 box 2 text 21476 "), std::string::npos) << before->line;

    const auto take_off = quelm_ship_travel_find(r.lines, "travel: tick ", 0);
    ASSERT_TRUE(take_off) << r.run.out.substr(r.run.out.size() - std::min<size_t>(r.run.out.size(), 3000));
    unsigned long long tick = 0;
    ASSERT_EQ(std::sscanf(r.lines[*take_off].c_str(), "travel: tick %llu:", &tick), 1) << r.lines[*take_off];
    EXPECT_GT(tick, kPress) << "the press, then the game tick that reads it";
    EXPECT_LE(tick, kPress + 3);
    EXPECT_EQ(r.lines[*take_off], fmt::format("travel: tick {}: ShipTakeOff: mode 6, sub 0, space scene 1 ({} ticks)",
                                              tick, kDemoLandingSceneTicks));
    // The scene plays with the game tick held: it ends on the same game tick.
    ASSERT_GT(r.lines.size(), *take_off + 1);
    EXPECT_EQ(r.lines[*take_off + 1],
              fmt::format("travel: tick {}: the take-off ended: the planet page (kind 0xe)", tick));
    const auto page = quelm_ship_travel_find(r.lines, "menus: frame ", *take_off + 1);
    ASSERT_TRUE(page) << r.run.out;
    EXPECT_NE(r.lines[*page].find(": enter mode 3, kind 14 (game tick frozen at "), std::string::npos)
        << r.lines[*page];
    EXPECT_TRUE(quelm_ship_travel_find(r.lines, "menus: frame ", *page + 1)) << "the page's frames run";
    // No tick lines while the take-off plays: the game tick resumes for one
    // tick only, to let the menus open the page.
    EXPECT_LE(ticks.size(), static_cast<size_t>(tick) + 2);

    // Two runs alike.
    const std::vector<PlayTraceTick> again = play_trace_ticks(runs[1].run.out);
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again[k].line, ticks[k].line) << k;
    EXPECT_EQ(runs[1].lines, r.lines);

    // Far from the ship the press takes nothing off.
    const QuelmShipTravelRun far =
        quelm_ship_travel_run(fresh_dir("ship-travel-far"), fmt::format("{}:press triangle", kPress), 170);
    ASSERT_EQ(far.run.status, 0) << far.run.err;
    EXPECT_FALSE(quelm_ship_travel_find(far.lines, "travel: tick ", 0)) << far.run.out;
    EXPECT_TRUE(quelm_ship_travel_find(far.lines, fmt::format("menus: frame {}: quick select opened", kPress), 0))
        << far.run.out;
}

}  // namespace
}  // namespace qz::engine
