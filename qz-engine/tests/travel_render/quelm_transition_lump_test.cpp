// The transition lump in the program: quelm reads it when travel first
// needs it (New Game's transition), not on a plain start, and says once
// when it cannot be read.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

struct QuelmTransitionLump : test_support::DemoProgramTest {
    QuelmTransitionLump() : DemoProgramTest("transition-lump-") {}
};

size_t quelm_lump_lines(const std::string& err) {
    size_t n = 0;
    for (size_t at = err.find("flight: transition lump: "); at != std::string::npos;
         at = err.find("flight: transition lump: ", at + 1))
        ++n;
    return n;
}

TEST_F(QuelmTransitionLump, ReadWhenNewGamesTravelBeginsAndOnlyThen) {
    test_support::write_demo_folder(data, {.front_end_pages = true});
    // A lump whose data base lies past its end.
    test_support::put_file(data / "global/transition.bin", std::vector<uint8_t>{0, 0, 0, 0, 0xff, 0xff, 0, 0});
    const fs::path card = dir / "card";
    fs::create_directories(card);
    const ProgramRun travel = play(420, {{"QZ_SKIP_LOGOS", "1"},
                                         {"QZ_SAVE_DIR", card.string()},
                                         {"QZ_PLAY_SCRIPT", "200:press start, 240:press cross, 270:press circle"}});
    ASSERT_NE(travel.out.find("menus: frame 270: front end over"), std::string::npos) << travel.out << travel.err;
    EXPECT_EQ(quelm_lump_lines(travel.err), 1u) << travel.err;
    EXPECT_NE(travel.err.find("flight: transition lump: transition lump: data base 0xffff\n"), std::string::npos)
        << travel.err;

    const ProgramRun plain = play(40, {{"QZ_LEVEL", "1"}, {"QZ_SKIP_LOGOS", "1"}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(quelm_lump_lines(plain.err), 0u) << plain.err;
}

}  // namespace
}  // namespace qz::engine
