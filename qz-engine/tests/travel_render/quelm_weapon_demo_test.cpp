// The vendor's weapon demonstration in the program: the hero uses the vendor
// terminal on the demo level, buys the terminal's weapon and leaves the
// screen; the vendor's exit starts the weapon's demo scene, which plays to
// its end and gives the hero back to the game.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

test_support::ProgramRun quelm_weapon_demo_run(const fs::path& dir, const std::string& script,
                                               bool scene_file = true, bool stream_file = true) {
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.terminal = true, .vendor_tables = true, .vendor_terminal = true,
                                           .vendor_demo_scene = true});
    if (!scene_file)
        fs::remove(data / fmt::format("global/unknown_1530/{:03}.bin", test_support::kDemoWeaponDemoScene));
    if (!stream_file)
        fs::remove(data / fmt::format("global/vendor_audio/{:03}.bin", test_support::kDemoWeaponDemoStream));
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"},     {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "400"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_PLAY_TRACE", "1"},     {"QZ_PLAY_SCRIPT", script},   {"QZ_INTERACT_TRACE", "1"},
        {"QZ_TRAVEL_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    return test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
}

// The lines the vendor screen and travel print, in order, and the play
// trace's tick lines.
struct WeaponDemoLines {
    std::vector<std::string> said, ticks;
};

WeaponDemoLines quelm_weapon_demo_lines(const std::string& out) {
    WeaponDemoLines r;
    size_t p = 0;
    while (p < out.size()) {
        const size_t e = std::min(out.find('\n', p), out.size());
        std::string l = out.substr(p, e - p);
        // The screen's lines end with the wall-clock time since the press.
        if (const size_t ms = l.find(" ms after "); ms != std::string::npos) l.resize(l.rfind(' ', ms - 1));
        if (l.rfind("tick ", 0) == 0) r.ticks.push_back(l);
        if (l.rfind("travel: ", 0) == 0 || l.rfind("interact: frame ", 0) == 0) r.said.push_back(l);
        p = e + 1;
    }
    return r;
}

uint64_t quelm_weapon_demo_frame(const std::string& line) {
    const size_t from = line.find("frame ") + 6;
    return std::stoull(line.substr(from, line.find(':', from) - from));
}

