// A flight between planets in the program: the hero uses the parked ship on
// the demo level with its planet page, steps the page's planet selector on
// to the next open planet and closes the page, which asks for the ship
// travel there.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kQuelmShipFlightFrames = 400;

std::vector<std::string> quelm_ship_flight_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("travel: ") || line.starts_with("menus: ")) lines.push_back(line);
    return lines;
}

struct QuelmShipFlightRun {
    ProgramRun run;
    std::vector<std::string> lines;
};

QuelmShipFlightRun quelm_ship_flight_run(const fs::path& dir, const DemoVariant& variant, const std::string& script,
                                         uint64_t frames) {
    const fs::path data = dir / "data";
    write_demo_folder(data, variant);
    std::map<std::string, std::string> env = sky_trace_env(frames, dir);
    env["QZ_LEVEL"] = "1";
    env["QZ_SAVE_DIR"] = "0";
    env["QZ_TRAVEL_TRACE"] = "1";
    env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kShipSpot[0] - 8.0f, D::kShipSpot[1], D::kFloorHeight);
    env["QZ_PLAY_SCRIPT"] = script;
    QuelmShipFlightRun r{run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4)), {}};
    r.lines = quelm_ship_flight_lines(r.run.out);
    return r;
}

// Read back from the level's menu: start page 3 is the planet page (the
// planet-choice shape, the selector focused, the star map beside it), the
// selector a planet selector (kind 9); the plain demo has neither.
TEST(QuelmShipFlight, ThePlanetPageIsStartPageThree) {
    const fs::path dir = fresh_dir("ship-flight-page");
    write_demo_folder(dir / "page", DemoVariant{.space_scenes = true, .planet_page = true});
    const std::optional<game::PauseMenu> menu = gameplay::load_level_pause_menu(dir / "page", 1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->start_pages[3], DemoPlanetPage::kPage);
    const auto page = menu->page_map.find(DemoPlanetPage::kPage);
    ASSERT_NE(page, menu->page_map.end());
    EXPECT_EQ(page->second.shape, DemoPlanetPage::kShape);
    EXPECT_EQ(page->second.focus, DemoPlanetPage::kSelector);
    EXPECT_EQ(page->second.slots[0], DemoPlanetPage::kSelector);
    EXPECT_EQ(page->second.slots[1], DemoPlanetPage::kStarMap);
    const auto selector = menu->widget_map.find(DemoPlanetPage::kSelector);
    ASSERT_NE(selector, menu->widget_map.end());
    EXPECT_EQ(selector->second.kind, 9);
    EXPECT_EQ(selector->second.on_update, 0x28FEC8u);
    const auto star_map = menu->widget_map.find(DemoPlanetPage::kStarMap);
    ASSERT_NE(star_map, menu->widget_map.end());
    EXPECT_EQ(star_map->second.on_draw, 0x295338u);

    write_demo_folder(dir / "plain", DemoVariant{.space_scenes = true});
    const std::optional<game::PauseMenu> plain = gameplay::load_level_pause_menu(dir / "plain", 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->widget_map.count(DemoPlanetPage::kSelector), 0u);
    const auto none = plain->page_map.find(DemoPlanetPage::kPage);
    EXPECT_TRUE(none == plain->page_map.end() || none->second.shape != DemoPlanetPage::kShape);
}

