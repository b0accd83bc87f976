// The Port Options page in the program: on the demo's `port_options_page`
// variant the menus' set-up adds the page to the level's Options page, and a
// player who opens the pause menu, goes through the Options page to the
// Port Options page, moves down to "Shadows" and presses Cross turns the
// shadows off: the frame says so and the settings file holds it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

struct QuelmPortOptions : test_support::DemoProgramTest {
    QuelmPortOptions() : DemoProgramTest("port-options-") {}
    fs::path settings = dir / "settings" / "settings.toml";
    // A run with the settings file in the test's own folder and the menus'
    // trace on.
    ProgramRun port_run(uint64_t frames, const std::string& script, std::map<std::string, std::string> env = {}) {
        fs::create_directories(settings.parent_path());
        env.insert({{"QZ_LEVEL", "1"},
                    {"QZ_SETTINGS_FILE", settings.string()},
                    {"QZ_MENU_TRACE", "1"},
                    {"QZ_GFX_ANTI_ALIASING", "off"},
                    {"QZ_PLAY_SCRIPT", script}});
        return play(frames, std::move(env));
    }
};

// Start opens the menu on its main page, Cross goes to the Options page and
// Cross on its first entry (the Port Options entry, put in ahead of the
// others) to the Port Options page; five times Down reaches "Shadows" and
// Cross steps it to its other choice.
constexpr const char* kPortOptionsScript =
    "30:press start, 60:press cross, 90:press cross, 120:press down, 130:press down, 140:press down, "
    "150:press down, 160:press down, 180:press cross";
// The demo's page graph (3 pages, 5 widgets), the Options records (3 pages,
// 2 widgets) and the Port Options page with its two widgets.
constexpr const char* kPortOptionsMenusLine =
    "menus: quick select missing (neighbour table 0), page menu ready (7 pages, 9 widgets); QZ_MENU_TRACE=1 logs "
    "events\n";
constexpr const char* kPortSettingsHead =
    "# Quelm port settings (Port Options page; QZ_GFX_* switches override at start)\n";

size_t quelm_port_count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The page is installed and reached; Cross on "Shadows" turns them off once,
// the frame says so and the settings file holds it. The next run starts
// with the shadows off and shows them so on the page: the same presses turn
// them on again.
TEST_F(QuelmPortOptions, CrossOnShadowsWritesTheSettingsFileAndTheNextRunShowsIt) {
    test_support::write_demo_folder(data, {.port_options_page = true});
    struct Row {
        const char* shadows_before;
        const char* turned;
    };
    for (const Row& r : {Row{"shadows: on (default)", "off"}, Row{"shadows: off (settings file)", "on"}}) {
        SCOPED_TRACE(r.turned);
        const ProgramRun run = port_run(200, kPortOptionsScript);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("Port Options page not installed"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(kPortOptionsMenusLine), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(r.shadows_before), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("menus: frame 61: transition 0x1b2a08 → 0x1b4dd0"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("menus: frame 91: transition 0x1b4dd0 → 0x7f000000"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("menus: frame 180: Port Options: shadows ") + r.turned + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(quelm_port_count(run.out, "Port Options: "), 1u) << "only the shadows changed, once\n" << run.out;
        EXPECT_EQ(test_support::read_file(settings), std::string(kPortSettingsHead) + "shadows = " + r.turned + "\n");
    }
}

// With QZ_SETTINGS_PAGE=0 the same level's menu has no Port Options page:
// Cross on the Options page's first entry goes to that entry's own page,
// and nothing is written.
TEST_F(QuelmPortOptions, SwitchedOffTheOptionsPageKeepsItsOwnEntries) {
    test_support::write_demo_folder(data, {.port_options_page = true});
    const ProgramRun run = port_run(200, kPortOptionsScript, {{"QZ_SETTINGS_PAGE", "0"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("page menu ready (6 pages, 7 widgets)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("menus: frame 91: transition 0x1b4dd0 → 0x1b6060"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Port Options: "), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(settings));
}

}  // namespace
}  // namespace qz::engine
