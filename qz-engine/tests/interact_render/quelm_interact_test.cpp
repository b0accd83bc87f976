// The vendor and character interaction in the program itself: quelm on the
// demo folder whose level overlay holds the vendor's tables finds them once,
// when the game first runs, under a play script with its trace on.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

TEST(QuelmInteract, TheVendorTablesAreFoundOnceWhenTheGameFirstRuns) {
    const fs::path dir = test_support::fresh_dir("interact-setup");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.vendor_tables = true});
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},           {"QZ_SETTINGS_FILE", "0"},      {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},   {"QZ_SCREENSHOT_FRAME", "30"},  {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_PLAY_TRACE", "1"},      {"QZ_PLAY_SCRIPT", "0-29:stick 0 -127"}, {"QZ_INTERACT_TRACE", "1"}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    // The pattern tables give 24 ticker lines and the item texts 30012 ..
    // 30019 after the pattern's own 21083 and 21084 (items 10 and 11); the
    // layout is read at its fixed addresses; the demo level has neither the
    // salesman's class nor the pop-up's.
    const std::string line = "interact: vendor tables: ";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) + 1 - at),
              "interact: vendor tables: 24 ticker lines, item names [21083, 21084, 30012, 30013, 30014, 30015, 30016, "
              "30017, 30018, 30019], layout true, salesman false, popup false\n");
    EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << "once";
    EXPECT_NE(run.err.find("interact: no salesman (moby class 12 is not in the level)\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("interact: no vendor ("), std::string::npos) << run.err;
    // The set-up runs in the menus' first run after the first game tick.
    const size_t first_tick = run.out.find("tick     0: state ");
    ASSERT_NE(first_tick, std::string::npos) << run.out;
    EXPECT_LT(first_tick, at);
    EXPECT_NE(run.out.find("tick    29: state ", at), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qz::engine
