// The level-14 drone, sky lightning and bolt hazard in the program: quelm on
// level 14 of the demo folder, which holds, beside the zapper east of the
// hero's start, a bomber drone hidden until the hero walks west into its
// guard region, whose bombs are aimed at the zapper; a sky lightning whose
// spline runs round the hero's start; and a bolt hazard north-west of him.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/png_check.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct DroneTraced {
    bool present = false;
    unsigned long long row = 0;
    uint32_t state = 0, hidden = 0, bombs = 0;
    std::array<float, 3> place{};
};

DroneTraced drone_of(const PlayTraceTick& t) {
    DroneTraced d;
    auto& p = d.place;
    d.present = scan_after(t.line, " drone row ", "%llu st %u hidden %u at [%f, %f, %f] bombs %u", &d.row, &d.state,
                           &d.hidden, &p[0], &p[1], &p[2], &d.bombs);
    return d;
}

// The burning pieces of drones on a trace line.
uint32_t pieces_of(const PlayTraceTick& t) {
    uint32_t n = 0;
    return scan_after(t.line, " drone pieces ", "%u", &n) ? n : 0;
}

struct LightningTraced {
    bool present = false;
    uint32_t on = 0, fade = 0;
    int32_t left = 0;
    std::array<float, 3> strike{};
    unsigned long long prims = 0;
};

LightningTraced lightning_of(const PlayTraceTick& t) {
    LightningTraced l;
    auto& s = l.strike;
    l.present = scan_after(t.line, " lightning on ", "%u left %d fade %u at [%f, %f, %f] prims %llu", &l.on, &l.left,
                           &l.fade, &s[0], &s[1], &s[2], &l.prims);
    return l;
}

struct BoltTraced {
    bool present = false;
    uint32_t state = 0, colour = 0;
    int32_t flash = 0;
};

BoltTraced bolt_of(const PlayTraceTick& t) {
    BoltTraced b;
    b.present = scan_after(t.line, " bolt st ", "%u flash %d colour %x", &b.state, &b.flash, &b.colour);
    return b;
}

// Inside the drone's guard region (x and y).
bool in_drone_region(const std::array<float, 3>& p) {
    const auto& lo = D::kVoruzizDroneAreaMin;
    const auto& hi = D::kVoruzizDroneAreaMax;
    return p[0] > lo[0] && p[0] < hi[0] && p[1] > lo[1] && p[1] < hi[1];
}

float storm_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

constexpr uint64_t kStormFrames = 360;
// A camera south of the lightning's spline, looking down at it.
constexpr const char* kLightningCam = "52,24,36,52,50,20";
// The hero walks west (away from the zapper, into the drone's region).
constexpr const char* kWalkWest = "0-40:stick 0 127";
constexpr uint32_t kStormHidden = 1, kStormFlyIn = 2, kStormHover = 4, kStormAim = 5, kStormFire = 6;

struct QuelmVoruzizStorm : GivenItemTest {
    QuelmVoruzizStorm() : GivenItemTest("demo-voruziz-storm-", {.voruziz_hazards = true, .voruziz_storm = true}) {}

    // The hero at his start on level 14 of `folder`, playing `script`.
    TracedRun run(const fs::path& folder, uint64_t frames, const std::string& script,
                  const std::map<std::string, std::string>& extra = {}) {
        TracedRun r = run_traced(folder, dir, frames, script, [&](std::map<std::string, std::string>& env) {
            env["QZ_LEVEL"] = "14";
            const auto& h = D::kHeroStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
            for (const auto& [k, v] : extra) env[k] = v;
        });
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        return r;
    }
};

