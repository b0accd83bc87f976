// The level-5 trail riders and breather in the program: quelm on the demo
// folder that holds two riders on their ring high over the floor and a
// breather in its territory east of the hero's start. The level start finds
// their routines through the level-5 program. With the hero in the fixed
// camera's cuboid the raised camera lets the riders fly: each frame their
// group's trails batch and glows are drawn, brighter than the same frame
// with both riders struck down. Walking east the hero comes within the
// breather's range: it walks up to him, breathes its burst (the particles
// in the trace) and his health falls.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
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

// From east of the riders' ring and a little above it, looking west at it.
constexpr const char* kRoriveRidersCam = "76,44,67,62,44,64";

struct QuelmDemoRoriveRiders : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rorive-riders-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    // The traced run of `frames` frames with the hero at `hero`, the play
    // script `script`, the debug hits `hits`, a moby dump at `dump_at` and
    // the picture of the last frame from kRoriveRidersCam.
    Run run(uint64_t frames, const std::array<float, 3>& hero, const std::string& script, const std::string& hits,
            uint64_t dump_at) {
        TracedPlay play{.data = data,
                        .dir = dir,
                        .hero_at = hero,
                        .script = script.empty() ? "0-0:stick 0 0" : script,
                        .frames = frames,
                        .more = {{"QZ_CAM", kRoriveRidersCam},
                                 {"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
                                 {"QZ_MOBY_DUMP_RADIUS", "200"}}};
        if (!hits.empty()) play.more["QZ_DEBUG_HIT"] = hits;
        TracedPlayRun whole = traced_play_whole(play);
        Run out{std::move(whole.run.out), std::move(whole.ticks)};
        return out;
    }
};

// A dumped moby of the class: its row, state and place.
struct RoriveDumped {
    uint64_t row = 0;
    uint32_t state = 0;
    std::array<float, 3> pos{};
};

std::vector<RoriveDumped> rorive_dumped(const std::string& out, uint16_t class_id) {
    std::vector<RoriveDumped> rows;
    const std::string key = fmt::format(" class {:5} state ", class_id);
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (line.find(key) == std::string::npos) continue;
        RoriveDumped d;
        unsigned long long row = 0;
        const size_t pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %*u state %x", &row, &d.state) != 2 ||
            pos == std::string::npos ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &d.pos[0], &d.pos[1], &d.pos[2]) != 3)
            continue;
        d.row = row;
        rows.push_back(d);
    }
    return rows;
}

// A traced number after `key` in the tick's line, or -1 without it.
long long rorive_traced(const PlayTraceTick& t, const char* key) {
    const size_t at = t.line.find(key);
    long long v = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at + std::string(key).size(), "%lld", &v);
    return v;
}

platform::PngPicture rorive_picture(const fs::path& file) {
    return picture_of(file);
}

// What the flying riders add to the frame without them, drawn additively
// over the sky: the trail pixels (red and green both raised by more than 30,
// by amounts within 40 of each other: the trail texture's yellow faded
// along the ribbon) and the columns they span; the glow pixels (one of red
// and green raised by more than 50 and by 50 more than the other: the
// glows' colour between red and green); and the pixels changed at all.
struct RoriveChange {
    size_t trail = 0, glow = 0, changed = 0;
    size_t trail_left = SIZE_MAX, trail_right = 0;
};

RoriveChange rorive_change(const platform::PngPicture& with, const platform::PngPicture& without) {
    RoriveChange c;
    EXPECT_EQ(with.pixels.size(), without.pixels.size());
    if (with.pixels.size() != without.pixels.size() || with.width == 0) return c;
    const size_t n = size_t(with.width) * with.height;
    for (size_t p = 0; p < n; ++p) {
        std::array<int, 3> d{};
        for (size_t k = 0; k < 3; ++k)
            d[k] = int(with.pixels[p * with.channels + k]) - int(without.pixels[p * without.channels + k]);
        const bool trail = d[0] > 30 && d[1] > 30 && std::abs(d[0] - d[1]) < 40;
        const bool glow = std::max(d[0], d[1]) > 50 && std::abs(d[0] - d[1]) > 50;
        c.trail += trail ? 1 : 0;
        c.glow += glow ? 1 : 0;
        c.changed += d != std::array<int, 3>{} ? 1 : 0;
        if (trail) {
            c.trail_left = std::min(c.trail_left, p % with.width);
            c.trail_right = std::max(c.trail_right, p % with.width);
        }
    }
    return c;
}

// The riders in the fixed camera's view: hero at the cuboid's centre, 120
// frames, the dump at tick 100.
constexpr uint64_t kRoriveRiderFrames = 120, kRoriveRiderDump = 100;

