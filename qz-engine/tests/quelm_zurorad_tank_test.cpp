// The level-8 tank in the program: quelm on the demo folder that holds the
// tank at the first point of its looping patrol path north-east of the
// hero's start. The level start finds its routine through the level-8
// program; it starts on its patrol at once (no trigger moby, no barrier),
// speeds up to its cruise and drives the path's first side, then turns the
// corner, staying on the floor. Seen from above its patrol, its box shows
// where the plain folder has bare floor, and further east in a later
// picture. Behind its barrier it bursts out once the hero walks into its
// region, and its rubble fills dynamic slots that empty again as the
// pieces fade.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"
#include "qz-engine/tests/support/moby_dump.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// From south of the patrol and above it, looking down on its square.
constexpr const char* kZuroradTankCam = "81,58,34,81,77,20";

struct QuelmDemoZuroradTank : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zurorad-tank-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    // The traced run of `frames` frames, a moby dump at `dump_at`, the
    // picture saved under `shot` at the last frame.
    Run run(const fs::path& folder, uint64_t frames, uint64_t dump_at, const std::string& shot, bool camera) {
        TracedPlay play{.data = folder,
                        .dir = dir,
                        .frames = frames,
                        .more = {{"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
                                 {"QZ_MOBY_DUMP_RADIUS", "100"},
                                 {"QZ_SCREENSHOT", (dir / shot).string()}}};
        if (camera) play.more["QZ_CAM"] = kZuroradTankCam;
        TracedPlayRun whole = traced_play_whole(play);
        Run out{std::move(whole.run.out), std::move(whole.ticks)};
        return out;
    }
};

// The pixels that differ between two pictures of one size, and their mean
// column.
struct ZuroradPixelChange {
    size_t count = 0;
    double column = 0;
};

ZuroradPixelChange zurorad_changed(const platform::PngPicture& a, const platform::PngPicture& b) {
    ZuroradPixelChange c;
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_GT(a.width, 0u);
    if (a.pixels.size() != b.pixels.size() || a.width == 0) return c;
    for (size_t p = 0; p < size_t(a.width) * a.height; ++p) {
        int d = 0;
        for (size_t k = 0; k < 3; ++k)
            d += std::abs(int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]));
        if (d < 12) continue;
        ++c.count;
        c.column += double(p % a.width);
    }
    if (c.count != 0) c.column /= double(c.count);
    return c;
}

platform::PngPicture zurorad_picture(const fs::path& file) {
    return picture_of(file);
}

// Early on it is still by its patrol's first point; by tick 400 it has
// driven the first side (ten units east along y = 72) and turned north at
// the corner (its two spawned parts carried along), never leaving the patrol's square by more than its turning
// circle, on the floor all the while. Two runs trace alike; the digests
// are pinned.
TEST_F(QuelmDemoZuroradTank, TheTankDrivesItsPatrolFromItsFirstPoint) {
    write_demo_folder(data, {.zurorad_tank = true});
    const auto& patrol = D::kZuroradTankPatrol;
    const Run early = run(data, 40, 30, "early.png", false);
    const std::optional<std::array<float, 3>> a = dumped_moby_position(early.out, D::kZuroradTankClass);
    ASSERT_TRUE(a.has_value()) << "the tank runs";
    EXPECT_LT(std::hypot((*a)[0] - patrol[0][0], (*a)[1] - patrol[0][1]), 0.5f) << "by its first point";
    EXPECT_NEAR((*a)[2], D::kFloorHeight, 0.05f) << "on the floor";

    constexpr uint64_t kFrames = 402;
    const Run late = run(data, kFrames, 400, "late.png", false);
    const std::optional<std::array<float, 3>> b = dumped_moby_position(late.out, D::kZuroradTankClass);
    ASSERT_TRUE(b.has_value()) << "the tank runs";
    EXPECT_GT((*b)[0], patrol[1][0] - 1.5f) << "past the first side's end";
    EXPECT_GT((*b)[1], patrol[1][1] + 0.5f) << "turned north at the corner";
    EXPECT_LT((*b)[1], patrol[2][1]) << "on the second side";
    EXPECT_LT((*b)[0], patrol[1][0] + 3.0f) << "within its turn of the patrol";
    EXPECT_NEAR((*b)[2], D::kFloorHeight, 0.05f) << "on the floor";
    EXPECT_EQ(dumped_moby_position(late.out, game::kTankPartClass), b) << "its spawned parts ride with it";

    const Run again = run(data, kFrames, 400, "again.png", false);
    ASSERT_EQ(late.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < late.ticks.size(); ++k) EXPECT_EQ(late.ticks[k].line, again.ticks[k].line);
    EXPECT_EQ(dumped_moby_position(again.out, D::kZuroradTankClass), b);
    expect_pinned_digests(late.ticks, {{0, 0xf244a14bb2f3353a}, {200, 0x19303e8815e87730}, {kFrames - 2, 0x9d45239174e21a49}});
}

