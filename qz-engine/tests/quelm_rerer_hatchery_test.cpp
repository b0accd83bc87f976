// Level 12's hatchery and arc in the program: quelm on level 12 of the demo
// folder, which holds a hatchery with three children east of the hero's
// walk and an arc stretched to its post. The level start finds both
// routines in the level's program. The hatchery's first tick (the level
// start's load pass, before the first traced tick) takes its three children
// out of the level; once the hero walks into its range it opens and brings
// them back one every 40 ticks. The arc asks for its bolts' draw every tick
// and the picture looking at it shows their light. Each is set against the
// same folder whose level-12 class table leaves the unit out (so it never
// runs).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/class_table_edit.hpp"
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

// The routines' addresses, as the level's class table names them.
constexpr uint32_t kHatcheryRoutineAt = 0x307840, kHatcheryArcRoutineAt = 0x302F30;
// The walk east from D::kRererHatcheryWalkStart, then standing.
constexpr const char* kHatcheryWalk = "10-110:stick 0 -127";
constexpr const char* kHatcheryStand = "0-0:stick 0 0";
constexpr uint64_t kHatcheryFrames = 260;
// Four bolts of D::kRererArcPoints points: two quads a segment.
constexpr unsigned long long kHatcheryArcQuads = 4ull * (D::kRererArcPoints - 1) * 2;

unsigned long long hatchery_arc_quads_of(const PlayTraceTick& t) {
    unsigned long long quads = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &quads);
    return quads;
}

struct QuelmDemoRererHatchery : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rerer-hatchery-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    fs::path without = dir / "without";
    void SetUp() override {
        write_demo_folder(data, {.rerer_hatchery = true});
        write_demo_folder(without, {.rerer_hatchery = true});
    }

    // A traced run of level 12 of `folder`, the hero placed at `start`.
    std::vector<PlayTraceTick> run(const fs::path& folder, const std::array<float, 3>& start, uint64_t frames,
                                   const std::string& script, const std::map<std::string, std::string>& more = {}) {
        return traced_play({.data = folder,
                            .dir = dir,
                            .level = 12,
                            .hero_at = start,
                            .script = script,
                            .frames = frames,
                            .more = more});
    }
};

// The hero's ground distance to the hatchery on a traced tick.
float hatchery_distance(const PlayTraceTick& t) {
    float x = 0, y = 0, z = 0;
    if (!scan_after(t.line, "pos [", "%f, %f, %f", &x, &y, &z)) return 1e9f;
    return std::hypot(x - D::kRererHatcherySpot[0], y - D::kRererHatcherySpot[1]);
}

