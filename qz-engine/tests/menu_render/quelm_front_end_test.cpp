// The front end in the program: quelm on the demo folder without a start
// level prepares the card folder, plays the logos (or says they were
// skipped) and opens the main menu on Start.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

std::vector<std::string> front_end_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(": front end") != std::string::npos && line.starts_with("menus: frame ")) lines.push_back(line);
    return lines;
}

struct QuelmFrontEnd : test_support::DemoProgramTest {
    QuelmFrontEnd() : DemoProgramTest("front-end-") {}
    void SetUp() override { test_support::write_demo_folder(data); }
};

// The card folder is ready in the first run; the logos come in the next:
// skipped with QZ_SKIP_LOGOS exactly "1", otherwise queued for the movie
// plug-in, which ends them at once (the demo folder has no
// "global/mpegs/000.bin"); the second boot picture's 180 runs follow, then
// the title, whose Start opens the main menu either way. A card without a
// folder waits for a press before the sequence starts: the scripted Start
// is that press, and the title is not reached in the run.
TEST_F(QuelmFrontEnd, TheLogosAndTheMainMenu) {
    const std::string skipped = "menus: frame 1: front end: the logos skipped (QZ_SKIP_LOGOS=1)";
    const std::string logos = "menus: frame 1: front end: the logos (mpegs[0])";
    const std::string menu = "menus: frame 200: front end: the main menu (kind 0x2d)";
    struct Case {
        std::optional<std::string> skip;
        bool card_folder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"1", true, {skipped, menu}},
        {std::nullopt, true, {logos, menu}},
        {"yes", true, {logos, menu}},
        {"1", false, {"menus: frame 201: front end: the logos skipped (QZ_SKIP_LOGOS=1)"}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = {{"QZ_PLAY_SCRIPT", "200:press start"}};
        if (c.skip) env.emplace("QZ_SKIP_LOGOS", *c.skip);
        const fs::path card = dir / "card";
        fs::create_directories(card);
        env.emplace("QZ_SAVE_DIR", c.card_folder ? card.string() : "0");
        const ProgramRun run = play(230, env);
        const std::string label = c.skip.value_or("(unset)") + (c.card_folder ? " card" : " no card");
        EXPECT_EQ(run.status, 0) << label << "\n" << run.err;
        EXPECT_TRUE(last_shot_black()) << label << ": the front end covers the world with black";
        EXPECT_EQ(front_end_lines(run.out), c.lines) << label << "\n" << run.out;
    }
}

// The front end's card check in the program: a card whose folder is not
// there yet gets it made, parents and all, and is usable (check 0); a card
// whose folder sits under a file, and a run without a card, are not
// (check 1).
TEST_F(QuelmFrontEnd, TheCardCheckMakesTheCardsFolder) {
    std::ofstream(dir / "blocker") << "x";
    struct Case {
        const char* what;
        std::string save_dir;
        int check;
        bool made;
    };
    const Case cases[] = {
        {"a new folder", (dir / "home" / "card").string(), 0, true},
        {"a folder under a file", (dir / "blocker" / "card").string(), 1, false},
        {"no card", "0", 1, false},
    };
    for (const Case& c : cases) {
        const ProgramRun run = play(20, {{"QZ_SKIP_LOGOS", "1"}, {"QZ_SAVE_DIR", c.save_dir}});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_TRUE(last_shot_black()) << c.what << ": the front end covers the world with black";
        const std::string line = "saves: front end: card check " + std::to_string(c.check) + ", first attract movie ";
        EXPECT_NE(run.out.find(line), std::string::npos) << c.what << "\n" << run.out;
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(c.save_dir)) << c.what;
        }
    }
}

