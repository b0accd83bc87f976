// The vendor renderer in the program itself: quelm on the demo folder sets
// the vendor's screens up once the level has started and says so once.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

TEST(QuelmVendor, TheVendorScreensAreSetUpOnceALevelWithTheDemoLevelsGadgetClasses) {
    const fs::path dir = test_support::fresh_dir("vendor-setup");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data);
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"}, {"QZ_SAVE_DIR", "0"},
        {"QZ_PLAY_FLY", "1"},       {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", "20"},
        {"QZ_SCREENSHOT", (dir / "last.png").string()}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    // The demo level's core holds three gadget classes and no FX texture 25.
    const std::string line = "vendor render: 3 gadget classes, glass FX (64, 64)\n";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("vendor render: ", at + 1), std::string::npos) << "once a level";
    EXPECT_EQ(run.err.find("vendor render: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qz::engine