// Seen from above the patrol, the tank's box shows where the plain folder
// has bare floor: early by the first point, at tick 400 past the first
// side's end, further east (to the right in the picture).
TEST_F(QuelmDemoZuroradTank, ThePictureShowsTheTankAndItsWay) {
    write_demo_folder(data, {.zurorad_tank = true});
    write_demo_folder(dir / "plain", {});
    run(data, 60, 60, "tank-60.png", true);
    run(dir / "plain", 60, 60, "plain-60.png", true);
    run(data, 400, 400, "tank-400.png", true);
    run(dir / "plain", 400, 400, "plain-400.png", true);
    const ZuroradPixelChange early =
        zurorad_changed(zurorad_picture(dir / "tank-60.png"), zurorad_picture(dir / "plain-60.png"));
    const ZuroradPixelChange late =
        zurorad_changed(zurorad_picture(dir / "tank-400.png"), zurorad_picture(dir / "plain-400.png"));
    EXPECT_GT(early.count, 1000u) << "the tank's box at its first point";
    EXPECT_GT(late.count, 1000u) << "the tank's box on its way";
    EXPECT_GT(late.column, early.column + 20.0) << "further east: " << early.column << " " << late.column;
}

// The dynamic slots in use of a trace line ("dyn used/slots"), -1 without.
long zurorad_dyn_used(const PlayTraceTick& t) {
    const size_t at = t.line.find(" dyn ");
    return at == std::string::npos ? -1 : std::strtol(t.line.c_str() + at + 5, nullptr, 10);
}

// Behind its barrier the tank waits while the hero stands at his start,
// outside its region. Walking east he enters it: the tank sees him and
// bursts out, throwing its forty pieces of rubble out of the cube over its
// first point, and the dynamic slots in use rise by them at once. The
// pieces spin, fall onto the floor, bounce and fade, and some hundred ticks
// later every one is gone: the slots in use fall back to what they were
// before the burst, and stay there. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoZuroradTank, TheRubbleFallsAndFadesAway) {
    write_demo_folder(data, {.zurorad_tank = true, .zurorad_tank_rubble = true});
    constexpr uint64_t kFrames = 300;
    const auto traced = [&] {
        return traced_play({.data = data,
                            .dir = dir,
                            .hero_at = D::kHeroStart,
                            .script = "30-90:stick 0 -127",
                            .frames = kFrames,
                            .more = {{"QZ_CAM", ""}, {"QZ_PLAY_FLY", ""}, {"QZ_PLAY", "1"}},
                            .untraced = kFrames});
    };
    const std::vector<PlayTraceTick> ticks = traced();
    ASSERT_GT(ticks.size(), kFrames - 5);
    std::vector<long> used;
    for (const PlayTraceTick& t : ticks) {
        used.push_back(zurorad_dyn_used(t));
        ASSERT_GE(used.back(), 0) << t.line;
    }
    const long before = used.front();
    size_t burst = 0;
    while (burst + 1 < used.size() && used[burst] == before) ++burst;
    EXPECT_GE(ticks[burst].pos[0], D::kZuroradTankRubbleRegion[0][0]) << "once he is in its region";
    EXPECT_GT(burst, 30u) << "not before he walks";
    EXPECT_EQ(used[burst], before + 40) << "the rubble thrown at once: " << ticks[burst].line;
    size_t cleared = burst;
    while (cleared + 1 < used.size() && used[cleared] > before) ++cleared;
    EXPECT_GT(cleared, burst + 30) << "the pieces fall and fade for a while: " << ticks[cleared].line;
    EXPECT_LT(cleared, burst + 150) << "then every piece is gone";
    size_t steps = 0;
    for (size_t k = burst + 1; k <= cleared; ++k) {
        EXPECT_LE(used[k], used[k - 1]) << "no more thrown: " << ticks[k].line;
        if (used[k] != used[k - 1]) ++steps;
    }
    EXPECT_GT(steps, 5u) << "piece by piece as each fades, not all at once";
    for (size_t k = cleared; k < used.size(); ++k) EXPECT_EQ(used[k], before) << ticks[k].line;

    const std::vector<PlayTraceTick> again = traced();
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    expect_pinned_ticks(ticks, {{0, 0x07993b8eee7e2148},
                                {60, 0x2b3301f47d166ae8},
                                {120, 0x8e3b23e9b7a04c31},
                                {180, 0x72eb76f29bb0d57b},
                                {240, 0x45853cdced1bb242},
                                {kFrames - 2, 0x9b8887807278e865}});
}

}  // namespace
}  // namespace qz::engine
