// The title world in the program: as soon as the front end runs, quelm reads
// the title lump in the background; a folder without one, or with a damaged
// one, says why it is not loaded, and the front end goes on over black.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fstream>

#include "platform/src/png_file.hpp"

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

struct QuelmTitleWorld : test_support::DemoProgramTest {
    QuelmTitleWorld() : DemoProgramTest("title-world-") {}
    void SetUp() override { test_support::write_demo_folder(data); }
};

size_t title_count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST_F(QuelmTitleWorld, AMissingOrDamagedLumpLeavesTheFrontEndOverBlack) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> lump;
        std::string context;
    };
    const Case cases[] = {
        {"no lump", std::nullopt, "title world: not loaded (reading the title world: "},
        {"three bytes", std::vector<uint8_t>{1, 2, 3}, "title world: not loaded (parsing the title world: "},
    };
    for (const Case& c : cases) {
        const fs::path lump = data / "global/unknown_14e8.bin";
        fs::remove(lump);
        if (c.lump) std::ofstream(lump, std::ios::binary).write(reinterpret_cast<const char*>(c.lump->data()), 3);
        const fs::path card = dir / "card";
        fs::create_directories(card);
        const ProgramRun run = play(60, {{"QZ_SKIP_LOGOS", "1"}, {"QZ_SAVE_DIR", card.string()}});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_TRUE(last_shot_black()) << c.what << ": the front end covers the world with black";
        EXPECT_EQ(title_count(run.out,
                              "title world: loading the title lump (global/unknown_14e8) in the background\n"),
                  1u)
            << c.what << "\n" << run.out;
        EXPECT_EQ(title_count(run.err, c.context), 1u) << c.what << "\n" << run.err;
        EXPECT_EQ(title_count(run.err, "): the front end stays over black\n"), 1u) << c.what << "\n" << run.err;
        EXPECT_EQ(title_count(run.out, "title world: shown behind the front end"), 0u) << c.what;
        EXPECT_NE(run.out.find("menus: frame 1: front end: the logos skipped"), std::string::npos)
            << "the front end still runs\n" << run.out;
    }
}

