// The falling weather in the program: quelm on the demo folder that holds
// the weather moby and the level's rain grid, every cell at the floor's
// height. The level start finds its routine through the level-8 program;
// from its first tick rain falls round the camera onto the grid, streaks
// and splashes, and the level holds many more particles than the same level
// without it; its streaks show in the picture.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoZuroradWeather : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zurorad-weather-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path rain = dir / "rain", dry = dir / "dry";
    void SetUp() override {
        write_demo_folder(rain, {.zurorad_weather = true});
        write_demo_folder(dry, DemoVariant{});
    }
    // The run on the folder `data` of `frames` frames, the hero left at his
    // start, the camera following him.
    std::string run(const fs::path& data, uint64_t frames) {
        const ProgramRun r = traced_play_run({.data = data,
                                              .dir = dir,
                                              .hero_at = D::kHeroStart,
                                              .script = "0-0:stick 0 0",
                                              .frames = frames,
                                              .more = {{"QZ_CAM", ""}, {"QZ_PLAY_FLY", ""}, {"QZ_PLAY", "1"}}});
        return r.out;
    }
};

// The particles of a trace line.
long weather_parts(const PlayTraceTick& t) {
    const size_t at = t.line.find(" parts ");
    return at == std::string::npos ? -1 : std::strtol(t.line.c_str() + at + 7, nullptr, 10);
}

// From the first ticks on the rain keeps the level holding far more
// particles than the same level without it, tick by tick; two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZuroradWeather, RainKeepsFallingRoundTheCamera) {
    constexpr uint64_t kFrames = 600;
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run(rain, kFrames));
    const std::vector<PlayTraceTick> plain = play_trace_ticks(run(dry, kFrames));
    ASSERT_GT(ticks.size(), kFrames - 5);
    ASSERT_EQ(ticks.size(), plain.size());
    size_t wet = 0;
    long most = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const long p = weather_parts(ticks[k]), q = weather_parts(plain[k]);
        ASSERT_GE(p, 0) << ticks[k].line;
        ASSERT_GE(q, 0) << plain[k].line;
        most = std::max(most, p - q);
        if (k >= 30) {
            EXPECT_GT(p, q + 20) << "raining: " << ticks[k].line;
            ++wet;
        }
    }
    EXPECT_GT(wet, kFrames - 40);
    EXPECT_GT(most, 100) << "a steady fall of streaks and splashes";

    const std::vector<PlayTraceTick> again = play_trace_ticks(run(rain, kFrames));
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xb106faed304cf951},
                                  {60, 0x06762dac76c9de21},
                                  {120, 0xa4b36f7d8c38f6ba},
                                  {180, 0xbe34c5a009403165},
                                  {240, 0x0d88c31a32fc46e4},
                                  {300, 0xbd67f450e6cbc985},
                                  {360, 0x119f50e44d31fc38},
                                  {420, 0x7745b1604b810554},
                                  {480, 0xd0c5242b6635e348},
                                  {540, 0x6d2122740d7140c2},
                                  {kFrames - 2, 0xb022576a1eb2e0b3}});
}

// Without the folder's rain grid the weather makes no drop: the level
// holds about as many particles as the dry one (the weather's draws shift
// the other particles' by a few), never the rain's hundred more.
TEST_F(QuelmDemoZuroradWeather, WithoutTheRainGridNoDropFalls) {
    constexpr uint64_t kFrames = 200;
    ASSERT_TRUE(fs::remove(rain / "levels/01/rain_grid.bin"));
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run(rain, kFrames));
    const std::vector<PlayTraceTick> plain = play_trace_ticks(run(dry, kFrames));
    ASSERT_GT(ticks.size(), kFrames - 5);
    ASSERT_EQ(ticks.size(), plain.size());
    for (size_t k = 0; k < ticks.size(); ++k) {
        ASSERT_GE(weather_parts(ticks[k]), 0) << ticks[k].line;
        EXPECT_LE(weather_parts(ticks[k]), weather_parts(plain[k]) + 15) << ticks[k].line;
    }
}

// The same frame of the rainy and the dry level, the hero at his start and
// the camera following him: the rain's grey streaks show all round the
// camera, on both halves of the picture, most against the sky in its upper
// half, which they turn greyer (more red, less blue) on the whole.
TEST_F(QuelmDemoZuroradWeather, TheRainShowsRoundTheCamera) {
    constexpr uint64_t kFrames = 120;
    for (const auto& [data, name] : {std::pair{rain, "rain.png"}, std::pair{dry, "dry.png"}}) {
        const ProgramRun r = traced_play_run({.data = data,
                                              .dir = dir,
                                              .hero_at = D::kHeroStart,
                                              .script = "0-0:stick 0 0",
                                              .frames = kFrames,
                                              .more = {{"QZ_CAM", ""},
                                                       {"QZ_PLAY_FLY", ""},
                                                       {"QZ_PLAY", "1"},
                                                       {"QZ_SCREENSHOT", (dir / name).string()}}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const platform::PngPicture wet = picture_of(dir / "rain.png");
    const platform::PngPicture plain = picture_of(dir / "dry.png");
    ASSERT_FALSE(wet.pixels.empty() || plain.pixels.empty());
    const platform::PngPicture& a = wet;
    const platform::PngPicture& b = plain;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_GT(a.width * a.height, 10000u);
    size_t left = 0, right = 0, upper = 0;
    std::array<double, 3> sky{};
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const size_t p = size_t(y) * a.width + x;
            int d = 0;
            for (size_t k = 0; k < 3; ++k) {
                const int g = int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]);
                d += std::abs(g);
                if (y < a.height / 3) sky[k] += g;
            }
            if (d < 12) continue;
            ++(x < a.width / 2 ? left : right);
            if (y < a.height / 2) ++upper;
        }
    for (double& v : sky) v /= double(a.width) * double(a.height / 3);
    const size_t changed = left + right;
    EXPECT_GT(changed, a.width * a.height / 10) << "streaks all over, not the hero alone";
    EXPECT_GT(left, changed / 4) << "on the left";
    EXPECT_GT(right, changed / 4) << "and on the right";
    EXPECT_GT(upper, changed / 2) << "most against the sky";
    EXPECT_GT(sky[0], 3.0) << "greyer: more red";
    EXPECT_LT(sky[2], -5.0) << "greyer: less blue";
}

// The weather takes the place (blocks, spawn ids) of the escape controller,
// the cart, the tank and every variant placed there, and writes a level-8
// program as the tank and the battle do: each of those alone makes a
// folder, with the weather it is refused.
TEST(QuelmDemoZuroradWeatherFolder, SharesItsPlaceAndItsLevelEightProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zurorad-weather-refusals");
    expect_refused_beside(dir, &DemoVariant::zurorad_weather,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zezadu_mover});
}

}  // namespace
}  // namespace qz::engine
