// Level 12's manned turret in the program: quelm on level 12 of the demo
// folder, which holds the turret east of the hero's start. The level start
// finds the turret's and its shell's routines in the level's program. The
// hero standing beside it is taken in once he has stood on the ground for
// more than 15 ticks (his state 0x32), and the turret's HUD (its health
// gauge and crosshair) is drawn; hit until its health has run out, the
// turret explodes round the view and the screen turns red.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

struct QuelmDemoRererTurret : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rerer-turret-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rerer_turret = true}); }

    // A traced stand on level 12 at `start`, the stick at rest, with the
    // variables `more`.
    ProgramRun run(const std::array<float, 3>& start, uint64_t frames, const std::map<std::string, std::string>& more) {
        return traced_play_run({.data = data,
                                .dir = dir,
                                .level = 12,
                                .hero_at = start,
                                .script = "0-0:stick 0 0",
                                .frames = frames,
                                .more = more});
    }
    std::vector<PlayTraceTick> stand(const std::array<float, 3>& start, uint64_t frames) {
        std::vector<PlayTraceTick> ticks = play_trace_ticks(run(start, frames, {}).out);
        EXPECT_GE(ticks.size(), frames - 1);
        return ticks;
    }
};

// The turret's row in the moby table, read off a dump of the level.
unsigned long long turret_row_of(const std::string& out) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        unsigned long long row = 0;
        unsigned c = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u", &row, &c) == 2 && c == D::kRererTurretClass)
            return row;
    }
    return 0;
}

// The HUD quads a trace line counts.
unsigned long long turret_quads_of(const PlayTraceTick& t) {
    unsigned long long q = 0;
    if (const size_t at = t.line.find(" quads "); at != std::string::npos) std::sscanf(t.line.c_str() + at, " quads %llu", &q);
    return q;
}

platform::PngPicture turret_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// The pixels that differ by more than 24 in a channel between two pictures
// of one size: [0] in the lower left, where the health gauge is drawn, [1]
// in the middle, where the crosshair turns.
std::array<size_t, 2> turret_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    std::array<size_t, 2> n{};
    if (a.width != b.width || a.height != b.height || a.pixels.empty() || b.pixels.empty()) return n;
    for (size_t y = 0; y < a.height; ++y)
        for (size_t x = 0; x < a.width; ++x) {
            const size_t p = y * a.width + x;
            int d = 0;
            for (size_t k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k])));
            if (d <= 24) continue;
            if (y > a.height * 7 / 10 && x < a.width / 3) ++n[0];
            else if (y > a.height * 3 / 10 && y < a.height * 7 / 10 && x > a.width / 3 && x < a.width * 2 / 3) ++n[1];
        }
    return n;
}

// The picture's mean red less its mean green and blue.
double turret_redness(const platform::PngPicture& a) {
    double r = 0, gb = 0;
    const size_t n = a.width * a.height;
    for (size_t p = 0; p < n; ++p) {
        r += a.pixels[p * a.channels];
        gb += 0.5 * (a.pixels[p * a.channels + 1] + a.pixels[p * a.channels + 2]);
    }
    return n == 0 ? 0.0 : (r - gb) / double(n);
}

// Beside the turret the hero is taken in once he has stood on the ground
// for more than 15 ticks: his state 0x32 from then on, and the turret's HUD
// (the gauge's four quarters, the ring's 32 segments and the two crosshair
// marks) in the frame's list; before that, and for the hero left at the
// start, no HUD. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRererTurret, TheHeroBesideItIsTakenInAfter15GroundedTicks) {
    constexpr uint64_t kFrames = 120;
    const std::vector<PlayTraceTick> ticks = stand(D::kRererTurretMountAt, kFrames);
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t mounted = 0;
    while (mounted < ticks.size() && ticks[mounted].state != D::kRererTurretMountedState) ++mounted;
    ASSERT_LT(mounted, 40u) << ticks.back().line;
    EXPECT_GE(mounted, 15u) << "not before 15 grounded ticks: " << ticks[mounted].line;
    for (size_t k = 0; k < mounted; ++k) {
        EXPECT_EQ(ticks[k].air, 0) << "on the ground: " << ticks[k].line;
        EXPECT_EQ(turret_quads_of(ticks[k]), 0u) << ticks[k].line;
    }
    for (size_t k = mounted; k < ticks.size(); ++k)
        EXPECT_EQ(ticks[k].state, D::kRererTurretMountedState) << ticks[k].line;
    for (size_t k = mounted + 2; k < ticks.size(); ++k) EXPECT_EQ(turret_quads_of(ticks[k]), 38u) << ticks[k].line;

    const std::vector<PlayTraceTick> away = stand(D::kHeroStart, 60);
    for (const PlayTraceTick& t : away) {
        EXPECT_NE(t.state, D::kRererTurretMountedState) << t.line;
        EXPECT_EQ(turret_quads_of(t), 0u) << t.line;
    }

    const std::vector<PlayTraceTick> again = stand(D::kRererTurretMountAt, kFrames);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x22988887cd16e659}, {60, 0xd00c9288a6737eff}, {kFrames - 2, 0x99bff81ad5c06403}});
}

