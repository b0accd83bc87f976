// Level 10's energy curtain in the program: quelm on level 10 of the demo
// folder, which holds a curtain north of the hero's start, kept closed by
// its strand simulation, with its sheet. The level start finds the three
// routines in the level's program; the sheet asks for its draw every tick
// and its strands are drawn as ribbons of FX texture 14.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The camera south of the curtain, looking at it.
constexpr const char* kCurtainCam = "60,50,22,60,60,21.5";
// The sheet's quads: four groups, nineteen segments, each displayed strand.
constexpr unsigned long long kCurtainQuads = 4ull * 19 * uint64_t(D::kDodivCurtainStrandCount);

unsigned long long curtain_fx_quads(const PlayTraceTick& t) {
    unsigned long long q = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &q);
    return q;
}

struct QuelmDemoDodivCurtain : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dodiv-curtain-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // A traced stand on `level` of the folder at `data`, the hero at his
    // start, the camera south of the curtain, with the variables `more`.
    std::vector<PlayTraceTick> stand(uint32_t level, uint64_t frames, std::map<std::string, std::string> more) {
        more.emplace("QZ_CAM", kCurtainCam);
        return traced_play({.data = data,
                            .dir = dir,
                            .level = level,
                            .hero_at = D::kHeroStart,
                            .script = "0-0:stick 0 0",
                            .frames = frames,
                            .more = std::move(more)});
    }
};

// Seen by the camera, the sheet asks for its draw every tick: all its
// strands' quads are queued (the curtain stays closed, its simulation
// standing). Seen from 280 above, beyond the view's far distance of 80, it
// asks for none. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoDodivCurtain, TheSheetIsDrawnEveryTickWhileInView) {
    write_demo_folder(data, {.dodiv_curtain = true});
    constexpr uint64_t kFrames = 180;
    const std::vector<PlayTraceTick> ticks = stand(10, kFrames, {});
    ASSERT_GT(ticks.size(), kFrames - 5);
    for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(curtain_fx_quads(ticks[k]), kCurtainQuads) << ticks[k].line;
    for (const PlayTraceTick& t : stand(10, 30, {{"QZ_CAM", "64,64,300,64,64.1,1000"}}))
        EXPECT_EQ(curtain_fx_quads(t), 0u) << "out of view: " << t.line;
    expect_same_trace(ticks, stand(10, kFrames, {}));
    expect_pinned_digests(ticks, {{0, 0x335504a7f023f2bc},
                                  {60, 0x0a574a428f4b38b7},
                                  {120, 0x2c1eaa16f07dc330},
                                  {kFrames - 2, 0x25d0341c66928667}});
}

// A picture at frame 120 from south of the curtain against the same frame of
// the plain folder's level 10: the sheet's ribbons change a good part of it,
// mostly lighter, and only about the curtain.
TEST_F(QuelmDemoDodivCurtain, TheCaptureShowsTheSheet) {
    const auto capture = [&](const std::string& name) {
        const fs::path shot = dir / name;
        stand(10, 120, {{"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    write_demo_folder(data, {.dodiv_curtain = true});
    const platform::PngPicture with = capture("curtain.png");
    write_demo_folder(data, {.second_level = 10u});
    const platform::PngPicture without = capture("plain.png");
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    size_t changed = 0, brighter = 0, outside = 0;
    for (size_t y = 0; y < with.height; ++y)
        for (size_t x = 0; x < with.width; ++x) {
            const size_t p = y * with.width + x;
            int d = 0, sum = 0;
            for (uint32_t k = 0; k < 3; ++k) {
                const int a = with.pixels[p * with.channels + k], b = without.pixels[p * without.channels + k];
                d = std::max(d, std::abs(a - b));
                sum += a - b;
            }
            if (d <= 24) continue;
            ++changed;
            brighter += sum > 24;
            const bool about = x > with.width / 5 && x < with.width * 4 / 5 && y > with.height / 8 &&
                               y < with.height * 3 / 4;
            outside += !about;
        }
    EXPECT_GT(changed, 2000u) << "the sheet's ribbons";
    EXPECT_GT(brighter, changed / 2) << "the ribbons add light: " << brighter << " of " << changed;
    EXPECT_EQ(outside, 0u) << "only about the curtain";
}

// The curtain takes the place (blocks, spawn ids) of the escape controller
// and the other units there, and level 10 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoDodivCurtainFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dodiv-curtain-refusals");
    expect_refused_beside(dir, &DemoVariant::dodiv_curtain,
                          {&DemoVariant::escape, &DemoVariant::dadurude_transporters, &DemoVariant::rerer_turret});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dodiv_curtain = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
