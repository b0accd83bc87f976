// The pause pages of the demo's `pause_pages` variant: the widgets sit
// where the variant puts them (no other section of the demo claims their
// words), and in the program the open menu runs them all as the game's
// routines, the Helpdesk girl speaking her first line and then her second.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine {
namespace {

using test_support::DemoPausePages;
using test_support::ProgramRun;

struct QuelmPausePages : test_support::DemoProgramTest {
    QuelmPausePages() : DemoProgramTest("pause-pages-") {}
};

// Read back from the level's menu: the main page's slots 7 to 13 name the
// seven widgets, each with the routines written (the words are the variant's,
// not another section's), and the plain demo has none of them.
TEST_F(QuelmPausePages, TheWidgetsAreOnTheMainPage) {
    data = dir / "pages";
    test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent, .pause_pages = true});
    const std::optional<game::PauseMenu> menu = gameplay::load_level_pause_menu(data, 1);
    ASSERT_TRUE(menu);
    const auto page = menu->page_map.find(formats::testing::MenuGraphFixture::kMainPage);
    ASSERT_NE(page, menu->page_map.end());
    struct Row {
        uint32_t widget, update, draw;
    };
    const Row rows[] = {
        {DemoPausePages::kAudio, 0x290538, 0x290808},      {DemoPausePages::kSlotEditor, 0x2901A8, 0x294528},
        {DemoPausePages::kStatistics, 0, 0x2964A0},        {DemoPausePages::kGoldBolts, 0, 0x292528},
        {DemoPausePages::kStarMap, 0, 0x295338},           {DemoPausePages::kHelpdesk, 0x2992F0, 0x299670},
        {DemoPausePages::kDestinations, 0x28E600, 0x290EB0},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        EXPECT_EQ(page->second.slots.at(DemoPausePages::kFirstSlot + k), r.widget) << k;
        const auto w = menu->widget_map.find(r.widget);
        ASSERT_NE(w, menu->widget_map.end()) << std::hex << r.widget;
        EXPECT_EQ(w->second.on_update, r.update) << std::hex << r.widget;
        EXPECT_EQ(w->second.on_draw, r.draw) << std::hex << r.widget;
    }
    EXPECT_EQ(menu->widget_map.at(DemoPausePages::kAudio).kind, 4);
    EXPECT_EQ(menu->widget_map.at(DemoPausePages::kSlotEditor).kind, 18);
    const game::WidgetEntry& destinations = menu->widget_map.at(DemoPausePages::kDestinations);
    EXPECT_EQ(destinations.kind, 0);
    ASSERT_EQ(destinations.table.size(), 3u);
    EXPECT_EQ(destinations.table[2].id, 42);
    EXPECT_EQ(destinations.table[2].target, 3u);

    const std::filesystem::path plain = dir / "plain";
    test_support::write_demo_folder(plain, {.menu_frames = test_support::DemoMenuFrames::kPresent});
    const std::optional<game::PauseMenu> none = gameplay::load_level_pause_menu(plain, 1);
    ASSERT_TRUE(none);
    for (const Row& r : rows) EXPECT_EQ(none->widget_map.count(r.widget), 0u) << std::hex << r.widget;
}

// The menu opens at 20 and closes at 330. While it is open every page's
// routines are the game's (the close line names no widget routine); the
// Helpdesk asks for her first line (voice 60000), and once it is loaded (the
// demo has no voice files: "missing") the dialogue is ready, so after her
// 120 frames and her talking sequence she asks for her second (60006).
TEST_F(QuelmPausePages, ThePagesRunAndTheHelpdeskMovesPastHerFirstLine) {
    data = dir / "pages";
    test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent, .pause_pages = true});
    const ProgramRun run = play(340, {{"QZ_LEVEL", "1"},
                                      {"QZ_PLAY_TRACE", "1"},
                                      {"QZ_PLAY_SCRIPT", "20:press start, 40-70:press right, 330:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t first = run.out.find("dialogue line 60000: missing");
    ASSERT_NE(first, std::string::npos) << run.out;
    const size_t second = run.out.find("dialogue line 60006: missing", first);
    EXPECT_NE(second, std::string::npos) << run.out;
    const size_t closed = run.out.find("menu closed, mode 0 (stub calls [");
    ASSERT_NE(closed, std::string::npos) << run.out;
    EXPECT_LT(second, closed);
    const std::string line = run.out.substr(closed, run.out.find('\n', closed) - closed);
    EXPECT_EQ(line.find("widget"), std::string::npos) << line;
}

}  // namespace
}  // namespace qz::engine