// At frame 60 the mounted hero's picture differs from the picture of the
// hero left at the start in the lower left, where the health gauge is, and
// in the middle, where the crosshair is drawn. Hit once every 4 ticks from
// tick 30 (a hit of 1 each, counted at most every 4 ticks) the turret's 200
// health run out by tick 830: 20 ticks later the screen is not yet tinted,
// 120 ticks later it is red.
TEST_F(QuelmDemoRererTurret, ThePictureShowsTheCrosshairAndAtDeathTheRedTint) {
    run(D::kRererTurretMountAt, 60, {{"QZ_SCREENSHOT", (dir / "mounted.png").string()}});
    run(D::kHeroStart, 60, {{"QZ_SCREENSHOT", (dir / "away.png").string()}});
    const platform::PngPicture mounted = turret_picture(dir / "mounted.png");
    const std::array<size_t, 2> n = turret_changed(mounted, turret_picture(dir / "away.png"));
    EXPECT_GT(n[0], 2000u) << "the health gauge: " << n[0] << " " << n[1];
    EXPECT_GT(n[1], 1000u) << "the crosshair: " << n[0] << " " << n[1];

    const std::string probe = run(D::kRererTurretMountAt, 4, {{"QZ_MOBY_DUMP_AT", "2"}, {"QZ_MOBY_DUMP_RADIUS", "50"}}).out;
    const unsigned long long row = turret_row_of(probe);
    ASSERT_NE(row, 0u) << probe.substr(0, 4000);
    std::string hits;
    for (uint64_t t = 30; t < 30 + 4 * 200; t += 4) hits += fmt::format("{}{}@{}", hits.empty() ? "" : ",", row, t);
    // Just after the health ran out the countdown still lies above 80: no
    // tint yet.
    run(D::kRererTurretMountAt, 850,
        {{"QZ_DEBUG_HIT", hits}, {"QZ_DEBUG_HIT_FLAGS", "1"}, {"QZ_SCREENSHOT", (dir / "dying.png").string()}});
    const double dying = turret_redness(turret_picture(dir / "dying.png"));
    const ProgramRun dead = run(D::kRererTurretMountAt, 960,
                                {{"QZ_DEBUG_HIT", hits}, {"QZ_DEBUG_HIT_FLAGS", "1"},
                                 {"QZ_SCREENSHOT", (dir / "dead.png").string()}});
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(dead.out);
    ASSERT_GT(ticks.size(), 900u);
    const platform::PngPicture red = turret_picture(dir / "dead.png");
    EXPECT_LT(dying, turret_redness(mounted) + 20.0) << dying << " against " << turret_redness(mounted);
    EXPECT_GT(turret_redness(red), turret_redness(mounted) + 20.0)
        << turret_redness(red) << " against " << turret_redness(mounted);
}

// The turret takes the place (block, spawn id) of the escape controller
// and the other units there, and level 12 whole: with each of those it is
// refused, and so is a second level, the carrier's level-12 program or the
// pool's beside it.
TEST(QuelmDemoRererTurretFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rerer-turret-refusals");
    expect_refused_beside(dir, &DemoVariant::rerer_turret,
                          {&DemoVariant::escape, &DemoVariant::rorive_board, &DemoVariant::rorive_rocking,
                           &DemoVariant::ririz_barriers, &DemoVariant::zezadu_mover, &DemoVariant::carrier});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rerer_turret = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
