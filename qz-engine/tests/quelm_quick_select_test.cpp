// The quick-select ring in the program, on a demo level that holds the
// ring's tables: Triangle opens it, it stays open and is drawn while
// Triangle is held, the stick chooses a slot and the release commits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

struct QuelmQuickSelect : ::testing::Test {
    fs::path dir = fresh_dir(std::string("quick-select-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    ProgramRun play(uint64_t frames, const std::string& script, const std::string& picture,
                    const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"},          {"QZ_PLAY_TRACE", "1"},
            {"QZ_CAM", "64,64,300,64,64.1,1000"}, {"QZ_PLAY_FLY", "1"}, {"QZ_ASPECT", "4:3"},
            {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", std::to_string(frames)},
            {"QZ_SCREENSHOT", (dir / picture).string()}, {"QZ_PLAY_SCRIPT", script}};
        for (const auto& [k, v] : extra) env[k] = v;
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    }
};

// The share of pixels of the box [x0, x1) x [y0, y1) that differ between
// two pictures of one size (1 when they cannot be compared).
double quick_select_changed(const platform::PngPicture& a, const platform::PngPicture& b, uint32_t x0, uint32_t x1,
                            uint32_t y0, uint32_t y1) {
    return double(test_support::box_pixels_changed(a, b, x0, x1, y0, y1)) / double(uint64_t{x1 - x0} * (y1 - y0));
}

std::vector<std::string> quick_select_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = out.find("menus: frame "); at != std::string::npos; at = out.find("menus: frame ", at + 1))
        lines.push_back(out.substr(at, out.find('\n', at) - at));
    return lines;
}

// With the level's ring tables Triangle opens a ring that opens over eight
// frames and stays open while Triangle is held: the stick held up chooses
// slot 0 (the start item 10), and the release at frame 51 commits it; the
// ring then closes over its eight frames (closed on frame 58). While it is
// held the ring is drawn: its background (four mirrored quarters, left of
// the centre on this layout) covers its box and the highlight the chosen
// slot, which the same run without Triangle leaves as the sky; once closed
// the box is the sky again.
TEST_F(QuelmQuickSelect, TriangleHeldShowsTheRingAndTheReleaseCommitsTheChosenSlot) {
    write_demo_folder(data, {.menu_art = true, .quick_select_ring = true});
    const std::string held = "30-50:press triangle, 36-50:stick 0 -127", plain = "36-50:stick 0 -127";
    const ProgramRun run = play(45, held, "held.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("menus: quick select ready (neighbour table 8)"), std::string::npos) << run.out;
    ASSERT_EQ(play(45, plain, "plain.png").status, 0);
    const ProgramRun closed = play(62, held, "closed.png");
    ASSERT_EQ(closed.status, 0) << closed.err;
    ASSERT_EQ(play(62, plain, "plain-late.png").status, 0);
    const std::string tail = " (0x141408 = 10; the hand swap FUN_002307e0 runs in hero/items)";
    EXPECT_EQ(quick_select_lines(closed.out),
              (std::vector<std::string>{"menus: frame 30: quick select opened (slots [10, 0, 0, 0, 0, 0, 0, 0])",
                                        "menus: frame 58: quick select closed, selection 0 \u2192 hand request 10" + tail}))
        << closed.out;
    EXPECT_EQ(quick_select_lines(run.out),
              (std::vector<std::string>{"menus: frame 30: quick select opened (slots [10, 0, 0, 0, 0, 0, 0, 0])"}))
        << "open while held: " << run.out;

    std::map<std::string, platform::PngPicture> pictures;
    for (const char* name : {"held.png", "plain.png", "closed.png", "plain-late.png"}) {
        auto png = platform::read_png(dir / name);
        ASSERT_TRUE(png.ok()) << name;
        pictures[name] = std::move(png.value());
    }
    // The background's box on the 555 x 416 picture, inside its edges.
    constexpr uint32_t x0 = 30, x1 = 230, y0 = 136, y1 = 280;
    EXPECT_GT(quick_select_changed(pictures["held.png"], pictures["plain.png"], x0, x1, y0, y1), 0.9);
    EXPECT_LT(quick_select_changed(pictures["closed.png"], pictures["plain-late.png"], x0, x1, y0, y1), 0.01);
    // The chosen slot's highlight (38 x 38 about slot 0, up from the centre).
    EXPECT_GT(quick_select_changed(pictures["held.png"], pictures["plain.png"], 264, 292, 124, 152), 0.9);
    // The sky right of the ring's texts is the same with and without it.
    EXPECT_LT(quick_select_changed(pictures["held.png"], pictures["plain.png"], 450, 550, 300, 410), 0.01);
}

// Given the drones at start without their launch (nothing equipped), the
// drone device takes the ring's second slot. Triangle with Up then Right
// chooses it, and the release at frame 51 asks the next tick to launch the
// squad: six drones circle from tick 52 on, the hero's hand as it was. The
// same ring closed over an empty slot launches nothing.
TEST_F(QuelmQuickSelect, TheDroneDeviceChosenOnTheRingLaunchesTheSquad) {
    write_demo_folder(data, {.drones = true, .menu_art = true, .quick_select_ring = true});
    const std::map<std::string, std::string> given = {{"QZ_GIVE_ITEMS", std::to_string(DemoLevel::kDronesItem)},
                                                      {"QZ_GIVE_ITEMS_EQUIP", "0"}};
    const ProgramRun run = play(80, "30-50:press triangle,36:press up,40:press right", "drones.png", given);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = quick_select_lines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "menus: frame 30: quick select opened (slots [10, 24, 0, 0, 0, 0, 0, 0])");
    EXPECT_EQ(lines[1], "menus: frame 51: quick select: drone launch requested");
    EXPECT_NE(run.out.find("menus: frame 58: quick select closed, selection 1 \u2192 hand request 0 "),
              std::string::npos)
        << run.out;
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run.out);
    ASSERT_GT(ticks.size(), 70u) << run.err;
    const auto hand_of = [](const PlayTraceTick& t) {
        const size_t at = t.line.find("| hand ");
        return at == std::string::npos ? std::string() : t.line.substr(at, t.line.find(' ', at + 7) - at);
    };
    const std::string hand = hand_of(ticks.front());
    ASSERT_FALSE(hand.empty()) << ticks.front().line;
    for (const PlayTraceTick& t : ticks) {
        EXPECT_EQ(hand_of(t), hand) << "the hand stays: " << t.line;
        unsigned count = 0, state = 0, squad = 0;
        std::array<float, 3> p{};
        const bool drones = scan_after(t.line, " drones ", "%u at [%f, %f, %f] st %u squad %u", &count, &p[0], &p[1],
                                       &p[2], &state, &squad);
        if (t.tick < 52) {
            EXPECT_FALSE(drones) << t.line;
        } else {
            ASSERT_TRUE(drones) << t.line;
            EXPECT_EQ(count, 6u) << t.line;
            EXPECT_EQ(squad, 6u) << t.line;
            EXPECT_EQ(state, 2u) << t.line;
        }
    }

    const ProgramRun empty = play(80, "30-50:press triangle,36:press right", "empty.png", given);
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(empty.out.find("menus: frame 58: quick select closed, selection 2 \u2192 hand request none "),
              std::string::npos)
        << empty.out;
    EXPECT_EQ(empty.out.find("drone launch requested"), std::string::npos) << empty.out;
    EXPECT_EQ(empty.out.find(" drones "), std::string::npos) << empty.out;
}

}  // namespace
}  // namespace qz::engine
