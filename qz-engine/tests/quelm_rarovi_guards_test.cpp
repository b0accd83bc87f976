// Level 15's guards and their alarm station in the program: quelm on level
// 15 of the demo folder, which holds a squad of two guards facing east, a
// third guard waiting in their group and the alarm station beside them. The
// level start finds the guard's, its shot's and the station's routines in
// the level's program. The hero standing 60 degrees off the first guard's
// heading is seen: the guard runs to its station and works it, turns to
// him and fires, and the open station releases the waiting guard. On level
// 15 the shared alarm level is held at 0 while the hero stands at y 240 or
// below (all of the demo's floor); level 1, which holds the same units,
// shows it climbing to 1.0.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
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

struct QuelmDemoRaroviGuards : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rarovi-guards-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rarovi_guards = true}); }

    // A traced stand on level 15 at `start`, the stick at rest, with the
    // variables `more`.
    ProgramRun run(const std::array<float, 3>& start, uint64_t frames, const std::map<std::string, std::string>& more) {
        return traced_play_run({.data = data,
                                .dir = dir,
                                .level = 15,
                                .hero_at = start,
                                .script = "0-0:stick 0 0",
                                .frames = frames,
                                .more = more});
    }
};

// The guard and station segments of a trace line.
struct RaroviTick {
    PlayTraceTick t;
    bool guard = false, alarm = false;
    unsigned state = 0, timer = 0, station = 0, waiting = 0;
    int alert = 0;
    float level = 0;
};
std::vector<RaroviTick> rarovi_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<RaroviTick>(ticks, [](const std::string& line, RaroviTick& r) {
        r.guard = scan_after(line, " guard st ", "%u alert %d timer %u", &r.state, &r.alert, &r.timer);
        r.alarm = scan_after(line, " alarm st ", "%u level %f waiting %u", &r.station, &r.level, &r.waiting);
    });
}

// The first tick (from `from` on) whose guard segment satisfies `is`.
template <typename Is>
std::optional<size_t> rarovi_first(const std::vector<RaroviTick>& r, size_t from, Is&& is) {
    for (size_t k = from; k < r.size(); ++k)
        if (r[k].guard && is(r[k])) return k;
    return std::nullopt;
}

// The mobys of the class a dump of the level lists.
size_t rarovi_dumped(const std::string& out, unsigned class_id) {
    size_t n = 0;
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        unsigned long long row = 0;
        unsigned c = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u", &row, &c) == 2 && c == class_id) ++n;
    }
    return n;
}