// With the hero in the fixed camera's cuboid the camera rises to its eye;
// below 55 the riders do nothing and nothing of theirs is drawn, from the
// first tick at 55 or more they fly: their group's trails batch is queued
// each frame, its quads growing as their trails are recorded (a point each
// four frames) to 30, two riders' five segments of three quads. At the dump
// both fly (state 1) on their ring at its height, half a ring apart. Two
// runs agree; the digests are pinned.
TEST_F(QuelmDemoRoriveRiders, TheRidersFlyOnceTheCameraStandsHigh) {
    write_demo_folder(data, {.rorive_riders = true});
    const Run a = run(kRoriveRiderFrames, D::kFixedCameraCuboidCentre, "", "", kRoriveRiderDump);
    size_t first = SIZE_MAX;
    long long before = 0;
    for (size_t k = 0; k < a.ticks.size(); ++k) {
        const PlayTraceTick& t = a.ticks[k];
        const long long quads = rorive_traced(t, " unit fx quads ");
        if (t.cam[2] < 55.0f) {
            EXPECT_EQ(quads, -1) << "the camera low: " << t.line;
            continue;
        }
        if (first == SIZE_MAX) first = k;
        if (t.tick >= a.ticks[first].tick + 4) {
            EXPECT_GE(quads, before) << "the trails grow: " << t.line;
            EXPECT_GT(quads, 0) << t.line;
        }
        before = quads;
    }
    ASSERT_NE(first, SIZE_MAX) << "the camera never rose";
    EXPECT_EQ(a.ticks[first].tick, 43u) << a.ticks[first].line;
    EXPECT_EQ(rorive_traced(a.ticks[first + 4], " unit fx quads "), 6) << a.ticks[first + 4].line;
    for (size_t k = a.ticks.size() - 40; k < a.ticks.size(); ++k)
        EXPECT_EQ(rorive_traced(a.ticks[k], " unit fx quads "), 30) << a.ticks[k].line;

    const std::vector<RoriveDumped> riders = rorive_dumped(a.out, D::kRoriveRiderClass);
    ASSERT_EQ(riders.size(), 2u) << a.out.substr(0, 3000);
    const auto& c = D::kRoriveRiderCentre;
    for (const RoriveDumped& r : riders) {
        EXPECT_EQ(r.state, 1u);
        EXPECT_NEAR(std::hypot(r.pos[0] - c[0], r.pos[1] - c[1]), D::kRoriveRiderRadius, 0.1f) << "on the ring";
        EXPECT_NEAR(r.pos[2], c[2], 0.01f) << "at its height";
    }
    EXPECT_NEAR(0.5f * (riders[0].pos[0] + riders[1].pos[0]), c[0], 0.1f) << "half a ring apart";
    EXPECT_NEAR(0.5f * (riders[0].pos[1] + riders[1].pos[1]), c[1], 0.1f) << "half a ring apart";
    const std::vector<RoriveDumped> breathers = rorive_dumped(a.out, D::kRoriveBreatherClass);
    ASSERT_EQ(breathers.size(), 1u);
    EXPECT_EQ(breathers[0].state, 1u) << "idle at home, the hero out of its range";

    const Run again = run(kRoriveRiderFrames, D::kFixedCameraCuboidCentre, "", "", kRoriveRiderDump);
    expect_same_trace(a.ticks, again.ticks);
    expect_pinned_digests(a.ticks,
                          {{0, 0xb96747cd0a6176ce}, {60, 0x036f22f8793c3c72}, {a.ticks.size() - 1, 0xee7814ca5bb52aaf}});
}

// The frame of the flying riders against the same frame with both struck
// down at tick 70 (gone, nothing of theirs queued): the riders add their
// trails, yellow ribbons spread over a third of the frame's width and more,
// and their glows, red to green; the rest of the frame is the same.
TEST_F(QuelmDemoRoriveRiders, TheCaptureShowsTheirTrailsAndGlows) {
    write_demo_folder(data, {.rorive_riders = true});
    const Run a = run(kRoriveRiderFrames, D::kFixedCameraCuboidCentre, "", "", kRoriveRiderDump);
    fs::copy_file(dir / "last.png", dir / "with.png", fs::copy_options::overwrite_existing);
    const std::vector<RoriveDumped> riders = rorive_dumped(a.out, D::kRoriveRiderClass);
    ASSERT_EQ(riders.size(), 2u);
    const Run b = run(kRoriveRiderFrames, D::kFixedCameraCuboidCentre, "",
                      fmt::format("{}@70,{}@70", riders[0].row, riders[1].row), kRoriveRiderDump);
    EXPECT_TRUE(rorive_dumped(b.out, D::kRoriveRiderClass).empty()) << "struck down";
    EXPECT_EQ(rorive_traced(b.ticks.back(), " unit fx quads "), -1) << b.ticks.back().line;
    const platform::PngPicture with = rorive_picture(dir / "with.png");
    const RoriveChange c = rorive_change(with, rorive_picture(dir / "last.png"));
    EXPECT_GT(c.trail, 1500u) << "the trails";
    EXPECT_GT(c.trail_right - std::min(c.trail_left, c.trail_right), size_t(with.width) / 3) << "spread along the ring";
    EXPECT_GT(c.glow, 150u) << "the glows";
    EXPECT_LT(c.glow, 3000u) << "six small squares";
    EXPECT_LT(c.changed, size_t(with.width) * with.height / 4) << "the rest of the frame alike";
}