// The hero walks to the ship and presses Triangle; the take-off opens the
// planet page. R1 steps the selector from level 1 past the closed planet 2
// to planet 3 (the variant opens it), and Start closes the page on it: the
// close asks for the ship travel to 3, the travel saves and starts the
// fly-away, during which the game tick runs on (the hidden level's hold
// does not stop it). Start alone keeps the current level and asks for the revisit
// landing instead. Two runs print the same trace and the same lines.
TEST(QuelmShipFlight, ThePlanetPageChoosesThePlanetAndItsCloseStartsTheFlight) {
    struct Row {
        const char* name;
        std::string script;
        std::vector<std::string> heads;
        size_t min_ticks;  // the game tick runs on while the ship flies away
    };
    const std::string walk = "10-110:stick 0 -127, 140:press triangle";
    const Row rows[] = {
        {"R1, then Start",
         walk + ", 230:press r1, 260:press start",
         {"travel: tick 142: the take-off ended: the planet page (kind 0xe)", "page 0x1b6508 entered (kind 0xf)",
          "post-action ShipTravelTo(3)", "travel: ShipTravelTo(3): the fly-away (sub 3)"},
         200},
        {"Start alone",
         walk + ", 260:press start",
         {"travel: tick 142: the take-off ended: the planet page (kind 0xe)", "page 0x1b6508 entered (kind 0xf)",
          "post-action ShipTravelTo(1)", "travel: ShipTravelTo(1): the revisit landing (sub 8 at tick 240)"},
         0},
    };
    for (const Row& row : rows) {
        std::vector<QuelmShipFlightRun> runs;
        for (int k = 0; k < 2; ++k)
            runs.push_back(quelm_ship_flight_run(fresh_dir(fmt::format("ship-flight-{}-{}", row.script.size(), k)),
                                                 DemoVariant{.space_scenes = true, .planet_page = true}, row.script,
                                                 kQuelmShipFlightFrames));
        const QuelmShipFlightRun& r = runs[0];
        ASSERT_EQ(r.run.status, 0) << row.name << r.run.err;
        // The heads in order, each found in a line after the last one's.
        size_t at = 0;
        for (const std::string& head : row.heads) {
            bool found = false;
            for (; at < r.lines.size() && !found; ++at) found = r.lines[at].find(head) != std::string::npos;
            EXPECT_TRUE(found) << row.name << ": " << head << "\n" << fmt::format("{}", fmt::join(r.lines, "\n"));
        }
        // The chosen planet is the only one asked for.
        const std::string other = row.heads.back().find("(3)") != std::string::npos ? "ShipTravelTo(1)" : "ShipTravelTo(3)";
        for (const std::string& line : r.lines) EXPECT_EQ(line.find(other), std::string::npos) << row.name << line;
        const std::vector<PlayTraceTick> ticks = play_trace_ticks(r.run.out);
        EXPECT_GE(ticks.size(), row.min_ticks) << row.name;
        const std::vector<PlayTraceTick> again = play_trace_ticks(runs[1].run.out);
        ASSERT_EQ(again.size(), ticks.size()) << row.name;
        for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again[k].line, ticks[k].line) << row.name << k;
        EXPECT_EQ(runs[1].lines, r.lines) << row.name;
    }
}

// With the level's fly-away path named in its settings the ship lifts off
// along it once the planet page has chosen planet 3: the fly-away ends on
// its own, and its end asks to leave the level for 3. The transition runs
// its steps: the background load of level 3, the flight (over at once: the
// folder has no transition lump), the entry, which finds no level 3 in the
// folder and lands on level 1 again. Two runs print the same lines and the
// same trace.
TEST(QuelmShipFlight, TheShipFliesAwayAlongTheLevelsPathAndTheTransitionRuns) {
    const std::string script = "10-110:stick 0 -127, 140:press triangle, 230:press r1, 260:press start";
    const DemoVariant variant{.space_scenes = true, .planet_page = true, .fly_away_path = true};
    std::vector<QuelmShipFlightRun> runs;
    for (int k = 0; k < 2; ++k)
        runs.push_back(quelm_ship_flight_run(fresh_dir(fmt::format("ship-fly-away-{}", k)), variant, script, 900));
    const QuelmShipFlightRun& r = runs[0];
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<std::string> heads = {"travel: ShipTravelTo(3): the fly-away (sub 3)",
                                            "the fly-away ended: 0x15f570 = 1, destination 3",
                                            "travel: DoSpaceTransition(3) from 1: [Begin, SetLevel, Flight, Enter]",
                                            "transition step Begin done; next Some(SetLevel)",
                                            "transition step SetLevel done; next Some(Flight)",
                                            "transition step Flight done; next Some(Enter)",
                                            "travel: level 01 entry: the landing (mode 6, sub 8)",
                                            "the landing ended: mode 0"};
    size_t at = 0;
    for (const std::string& head : heads) {
        bool found = false;
        for (; at < r.lines.size() && !found; ++at) found = r.lines[at].find(head) != std::string::npos;
        EXPECT_TRUE(found) << head << "\n" << fmt::format("{}", fmt::join(r.lines, "\n"));
    }
    EXPECT_NE(r.run.out.find("level switch: loading level 03 in the background"), std::string::npos);
    EXPECT_NE(r.run.err.find("level switch: level 03 not loaded ("), std::string::npos) << r.run.err;
    EXPECT_NE(r.run.err.find("); staying on level 01"), std::string::npos) << r.run.err;
    EXPECT_EQ(runs[1].lines, r.lines);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(r.run.out);
    const std::vector<PlayTraceTick> again = play_trace_ticks(runs[1].run.out);
    ASSERT_EQ(again.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again[k].line, ticks[k].line) << k;
}

