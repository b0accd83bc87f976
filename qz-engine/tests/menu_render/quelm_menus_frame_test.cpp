// The menus frame driver in the program: a scripted Start on the demo
// level opens the pause menu over the held game, once, in the frame it was
// pressed.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <sstream>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

TEST(QuelmMenusFrame, AScriptedStartEntersThePauseModeWithTheTickFrozen) {
    const fs::path dir = test_support::fresh_dir("menus-frame-start");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data);
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_PLAY_SCRIPT", "100-100:press start"},
        {"QZ_SETTINGS_FILE", "0"},  {"QZ_SAVE_DIR", "0"},
        {"QZ_PLAY_FLY", "1"},       {"QZ_RESOLUTION", "416p"},
        {"QZ_SCREENSHOT_FRAME", "140"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
    };
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> entered;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        if (line.find(": enter mode ") != std::string::npos) entered.push_back(line);
    ASSERT_EQ(entered.size(), 1u) << run.out;
    EXPECT_EQ(entered[0], "menus: frame 100: enter mode 3, kind 0 (game tick frozen at 102)") << run.out;
    EXPECT_EQ(run.out.find("menu closed"), std::string::npos) << "the menu stays open";
}

}  // namespace
}  // namespace qz::engine