// The front-end pages reach the program: the page graph reads the main page
// where start page 7 points and, through its list's entry, the new-game page
// (two pages and their two widgets more than the plain demo), and Start opens
// the main page. The main menu asks the waiting card to check its folder, so
// that the card is usable when Cross enters the new-game page (Cross before
// the check is done finds the card not ready and the page gives way to the
// main page again); Circle there
// starts a new game from the save template (level 0): the front end ends
// with the level left on the travel lane's queue. Without the pages nothing
// ends the front end.
TEST_F(QuelmFrontEnd, TheFrontEndPagesAreReadAndStartOpensTheMainPage) {
    struct Case {
        bool pages;
        std::string ready;
    };
    const Case cases[] = {
        {false, "page menu ready (3 pages, 5 widgets)"},
        {true, "page menu ready (5 pages, 7 widgets)"},
    };
    for (const Case& c : cases) {
        test_support::write_demo_folder(data, {.front_end_pages = c.pages});
        const fs::path card = dir / (c.pages ? "card-pages" : "card");
        fs::create_directories(card);
        const ProgramRun run =
            play(300, {{"QZ_SKIP_LOGOS", "1"},
                       {"QZ_SAVE_DIR", card.string()},
                       {"QZ_PLAY_SCRIPT", "200:press start, 240:press cross, 270:press circle"}});
        EXPECT_NE(run.out.find(c.ready), std::string::npos) << c.pages << "\n" << run.out;
        std::vector<std::string> want = {"menus: frame 1: front end: the logos skipped (QZ_SKIP_LOGOS=1)",
                                         "menus: frame 200: front end: the main menu (kind 0x2d)"};
        if (c.pages)
            want.push_back("menus: frame 270: front end over: level 0 (the travel lane's level change loads it)");
        EXPECT_EQ(front_end_lines(run.out), want) << c.pages << "\n" << run.out;
        const size_t travel = run.out.find("travel: ");
        if (!c.pages) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(last_shot_black()) << "the front end still covers the world";
            EXPECT_EQ(travel, std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(last_shot_black()) << "the front end no longer covers the world";
        EXPECT_NE(travel, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("travel: leave the level for 0 (0x15f570 = 1: DoSpaceTransition)"), travel) << run.out;
        EXPECT_EQ(run.out.find("travel: ", travel + 1), std::string::npos) << "one request, left in the queue";
    }
}

// New Game's level exit is served by travel: its transition runs (the
// demo folder has no story movies, so each ends at once) and its SetLevel
// step starts the level's load in the background. The demo folder holds no
// level 0, so the load fails, the transition ends on the loaded level's
// entry and the run stays there (not under the travel screen's black).
TEST_F(QuelmFrontEnd, NewGamesTransitionLoadsItsLevelInTheBackground) {
    test_support::write_demo_folder(data, {.front_end_pages = true});
    const fs::path card = dir / "card";
    fs::create_directories(card);
    const ProgramRun run = play(1100, {{"QZ_SKIP_LOGOS", "1"},
                                       {"QZ_SAVE_DIR", card.string()},
                                       {"QZ_PLAY_SCRIPT", "200:press start, 240:press cross, 270:press circle"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t over =
        run.out.find("menus: frame 270: front end over: level 0 (the travel lane's level change loads it)");
    ASSERT_NE(over, std::string::npos) << run.out;
    const size_t loading = run.out.find("level switch: loading level 00 in the background\n");
    ASSERT_NE(loading, std::string::npos) << run.out;
    EXPECT_GT(loading, over);
    EXPECT_EQ(run.out.find("level switch: loading level", loading + 1), std::string::npos) << "one load";
    EXPECT_NE(run.err.find("level switch: level 00 not loaded ("), std::string::npos) << run.err;
    // The failed load ends the transition on the level's own entry: the
    // travel screen does not stay black over it.
    EXPECT_NE(run.out.find("travel: level 01 entry: mode 0 at once\n", loading), std::string::npos) << run.out;
}

// With level 0 in the folder New Game's load succeeds: once the transition
// has handed it over, the level switch lets the old level's entities go,
// builds the world of level 0 (its pause menu read from its own program) and
// names the swap; the request system then
// enters the new level (no landing there: play at once), whose game ticks
// start again from 0 with the hero on the level's start spot. Two runs play
// the new level alike.
TEST_F(QuelmFrontEnd, NewGamesSwitchLandsOnLevelZeroAndPlaysThere) {
    test_support::write_demo_folder(data, {.front_end_pages = true, .second_level = 0u});
    const auto new_game = [&](const char* name) {
        const fs::path card = dir / name;
        fs::create_directories(card);
        return play(1100, {{"QZ_SKIP_LOGOS", "1"},
                           {"QZ_SAVE_DIR", card.string()},
                           {"QZ_PLAY_TRACE", "1"},
                           {"QZ_PLAY_SCRIPT", "200:press start, 240:press cross, 270:press circle"}});
    };
    std::vector<std::vector<test_support::PlayTraceTick>> plays;
    for (const char* name : {"card-a", "card-b"}) {
        const ProgramRun run = new_game(name);
        ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
        const std::string& out = run.out;
        EXPECT_EQ(run.err.find("level switch: level 00 not loaded"), std::string::npos) << run.err;
        const size_t over = out.find("menus: frame 270: front end over: level 0 (the travel lane's level change loads it)");
        ASSERT_NE(over, std::string::npos) << out;
        const size_t loading = out.find("level switch: loading level 00 in the background\n", over);
        ASSERT_NE(loading, std::string::npos) << out;
        EXPECT_EQ(out.find("level switch: loading level", loading + 1), std::string::npos) << "one load\n" << out;
        const size_t despawned = out.find(" entities of the old level despawned\n", loading);
        ASSERT_NE(despawned, std::string::npos) << out;
        const size_t swapped = out.find("level switch: level 01 \u2192 00 in ", despawned);
        ASSERT_NE(swapped, std::string::npos) << out;
        EXPECT_NE(out.find(" ms (generation 1)\n", swapped), std::string::npos) << out;
        const size_t entry = out.find("travel: level 00 entry: mode 0 at once\n", swapped);
        ASSERT_NE(entry, std::string::npos) << out;
        // The new level's pause menu is read from its own program.
        const size_t menu = out.find("page menu ready (5 pages, 7 widgets)", swapped);
        EXPECT_LT(menu, entry) << out;
        EXPECT_EQ(out.find("travel: level 01 entry: "), std::string::npos) << out;
        // Under the front end and the travel screen no tick is traced: the
        // first one is the new level's first.
        const size_t first_tick = out.find("\ntick ");
        ASSERT_NE(first_tick, std::string::npos) << out;
        EXPECT_GT(first_tick, entry);
        std::vector<test_support::PlayTraceTick> ticks = test_support::play_trace_ticks(out);
        ASSERT_GE(ticks.size(), 60u) << out;
        ticks.resize(60);
        for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].tick, k) << ticks[k].line;
        EXPECT_EQ(ticks[0].pos, test_support::DemoLevel::kHeroStart) << ticks[0].line;
        plays.push_back(std::move(ticks));
    }
    ASSERT_EQ(plays.size(), 2u);
    for (size_t k = 0; k < plays[0].size(); ++k) EXPECT_EQ(plays[0][k].line, plays[1][k].line);
}

// With a start level the front end does not run.
TEST_F(QuelmFrontEnd, AStartLevelSkipsIt) {
    const ProgramRun run = play(60, {{"QZ_LEVEL", "1"}, {"QZ_SKIP_LOGOS", "1"}, {"QZ_SAVE_DIR", "0"},
                                     {"QZ_PLAY_SCRIPT", "20:press start"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(front_end_lines(run.out).empty()) << run.out;
    EXPECT_NE(run.out.find("menus: frame 20: enter mode 3, kind 0"), std::string::npos) << run.out;
}

// The boot pictures on screen: with "global/irx.bin" in the folder (every
// picture one colour), the second boot picture covers the screen from the
// run after the logos until the title, so the frame captured in between is
// that colour all over; without the lump the same frame is black.
TEST_F(QuelmFrontEnd, TheSecondBootPictureCoversTheScreenBeforeTheTitle) {
    constexpr std::array<uint8_t, 3> kBootColour = {200, 40, 160};
    std::vector<uint8_t> picture(formats::kBootPictureSize);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = i % 4 == 3 ? uint8_t(0x80) : kBootColour[i % 4];
    std::array<std::vector<uint8_t>, 14> packed;
    packed.fill(formats::wad_pack(picture));
    const std::vector<uint8_t> lump = formats::testing::irx_lump_bytes(packed);
    for (const bool with_lump : {true, false}) {
        fs::remove(data / "global" / "irx.bin");
        if (with_lump)
            std::ofstream(data / "global" / "irx.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(lump.data()), std::streamsize(lump.size()));
        const fs::path card = dir / "card";
        fs::create_directories(card);
        const ProgramRun run = play(90, {{"QZ_SKIP_LOGOS", "1"}, {"QZ_SAVE_DIR", card.string()},
                                         {"QZ_GFX_ANTI_ALIASING", "off"}});
        if (!with_lump) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(last_shot_black()) << "black without the lump";
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("saves: the boot pictures not read"), std::string::npos) << run.err;
        const auto shot = platform::read_png(dir / "last.png");
        ASSERT_TRUE(shot.ok());
        const platform::PngPicture& png = *shot;
        size_t matching = 0;
        const size_t pixels = size_t{png.width} * png.height;
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* px = &png.pixels[p * png.channels];
            bool near = true;
            for (size_t c = 0; c < 3; ++c) near = near && std::abs(int(px[c]) - int(kBootColour[c])) <= 3;
            matching += near ? 1 : 0;
        }
        EXPECT_GT(matching, pixels * 95 / 100) << matching << " of " << pixels << " pixels are the picture's";
    }
}

}  // namespace
}  // namespace qz::engine
