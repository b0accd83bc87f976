// The memory card in the program itself: quelm on the demo folder with the
// save folder switch pointing at a temporary folder, a scripted pad and the
// card trace. The first card check makes the save folder, and the card
// status machine goes 0, 3, 4, 9, where it waits for the player's answer.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

std::vector<std::string> saves_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("saves: ")) lines.push_back(line);
    return lines;
}

struct QuelmSaves : ::testing::Test {
    fs::path dir = fresh_dir(std::string("saves-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data); }

    ProgramRun play(uint64_t frames, std::map<std::string, std::string> env) {
        env.emplace("QZ_SETTINGS_FILE", "0");
        env.emplace("QZ_LEVEL", "1");
        env.emplace("QZ_PLAY_SCRIPT", "10-60:stick 0 -127");
        env.emplace("QZ_CAM", "64,64,300,64,64.1,1000");
        env.emplace("QZ_PLAY_FLY", "1");
        env.emplace("QZ_RESOLUTION", "416p");
        env.emplace("QZ_SCREENSHOT_FRAME", std::to_string(frames));
        env.emplace("QZ_SCREENSHOT", (dir / "last.png").string());
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    }
};

TEST_F(QuelmSaves, TheFirstCardCheckMakesTheSaveFolder) {
    const fs::path saves = dir / "card";
    const ProgramRun run = play(80, {{"QZ_SAVE_DIR", saves.string()}, {"QZ_SAVE_TRACE", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = saves_lines(run.out);
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(lines[0], "saves: memory card folder " + saves.string() + " (QZ_SAVE_DIR; directory /BASCUS-01001BRANNIK)");
    EXPECT_TRUE(fs::is_directory(saves));
    const std::vector<std::string> want = {
        "saves: card state 0x1 sub 0x0 status 3 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x1 sub 0x0 status 4 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x2 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x0 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",
    };
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5), want);
    // No player answer: no folder of the card yet, and no save.
    EXPECT_FALSE(fs::exists(saves / "BASCUS-01001BRANNIK"));
}

// The open pause menu holds the card only for its own frame: with the menu
// open from frame 20 on, the card task and status machine go on as they do
// without it, and the first check still makes the save folder.
TEST_F(QuelmSaves, TheOpenPauseMenuLendsTheCardBackEveryFrame) {
    std::vector<std::vector<std::string>> runs;
    for (const char* script : {"10-15:stick 0 -127", "10-15:stick 0 -127, 20:press start"}) {
        const fs::path saves = dir / (std::string("card-") + std::to_string(runs.size()));
        const ProgramRun run =
            play(90, {{"QZ_SAVE_DIR", saves.string()}, {"QZ_SAVE_TRACE", "1"}, {"QZ_PLAY_SCRIPT", script}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_directory(saves)) << script;
        std::vector<std::string> lines = saves_lines(run.out);
        ASSERT_FALSE(lines.empty()) << run.out;
        lines.erase(lines.begin());  // the folder line names the folder
        runs.push_back(std::move(lines));
        if (runs.size() == 2) {
            EXPECT_NE(run.out.find("menus: frame 20: enter mode 3"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("menu closed"), std::string::npos) << run.out;
        }
    }
    ASSERT_GE(runs[0].size(), 4u);
    EXPECT_EQ(runs[1], runs[0]);
}

// The card's folder name comes from the data folder's boot file; the first
// card check makes the save folder and nothing inside it.
TEST_F(QuelmSaves, TheFolderLineNamesTheDataFoldersCard) {
    fs::create_directories(data / "boot");
    std::ofstream(data / "boot" / "SYSTEM.CNF", std::ios::binary) << "BOOT2 = cdrom0:\\SCES_123.45;1\r\nVER = 1.00\r\n";
    const fs::path saves = dir / "card";
    const ProgramRun run = play(40, {{"QZ_SAVE_DIR", saves.string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = saves_lines(run.out);
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(lines[0], "saves: memory card folder " + saves.string() + " (QZ_SAVE_DIR; directory /BESCES-12345BRANNIK)");
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_FALSE(fs::exists(saves / "BESCES-12345BRANNIK"));
}

TEST_F(QuelmSaves, WithoutACardNothingIsWritten) {
    for (const char* value : {"0", ""}) {
        const ProgramRun run = play(40, {{"QZ_SAVE_DIR", value}, {"QZ_SAVE_TRACE", "1"}});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = saves_lines(run.out);
        ASSERT_FALSE(lines.empty()) << run.out;
        EXPECT_EQ(lines[0], "saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)");
        // The machine stops in step 4: the card check answered "no card".
        EXPECT_EQ(lines.back(), "saves: card state 0x2 sub 0x0 status 4 flags 0x0 error 0x0 slot -3");
    }
    // A frame-exact run without the switch has no card either.
    const ProgramRun run = play(20, {});
    EXPECT_EQ(saves_lines(run.out).at(0), "saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)");
    EXPECT_EQ(saves_lines(run.out).size(), 1u);  // no trace without QZ_SAVE_TRACE
}

}  // namespace
}  // namespace qz::engine
