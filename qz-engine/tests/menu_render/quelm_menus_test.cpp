// The menus' set-up in the program itself: quelm on the demo folder reports
// the level's quick select and page menu once the level has started, leaves
// the Port Options page out when asked, and without a start level begins in
// the front end; an open menu darkens the game under its layer.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

std::vector<std::string> menus_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("menus: ") && !line.starts_with("menus: frame ")) lines.push_back(line);
    return lines;
}

struct QuelmMenus : test_support::DemoProgramTest {
    QuelmMenus() : DemoProgramTest("menus-") {}
    void SetUp() override { test_support::write_demo_folder(data); }
};

// The demo level's overlay holds the pause menu's small page graph but
// neither the quick-select ring's tables nor the Options page's records.
constexpr const char* kDemoMenusLine =
    "menus: quick select missing (neighbour table 0), page menu ready (3 pages, 5 widgets); QZ_MENU_TRACE=1 logs "
    "events";
// The menu models' roster on the demo level: the hero, the items and
// gadgets it has classes for, each with its share of the joint palette.
constexpr const char* kDemoMenuModelsLine = "menu models: 13 parts (23 palette slots) on four canvases over the HUD\n";
constexpr const char* kNoPortPage = "menus: Port Options page not installed (Options page records missing)\n";

// The set-up reports once, after the level has started; the Port Options
// page is tried unless QZ_SETTINGS_PAGE is "0" (trimmed), and "00" is not "0".
TEST_F(QuelmMenus, TheLevelsMenusAreSetUpOnceAndThePortPageIsTriedUnlessSwitchedOff) {
    struct Case {
        const char* settings_page;  // null: unset
        bool tried;
    };
    const Case cases[] = {{nullptr, true}, {" 0 ", false}, {"00", true}};
    for (const Case& c : cases) {
        const std::string label = c.settings_page ? c.settings_page : "(unset)";
        std::map<std::string, std::string> env = {{"QZ_LEVEL", "1"}};
        if (c.settings_page) env.emplace("QZ_SETTINGS_PAGE", c.settings_page);
        const ProgramRun run = play(20, env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(menus_lines(run.out), std::vector<std::string>{kDemoMenusLine}) << label;
        EXPECT_NE(run.err.find("menus: no frame mobys (class 1138 is not on this level): no panels are placed\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(kNoPortPage) != std::string::npos, c.tried) << label << "\n" << run.err;
        const size_t models = run.out.find(kDemoMenuModelsLine);
        EXPECT_NE(models, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("menu models: ", models + 1), std::string::npos) << "once a level";
    }
}

// Without QZ_LEVEL (or with QZ_FRONTEND=1) the run starts in the front end,
// whose boot flow is not built: the menus say so once, and the menu layer
// covers the world with opaque black, which the screenshot takes as the
// frame asked for (status 0, no frame called blank); QZ_FRONTEND=0 never.
TEST_F(QuelmMenus, WithoutAStartLevelTheRunBeginsInTheFrontEnd) {
    const std::string front = "menus: front end: the boot flow runs over the loaded level, the world hidden";
    struct Case {
        std::map<std::string, std::string> env;
        bool front_end;
    };
    const Case cases[] = {
        {{}, true},
        {{{"QZ_LEVEL", "1"}, {"QZ_FRONTEND", "1"}}, true},
        {{{"QZ_FRONTEND", "0"}}, false},
    };
    for (Case c : cases) {
        c.env.emplace("QZ_MAP_TRACE", "1");
        const ProgramRun run = play(20, c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("came back blank"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("screenshot of frame 20 saved to "), std::string::npos) << run.out;
        EXPECT_EQ(last_shot_black(), c.front_end);
        const std::vector<std::string> lines = menus_lines(run.out);
        ASSERT_EQ(lines.size(), c.front_end ? 2u : 1u) << run.out;
        EXPECT_EQ(lines[0], kDemoMenusLine);
        if (c.front_end) {
            EXPECT_EQ(lines[1], front);
        }
        // The map trace shows the menu mode the front end set (the demo
        // level has no map).
        const size_t trace = run.out.find("map trace: frame ");
        ASSERT_NE(trace, std::string::npos) << run.out;
        const std::string line = run.out.substr(trace, run.out.find('\n', trace) - trace);
        const std::string want = fmt::format(
            ": map state LOST (neither the level nor the menu has it), mode {}, game mode 0", c.front_end ? 3 : 0);
        EXPECT_TRUE(line.ends_with(want))
            << line;
        EXPECT_EQ(run.out.find("map trace: ", trace + 1), std::string::npos) << "no change, no second line";
    }
}

// QZ_MENU_TRACE=1 (exactly) makes the open menu print the sounds of its
// frames: the page change onto the main page that opening it starts pushes
// sound 3 (the same page), in the frame after Start.
TEST_F(QuelmMenus, TheMenuTraceLogsTheSoundsOfEachFrame) {
    struct Case {
        const char* trace;  // null: unset
        bool logged;
    };
    const Case cases[] = {{"1", true}, {nullptr, false}, {" 1", false}, {"2", false}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = {{"QZ_LEVEL", "1"}, {"QZ_PLAY_SCRIPT", "20:press start"}};
        if (c.trace) env.emplace("QZ_MENU_TRACE", c.trace);
        const ProgramRun run = play(40, env);
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t opened = run.out.find("menus: frame 20: enter mode 3");
        ASSERT_NE(opened, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("menus: frame 21: sounds [3]\n") != std::string::npos, c.logged)
            << (c.trace ? c.trace : "(unset)") << "\n" << run.out.substr(opened);
        EXPECT_EQ(run.out.find(": sounds ") != std::string::npos, c.logged) << "no other sounds";
    }
}

// The open menu's layer covers the held game with black at 0.375: the sky
// over the level (no menu item lies there) is 0.625 as bright as in the
// same frame of a run whose menu stays closed.
TEST_F(QuelmMenus, TheOpenMenusLayerDarkensTheGameUnderIt) {
    std::vector<platform::PngPicture> pictures;
    for (const char* script : {"20:press start", "70:press start"}) {
        const ProgramRun run = play(60, {{"QZ_LEVEL", "1"}, {"QZ_PLAY_SCRIPT", script}});
        ASSERT_EQ(run.status, 0) << run.err;
        auto picture = platform::read_png(dir / "last.png");
        ASSERT_TRUE(picture) << picture.error().alternate();
        pictures.push_back(std::move(*picture));
    }
    const platform::PngPicture& open = pictures[0];
    const platform::PngPicture& closed = pictures[1];
    ASSERT_EQ(open.width, closed.width);
    ASSERT_EQ(open.height, closed.height);
    std::vector<double> ratios;
    for (uint32_t y = 10; y < open.height / 4; ++y)
        for (uint32_t x = 0; x < open.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const size_t at = (size_t{y} * open.width + x) * open.channels + c;
                if (closed.pixels[at] >= 64) ratios.push_back(double(open.pixels[at]) / closed.pixels[at]);
            }
    ASSERT_GT(ratios.size(), size_t{open.width} * 20);
    std::sort(ratios.begin(), ratios.end());
    EXPECT_NEAR(ratios[ratios.size() / 2], 0.625, 0.01);
    EXPECT_GT(ratios[ratios.size() / 20], 0.59) << "the whole sky";
    EXPECT_LT(ratios[ratios.size() * 19 / 20], 0.66) << "the whole sky";
}

// The menu opened at frame 20 shows the game frame of that moment, captured
// and darkened by 48/128, under its layer: nothing under the menu moves any
// more (two frames of the open menu are the same picture, where the game
// held under it still changes a corner of the frame from frame to frame),
// and the sky is the closed run's frame 20 at 0.625, rounded.
TEST_F(QuelmMenus, TheOpenMenuShowsTheDarkenedFrameItOpenedOn) {
    std::vector<platform::PngPicture> pictures;
    const std::pair<const char*, uint64_t> runs[] = {{"20:press start", 40}, {"20:press start", 70}, {"200:press start", 20}};
    for (const auto& [script, frame] : runs) {
        const ProgramRun run = play(frame, {{"QZ_LEVEL", "1"}, {"QZ_PLAY_SCRIPT", script}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("no snapshot"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not presented"), std::string::npos) << "the window copy built\n" << run.err;
        auto picture = platform::read_png(dir / "last.png");
        ASSERT_TRUE(picture) << picture.error().alternate();
        pictures.push_back(std::move(*picture));
    }
    const platform::PngPicture& open = pictures[1];
    const platform::PngPicture& captured = pictures[2];
    EXPECT_TRUE(pictures[0].pixels == open.pixels) << "the snapshot, not the game under it";
    ASSERT_EQ(open.width, captured.width);
    ASSERT_EQ(open.height, captured.height);
    size_t channels = 0, close = 0;
    for (uint32_t y = 0; y < open.height / 4; ++y)
        for (uint32_t x = 0; x < open.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const size_t at = (size_t{y} * open.width + x) * open.channels + c;
                const int want = static_cast<int>(std::lround(0.625 * captured.pixels[at]));
                ++channels;
                if (std::abs(int{open.pixels[at]} - want) <= 1) ++close;
            }
    EXPECT_GT(double(close) / double(channels), 0.97) << close << " of " << channels;
}

// With the panel frames' class on the level and their words in its program,
// the set-up reads the four corner lists in the program's order and sizes
// their palette, lights them with the program's menu light (its direction
// through the identity rotation, seen from the light's side) and gives the
// pause menu its frames, which Start then opens and runs; without the
// level's lights there is no menu light. The Helpdesk girl on the level
// takes her sequences from her file, and without it the menus say so.
TEST_F(QuelmMenus, TheFrameMobysAreReadFromTheLevelAndTheProgramsWords) {
    test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent});
    const std::string read =
        "menus: frame mobys: class 1138 (5 joints, 2 sequences, corner joints [4, 3, 2, 1]), 5 palette slots each; "
        "menu light ";
    struct Case {
        std::map<std::string, std::string> env;
        std::string light;
    };
    const Case cases[] = {
        {{}, "[0.5, 0.5, 0.25] / [-0.6, 0, 0.8]"},
        {{{"QZ_NO_LIGHT", "1"}}, "none / none"},
    };
    const std::string girl = "menu models: no Helpdesk girl sequences (";
    for (Case c : cases) {
        c.env.emplace("QZ_LEVEL", "1");
        c.env.emplace("QZ_PLAY_SCRIPT", "20:press start");
        const ProgramRun run = play(60, c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t at = run.out.find("menus: frame mobys: ");
        ASSERT_NE(at, std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) - at), read + c.light);
        EXPECT_EQ(run.out.find("menus: frame mobys: ", at + 1), std::string::npos) << "once";
        EXPECT_EQ(run.err.find("no frame mobys"), std::string::npos) << run.err;
        EXPECT_EQ(menus_lines(run.out), std::vector<std::string>{kDemoMenusLine});
        EXPECT_NE(run.out.find(": enter mode 3, kind 0"), std::string::npos) << "the menu opened\n" << run.out;
        EXPECT_EQ(run.err.find("Helpdesk girl"), std::string::npos) << "her sequences read\n" << run.err;
    }
    // The Helpdesk girl is on the level: without her file the menus say so.
    fs::remove(data / "global/post_credits_helpdesk_girl_seq.bin");
    const ProgramRun run = play(20, {{"QZ_LEVEL", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(girl), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qz::engine
