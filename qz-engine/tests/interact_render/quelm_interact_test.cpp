// The vendor and character interaction in the program itself: quelm on the
// demo folder whose level overlay holds the vendor's tables finds them once,
// when the game first runs, under a play script with its trace on.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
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
    // Then the joint lists: the demo level has neither the vendor machine's
    // class nor the pop-up's.
    const size_t next = run.out.find('\n', at) + 1;
    EXPECT_EQ(run.out.substr(next, run.out.find('\n', next) + 1 - next),
              "interact: vendor joint lists 0, popup joint lists 0\n");
    EXPECT_NE(run.err.find("interact: no salesman (moby class 12 is not in the level)\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("interact: no vendor ("), std::string::npos) << run.err;
    // The set-up runs in the menus' first run after the first game tick.
    const size_t first_tick = run.out.find("tick     0: state ");
    ASSERT_NE(first_tick, std::string::npos) << run.out;
    EXPECT_LT(first_tick, at);
    EXPECT_NE(run.out.find("tick    29: state ", at), std::string::npos) << run.out;
}

// The hero stands on foot just west of the vendor terminal, facing it, and
// presses Triangle until the terminal, awake, takes the press: its use opens
// the vendor on it (mode 5) in the menus' run after that tick, and the
// vendor's screen runs until a later press leaves it, handing the hero back
// in front of the terminal. The terminal's opening sound and the screen's
// sounds are its class sounds (the audio trace shows them).
TEST(QuelmInteract, UsingTheVendorTerminalOpensTheVendorMenu) {
    const fs::path dir = test_support::fresh_dir("interact-terminal");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.sound = true, .terminal = true, .vendor_tables = true, .vendor_terminal = true});
    std::string script;
    for (int t = 20; t < 200; t += 4) script += fmt::format("{}{}:press triangle", script.empty() ? "" : ",", t);
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"},     {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "220"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_PLAY_TRACE", "1"},     {"QZ_PLAY_SCRIPT", script},   {"QZ_INTERACT_TRACE", "1"},
        {"QZ_AUDIO_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    // The terminal's class holds three joint lists; the level no pop-up.
    EXPECT_NE(run.out.find("interact: vendor joint lists 3, popup joint lists 0\n"), std::string::npos) << run.out;
    // The terminal is the level's last moby but its hologram; its use hands
    // it over, and the vendor opens on it at once, in the same run.
    const size_t hand_off = run.out.find("hand-off OpenVendor { vendor: Some(");
    ASSERT_NE(hand_off, std::string::npos) << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 3000))
                                           << run.err;
    const size_t line = run.out.rfind("interact: frame ", hand_off);
    ASSERT_NE(line, std::string::npos);
    const std::string frame = run.out.substr(line, run.out.find(':', line + 16) + 1 - line);
    const size_t end = run.out.find('\n', hand_off) + 1;
    EXPECT_EQ(run.out.substr(end, run.out.find('\n', end) + 1 - end),
              frame + " OpenVendorMenu: mode 5, 1 entries [weapon 11], selection 0\n")
        << run.out.substr(line, 400);
    EXPECT_EQ(run.out.find("hand-off OpenVendor", hand_off + 1), std::string::npos) << "once";
    // Mode 5 runs the vendor's screen from the next run on, and a later
    // press of Triangle leaves it.
    const size_t idle = run.out.find("vendor substate 0 (t 0, ", end);
    ASSERT_NE(idle, std::string::npos) << run.out.substr(line, 3000);
    EXPECT_NE(run.out.find("vendor substate 1 (", idle), std::string::npos) << run.out.substr(line, 3000);
    const size_t exit = run.out.find(": VendorExit: mode 0 (bolts 250, ammo [0, 0, 0, 0, 0, 0, 0, 0, 0, 0])\n", idle);
    ASSERT_NE(exit, std::string::npos) << run.out.substr(line, 3000);
    // Each run of the screen carries its own frame number: the first is the
    // opening's next, the exit's a later one.
    const auto frame_of = [&](size_t at) {
        const size_t from = run.out.rfind("interact: frame ", at) + 16;
        return std::stoull(run.out.substr(from, run.out.find(':', from) - from));
    };
    EXPECT_EQ(frame_of(idle), frame_of(hand_off) + 1);
    EXPECT_GT(frame_of(exit), frame_of(idle) + 30) << run.out.substr(line, 3000);
    // The vendor's sounds are the terminal's class sounds (class 11, no
    // flags): its opening sound 3, then each list the screen prints, in order.
    std::vector<std::string> printed = {"3"}, played;
    for (size_t p = run.out.find(": vendor sounds [", line); p != std::string::npos;
         p = run.out.find(": vendor sounds [", p + 1)) {
        const size_t from = p + 17, to = run.out.find(']', from);
        for (size_t q = from; q < to;) {
            const size_t comma = std::min(run.out.find(',', q), to);
            printed.push_back(run.out.substr(q, comma - q));
            q = comma + 2;
        }
    }
    const std::string heard = " of class 11 (moby), flags 0x0 -> slot ";
    for (size_t p = run.out.find(heard, line); p != std::string::npos; p = run.out.find(heard, p + 1)) {
        const size_t from = run.out.rfind("class sound ", p) + 12;
        played.push_back(run.out.substr(from, p - from));
    }
    EXPECT_GE(printed.size(), 3u) << run.out.substr(line, 3000);
    EXPECT_EQ(played, printed) << run.out.substr(line, 3000);
    // The next tick has the hero out of the cut-scene state, 3.5 units past
    // the terminal along its first axis, facing back to it.
    const size_t tick = run.out.find("\ntick ", exit);
    ASSERT_NE(tick, std::string::npos);
    const std::string spot = fmt::format("state 0x00 pos [{:.4f}, {:.4f}, {:.4f}] yaw -3.1416 ", at[0] + 3.5f, at[1], at[2]);
    EXPECT_NE(run.out.substr(tick, run.out.find('\n', tick + 1) - tick).find(spot), std::string::npos)
        << run.out.substr(tick, 200);
}