// The drone stays hidden while the hero is outside its region; once he has
// walked in it shows itself, flies in to its hover point, aims and fires
// bombs at the zapper. Two runs trace alike; the digests are pinned.
TEST_F(QuelmVoruzizStorm, TheDroneAppearsWhenTheHeroEntersItsRegionAndDropsBombs) {
    const std::vector<PlayTraceTick> ticks = run(data, kStormFrames, kWalkWest).ticks;
    ASSERT_GE(ticks.size(), kStormFrames - 1);
    size_t entered = 0;
    while (entered < ticks.size() && !in_drone_region(ticks[entered].pos)) ++entered;
    ASSERT_GT(entered, 2u) << "he starts outside it";
    ASSERT_LT(entered, ticks.size()) << ticks.back().line;
    for (size_t k = 1; k < entered; ++k) {
        const DroneTraced d = drone_of(ticks[k]);
        ASSERT_TRUE(d.present) << ticks[k].line;
        EXPECT_EQ(d.state, kStormHidden) << ticks[k].line;
        EXPECT_EQ(d.hidden, 1u) << ticks[k].line;
    }
    size_t shown = entered;
    while (shown < ticks.size() && drone_of(ticks[shown]).hidden != 0) ++shown;
    ASSERT_LT(shown, ticks.size()) << ticks.back().line;
    EXPECT_LE(shown, entered + 1) << ticks[shown].line;
    EXPECT_EQ(drone_of(ticks[shown]).state, kStormFlyIn) << ticks[shown].line;

    std::vector<uint32_t> order;
    size_t first_bomb = 0;
    for (size_t k = shown; k < ticks.size(); ++k) {
        const DroneTraced d = drone_of(ticks[k]);
        if (!d.present) break;
        if (order.empty() || order.back() != d.state) order.push_back(d.state);
        if (d.bombs > 0 && first_bomb == 0) first_bomb = k;
    }
    ASSERT_GE(order.size(), 4u) << ticks.back().line;
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 4), (std::vector<uint32_t>{kStormFlyIn, kStormHover, kStormAim, kStormFire}));
    ASSERT_GT(first_bomb, 0u) << ticks.back().line;
    const DroneTraced bomber = drone_of(ticks[first_bomb]);
    EXPECT_LT(storm_distance(bomber.place, D::kVoruzizDroneFlightA.back()), 3.0f) << "it fires by its hover point: "
                                                                            << ticks[first_bomb].line;

    const std::vector<PlayTraceTick> again = run(data, kStormFrames, kWalkWest).ticks;
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x1edb6129accf2c63},
                                  {120, 0x8f0b8375f1f0a3b3},
                                  {240, 0x9247a3473c635476},
                                  {kStormFrames - 2, 0x3482a198cb6a4255}});
}

// The lightning strikes one of the first five points of its spline: while
// it is shown its draw lists hold the bolt's core and halo (84 prims each)
// and it fades out; when it has faded it waits before the next strike.
TEST_F(QuelmVoruzizStorm, TheLightningStrikesItsSplinePoints) {
    const std::vector<PlayTraceTick> ticks =
        run(data, kStormFrames, "0-0:stick 0 0", {{"QZ_CAM", kLightningCam}}).ticks;
    ASSERT_GE(ticks.size(), kStormFrames - 1);
    size_t strikes = 0, waits = 0;
    uint32_t faded = 0;
    bool was_on = false;
    for (const PlayTraceTick& t : ticks) {
        const LightningTraced l = lightning_of(t);
        ASSERT_TRUE(l.present) << t.line;
        if (l.on != 0 && !was_on) {
            ++strikes;
            float nearest = 1e9f;
            for (size_t k = 0; k < 5; ++k) nearest = std::min(nearest, storm_distance(l.strike, D::kVoruzizLightningPoints[k]));
            EXPECT_LT(nearest, 0.01f) << "a point of the spline's first five: " << t.line;
        }
        if (l.on != 0) {
            EXPECT_GT(l.left, 0) << t.line;
            // Its frame hook builds the lists at the next tick's moby run.
            if (was_on) {
                EXPECT_EQ(l.prims, 2 * 84u) << t.line;
            }
            faded = std::max(faded, l.fade);
        }
        if (l.on == 0 && was_on) ++waits;
        was_on = l.on != 0;
    }
    EXPECT_GE(strikes, 2u) << ticks.back().line;
    EXPECT_GE(waits, 1u) << ticks.back().line;
    EXPECT_GT(faded, 200u) << "it fades out";
}

// The particle types that the run's statistics lines count ("by type
// [T:N ...]"), every line's together.
std::set<int> storm_types_counted(const std::string& out) {
    std::set<int> types;
    for (size_t at = out.find("by type ["); at != std::string::npos; at = out.find("by type [", at + 1)) {
        const std::string list = out.substr(at + 9, out.find(']', at) - at - 9);
        for (size_t p = 0; p < list.size();) {
            int type = 0, count = 0;
            if (std::sscanf(list.c_str() + p, "%d:%d", &type, &count) == 2) types.insert(type);
            const size_t next = list.find(' ', p);
            if (next == std::string::npos) break;
            p = next + 1;
        }
    }
    return types;
}

// The first tick on which the drone has a bomb out, and its row.
std::pair<size_t, unsigned long long> first_bomb_of(const std::vector<PlayTraceTick>& ticks) {
    for (size_t k = 0; k < ticks.size(); ++k)
        if (const DroneTraced d = drone_of(ticks[k]); d.present && d.bombs > 0) return {k, d.row};
    return {0, 0};
}

