// The cheat list and an option list on the open pause menu's main page in
// the program: entered, stepped and drawn every frame with no routine of
// theirs left to a stand-in.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ProgramRun;

struct QuelmOptionLists : test_support::DemoProgramTest {
    QuelmOptionLists() : DemoProgramTest("option-lists-") {}
};

// The menu opens on the first Start and closes on the second; the close
// line names the stand-in calls of the menu's pages, and none is a widget
// routine: the two lists' entry, steps and drawings all ran as the game's.
TEST_F(QuelmOptionLists, TheListsRunWithNoRoutineLeftUnhandled) {
    data = dir / "lists";
    test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent, .option_lists = true});
    const ProgramRun run =
        play(90, {{"QZ_LEVEL", "1"}, {"QZ_PLAY_TRACE", "1"}, {"QZ_PLAY_SCRIPT", "20:press start, 60:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t closed = run.out.find("menu closed, mode 0 (stub calls [");
    ASSERT_NE(closed, std::string::npos) << run.out;
    const std::string line = run.out.substr(closed, run.out.find('\n', closed) - closed);
    EXPECT_EQ(line.find("widget"), std::string::npos) << line;
    EXPECT_EQ(line.find("cheat toggle"), std::string::npos) << line;
}

}  // namespace
}  // namespace qz::engine