// From the first traced tick the level runs three mobys fewer than the same
// folder without the hatchery's routine. The hero standing at the walk's
// start, 10 away, never brings them out; walking east he comes within the
// range at tick `entered`, the hatchery opens (its sequence of 10 frames)
// and the first child comes back within 20 ticks, the second 40 ticks after
// it and the third 40 after that: then as many mobys run as without the
// hatchery. Two walks trace alike; the digests are pinned.
TEST_F(QuelmDemoRererHatchery, ItHoldsThreeChildrenBackAndBringsThemOutEvery40TicksOnceTheHeroIsInRange) {
    leave_out_level_class(without, 12, D::kRererHatcheryClass, kHatcheryRoutineAt);
    struct Case {
        const char* what;
        const char* script;
        bool enters;
    };
    const Case cases[] = {{"standing 10 away", kHatcheryStand, false}, {"walking into range", kHatcheryWalk, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PlayTraceTick> ticks = run(data, D::kRererHatcheryWalkStart, kHatcheryFrames, c.script);
        const std::vector<PlayTraceTick> plain = run(without, D::kRererHatcheryWalkStart, kHatcheryFrames, c.script);
        ASSERT_GT(ticks.size(), kHatcheryFrames - 5);
        ASSERT_EQ(ticks.size(), plain.size());
        size_t entered = 0;
        while (entered < ticks.size() && !(hatchery_distance(ticks[entered]) < D::kRererHatcheryRange)) ++entered;
        if (!c.enters) {
            EXPECT_EQ(entered, ticks.size()) << "never in range";
            for (size_t k = 0; k < ticks.size(); ++k)
                ASSERT_EQ(trace_running_mobys(ticks[k]), trace_running_mobys(plain[k]) - 3) << ticks[k].line;
            continue;
        }
        ASSERT_LT(entered, ticks.size()) << ticks.back().line;
        EXPECT_GT(entered, 60u) << "a walk of 10 less the range";
        size_t first = 0;
        while (first < ticks.size() && trace_running_mobys(ticks[first]) == trace_running_mobys(plain[first]) - 3) ++first;
        ASSERT_LT(first, ticks.size()) << "no child came back";
        EXPECT_GT(first, entered) << "not before the hero is in range";
        EXPECT_LE(first, entered + 20) << "the opening's 10 frames and its blend";
        for (size_t k = 0; k < ticks.size(); ++k) {
            const int32_t out = k < first ? 0 : k < first + 40 ? 1 : k < first + 80 ? 2 : 3;
            ASSERT_EQ(trace_running_mobys(ticks[k]), trace_running_mobys(plain[k]) - 3 + out)
                << "tick " << k << ", the first back at " << first << ": " << ticks[k].line;
        }
        expect_same_trace(ticks, run(data, D::kRererHatcheryWalkStart, kHatcheryFrames, c.script));
        expect_pinned_digests(ticks, {{0, 0x68c9d5caf586ed28},
                                      {60, 0x5f231140f7b44edb},
                                      {120, 0xb9f68c1feebabcc0},
                                      {180, 0x438b11c0e600667e},
                                      {240, 0x31c5c4ded941cc22},
                                      {kHatcheryFrames - 1, 0xcff1171072eb0519}});
    }
}

platform::PngPicture hatchery_arc_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// Looking at the arc from the start's side, every traced tick draws its four
// bolts (two quads a segment), and the picture at frame 60 against the same
// frame of the folder without the arc's routine changes only in the middle
// third of its rows, where the bolts cross the view, nearly all of it
// brighter (their blended colour darkens a few pixels of the brighter ground
// behind them).
TEST_F(QuelmDemoRererHatchery, TheCaptureShowsTheArcsBolts) {
    leave_out_level_class(without, 12, D::kRererArcClass, kHatcheryArcRoutineAt);
    const auto& c = D::kRererArcCam;
    const std::string cam = fmt::format("{},{},{},{},{},{}", c[0], c[1], c[2], c[3], c[4], c[5]);
    const std::vector<PlayTraceTick> ticks =
        run(data, D::kHeroStart, 60, kHatcheryStand, {{"QZ_CAM", cam}, {"QZ_SCREENSHOT", (dir / "arc.png").string()}});
    const std::vector<PlayTraceTick> plain_ticks =
        run(without, D::kHeroStart, 60, kHatcheryStand, {{"QZ_CAM", cam}, {"QZ_SCREENSHOT", (dir / "plain.png").string()}});
    for (const PlayTraceTick& t : ticks) EXPECT_EQ(hatchery_arc_quads_of(t), kHatcheryArcQuads) << t.line;
    for (const PlayTraceTick& t : plain_ticks) EXPECT_EQ(hatchery_arc_quads_of(t), 0u) << t.line;

    const platform::PngPicture with = hatchery_arc_picture(dir / "arc.png");
    const platform::PngPicture bare = hatchery_arc_picture(dir / "plain.png");
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.width, bare.width);
    ASSERT_EQ(with.height, bare.height);
    ASSERT_EQ(with.pixels.size(), bare.pixels.size());
    size_t brighter = 0, darker = 0, outside = 0;
    for (size_t y = 0; y < with.height; ++y)
        for (size_t x = 0; x < with.width; ++x) {
            const size_t p = y * with.width + x;
            int sum = 0;
            for (uint32_t k = 0; k < 3; ++k)
                sum += int(with.pixels[p * with.channels + k]) - int(bare.pixels[p * bare.channels + k]);
            if (sum > 30) ++brighter;
            if (sum < -30) ++darker;
            if ((sum > 30 || sum < -30) && (y < with.height / 3 || y >= with.height * 2 / 3)) ++outside;
        }
    EXPECT_EQ(outside, 0u) << "the bolts stay in a band about the view's middle";
    EXPECT_GT(brighter, 1000u) << "the bolts: " << brighter << " brighter, " << darker << " darker";
    EXPECT_LT(darker, brighter / 10) << "they add light: " << brighter << " brighter, " << darker << " darker";
}

// The hatchery and the arc take the place (blocks, spawn ids) of the escape
// controller and the other units there, and level 12 whole: with each of
// those the folder is refused, and so is a second level, the carrier's
// level-12 program or the pool's beside it.
TEST(QuelmDemoRererHatcheryFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rerer-hatchery-refusals");
    expect_refused_beside(dir, &DemoVariant::rerer_hatchery,
                          {&DemoVariant::escape, &DemoVariant::rerer_turret, &DemoVariant::dadurude_thrower,
                           &DemoVariant::ririz_barriers, &DemoVariant::carrier});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rerer_hatchery = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "pool", {.sea = DemoSeaKind::kPool, .rerer_hatchery = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
