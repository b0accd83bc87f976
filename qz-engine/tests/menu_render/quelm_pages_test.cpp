// The pause menu's self-running pages in the program: a picture viewer on
// the open menu's main page asks the data folder for the picture it shows.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

struct QuelmPages : test_support::DemoProgramTest {
    QuelmPages() : DemoProgramTest("pages-") {}

    ProgramRun play(uint64_t frames, std::map<std::string, std::string> env) {
        env.emplace("QZ_LEVEL", "1");
        return DemoProgramTest::play(frames, std::move(env));
    }
};

// With the panel frames and the viewer on the main page, the open menu's
// viewer loads picture 1 (the menu's selection, the level) of the skill
// pictures: the folder has none, so the HUD pictures say so once, naming
// the section and the picture. The menu closes on the second Start with no
// routine of its pages left unhandled. Without the viewer nothing asks.
TEST_F(QuelmPages, TheMenusPictureViewerAsksTheDataFolderForItsPicture) {
    using D = test_support::DemoLevel;
    static_assert(D::kPausePictureViewer == formats::testing::MenuGraphFixture::kPictureViewer);
    static_assert(formats::testing::MenuGraphFixture::kViewerSection == 2616);
    for (const bool viewer : {true, false}) {
        SCOPED_TRACE(viewer);
        data = dir / (viewer ? "viewer" : "plain");
        test_support::write_demo_folder(
            data, {.menu_frames = test_support::DemoMenuFrames::kPresent, .picture_viewer = viewer});
        const ProgramRun run = play(90, {{"QZ_PLAY_SCRIPT", "20:press start, 60:press start"}});
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t asked = run.err.find("hud images: skill_images 1: ");
        EXPECT_EQ(asked != std::string::npos, viewer) << run.err;
        if (asked != std::string::npos) {
            EXPECT_EQ(run.err.find("hud images: skill_images", asked + 1), std::string::npos) << "once\n" << run.err;
        }
        const size_t closed = run.out.find("menu closed, mode 0 (stub calls [");
        ASSERT_NE(closed, std::string::npos) << run.out;
        const std::string line = run.out.substr(closed, run.out.find('\n', closed) - closed);
        EXPECT_EQ(line.find("widget"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qz::engine