// The hero uses the vendor terminal (Triangle), picks its weapon (Cross) and
// buys it (Cross), then leaves (Triangle): the vendor's exit starts the
// weapon's demo scene in the terminal's frame instead of closing; the demo
// runs the game tick through its start's fade and its 30-tick scene, its
// end closes the screen and the hero is handed back in front of the
// terminal. Two runs alike.
TEST(QuelmWeaponDemo, TheVendorsExitPlaysTheBoughtWeaponsDemoAndReturns) {
    const std::string script = "20:press triangle,80:press cross,100:press cross,160:press triangle";
    std::vector<WeaponDemoLines> runs;
    for (int k = 0; k < 2; ++k) {
        const fs::path dir = test_support::fresh_dir(fmt::format("weapon-demo-{}", k));
        const test_support::ProgramRun run = quelm_weapon_demo_run(dir, script);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("no scene: the vendor exits"), std::string::npos) << run.err;
        // The demo's sound stream is read from the data folder.
        EXPECT_EQ(run.err.find("no vendor audio stream"), std::string::npos) << run.err;
        runs.push_back(quelm_weapon_demo_lines(run.out));
        const std::vector<std::string>& said = runs.back().said;
        const auto find = [&](const std::string& part, size_t from) {
            for (size_t i = from; i < said.size(); ++i)
                if (said[i].find(part) != std::string::npos) return i;
            return said.size();
        };
        const size_t bought = find(": purchase item 11 (weapon) for ", 0);
        ASSERT_LT(bought, said.size()) << run.out;
        const size_t start = find(": VendorStartWeaponDemo: item 11 scene unknown_1530[31], stream 10036", bought);
        ASSERT_LT(start, said.size()) << run.out;
        // The vendor terminal is the moby the interaction opened the vendor on.
        const size_t opened = find("hand-off OpenVendor { vendor: Some(", 0);
        ASSERT_LT(opened, bought);
        const std::string& o = said[opened];
        const size_t v = o.find("Some(") + 5;
        const std::string vendor = o.substr(v, o.find(')', v) - v);
        EXPECT_LT(find("travel: VendorStartWeaponDemo: the demo scene unknown_1530[31] in moby " + vendor +
                           "'s frame",
                       bought),
                  said.size())
            << run.out;
        // The screen waits behind the demo (substate 3), not closing.
        const size_t waits = find(": vendor substate 3 (", start);
        ASSERT_LT(waits, said.size()) << run.out;
        EXPECT_EQ(find(": VendorExit: ", bought), find(": VendorExit: ", waits)) << "no exit before the demo";
        const size_t ended = find(": the weapon demo ended", start);
        ASSERT_LT(ended, said.size()) << run.out;
        const size_t exit = find(": VendorExit: mode 0 ", ended);
        ASSERT_LT(exit, said.size()) << run.out;
        // The price stays paid although the game ticks ran while the screen
        // was open: the exit's count is the purchase's "→" count.
        const std::string& paid = said[bought];
        const size_t arrow = paid.find("\u2192 ");
        ASSERT_NE(arrow, std::string::npos) << paid;
        const std::string after = paid.substr(arrow + 4, paid.find(',', arrow) - arrow - 4);
        EXPECT_NE(said[exit].find("(bolts " + after + ","), std::string::npos) << paid << "\n" << said[exit];
        // The start's 4-tick fade and the scene's 30 ticks lie between.
        EXPECT_GE(quelm_weapon_demo_frame(said[exit]), quelm_weapon_demo_frame(said[start]) + 34);
        // The demo asks for the game tick at each of its steps (the screen
        // alone runs about one in two frames): the trace prints a tick for
        // each of the scene's 30 steps.
        const size_t from = run.out.find(": VendorStartWeaponDemo: item 11 ");
        const size_t to = run.out.find(": the weapon demo ended", from);
        size_t ticks = 0;
        for (size_t p = run.out.find("\ntick ", from); p < to; p = run.out.find("\ntick ", p + 1)) ++ticks;
        EXPECT_GE(ticks, 30u);
        // Back in play: the hero out of the cut-scene state, 3.5 units past
        // the terminal along its first axis, facing back to it.
        const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
        const std::string spot =
            fmt::format("state 0x00 pos [{:.4f}, {:.4f}, {:.4f}] yaw -3.1416 ", at[0] + 3.5f, at[1], at[2]);
        const size_t tail = run.out.find("VendorExit");
        const size_t tick = run.out.find("\ntick ", tail);
        ASSERT_NE(tick, std::string::npos);
        EXPECT_NE(run.out.substr(tick, run.out.find('\n', tick + 1) - tick).find(spot), std::string::npos)
            << run.out.substr(tick, 200);
    }
    EXPECT_EQ(runs[0].said, runs[1].said);
    EXPECT_EQ(runs[0].ticks, runs[1].ticks);
}

// The hand item and the held item of a tick line ("hand I:H T").
std::array<uint32_t, 2> quelm_weapon_demo_hand(const std::string& tick) {
    const size_t at = tick.find("| hand ");
    if (at == std::string::npos) return {UINT32_MAX, UINT32_MAX};
    const size_t colon = tick.find(':', at);
    return {static_cast<uint32_t>(std::stoul(tick.substr(at + 7, colon - at - 7))),
            static_cast<uint32_t>(std::stoul(tick.substr(colon + 1)))};
}

