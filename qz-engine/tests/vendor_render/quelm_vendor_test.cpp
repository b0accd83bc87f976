// The vendor renderer in the program itself: quelm on the demo folder sets
// the vendor's screens up once the level has started and says so once; on a
// folder whose gadget classes cannot be read it says why and the rest of
// the set-up, the game and the vendor's screen still come.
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

TEST(QuelmVendor, TheVendorScreensAreSetUpOnceALevelWithTheDemoLevelsGadgetClasses) {
    const fs::path dir = test_support::fresh_dir("vendor-setup");
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data);
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},          {"QZ_SETTINGS_FILE", "0"}, {"QZ_SAVE_DIR", "0"},
        {"QZ_PLAY_FLY", "1"},       {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", "20"},
        {"QZ_SCREENSHOT", (dir / "last.png").string()}};
    const test_support::ProgramRun run =
        test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    // The demo level's core holds three gadget classes and no FX texture 25.
    const std::string line = "vendor render: 3 gadget classes, glass FX (64, 64)\n";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("vendor render: ", at + 1), std::string::npos) << "once a level";
    EXPECT_EQ(run.err.find("vendor render: "), std::string::npos) << run.err;
}

// How many times `text` occurs in `in`.
size_t quelm_vendor_count(const std::string& in, const std::string& text) {
    size_t n = 0;
    for (size_t p = in.find(text); p != std::string::npos; p = in.find(text, p + 1)) ++n;
    return n;
}

// quelm on the demo folder with the vendor terminal, the hero west of it
// pressing Triangle every fourth frame from frame 20 (the first press opens
// the vendor's screen), the frame `shot` captured.
test_support::ProgramRun quelm_vendor_visit(const fs::path& dir, bool short_gadget_stream, uint64_t shot) {
    const fs::path data = dir / "data";
    test_support::write_demo_folder(data, {.terminal = true, .vendor_tables = true, .vendor_terminal = true,
                                           .short_gadget_stream = short_gadget_stream});
    std::string script;
    for (int t = 20; t < 200; t += 4) script += fmt::format("{}{}:press triangle", script.empty() ? "" : ",", t);
    const std::array<float, 3>& at = test_support::DemoLevel::kTerminalSpot;
    const std::map<std::string, std::string> env = {
        {"QZ_LEVEL", "1"},         {"QZ_SETTINGS_FILE", "0"},    {"QZ_SAVE_DIR", "0"},
        {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", fmt::format("{}", shot)},
        {"QZ_SCREENSHOT", (dir / "shot.png").string()},
        {"QZ_PLAY_TRACE", "1"},    {"QZ_PLAY_SCRIPT", script},   {"QZ_INTERACT_TRACE", "1"},
        {"QZ_HERO_AT", fmt::format("{},{},{},0", at[0] - 3.0f, at[1], at[2])}};
    return test_support::run_program(test_support::quelm_binary(), {"--data-dir", data.string()}, env, 120);
}

// The folder's first gadget entry is one byte short of its stream: the
// set-up says so once on standard error with the reader's reason, then sets
// the screens up with no gadget classes; the game runs its ticks and the
// vendor's screen still opens and runs. Nothing the demo vendor
// shows comes from a gadget class, so its open screen looks as it does
// with them.
TEST(QuelmVendor, WithoutGadgetClassesItSaysWhyAndTheRestStillComes) {
    constexpr uint64_t kOpenFrame = 70;
    const fs::path dir = test_support::fresh_dir("vendor-no-gadgets");
    const test_support::ProgramRun run = quelm_vendor_visit(dir, true, kOpenFrame);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said = "vendor render: no gadget classes (parsing gadget classes)\n";
    EXPECT_EQ(quelm_vendor_count(run.err, said), 1u) << run.err;
    EXPECT_EQ(quelm_vendor_count(run.err, "vendor render: "), 1u) << run.err;
    // The set-up goes on with an empty list.
    EXPECT_EQ(quelm_vendor_count(run.out, "vendor render: 0 gadget classes, glass FX (64, 64)\n"), 1u) << run.out;
    EXPECT_EQ(quelm_vendor_count(run.out, "vendor render: "), 1u);
    // The game runs its ticks up to the press, and the vendor's screen
    // opens and runs until the captured frame.
    EXPECT_NE(run.out.find("tick    19: state "), std::string::npos) << run.out.substr(0, 3000);
    const size_t open =
        run.out.find("interact: frame 20: OpenVendorMenu: mode 5, 1 entries [weapon 11], selection 0\n");
    ASSERT_NE(open, std::string::npos) << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 3000));
    const size_t idle = run.out.find("interact: frame 21: vendor substate 0 (t 0, ", open);
    ASSERT_NE(idle, std::string::npos) << run.out.substr(open, 3000);
    EXPECT_NE(run.out.find("interact: frame 64: vendor substate 1 (t 0, fade 0.00, pre-fade 0, world false, ", idle),
              std::string::npos)
        << run.out.substr(open, 3000);
    EXPECT_EQ(run.out.find(": VendorExit: "), std::string::npos);

    const fs::path whole_dir = test_support::fresh_dir("vendor-with-gadgets");
    const test_support::ProgramRun whole = quelm_vendor_visit(whole_dir, false, kOpenFrame);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.find("vendor render: "), std::string::npos) << whole.err;
    EXPECT_EQ(quelm_vendor_count(whole.out, "vendor render: 3 gadget classes, glass FX (64, 64)\n"), 1u);
    // The screen's steps come on the same frames with the gadget classes and
    // without them, and its frame looks the same.
    const auto steps = [](const std::string& out) {
        std::vector<std::string> lines;
        const std::string step = ": vendor substate ";
        for (size_t p = out.find(step); p != std::string::npos; p = out.find(step, p + 1)) {
            const size_t from = out.rfind("interact: frame ", p);
            lines.push_back(out.substr(from, out.find(')', p) + 1 - from));
        }
        return lines;
    };
    EXPECT_EQ(steps(run.out), steps(whole.out));
    auto shot = platform::read_png(dir / "shot.png");
    auto whole_shot = platform::read_png(whole_dir / "shot.png");
    ASSERT_TRUE(shot.ok() && whole_shot.ok());
    ASSERT_EQ(shot->pixels.size(), whole_shot->pixels.size());
    size_t differ = 0;
    for (size_t k = 0; k < shot->pixels.size(); ++k) differ += shot->pixels[k] != whole_shot->pixels[k];
    EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace qz::engine
