// The level-0 pulse lights in the program: quelm on the demo folder that
// holds three of them in one moby group north of the hero's start. The level
// start finds their routine through the level-0 program; each tick each
// light pulses its colour and asks the effect drawing for its group's glows,
// so a dim red glow square stands at every light. A folder whose level-0
// program lacks the routine leaves the lights inert: nothing but their tiny
// boxes is drawn.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// From south of the lights and above the hero's head, the three in a row
// across the middle of the picture.
constexpr const char* kPulseLightsCam = "56,45,25,56,54,21";

struct QuelmDemoPulseLights : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-pulse-lights-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.pulse_lights = true}); }

    // The plain folder's level 0 with the lights' level 1: their routine is
    // found in no program.
    void without_level_zero_routine() {
        write_demo_folder(dir / "lights", {.pulse_lights = true});
        fs::remove_all(data);
        write_demo_folder(data, {});
        fs::copy(dir / "lights/levels/01", data / "levels/01",
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }

    struct Shot {
        platform::PngPicture picture;
        std::vector<PlayTraceTick> ticks;
    };

    Shot capture(const std::string& name, uint64_t frames) {
        Shot s;
        s.ticks = traced_play({.data = data,
                               .dir = dir,
                               .frames = frames,
                               .more = {{"QZ_CAM", kPulseLightsCam}, {"QZ_SCREENSHOT", (dir / name).string()}}});
        s.picture = picture_of(dir / name);
        return s;
    }
};

// The glows' pixels: brighter than the inert picture, red at least as much
// as green and blue (the glow's colour is red over an equal green and blue),
// counted in the lights' band of rows (30 % to 70 % of the height) by the
// picture's left, middle and right thirds, and above and below the band.
struct PulseGlowCount {
    std::array<size_t, 3> thirds{};
    size_t above = 0, below = 0;
};

PulseGlowCount pulse_glow_pixels(const platform::PngPicture& lit, const platform::PngPicture& inert) {
    PulseGlowCount n;
    EXPECT_EQ(lit.width, inert.width);
    EXPECT_EQ(lit.height, inert.height);
    EXPECT_GT(lit.width, 0u);
    if (lit.pixels.size() != inert.pixels.size() || lit.width == 0) return n;
    for (size_t p = 0; p < size_t(lit.width) * lit.height; ++p) {
        std::array<int, 3> d{};
        for (size_t k = 0; k < 3; ++k)
            d[k] = int(lit.pixels[p * lit.channels + k]) - int(inert.pixels[p * inert.channels + k]);
        if (d[0] < 6 || d[0] < d[1] || d[0] < d[2]) continue;
        const size_t row = p / lit.width;
        if (10 * row < 3 * size_t(lit.height)) ++n.above;
        else if (10 * row >= 7 * size_t(lit.height)) ++n.below;
        else ++n.thirds[std::min<size_t>(2, 3 * (p % lit.width) / lit.width)];
    }
    return n;
}

size_t pulse_pixels_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    if (a.pixels.size() != b.pixels.size()) return a.pixels.size() + b.pixels.size();
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

// At 416p the glow squares (the group's three, asked for by each of its
// lights, as no marker word is kept) stand round the lights, one in each
// third of the picture, in the band of rows the lights are seen in; with
// the routine in no program nothing of them is drawn.
TEST_F(QuelmDemoPulseLights, EachLightOfTheGroupGlowsAndTwoRunsAgree) {
    const uint64_t frames = 60;
    const Shot lit = capture("lit.png", frames);
    const Shot again = capture("again.png", frames);
    // Two runs: the same trace (its digests) and the same picture.
    ASSERT_EQ(lit.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < lit.ticks.size(); ++k) EXPECT_EQ(lit.ticks[k].line, again.ticks[k].line);
    EXPECT_EQ(pulse_pixels_changed(lit.picture, again.picture), 0u);

    without_level_zero_routine();
    const Shot inert = capture("inert.png", frames);
    const PulseGlowCount glows = pulse_glow_pixels(lit.picture, inert.picture);
    // A square of half-size 1.2 ten units away covers about 100 x 100 pixels.
    EXPECT_GT(glows.thirds[0], 4000u) << "the west light's glow";
    EXPECT_GT(glows.thirds[1], 4000u) << "the middle light's glow";
    EXPECT_GT(glows.thirds[2], 4000u) << "the east light's glow";
    EXPECT_EQ(glows.above, 0u) << "nothing glows above the lights";
    EXPECT_EQ(glows.below, 0u) << "nor below them";
}

}  // namespace
}  // namespace qz::engine