// The hero standing 60 degrees off the first guard's heading is seen at
// once: the guard takes its stance (state 11), and when the stance has
// played it is alerted (its timer at 180) and runs to its station (14),
// works it (15) once there, and the station opens (4, then 7 and 8, the
// hunt); the guard turns to the hero (6 or 7) and aims (16) and fires
// (17 and 19: its shots, class 934, fly); the open station releases the
// waiting guard (no member of its group waits any more), which stands at
// the station's foot. The shared alarm level stays 0: on level 15 it is
// held there while the hero stands at y 240 or below, as everywhere on the
// demo's floor. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviGuards, TheGuardTurnsFiresAndCallsItsStationWhichReleasesItsMember) {
    constexpr uint64_t kFrames = 361;
    const std::map<std::string, std::string> dump = {{"QZ_MOBY_DUMP_AT", "300"}, {"QZ_MOBY_DUMP_RADIUS", "40"}};
    const ProgramRun seen = run(D::kRaroviHeroSpot, kFrames, dump);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(seen.out);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<RaroviTick> r = rarovi_ticks(ticks);
    for (const RaroviTick& t : r) {
        ASSERT_TRUE(t.guard && t.alarm) << t.t.line;
        EXPECT_EQ(t.level, 0.0f) << "held low on level 15: " << t.t.line;
    }
    EXPECT_EQ(r[0].state, 2u) << "at its post: " << r[0].t.line;
    EXPECT_EQ(r[0].waiting, 1u) << r[0].t.line;
    const auto stance = rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 11; });
    const auto run_to = rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 14; });
    const auto work = rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 15; });
    const auto open = rarovi_first(r, 0, [](const RaroviTick& t) { return t.station >= 4; });
    const auto turn =
        rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 6 || t.state == 7 || t.state == 8; });
    const auto aim = rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 16; });
    const auto fire = rarovi_first(r, 0, [](const RaroviTick& t) { return t.state == 17 || t.state == 19; });
    const auto released = rarovi_first(r, 0, [](const RaroviTick& t) { return t.waiting == 0; });
    ASSERT_TRUE(stance && run_to && work && open && turn && aim && fire && released) << ticks.back().line;
    EXPECT_EQ(*stance, 1u);
    EXPECT_EQ(*run_to, 26u);
    EXPECT_EQ(*work, 151u);
    EXPECT_EQ(*open, 173u);
    EXPECT_EQ(*turn, 176u);
    EXPECT_EQ(*aim, 198u);
    EXPECT_EQ(*released, 208u);
    EXPECT_EQ(*fire, 223u);
    for (size_t k = *run_to; k < r.size(); ++k) EXPECT_EQ(r[k].alert, 2) << "alerted: " << r[k].t.line;
    for (size_t k = 0; k < *run_to; ++k) EXPECT_EQ(r[k].alert, 0) << r[k].t.line;
    EXPECT_EQ(r[*run_to].timer, 180u) << r[*run_to].t.line;
    for (size_t k = *released; k < r.size(); ++k) EXPECT_EQ(r[k].waiting, 0u) << r[k].t.line;
    EXPECT_GE(r[*released].station, 7u) << "the hunt: " << r[*released].t.line;
    EXPECT_GE(rarovi_dumped(seen.out, D::kRaroviShotClass), 1u) << "its shots fly";

    const std::vector<PlayTraceTick> again = play_trace_ticks(run(D::kRaroviHeroSpot, kFrames, dump).out);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x1d9a7958688df205}, {60, 0x91ae9aa0f853c0c2}, {120, 0x595bf28a6a84b120},
                                  {180, 0xc0a3e75cfd3ac175}, {240, 0x334e9dffb8275dad}, {300, 0xbf8b39fe2148dbc2},
                                  {kFrames - 2, 0x0800887429a5cf91}});
}

// The hero left at his start, south-west of the guards, behind the first
// one's back: no guard notices him, the first stays at its post unalerted,
// its station closed and its member waiting.
TEST_F(QuelmDemoRaroviGuards, AHeroBehindTheGuardsGoesUnnoticed) {
    const std::vector<RaroviTick> r = rarovi_ticks(play_trace_ticks(run(D::kHeroStart, 240, {}).out));
    ASSERT_GE(r.size(), 239u);
    for (const RaroviTick& t : r) {
        ASSERT_TRUE(t.guard && t.alarm) << t.t.line;
        EXPECT_EQ(t.state, 2u) << t.t.line;
        EXPECT_EQ(t.alert, 0) << t.t.line;
        EXPECT_LE(t.station, 3u) << t.t.line;
        EXPECT_EQ(t.waiting, 1u) << t.t.line;
    }
}

