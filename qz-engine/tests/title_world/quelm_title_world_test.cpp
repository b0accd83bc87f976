// The title world in the program: as soon as the front end runs, quelm reads
// the title lump in the background; a folder without one, or with a damaged
// one, says why it is not loaded, and the front end goes on over black.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace qz::engine