// Hit once while it bombs, the drone breaks into two burning pieces and is
// gone the same tick. The drone's exhaust and smoke (type 23), the
// lightning's sparks (53), the zapper's glow sparks (69) and the pieces'
// fire (21) all show in the run's particle statistics; the zapper alone
// gives none of 21, 23 and 53.
TEST_F(QuelmVoruzizStorm, ShotDownItBreaksIntoBurningPiecesAndItsParticlesShowInTheStatistics) {
    const auto [bomb, row] = first_bomb_of(run(data, kStormFrames, kWalkWest).ticks);
    ASSERT_GT(bomb, 0u);
    // Shortly before the statistics line of every 60th tick.
    const size_t hit = ((bomb + 10) / 60 + 1) * 60 - 10;
    const TracedRun shot = run(data, kStormFrames, kWalkWest,
                               {{"QZ_PART_STATS", "1"}, {"QZ_CAM", kLightningCam},
                                {"QZ_DEBUG_HIT", fmt::format("{}@{}", row, hit)}});
    const std::vector<PlayTraceTick>& ticks = shot.ticks;
    ASSERT_GT(ticks.size(), hit + 2);
    size_t gone = 0;
    while (gone < ticks.size() && drone_of(ticks[gone]).present) ++gone;
    ASSERT_LT(gone, ticks.size()) << ticks.back().line;
    EXPECT_GE(gone, hit - 1) << ticks[gone].line;
    EXPECT_LE(gone, hit + 1) << ticks[gone].line;
    EXPECT_EQ(pieces_of(ticks[gone]), 2u) << ticks[gone].line;
    for (size_t k = 0; k < gone; ++k) EXPECT_EQ(pieces_of(ticks[k]), 0u) << ticks[k].line;

    const std::set<int> with = storm_types_counted(shot.run.out);
    for (const int type : {21, 23, 53, 69}) EXPECT_TRUE(with.contains(type)) << type;
    const fs::path zapper = dir / "zapper";
    write_demo_folder(zapper, {.voruziz_hazards = true});
    const std::set<int> without = storm_types_counted(
        run(zapper, kStormFrames, kWalkWest, {{"QZ_PART_STATS", "1"}, {"QZ_CAM", kLightningCam}}).run.out);
    EXPECT_TRUE(without.contains(69));
    for (const int type : {21, 23, 53}) EXPECT_FALSE(without.contains(type)) << type;
}

// The pixels whose first three channels are all 0xE0 or more.
size_t near_white(const platform::PngPicture& p) {
    size_t n = 0;
    if (p.channels < 3) return 0;
    for (size_t at = 0; at + 2 < p.pixels.size(); at += p.channels)
        n += p.pixels[at] >= 0xE0 && p.pixels[at + 1] >= 0xE0 && p.pixels[at + 2] >= 0xE0;
    return n;
}

constexpr uint64_t kBoltFrames = 60;
// A camera west of the bolt, level with it, looking east across it.
constexpr const char* kBoltCam = "34,60,21.5,40,60,21.5";

// The bolt is on from the start: its flash runs and its colour is never
// all clear for long; a picture looking across it has brighter pixels than
// the same frame of the folder without it.
TEST_F(QuelmVoruzizStorm, TheBoltIsDrawn) {
    const auto capture = [&](const fs::path& folder, const std::string& name) {
        const fs::path shot = dir / name;
        TracedRun r = run(folder, kBoltFrames, "0-0:stick 0 0", {{"QZ_CAM", kBoltCam}, {"QZ_SCREENSHOT", shot.string()}});
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return std::pair{picture.ok() ? std::move(picture).value() : platform::PngPicture{}, r.ticks};
    };
    const auto [with, ticks] = capture(data, "bolt.png");
    size_t flashing = 0;
    for (const PlayTraceTick& t : ticks) {
        const BoltTraced b = bolt_of(t);
        ASSERT_TRUE(b.present) << t.line;
        flashing += b.flash > 0 && b.colour != 0;
    }
    EXPECT_GT(flashing, ticks.size() * 3 / 4) << ticks.back().line;
    const fs::path zapper = dir / "zapper";
    write_demo_folder(zapper, {.voruziz_hazards = true});
    const platform::PngPicture without = capture(zapper, "zapper.png").first;
    ASSERT_GT(with.width, 0u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto [changed, brighter] = light_change(with, without);
    EXPECT_GT(brighter, 1000u) << "the bolt adds light: " << brighter << " of " << changed;
    // Its ribbons are near white over the sky and the floor, where the
    // folder without it has no such pixel.
    EXPECT_GT(near_white(with), 100u);
    EXPECT_EQ(near_white(without), 0u);
}

// The drone, lightning and bolt come only with the zapper's level 14.
TEST(QuelmVoruzizStormFolder, NeedsTheZappersLevelFourteen) {
    const fs::path dir = fresh_dir("demo-voruziz-storm-refusals");
    EXPECT_THROW(write_demo_folder(dir / "alone", {.voruziz_storm = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