// The weapon bought and demonstrated is asked for in the hero's hand: up to
// the purchase the trace never shows it, the wrench (8) is held; once the
// screen has closed, the hero swaps the wrench for the bought weapon (11)
// within a few ticks and holds it from then on.
TEST(QuelmWeaponDemo, TheBoughtWeaponIsInTheHerosHandAfterTheDemo) {
    const fs::path dir = test_support::fresh_dir("weapon-demo-hand");
    const test_support::ProgramRun run =
        quelm_weapon_demo_run(dir, "20:press triangle,80:press cross,100:press cross,160:press triangle");
    ASSERT_EQ(run.status, 0) << run.err;
    // The tick lines before the purchase and after the screen's close.
    std::vector<std::array<uint32_t, 2>> before, after;
    int part = 0;  // 0 before the purchase, 1 the screen, 2 after its close
    for (size_t p = 0; p < run.out.size();) {
        const size_t e = std::min(run.out.find('\n', p), run.out.size());
        const std::string line = run.out.substr(p, e - p);
        p = e + 1;
        if (line.find(": purchase item 11 (weapon) for ") != std::string::npos) part = 1;
        if (part == 1 && line.find(": VendorExit: mode 0 ") != std::string::npos) part = 2;
        if (line.rfind("tick ", 0) != 0 || part == 1) continue;
        (part == 0 ? before : after).push_back(quelm_weapon_demo_hand(line));
    }
    std::string shown;
    for (const auto& h : before) shown += fmt::format(" {}:{}", h[0], h[1]);
    shown += " |";
    for (const auto& h : after) shown += fmt::format(" {}:{}", h[0], h[1]);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const auto& h : before) EXPECT_TRUE(h[0] != 11 && h[1] != 11) << shown;
    EXPECT_EQ(before.back()[1], 8u) << "the wrench in hand" << shown;
    // The swap takes its ticks: the wrench is put away, then the weapon drawn.
    size_t held = 0;
    while (held < after.size() && after[held][1] != 11) ++held;
    ASSERT_LT(held, after.size()) << shown;
    EXPECT_LT(held, 10u) << shown;
    for (size_t k = held; k < after.size(); ++k) EXPECT_EQ(after[k], (std::array<uint32_t, 2>{11, 11})) << shown;
}

// Without the demo's sound stream the demo names the file it could not read
// and plays to its end all the same.
TEST(QuelmWeaponDemo, AMissingStreamIsNamedAndTheDemoPlaysOn) {
    const fs::path dir = test_support::fresh_dir("weapon-demo-silent");
    const test_support::ProgramRun run = quelm_weapon_demo_run(
        dir, "20:press triangle,80:press cross,100:press cross,160:press triangle", true, false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("travel: no vendor audio stream 36: reading "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("global/vendor_audio/036.bin"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("the weapon demo ended"), std::string::npos) << run.out;
}

// Without the demo's scene file the request names the file it could not
// read and the vendor leaves at once, in the next frame.
TEST(QuelmWeaponDemo, AMissingSceneFileIsNamedAndTheVendorExits) {
    const fs::path dir = test_support::fresh_dir("weapon-demo-missing");
    const test_support::ProgramRun run =
        quelm_weapon_demo_run(dir, "20:press triangle,80:press cross,100:press cross,160:press triangle", false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("travel: weapon demo 31: reading "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("global/unknown_1530/031.bin: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("travel: weapon demo 31: no scene: the vendor exits\n"), std::string::npos) << run.err;
    const std::vector<std::string> said = quelm_weapon_demo_lines(run.out).said;
    size_t start = said.size(), exit = said.size();
    for (size_t i = 0; i < said.size(); ++i) {
        if (said[i].find(": VendorStartWeaponDemo: item 11 ") != std::string::npos) start = i;
        if (said[i].find(": VendorExit: mode 0 ") != std::string::npos) exit = i;
    }
    ASSERT_LT(start, said.size()) << run.out;
    ASSERT_LT(exit, said.size()) << run.out;
    EXPECT_EQ(quelm_weapon_demo_frame(said[exit]), quelm_weapon_demo_frame(said[start]) + 1);
    EXPECT_EQ(run.out.find("the weapon demo ended"), std::string::npos);
}

}  // namespace
}  // namespace qz::engine
