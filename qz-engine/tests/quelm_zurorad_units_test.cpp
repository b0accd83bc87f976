// The level-8 flame, grind mine and talkers in the program: quelm on the
// demo folder that holds the flame on the floor east of the hero's start,
// the mine resting north-west of it and the three talkers west of it. The
// level start finds their routines through the level-8 program. From its
// first ticks the flame flickers, throws its steam and embers, holds a
// light slot that wanders about its sheet, and its sheet is drawn: seen
// from beside it, the picture shows the sheet and the floor round it lit
// warm where the same frame without it has bare floor. The mine lifts
// itself and waits; struck by the wrench it blows up and is gone. The first
// talker, talked to, goes to stand at its place.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/moby_dump.hpp"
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

// From south-west of the flame and above the floor, looking at its foot.
constexpr const char* kZuroradFlameCam = "58,44,26,64,52,20";

struct QuelmDemoZuroradUnits : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zurorad-units-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path flame = dir / "flame", plain = dir / "plain";
    void SetUp() override {
        write_demo_folder(flame, {.zurorad_units = true});
        write_demo_folder(plain, DemoVariant{});
    }
    // The run on the folder `data` of `frames` frames, the hero left at his
    // start, the world lights traced; the picture saved under `shot` at the
    // last frame from kZuroradFlameCam when it is given.
    std::string run(const fs::path& data, uint64_t frames, const std::string& shot = {}) {
        TracedPlay play{.data = data, .dir = dir, .frames = frames, .more = {{"QZ_WORLD_LIGHTS_TRACE", "1"}}};
        if (shot.empty()) {
            play.hero_at = D::kHeroStart;
            play.script = "0-0:stick 0 0";
            play.more.insert({{"QZ_CAM", ""}, {"QZ_PLAY_FLY", ""}, {"QZ_PLAY", "1"}});
        } else {
            play.more.insert({{"QZ_CAM", kZuroradFlameCam}, {"QZ_SCREENSHOT", (dir / shot).string()}});
        }
        const ProgramRun r = traced_play_run(play);
        return r.out;
    }
};

// The particles of a trace line, -1 without.
long zurorad_flame_parts(const PlayTraceTick& t) {
    const size_t at = t.line.find(" parts ");
    return at == std::string::npos ? -1 : std::strtol(t.line.c_str() + at + 7, nullptr, 10);
}

// The light slot of radius `r` in each "world lights" line, by tick: its
// sphere's centre and its colour (red, green, blue, intensity).
struct ZuroradFlameLight {
    std::array<float, 3> at{};
    std::array<float, 4> colour{};
};
std::map<uint64_t, std::optional<ZuroradFlameLight>> zurorad_flame_lights(const std::string& out, float r) {
    std::map<uint64_t, std::optional<ZuroradFlameLight>> lights;
    std::istringstream in(out);
    const std::string key = fmt::format("], r {}, [", r);
    for (std::string line; std::getline(in, line);) {
        unsigned long long tick = 0;
        if (std::sscanf(line.c_str(), "world lights: tick %llu:", &tick) != 1) continue;
        std::optional<ZuroradFlameLight>& l = lights[tick];
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        const size_t open = line.rfind('[', at);
        ZuroradFlameLight v;
        if (std::sscanf(line.c_str() + open, "[%f, %f, %f", &v.at[0], &v.at[1], &v.at[2]) == 3 &&
            std::sscanf(line.c_str() + at + key.size(), "%f, %f, %f, %f", &v.colour[0], &v.colour[1], &v.colour[2],
                        &v.colour[3]) == 4)
            l = v;
    }
    return lights;
}