// The traced health and particle count of the run's ticks.
struct RoriveBreath {
    uint64_t tick = 0;
    long long hp = 0, parts = 0;
};
std::vector<RoriveBreath> rorive_breaths(const std::vector<PlayTraceTick>& ticks) {
    std::vector<RoriveBreath> out;
    for (const PlayTraceTick& t : ticks) out.push_back({t.tick, rorive_traced(t, " hp "), rorive_traced(t, " parts ")});
    return out;
}

constexpr uint64_t kRoriveBreathFrames = 500;
constexpr const char* kRoriveWalkEast = "10-190:stick 0 -127";

// Walking east from his start the hero comes within the breather's range of
// its home; it walks up to him, winds up and breathes: his health falls (8
// to 7 at tick 311, 7 to 6 at its next breath, tick 407) and in the ticks
// after the first the burst's particles raise the particle count more than
// 60 over that of the same walk on the level without riders and breather
// (the counts within 30 of each other before). Standing at his start, out of
// its range, the hero's health stays whole. Two runs agree; the digests are
// pinned.
TEST_F(QuelmDemoRoriveRiders, TheBreatherBreathesOnTheHeroWhoWalksUp) {
    write_demo_folder(data, {.rorive_riders = true});
    const Run walk = run(kRoriveBreathFrames, D::kHeroStart, kRoriveWalkEast, "", kRoriveBreathFrames - 2);
    const Run still = run(kRoriveBreathFrames, D::kHeroStart, "", "", kRoriveBreathFrames - 2);
    const std::vector<RoriveBreath> w = rorive_breaths(walk.ticks), s = rorive_breaths(still.ticks);
    std::vector<std::pair<uint64_t, long long>> drops;
    for (size_t k = 1; k < w.size(); ++k)
        if (w[k].hp != w[k - 1].hp) drops.emplace_back(w[k].tick, w[k].hp);
    EXPECT_EQ(drops, (std::vector<std::pair<uint64_t, long long>>{{311, 7}, {407, 6}}));
    for (const RoriveBreath& b : s) EXPECT_EQ(b.hp, 8) << "standing at his start: tick " << b.tick;
    // The most the walk's particle count exceeds that of the same walk on
    // the level without the riders and the breather: before the breath and
    // in the 30 ticks from its first strike.
    const Run plain = [&] {
        const fs::path mine = data;
        data = dir / "plain";
        write_demo_folder(data, {});
        Run r = run(kRoriveBreathFrames, D::kHeroStart, kRoriveWalkEast, "", kRoriveBreathFrames - 2);
        data = mine;
        return r;
    }();
    const std::vector<RoriveBreath> p = rorive_breaths(plain.ticks);
    long long before = 0, after = 0;
    for (size_t k = 0; k < w.size() && k < p.size(); ++k) {
        if (w[k].tick < 300) before = std::max(before, std::abs(w[k].parts - p[k].parts));
        if (w[k].tick >= 311 && w[k].tick < 341) after = std::max(after, w[k].parts - p[k].parts);
    }
    EXPECT_GT(after, 60) << "the burst's particles";
    EXPECT_LT(before, 30) << "the same walk";
    ASSERT_EQ(rorive_dumped(walk.out, D::kRoriveBreatherClass).size(), 1u);
    EXPECT_NE(rorive_dumped(walk.out, D::kRoriveBreatherClass)[0].state, 1u) << "no longer idle at home";

    const Run again = run(kRoriveBreathFrames, D::kHeroStart, kRoriveWalkEast, "", kRoriveBreathFrames - 2);
    expect_same_trace(walk.ticks, again.ticks);
    expect_pinned_digests(walk.ticks, {{0, 0xba13d30841c6dad4},
                                       {300, 0x71724298cc6b7054},
                                       {walk.ticks.size() - 1, 0xac48ffe77bbd8ff5}});
}

// The riders and the breather take the escape controller's place and write
// the level's moby group 0: a folder holds none of the variants that do so
// beside them.
TEST_F(QuelmDemoRoriveRiders, IsRefusedBesideTheVariantsOfItsPlace) {
    expect_refused_beside(dir, &DemoVariant::rorive_riders,
                          {&DemoVariant::escape, &DemoVariant::main_road, &DemoVariant::zezadu_mover,
                           &DemoVariant::zurorad_tank, &DemoVariant::pulse_lights});
}

}  // namespace
}  // namespace qz::engine