// Level 1 holds the same squad and station, and there the shared alarm
// level is not held for the hero's place: from the tick the worked station
// opens it climbs by 1/30 a tick to 1.0 in 30 steps and stays there while
// the station is on. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviGuards, OnLevelOneTheAlarmLevelClimbsToOneInThirtySteps) {
    constexpr uint64_t kFrames = 261;
    const std::vector<PlayTraceTick> ticks =
        play_trace_ticks(run(D::kRaroviHeroSpot, kFrames, {{"QZ_LEVEL", "1"}}).out);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<RaroviTick> r = rarovi_ticks(ticks);
    const auto rising = rarovi_first(r, 0, [](const RaroviTick& t) { return t.level > 0.0f; });
    ASSERT_TRUE(rising) << ticks.back().line;
    EXPECT_EQ(*rising, 173u);
    EXPECT_GE(r[*rising].station, 4u) << "opened: " << r[*rising].t.line;
    for (size_t k = 0; k < *rising; ++k) EXPECT_EQ(r[k].level, 0.0f) << r[k].t.line;
    for (size_t k = 0; k < 30; ++k)
        EXPECT_NEAR(r[*rising + k].level, float(k + 1) / 30.0f, 6e-5f)
            << "traced to 4 places: " << r[*rising + k].t.line;
    for (size_t k = *rising + 29; k < r.size(); ++k) EXPECT_EQ(r[k].level, 1.0f) << r[k].t.line;

    const std::vector<PlayTraceTick> again =
        play_trace_ticks(run(D::kRaroviHeroSpot, kFrames, {{"QZ_LEVEL", "1"}}).out);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x4f638766690eeab7}, {60, 0xdc6cb0ced40d8ba8}, {120, 0xf0270c95a9742a54},
                                  {180, 0x0a32b38dc9a642f9}, {240, 0xda6627e0008d0724},
                                  {kFrames - 2, 0x8928fd8185337d7d}});
}

platform::PngPicture rarovi_picture(const fs::path& file) {
    auto picture = platform::read_png(file);
    EXPECT_TRUE(picture.ok()) << file;
    return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
}

// The pixels of the picture's middle (the middle third across, the middle
// half down) with red above 150 and blue below 150: on the green floor,
// the guard's red glow.
size_t rarovi_red_glow(const platform::PngPicture& a) {
    size_t n = 0;
    for (size_t y = a.height / 4; y < a.height * 3 / 4; ++y)
        for (size_t x = a.width / 3; x < a.width * 2 / 3; ++x) {
            const size_t p = (y * a.width + x) * a.channels;
            if (a.pixels[p] > 150 && a.pixels[p + 2] < 150) ++n;
        }
    return n;
}

// A camera close behind the first guard at tick 40: alerted (the hero seen
// at tick 0) the glows of its eyes, in front of its head, light up red;
// the guard left calm (the hero behind it) glows green, and the picture's
// middle has no red.
TEST_F(QuelmDemoRaroviGuards, ThePictureShowsTheEyesGlowRedOnceAlerted) {
    const std::map<std::string, std::string> cam = {{"QZ_CAM", "82,78,22.5,82,82,20.5"}};
    auto shot = [&](const std::array<float, 3>& hero, const fs::path& file) {
        std::map<std::string, std::string> env = cam;
        env.emplace("QZ_SCREENSHOT", file.string());
        return rarovi_ticks(play_trace_ticks(run(hero, 40, env).out));
    };
    const std::vector<RaroviTick> alerted = shot(D::kRaroviHeroSpot, dir / "alerted.png");
    const std::vector<RaroviTick> calm = shot(D::kHeroStart, dir / "calm.png");
    ASSERT_GE(alerted.size(), 39u);
    ASSERT_GE(calm.size(), 39u);
    EXPECT_EQ(alerted.back().alert, 2) << alerted.back().t.line;
    EXPECT_EQ(calm.back().alert, 0) << calm.back().t.line;
    const size_t red = rarovi_red_glow(rarovi_picture(dir / "alerted.png"));
    const size_t none = rarovi_red_glow(rarovi_picture(dir / "calm.png"));
    EXPECT_GT(red, 300u) << "the alerted eyes: " << red << " against " << none;
    EXPECT_LT(none, 30u) << none;
}

// The guards and their station take the place (blocks, spawn ids) of the
// escape controller and the other units there, and level 15 whole: with
// each of those they are refused, and so is a second level.
TEST(QuelmDemoRaroviGuardsFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rarovi-guards-refusals");
    expect_refused_beside(dir, &DemoVariant::rarovi_guards,
                          {&DemoVariant::escape, &DemoVariant::zidedi_ship, &DemoVariant::rerer_turret,
                           &DemoVariant::dadurude_ship});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rarovi_guards = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