// From its second tick on the flame holds a light slot of its radius in its
// colour at full strength (the camera well within its reach), its centre
// wandering about the sheet: within the sheet's width of the flame across,
// between its foot and twice its lift over it; and its steam and embers
// keep the level holding many more particles than the same level without
// it. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZuroradUnits, ItFlickersThrowsItsParticlesAndHoldsAWanderingLight) {
    constexpr uint64_t kFrames = 300;
    const std::string out = run(flame, kFrames);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    const std::vector<PlayTraceTick> dry = play_trace_ticks(run(plain, kFrames));
    ASSERT_GT(ticks.size(), kFrames - 5);
    ASSERT_EQ(ticks.size(), dry.size());
    for (size_t k = 30; k < ticks.size(); ++k)
        EXPECT_GT(zurorad_flame_parts(ticks[k]), zurorad_flame_parts(dry[k]) + 50) << "steam and embers: " << ticks[k].line;

    const auto lights = zurorad_flame_lights(out, float(D::kZuroradFlameLightRadius));
    ASSERT_GT(lights.size(), kFrames - 5);
    const auto& p = D::kZuroradFlameSpot;
    const auto& c = D::kZuroradFlameLightColour;
    std::vector<std::array<float, 3>> seen;
    for (const auto& [tick, l] : lights) {
        if (tick < 2) continue;
        ASSERT_TRUE(l) << "no light at tick " << tick;
        EXPECT_LT(std::hypot(l->at[0] - p[0], l->at[1] - p[1]), D::kZuroradFlameWidth) << "tick " << tick;
        EXPECT_GE(l->at[2], p[2]) << "tick " << tick;
        EXPECT_LE(l->at[2], p[2] + 2.0f * D::kZuroradFlameLift) << "tick " << tick;
        for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(l->colour[k], float(c[k]) / 100.0f) << "tick " << tick;
        if (seen.empty() || seen.back() != l->at) seen.push_back(l->at);
    }
    EXPECT_GT(seen.size(), 100u) << "it wanders";

    const std::vector<PlayTraceTick> again = play_trace_ticks(run(flame, kFrames));
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    expect_pinned_ticks(ticks, {{0, 0x70dcf6c38fc911f4},
                                {60, 0x330c54bc11fafe25},
                                {120, 0x55b549e4a36a0940},
                                {180, 0xe7825b6766fced9a},
                                {240, 0x4bb5c029bfcaefec},
                                {kFrames - 2, 0xb203a9f0d0492a78}});
}

platform::PngPicture zurorad_flame_picture(const fs::path& file) {
    return picture_of(file);
}

// The pixels much brighter in `a` than in `b` (the channels' sum up by more
// than 60): how many lie in the middle half of the columns, the box round
// those, and how many lie outside it; the mean gain of each channel over
// the rectangle [x0, x1) x [y0, y1).
struct ZuroradFlameBright {
    size_t count = 0, outside = 0;
    std::array<uint32_t, 4> box{~0u, ~0u, 0, 0};
};
ZuroradFlameBright zurorad_flame_bright(const platform::PngPicture& a, const platform::PngPicture& b) {
    ZuroradFlameBright r;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const size_t p = size_t(y) * a.width + x;
            int d = 0;
            for (size_t k = 0; k < 3; ++k) d += int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]);
            if (d <= 60) continue;
            if (x < a.width / 4 || x >= a.width - a.width / 4) {
                ++r.outside;
                continue;
            }
            ++r.count;
            r.box = {std::min(r.box[0], x), std::min(r.box[1], y), std::max(r.box[2], x), std::max(r.box[3], y)};
        }
    return r;
}
std::array<double, 3> zurorad_flame_gain(const platform::PngPicture& a, const platform::PngPicture& b, uint32_t x0,
                                         uint32_t y0, uint32_t x1, uint32_t y1) {
    std::array<double, 3> g{};
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t p = size_t(y) * a.width + x;
            for (size_t k = 0; k < 3; ++k) g[k] += int(a.pixels[p * a.channels + k]) - int(b.pixels[p * b.channels + k]);
        }
    for (double& v : g) v /= double(x1 - x0) * double(y1 - y0);
    return g;
}