// With level 3 in the folder the same flight lands there: the transition's
// load succeeds, and once the flight is over the level switch lets level 1's
// entities go and names the swap, the pause menu is read from level 3's own
// program; the entry of level 3 plays the landing
// scene, which ends into play on the new level, whose game ticks start again
// from 0. Level 1 is not entered again. Two runs print the same travel lines
// and play the new level alike.
TEST(QuelmShipFlight, TheFlightLandsOnLevelThreeWhenTheFolderHoldsIt) {
    const std::string script = "10-110:stick 0 -127, 140:press triangle, 230:press r1, 260:press start";
    const DemoVariant variant{.space_scenes = true, .planet_page = true, .fly_away_path = true, .second_level = 3u};
    std::vector<std::vector<std::string>> travel_lines;
    std::vector<std::vector<PlayTraceTick>> landed_ticks;
    for (int k = 0; k < 2; ++k) {
        const QuelmShipFlightRun r = quelm_ship_flight_run(fresh_dir(fmt::format("ship-lands-3-{}", k)), variant, script, 900);
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        const std::string& out = r.run.out;
        EXPECT_EQ(r.run.err.find("level switch: level 03 not loaded"), std::string::npos) << r.run.err;
        // The program's lines in order, each found after the last one's.
        const std::vector<std::string> heads = {"travel: tick 399: the fly-away ended: 0x15f570 = 1, destination 3\n",
                                                "travel: DoSpaceTransition(3) from 1: [Begin, SetLevel, Flight, Enter]",
                                                "level switch: loading level 03 in the background\n",
                                                "travel: tick 399: transition step Flight done; next Some(Enter)\n",
                                                " entities of the old level despawned\n",
                                                "level switch: level 01 \u2192 03 in ",
                                                " ms (generation 1)\n",
                                                // the new level's own program: its menu pages
                                                "page menu ready (4 pages, 7 widgets)",
                                                "travel: level 03 entry: the landing (mode 6, sub 8)\n",
                                                "travel: tick 1: the landing ended: mode 0\n"};
        size_t at = 0;
        for (const std::string& head : heads) {
            const size_t found = out.find(head, at);
            ASSERT_NE(found, std::string::npos) << head << "\n" << fmt::format("{}", fmt::join(r.lines, "\n"));
            at = found + head.size();
        }
        EXPECT_EQ(out.find("travel: level 01 entry: "), std::string::npos) << out;
        // The ticks after the swap are the new level's, from 0.
        const size_t swapped = out.find("level switch: level 01 \u2192 03 in ");
        std::vector<PlayTraceTick> landed = play_trace_ticks(out.substr(swapped));
        ASSERT_GE(landed.size(), 200u);
        landed.resize(200);
        for (size_t t = 0; t < landed.size(); ++t) EXPECT_EQ(landed[t].tick, t) << landed[t].line;
        std::vector<std::string> travel;
        for (const std::string& line : r.lines)
            if (line.starts_with("travel: ")) travel.push_back(line);
        travel_lines.push_back(std::move(travel));
        landed_ticks.push_back(std::move(landed));
    }
    EXPECT_EQ(travel_lines[0], travel_lines[1]);
    for (size_t t = 0; t < landed_ticks[0].size(); ++t) EXPECT_EQ(landed_ticks[0][t].line, landed_ticks[1][t].line) << t;
}

}  // namespace
}  // namespace qz::engine
