// The level-6 escape controller in the program: quelm on the demo folder
// that holds it beside the flame guard it waits for, the hero placed within
// the guard's reach. The guard leaves its stand to breathe fire at him and
// comes back to it; the controller then starts its escape, its flight of no
// path ends at once, and its three-minute countdown runs: the play trace
// shows the frames left fall by one a tick and the frame's countdown text
// read them as minutes, seconds and tenths, and the picture shows the
// text's box and its eight characters (the demo font's glyphs are solid
// cells) at the bottom middle of the screen, where the same run without
// the controller leaves the sky.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct EscapeTraced {
    uint32_t state = 0;
    int32_t left = 0;
    std::string countdown;
};

// The trace's escape text (" escape st S left N countdown [T]").
std::optional<EscapeTraced> escape_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" escape st ");
    if (at == std::string::npos) return std::nullopt;
    EscapeTraced e;
    int n = 0;
    if (std::sscanf(t.line.c_str() + at, " escape st %u left %d countdown [%n", &e.state, &e.left, &n) != 2 || n == 0)
        return std::nullopt;
    const size_t open = at + size_t(n), close = t.line.find(']', open);
    if (close == std::string::npos) return std::nullopt;
    e.countdown = t.line.substr(open, close - open);
    return e;
}

// Frames as the countdown reads them at 60 a second: "0M:SS:T".
std::string clock_of(int32_t frames) {
    return fmt::format("0{}:{}{}:{}", frames / 3600, frames % 3600 / 600, frames % 600 / 60, frames % 60 / 6);
}

// The hero four units east of the guard's post, within its reach.
void near_the_guard(std::map<std::string, std::string>& env) {
    env["QZ_HERO_AT"] = fmt::format("{},{},{}", D::kFireGuardSpot[0] + 4.0f, D::kFireGuardSpot[1], D::kFloorHeight);
}

// Once the guard has turned to him, he walks away east, out of its reach.
constexpr const char* kEscapeWalkAway = "30-150:stick 0 -127";

struct QuelmDemoEscape : GivenItemTest {
    QuelmDemoEscape() : GivenItemTest("demo-escape-", {.fire_guard = true, .escape = true}) {}
};

// Pixels of the countdown's region (the middle third of the width, the
// bottom quarter of the height; with `region` false, those outside it)
// brighter in `lit` than in `dark` by more than 40 in some channel.
size_t escape_lit_pixels(const platform::PngPicture& lit, const platform::PngPicture& dark, bool region) {
    EXPECT_EQ(lit.width, dark.width);
    EXPECT_EQ(lit.height, dark.height);
    if (lit.pixels.size() != dark.pixels.size() || lit.width == 0) return 0;
    size_t n = 0;
    for (size_t p = 0; p < size_t(lit.width) * lit.height; ++p) {
        const size_t x = p % lit.width, y = p / lit.width;
        const bool inside = 3 * x >= lit.width && 3 * x < 2 * size_t(lit.width) && 4 * y >= 3 * size_t(lit.height);
        if (inside != region) continue;
        for (size_t k = 0; k < 3; ++k)
            if (int(lit.pixels[p * lit.channels + k]) > int(dark.pixels[p * dark.channels + k]) + 40) {
                ++n;
                break;
            }
    }
    return n;
}

// The controller is armed once the guard has left its stand (it turns to
// the hero at once), starts its escape once the guard is back at it after
// the hero has walked away, and from the flight's one tick counts down from
// 10800 frames, one a tick; every countdown tick's text reads the frames
// left. Two runs agree; the digests are pinned. The last picture has the
// countdown's characters lit at the bottom middle, where the run without
// the controller shows the sky, and nothing else differs.
TEST_F(QuelmDemoEscape, TheCountdownRunsAndItsDigitsAreDrawn) {
    const uint64_t frames = 420;
    const TracedRun run = run_traced(data, dir, frames, kEscapeWalkAway, near_the_guard);
    const std::vector<PlayTraceTick>& ticks = run.ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<EscapeTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<EscapeTraced> e = escape_of(t);
        ASSERT_TRUE(e.has_value()) << t.line;
        seen.push_back(*e);
    }
    const auto counting = std::find_if(seen.begin(), seen.end(), [](const EscapeTraced& e) { return e.state == 4; });
    ASSERT_NE(counting, seen.end()) << "no countdown: " << ticks.back().line;
    const size_t c = size_t(counting - seen.begin());
    ASSERT_GT(c, 2u) << ticks[c].line;
    for (size_t k = 0; k + 1 < c; ++k) {
        EXPECT_LT(seen[k].state, 3u) << ticks[k].line;
        EXPECT_EQ(seen[k].countdown, "") << ticks[k].line;
        EXPECT_EQ(seen[k].left, 0) << ticks[k].line;
    }
    EXPECT_EQ(seen[c - 1].state, 3u) << "the flight's one tick: " << ticks[c - 1].line;
    // The flight's end sets the frames left; each countdown tick takes one
    // and asks for the text, which the next frame's calls draw from the
    // frames left then.
    EXPECT_EQ(seen[c].left, 10800) << ticks[c].line;
    EXPECT_EQ(seen[c].countdown, "") << ticks[c].line;
    ASSERT_GT(seen.size(), c + 2);
    EXPECT_EQ(seen[c + 1].countdown, "") << ticks[c + 1].line;
    for (size_t k = c + 1; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].state, 4u) << ticks[k].line;
        EXPECT_EQ(seen[k].left, seen[k - 1].left - 1) << ticks[k].line;
        if (k == c + 1) continue;
        ASSERT_EQ(seen[k].countdown.size(), 8u) << ticks[k].line;
        EXPECT_EQ(seen[k].countdown.substr(0, 7), clock_of(seen[k - 1].left)) << ticks[k].line;
    }
    EXPECT_EQ(seen[c + 2].countdown.substr(0, 7), "02:59:9") << ticks[c + 2].line;
    EXPECT_EQ(seen.back().countdown.substr(0, 4), "02:5") << ticks.back().line;

    const TracedRun again = run_traced(data, dir, frames, kEscapeWalkAway, near_the_guard);
    ASSERT_EQ(again.ticks.size(), ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(again.ticks[k].line, ticks[k].line);
    EXPECT_EQ(c, 130u) << "the guard back at its stand: " << ticks[c].line;
    expect_pinned_digests(ticks, {{0, 0xe304469f3c5e9c79}, {130, 0x77f7724137c9a066}, {418, 0x2a7316033591ed7b}});

    // Kept beside the run without the controller's picture for a look.
    fs::copy_file(dir / "last.png", dir / "with_controller.png", fs::copy_options::overwrite_existing);
    auto lit = platform::read_png(dir / "with_controller.png");
    ASSERT_TRUE(lit.ok());
    const platform::PngPicture with = std::move(lit).value();
    fs::remove_all(data);
    write_demo_folder(data, {.fire_guard = true});
    const TracedRun plain = run_traced(data, dir, frames, kEscapeWalkAway, near_the_guard);
    for (const PlayTraceTick& t : plain.ticks) EXPECT_FALSE(escape_of(t).has_value()) << t.line;
    auto dark = platform::read_png(dir / "last.png");
    ASSERT_TRUE(dark.ok());
    const platform::PngPicture without = std::move(dark).value();
    // Eight solid cells of the demo's HUD font at 416p light some 1,500
    // pixels (the dark box round them is not counted).
    EXPECT_GT(escape_lit_pixels(with, without, true), 700u) << "the countdown's characters";
    EXPECT_EQ(escape_lit_pixels(with, without, false), 0u) << "nothing else";
}

}  // namespace
}  // namespace qz::engine
