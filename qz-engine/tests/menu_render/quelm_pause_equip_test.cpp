// The pause menu's equip in the program: on the demo level whose menu grid
// names the Roridev (item 15), with items 15 and 11 given (11, the last, in
// hand), Cross on the grid equips 15 and the menu's close asks for it in the
// hero's hand; the game's next ticks swap 11 for it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

// The hand item and the held item of a tick line ("hand I:H T").
std::array<uint32_t, 2> quelm_pause_equip_hand(const std::string& tick) {
    const size_t at = tick.find("| hand ");
    if (at == std::string::npos) return {UINT32_MAX, UINT32_MAX};
    const size_t colon = tick.find(':', at);
    return {static_cast<uint32_t>(std::stoul(tick.substr(at + 7, colon - at - 7))),
            static_cast<uint32_t>(std::stoul(tick.substr(colon + 1)))};
}

TEST(QuelmPauseEquip, TheItemEquippedOnTheGridIsInTheHerosHandAfterTheClose) {
    const fs::path dir = test_support::fresh_dir("pause-equip");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.pause_grid_item = 15});
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"},     {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "220"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_PLAY_TRACE", "1"},     {"QZ_GIVE_ITEMS", "15,11"},
        // Open, up off the list onto the grid's cell, Cross, close.
        {"QZ_PLAY_SCRIPT", "20:press start,40:press up,50:press down,60:press cross,120:press start"}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::array<uint32_t, 2>> before, after;
    bool closed = false;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": menu closed, mode 0") != std::string::npos) closed = true;
        if (line.rfind("tick ", 0) == 0) (closed ? after : before).push_back(quelm_pause_equip_hand(line));
    }
    std::string shown;
    for (const auto& h : before) shown += fmt::format(" {}:{}", h[0], h[1]);
    shown += " |";
    for (const auto& h : after) shown += fmt::format(" {}:{}", h[0], h[1]);
    EXPECT_NE(run.out.find("menus: frame 120: equip requests (hand, feet, head, back) [15, none, none, none]\n"),
              std::string::npos)
        << run.out;
    ASSERT_GE(before.size(), 2u) << shown;
    ASSERT_FALSE(after.empty()) << shown;
    // Given both, the hero starts with the last (11) in hand.
    for (size_t k = 1; k < before.size(); ++k) EXPECT_EQ(before[k], (std::array<uint32_t, 2>{11, 11})) << shown;
    // After the close the next ticks take the request: 15 drawn within a
    // few ticks, and held from then on.
    size_t held = 0;
    while (held < after.size() && after[held][1] != 15) ++held;
    ASSERT_LT(held, after.size()) << shown;
    EXPECT_LT(held, 10u) << shown;
    for (size_t k = held; k < after.size(); ++k) EXPECT_EQ(after[k], (std::array<uint32_t, 2>{15, 15})) << shown;
}

}  // namespace
}  // namespace qz::engine