// Looking at the flame's foot from south-west of it, the frame with the
// flame against the same frame without it: the sheet stands over the
// picture's middle, a compact patch much brighter than the bare floor
// there (little else is as much brighter); and the floor round it is lit
// warm (red gained most, then blue; the green is full already), more near
// the flame's foot than far from it at the picture's bottom corners.
TEST_F(QuelmDemoZuroradUnits, ItsSheetAndItsLightShowOnTheFloor) {
    constexpr uint64_t kFrames = 120;
    run(flame, kFrames, "flame.png");
    run(plain, kFrames, "plain.png");
    const platform::PngPicture a = zurorad_flame_picture(dir / "flame.png");
    const platform::PngPicture b = zurorad_flame_picture(dir / "plain.png");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_GT(a.width, 200u);
    ASSERT_GT(a.height, 200u);
    const uint32_t w = a.width, h = a.height;

    const ZuroradFlameBright sheet = zurorad_flame_bright(a, b);
    EXPECT_GT(sheet.count, 2000u) << "the sheet";
    EXPECT_LT(sheet.outside, sheet.count / 10) << "little else as bright (the lit faces of boxes near it)";
    EXPECT_LT(sheet.box[2] - sheet.box[0], w / 4) << "a compact patch across";
    EXPECT_LT(std::abs(int(sheet.box[0] + sheet.box[2]) / 2 - int(w / 2)), int(w / 10)) << "over the middle";
    EXPECT_LT(sheet.box[1], h / 2) << "standing up from its foot";
    EXPECT_LT(std::abs(int(sheet.box[3]) - int(h / 2)), int(h / 10)) << "its foot at the middle";

    const std::array<double, 3> near = zurorad_flame_gain(a, b, w / 3, h / 2 + h / 20, 2 * w / 3, h / 2 + h / 7);
    const std::array<double, 3> far_left = zurorad_flame_gain(a, b, 0, h - h / 10, w / 7, h);
    const std::array<double, 3> far_right = zurorad_flame_gain(a, b, w - w / 7, h - h / 10, w, h);
    EXPECT_GT(near[0], 10.0) << "the floor lit warm by its foot";
    EXPECT_GT(near[0], near[2] + 5.0) << "red most";
    EXPECT_GT(near[2], near[1]) << "then blue";
    for (const auto& far : {far_left, far_right}) {
        EXPECT_GT(far[0], 2.0) << "still within its radius";
        EXPECT_GT(near[0], 1.5 * far[0]) << "less far from it";
    }
}