// The demo folder with its title world: the front end's first frame starts
// the background load; once the title stage is reached the world is built on
// layers 32 and 33 and shown, and the capture at the title holds it behind
// the front end (no longer a blank frame). Start at the title opens the
// main menu, the title stage.
TEST_F(QuelmTitleWorld, TheTitleWorldIsShownBehindTheFrontEnd) {
    test_support::write_demo_folder(data, {.title_world = true});
    const fs::path card = dir / "card";
    fs::create_directories(card);
    const ProgramRun run =
        play(240, {{"QZ_SKIP_LOGOS", "1"},
                   {"QZ_SAVE_DIR", card.string()},
                   {"QZ_GFX_ANTI_ALIASING", "off"},
                   {"QZ_PLAY_SCRIPT", "200:press start"}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string lines[] = {
        "title world: loading the title lump (global/unknown_14e8) in the background\n",
        "title world: 3 tfrags, 2 ties, 3 shrubs, 2 moby classes, sky true, scene 1 chunks (90 ticks, 2 actors)\n",
        "title world: shown behind the front end\n",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        at = found;
    }
    const size_t drawn = run.out.find("title world: drawn (");
    ASSERT_NE(drawn, std::string::npos) << run.out;
    EXPECT_LT(drawn, run.out.find("title world: shown behind the front end\n")) << "built before it is shown";
    // The build's billboards: the title lump's one shrub class with a picture.
    const size_t summary = run.out.find("title world: 3 tfrags");
    const size_t billboards =
        run.out.find("shrub billboards: 3 instances in 1 classes (0 without a decoded texture), 3 draws", summary);
    EXPECT_LT(billboards, drawn) << run.out;
    EXPECT_EQ(title_count(run.out, "title world: drawn ("), 1u) << "built once";
    EXPECT_EQ(title_count(run.err, "title world: not loaded"), 0u) << run.err;

    auto png = platform::read_png(dir / "last.png");
    ASSERT_TRUE(png.ok()) << png.error().alternate();
    const uint32_t ch = png->channels;
    uint64_t lit = 0;
    for (size_t i = 0; i + 2 < png->pixels.size(); i += ch)
        if (png->pixels[i] > 8 || png->pixels[i + 1] > 8 || png->pixels[i + 2] > 8) ++lit;
    const uint64_t all = uint64_t{png->width} * png->height;
    EXPECT_GT(lit, all / 100) << "the title world behind the front end: " << lit << " of " << all << " pixels lit";
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

// The capture's pixels and its channel count.
std::vector<uint8_t> title_capture(const std::filesystem::path& png_path, uint32_t& channels) {
    auto png = platform::read_png(png_path);
    EXPECT_TRUE(png.ok()) << png.error().alternate();
    if (!png.ok()) return {};
    channels = png->channels;
    return png->pixels;
}

// Behind the main menu the title world's sky draws its star field on the
// sky layer, seen through the title camera: generated from the title sky's
// seed once the world is shown, it lights pixels of the capture that
// QZ_SKY_STARS=0 leaves dark.
TEST_F(QuelmTitleWorld, TheTitleSkysStarsShineBehindTheFrontEnd) {
    test_support::write_demo_folder(data, {.title_world = true});
    const fs::path card = dir / "card";
    fs::create_directories(card);
    std::map<std::string, std::string> env{{"QZ_SKIP_LOGOS", "1"},
                                           {"QZ_SAVE_DIR", card.string()},
                                           {"QZ_GFX_ANTI_ALIASING", "off"},
                                           {"QZ_STAR_STATS", "1"},
                                           {"QZ_PLAY_SCRIPT", "200:press start"}};
    // The two captures match only when both worlds were built on the title
    // stage's first frame: a run whose background load ended after it (a
    // busy machine) is run again.
    const auto play_loaded_in_time = [&] {
        ProgramRun run;
        for (int attempt = 0; attempt < 3; ++attempt) {
            run = play(300, env);
            const size_t loaded = run.out.find("title world: 3 tfrags");
            const size_t title = run.out.find("menus: frame 200: front end: the main menu");
            if (loaded != std::string::npos && title != std::string::npos && loaded < title) break;
        }
        return run;
    };
    const ProgramRun run = play_loaded_in_time();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string lines[] = {
        "title world: 3 tfrags",
        "menus: frame 200: front end: the main menu",
        "sky stars: level 4294967295, 256 records (246 twinkle, 0 fixed, 10 moving), drawn before shell 2 (sky "
        "order slot 2), textures [0, 1]",
        "title world: drawn (",
        "title world: shown behind the front end\n",
        "sky stars: frame 1 rng 0x000004d2 -> 0xfdddbe27, records hash aa63c1ce59f4920f",
        "sky stars: frame 60 rng ",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        at = found;
    }
    const size_t end = run.out.find('\n', at);
    EXPECT_EQ(run.out.substr(at, end - at).find(", drawn 0 (last frame)"), std::string::npos)
        << "the title camera looks at the stars: " << run.out.substr(at, end - at);
    uint32_t ch = 3;
    const std::vector<uint8_t> with_stars = title_capture(dir / "last.png", ch);

    env["QZ_SKY_STARS"] = "0";
    const ProgramRun dark = play_loaded_in_time();
    EXPECT_EQ(dark.status, 0) << dark.err;
    const size_t dark_loaded = dark.out.find("title world: 3 tfrags");
    ASSERT_LT(dark_loaded, dark.out.find("menus: frame 200: front end: the main menu")) << dark.out;
    ASSERT_LT(dark_loaded, dark.out.find("title world: shown behind the front end\n")) << dark.out;
    EXPECT_NE(dark.out.find("sky stars: QZ_SKY_STARS=0, not generated or drawn"), std::string::npos) << dark.out;
    EXPECT_EQ(title_count(dark.out, "sky stars: frame "), 0u) << dark.out;
    const std::vector<uint8_t> without = title_capture(dir / "last.png", ch);
    ASSERT_EQ(with_stars.size(), without.size());
    uint64_t differ = 0;
    for (size_t i = 0; i + 2 < with_stars.size(); i += ch)
        differ += with_stars[i] != without[i] || with_stars[i + 1] != without[i + 1] || with_stars[i + 2] != without[i + 2];
    EXPECT_GE(differ, 4u) << "the stars' pixels";
    EXPECT_LT(differ, with_stars.size() / ch / 20) << "nothing but the stars changes";
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

// The title scene's actors behind the main menu: with the ship class 531 as
// their class (its spaceship file in the folder) both are loaded into the
// title world and drawn where the scene places them, lighting pixels of the
// capture that the same title world with actors of classes it lacks (none
// drawn) leaves as they are. The scene starts on the frame its background
// load ends, which a busy machine may put a few frames later in one run than
// in the other: the two captures then show different moments of the scene,
// and the pair is run again (at most three times).
TEST_F(QuelmTitleWorld, TheTitleScenesActorsAreDrawnBehindTheFrontEnd) {
    const fs::path card = dir / "card";
    fs::create_directories(card);
    const std::map<std::string, std::string> env{{"QZ_SKIP_LOGOS", "1"},
                                                 {"QZ_SAVE_DIR", card.string()},
                                                 {"QZ_GFX_ANTI_ALIASING", "off"},
                                                 {"QZ_PLAY_SCRIPT", "200:press start"}};
    struct Case {
        bool ships;
        std::string drawn;
    };
    const Case cases[] = {
        {true, " sky draws, 2 actors)\n"},
        {false, " sky draws, 0 actors)\n"},
    };
    uint64_t differ = 0, pixels = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<std::vector<uint8_t>> captures;
        uint32_t ch = 3;
        for (const Case& c : cases) {
            test_support::write_demo_folder(data, {.title_world = true, .title_world_ship_actors = c.ships});
            const ProgramRun run = play(240, env);
            EXPECT_EQ(run.status, 0) << run.err;
            const size_t drawn = run.out.find("title world: drawn (");
            ASSERT_NE(drawn, std::string::npos) << run.out;
            const std::string line = run.out.substr(drawn, run.out.find('\n', drawn) + 1 - drawn);
            EXPECT_NE(line.find(c.drawn), std::string::npos) << line;
            EXPECT_NE(run.out.find("title world: shown behind the front end\n"), std::string::npos) << run.out;
            captures.push_back(title_capture(dir / "last.png", ch));
        }
        ASSERT_EQ(captures[0].size(), captures[1].size());
        differ = 0;
        pixels = captures[0].size() / ch;
        for (size_t i = 0; i + 2 < captures[0].size(); i += ch)
            differ += captures[0][i] != captures[1][i] || captures[0][i + 1] != captures[1][i + 1] ||
                      captures[0][i + 2] != captures[1][i + 2];
        if (differ < pixels / 4) break;
    }
    EXPECT_GE(differ, 20u) << "the ships' pixels";
    EXPECT_LT(differ, pixels / 4) << "nothing but the actors changes";
}

}  // namespace
}  // namespace qz::engine
