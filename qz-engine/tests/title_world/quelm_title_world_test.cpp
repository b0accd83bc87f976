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
        EXPECT_EQ(run.status, 3) << c.what << "\n" << run.err;  // the front end covers the world with black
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