// The traced run on the folder `data` of `frames` frames with the hero
// placed at `at` facing `yaw`, the play script `script`, the mobys dumped
// at `dump_at`: its output.
std::string zurorad_dumped_run(const fs::path& dir, const fs::path& data, const std::array<float, 3>& at, float yaw,
                               uint64_t frames, uint64_t dump_at, const std::string& script) {
    const ProgramRun r = traced_play_run({.data = data,
                                          .dir = dir,
                                          .hero_at = at,
                                          .yaw = yaw,
                                          .script = script,
                                          .frames = frames,
                                          .more = {{"QZ_CAM", ""},
                                                   {"QZ_PLAY_FLY", ""},
                                                   {"QZ_PLAY", "1"},
                                                   {"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
                                                   {"QZ_MOBY_DUMP_RADIUS", "100"}}});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The traced run on the folder `data` of `frames` frames with the hero
// placed at `at` facing north, the play script `script`, the mobys dumped
// at `dump_at`.
std::string zurorad_mine_run(const fs::path& dir, const fs::path& data, uint64_t frames, uint64_t dump_at,
                             const std::string& script) {
    return zurorad_dumped_run(dir, data, D::kZuroradMineStrikeAt, 1.5708f, frames, dump_at, script);
}

// Left alone the mine lifts itself off the floor at its start and rests
// there. Struck by the wrench it blows up (the blast's particles fill the
// level) and is gone; the rest of the level goes on. Two runs trace alike;
// the digests are pinned.
TEST_F(QuelmDemoZuroradUnits, TheGrindMineRestsUntilTheWrenchStrikesIt) {
    const auto& p = D::kZuroradMineSpot;
    const std::string rest = zurorad_mine_run(dir, flame, 80, 60, "0-0:stick 0 0");
    const std::optional<std::array<float, 3>> at = dumped_moby_position(rest, D::kZuroradMineClass);
    ASSERT_TRUE(at.has_value()) << "the mine rests";
    EXPECT_FLOAT_EQ((*at)[0], p[0]);
    EXPECT_FLOAT_EQ((*at)[1], p[1]);
    EXPECT_NEAR((*at)[2], p[2] + D::kZuroradMineLift, 1e-4f) << "lifted off the floor";

    constexpr uint64_t kFrames = 200;
    const std::string script = "40:press square";
    const std::string out = zurorad_mine_run(dir, flame, kFrames, 150, script);
    EXPECT_FALSE(dumped_moby_position(out, D::kZuroradMineClass).has_value()) << "blown up";
    EXPECT_TRUE(dumped_moby_position(out, D::kZuroradFlameClass).has_value()) << "the flame burns on";
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    const std::string calm_out = zurorad_mine_run(dir, flame, kFrames, 150, "0-0:stick 0 0");
    EXPECT_EQ(dumped_moby_position(calm_out, D::kZuroradMineClass), at) << "unstruck, it rests on";
    const std::vector<PlayTraceTick> calm = play_trace_ticks(calm_out);
    ASSERT_GT(ticks.size(), kFrames - 5);
    ASSERT_EQ(ticks.size(), calm.size());
    long most = 0;
    for (size_t k = 0; k < ticks.size(); ++k)
        most = std::max(most, zurorad_flame_parts(ticks[k]) - zurorad_flame_parts(calm[k]));
    EXPECT_GT(most, 20) << "the blast's particles";

    const std::vector<PlayTraceTick> again = play_trace_ticks(zurorad_mine_run(dir, flame, kFrames, 150, script));
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    expect_pinned_ticks(ticks, {{0, 0x1718b9669d843d1d},
                                {60, 0x7dd7c11241715933},
                                {120, 0x6fa162c56ed2856d},
                                {180, 0x6c3773e2896551c8},
                                {kFrames - 2, 0xbfb3e42b8941b48b}});
}

// The traced run of `frames` frames with the hero kZuroradTalkerGap east
// of the first talker, facing it, the play script `script`, the mobys
// dumped at `dump_at`.
std::string zurorad_talker_run(const fs::path& dir, const fs::path& data, uint64_t frames, uint64_t dump_at,
                               const std::string& script) {
    const auto& at = D::kZuroradTalkerSpots[0];
    return zurorad_dumped_run(dir, data, {at[0] + D::kZuroradTalkerGap, at[1], at[2]}, 3.14159f, frames, dump_at,
                              script);
}

// The three talkers stand at their spots. With the hero in front of the
// first, facing it, and never pressing a button, it stays there; pressing
// Triangle he starts its conversation, and it goes to stand at its place.
// The other two, with no script, stay at theirs. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoZuroradUnits, TheFirstTalkerTalksAndGoesToItsPlace) {
    const auto& spots = D::kZuroradTalkerSpots;
    const auto& classes = D::kZuroradTalkerClasses;
    constexpr uint64_t kFrames = 160;
    const std::string calm = zurorad_talker_run(dir, flame, kFrames, 120, "0-0:stick 0 0");
    for (size_t k = 0; k < classes.size(); ++k) {
        const std::optional<std::array<float, 3>> at = dumped_moby_position(calm, classes[k]);
        ASSERT_TRUE(at.has_value()) << "talker " << classes[k] << " stands";
        EXPECT_FLOAT_EQ((*at)[0], spots[k][0]) << classes[k];
        EXPECT_FLOAT_EQ((*at)[1], spots[k][1]) << classes[k];
    }

    const std::string script = "40:press triangle";
    const std::string out = zurorad_talker_run(dir, flame, kFrames, 120, script);
    const std::optional<std::array<float, 3>> first = dumped_moby_position(out, classes[0]);
    ASSERT_TRUE(first.has_value()) << "it stays in the level";
    const auto& place = D::kZuroradTalkerPlace;
    EXPECT_NEAR((*first)[0], place[0], 1e-4f) << "at its place";
    EXPECT_NEAR((*first)[1], place[1], 1e-4f) << "at its place";
    EXPECT_NEAR((*first)[2], place[2], 1e-4f) << "at its place";
    for (size_t k = 1; k < classes.size(); ++k)
        EXPECT_EQ(dumped_moby_position(out, classes[k]), dumped_moby_position(calm, classes[k])) << classes[k];

    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    const std::vector<PlayTraceTick> again = play_trace_ticks(zurorad_talker_run(dir, flame, kFrames, 120, script));
    ASSERT_GT(ticks.size(), kFrames - 5);
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    expect_pinned_ticks(ticks, {{0, 0x1abcd8795079490b},
                                {60, 0x6e4754d73afa0c80},
                                {120, 0xcee394fe56da2e48},
                                {kFrames - 2, 0xcd244abd01b50f03}});
}

// The flame, the mine and the talkers take the place (blocks, spawn ids) of
// the escape controller, the cart, the tank and every variant placed
// there, and write a level-8 program as the tank, the battle, the ferry and the weather do:
// each of those alone makes a folder, with them it is refused.
TEST(QuelmDemoZuroradUnitsFolder, SharesItsPlaceAndItsLevelEightProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zurorad-units-refusals");
    expect_refused_beside(dir, &DemoVariant::zurorad_units,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zezadu_hazards, &DemoVariant::zurorad_ferry,
                           &DemoVariant::zurorad_weather, &DemoVariant::zezadu_mover});
}

}  // namespace
}  // namespace qz::engine