// With the salesman's class in the level and his sequences in vendor.bin,
// the set-up finds him (and the pop-up's class); once the terminal is used his frame times carry him
// to his talk thresholds, and he speaks his greeting from its file while the
// screen runs (started on the scene voice, which the audio trace shows).
// Two runs say the same lines on the same frames.
TEST(QuelmInteract, TheSalesmanSpeaksOnTheVendorScreen) {
    const auto run_once = [](const char* name) {
        const fs::path dir = test_support::fresh_dir(name);
        const fs::path data = dir / "data";
        test_support::write_demo_folder(
            data, {.sound = true, .terminal = true, .vendor_tables = true, .vendor_terminal = true,
                   .vendor_salesman = true});
        // The terminal, awake by then, takes the first press; the screen is
        // then left open.
        const std::string script = "20:press triangle";
        const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
        const std::map<std::string, std::string> env = {
            {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"},     {"QZ_SAVE_DIR", "0"},
            {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "360"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
            {"QZ_PLAY_TRACE", "1"},     {"QZ_PLAY_SCRIPT", script},   {"QZ_INTERACT_TRACE", "1"},
            {"QZ_AUDIO_TRACE", "1"},
            {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
        return test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    };
    const auto spoken = [](const std::string& out) {
        std::vector<std::string> lines;
        for (size_t p = out.find(": salesman line "); p != std::string::npos; p = out.find(": salesman line ", p + 1)) {
            const size_t from = out.rfind("interact: frame ", p);
            lines.push_back(out.substr(from, out.find('\n', p) - from));
        }
        return lines;
    };
    const test_support::ProgramRun run = run_once("interact-salesman-a");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string tables = "interact: vendor tables: ";
    const size_t at = run.out.find(tables);
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    const std::string tables_line = run.out.substr(at, run.out.find('\n', at) + 1 - at);
    EXPECT_NE(tables_line.find(", salesman true, popup true\n"), std::string::npos) << tables_line;
    // The terminal's three joint lists; the pop-up's class has none.
    EXPECT_NE(run.out.find("interact: vendor joint lists 3, popup joint lists 0\n", at), std::string::npos);
    EXPECT_EQ(run.err.find("interact: no salesman ("), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("interact: salesman line "), std::string::npos) << run.err;
    // He speaks only once the vendor is open: his greeting (line 10000, the
    // first variant's) from its file, when his talking sequence, begun after
    // the eight frames of its opening, reaches the first threshold (100
    // frames); then nothing more before the run ends (the idle chatter waits
    // 601 steps).
    const size_t open = run.out.find(" OpenVendorMenu: mode 5, ");
    ASSERT_NE(open, std::string::npos) << run.err;
    const std::vector<std::string> lines = spoken(run.out);
    ASSERT_EQ(lines, std::vector<std::string>{"interact: frame 193: salesman line 10000 (vendor_audio 000)"})
        << run.out.substr(open, 4000) << run.err;
    EXPECT_GT(run.out.find(": salesman line "), open);
    const test_support::ProgramRun again = run_once("interact-salesman-b");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(spoken(again.out), lines);
}

// The vendor screen opens out of black: the frames around the terminal's
// use show the level, then the screen's first runs are black and the next
// two lighten back to the level, which the rest of the visit shows.
TEST(QuelmInteract, TheVendorScreenOpensOutOfBlack) {
    const fs::path dir = test_support::fresh_dir("interact-fade");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.terminal = true, .vendor_tables = true, .vendor_terminal = true});
    std::string script;
    for (int t = 20; t < 200; t += 4) script += fmt::format("{}{}:press triangle", script.empty() ? "" : ",", t);
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    constexpr uint64_t kLast = 90;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},         {"QZ_SETTINGS_FILE", "0"},  {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"}, {"QZ_DUMP_FRAMES", fmt::format("1..={}", kLast)},
        {"QZ_DUMP_DIR", (dir / "frames").string()},
        {"QZ_PLAY_SCRIPT", script}, {"QZ_INTERACT_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" OpenVendorMenu: mode 5, "), std::string::npos) << run.out.substr(0, 4000);
    // Each frame's mean over its channels, and whether any value is lit.
    std::vector<double> mean;
    std::vector<bool> lit;
    for (uint64_t f = 1; f <= kLast; ++f) {
        auto png = platform::read_png(dir / "frames" / fmt::format("frame_{:05}.png", f));
        ASSERT_TRUE(png.ok()) << f;
        uint64_t sum = 0;
        bool any = false;
        for (uint8_t v : png->pixels) {
            sum += v;
            any = any || v > 8;
        }
        mean.push_back(double(sum) / double(png->pixels.size()));
        lit.push_back(any);
    }
    const auto first_black = std::find(lit.begin(), lit.end(), false);
    ASSERT_NE(first_black, lit.end()) << "no black frame";
    const size_t b = size_t(first_black - lit.begin());
    ASSERT_GT(b, 5u) << "the level shows before the terminal is used";
    ASSERT_LT(b + 10, mean.size());
    const double level = mean[b - 1];
    EXPECT_GT(level, 50.0);
    // Four black runs while the menu waits, then fades 0.66 and 0.32, then
    // the level again.
    for (size_t k = b; k < b + 4; ++k) EXPECT_FALSE(lit[k]) << "frame " << k + 1;
    EXPECT_NEAR(mean[b + 4] / level, 1.0 - 84.0 / 128.0, 0.05);
    EXPECT_NEAR(mean[b + 5] / level, 1.0 - 40.0 / 128.0, 0.05);
    for (size_t k = b + 6; k < mean.size(); ++k) EXPECT_NEAR(mean[k] / level, 1.0, 0.05) << "frame " << k + 1;
    for (size_t k = 0; k < b; ++k) EXPECT_NEAR(mean[k] / level, 1.0, 0.05) << "frame " << k + 1;
}

// While the vendor screen holds the game tick the sound goes on: the
// screen's runs mix the menus' sound while its running substate holds the
// tick, from the opening until a second press of Triangle leaves, and the
// game's own ticks take the sound over again when the screen lets them run.
TEST(QuelmInteract, TheVendorScreenKeepsTheSoundGoing) {
    const fs::path dir = test_support::fresh_dir("interact-sound");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.sound = true, .terminal = true, .vendor_tables = true, .vendor_terminal = true});
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"},     {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "300"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        {"QZ_PLAY_TRACE", "1"},     {"QZ_PLAY_SCRIPT", "20:press triangle,160:press triangle"},
        {"QZ_INTERACT_TRACE", "1"}, {"QZ_AUDIO_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t open = run.out.find(" OpenVendorMenu: mode 5, ");
    ASSERT_NE(open, std::string::npos) << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 3000));
    const std::string held = ": the menus mix (the game tick held)\n";
    EXPECT_EQ(run.out.find(held), run.out.find(held, open)) << "no menus' mix before the vendor opens";
    const size_t running = run.out.find(": vendor substate 1 (", open);
    const size_t leaving = run.out.find(": vendor substate 2 (", open);
    const size_t exit = run.out.find(": VendorExit: mode 0 ", open);
    ASSERT_NE(running, std::string::npos) << run.out.substr(open, 4000);
    ASSERT_NE(leaving, std::string::npos) << run.out.substr(open, 4000);
    ASSERT_NE(exit, std::string::npos) << run.out.substr(open, 4000);
    // The stretch the running screen holds the tick is mixed by the menus
    // throughout: one mix starts at its first run and lasts until the
    // leaving screen lets the tick run again.
    const auto frame_at = [&](size_t p) {
        const size_t from = run.out.rfind("interact: frame ", p) + 16;
        return std::stoull(run.out.substr(from, run.out.find(':', from) - from));
    };
    const std::string over = ": the menus' mix over after ";
    uint64_t longest = 0;
    for (size_t p = run.out.find(over, open); p != std::string::npos && p < exit; p = run.out.find(over, p + 1)) {
        const size_t from = p + over.size();
        longest = std::max<uint64_t>(longest, std::stoull(run.out.substr(from, run.out.find(' ', from) - from)));
    }
    EXPECT_GE(longest + 2, frame_at(leaving) - frame_at(running)) << run.out.substr(running, 6000);
    EXPECT_GT(frame_at(leaving), frame_at(running) + 60);
    EXPECT_EQ(run.out.find(held, exit), std::string::npos) << "none after the close";
}

}  // namespace
}  // namespace qz::engine
