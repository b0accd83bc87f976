// Level 16's lift in the program: quelm on level 16 of the demo folder,
// which holds the lift in its cylinder east of the hero's way. The level
// start finds the lift's routine in the level's program. The lift starts at
// the top of its shaft, comes down for the hero waiting on the floor within
// its reach and, once he has walked onto it, carries him up to the top,
// glowing while it moves.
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
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// Walking east from the walk start onto the plate once the lift is down.
constexpr const char* kWalkOn = "40-100:stick 0 -127";

struct QuelmDemoVazidaLift : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-lift-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_lift = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 16,
                            .hero_at = D::kVazidaLiftWalkStart,
                            .script = script,
                            .frames = frames});
    }
};

// The lift's segment of a trace line.
struct LiftTick {
    PlayTraceTick t;
    bool lift = false;
    float z = 0;
    unsigned state = 0;
    int on = 0;
};
std::vector<LiftTick> lift_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<LiftTick>(ticks, [](const std::string& line, LiftTick& r) {
        r.lift = scan_after(line, " vzlift ", "%f st %u on %d", &r.z, &r.state, &r.on);
    });
}

// Left alone on the floor within its reach the hero calls the lift down:
// from the top it comes down, never more than 0.1 a tick, and rests on the
// floor (state 2) for as long as he stays off it. Walked east onto its plate
// once it is down, he rides it: it sets off (state 3) on the tick after his
// ground moby is the lift and climbs, never faster than 0.1 a tick, to the top, where it stops
// under him, still ridden (state 3). Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoVazidaLift, CalledDownItCarriesTheHeroWhoStepsOnUpToTheTop) {
    constexpr uint64_t kFrames = 170;
    struct Case {
        const char* script;
        bool boards;
    };
    constexpr Case kCases[] = {{kWalkOn, true}, {"0-0:stick 0 0", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.script);
        ASSERT_GE(ticks.size(), kFrames - 1);
        const std::vector<LiftTick> r = lift_ticks(ticks);
        for (const LiftTick& t : r) ASSERT_TRUE(t.lift) << t.t.line;
        EXPECT_EQ(r.front().z, D::kVazidaLiftTop) << r.front().t.line;
        const auto rests = std::find_if(r.begin(), r.end(), [](const LiftTick& t) { return t.state == 2; });
        ASSERT_NE(rests, r.end()) << "never down: " << r.back().t.line;
        const size_t down = size_t(rests - r.begin());
        for (size_t k = 1; k < down; ++k) {
            const float fall = r[k - 1].z - r[k].z;
            EXPECT_GE(fall, 0.0f) << r[k].t.line;
            EXPECT_LE(fall, 0.1f + 1e-5f) << "at most 0.1 a tick: " << r[k].t.line;
            EXPECT_EQ(r[k].state, 3u) << r[k].t.line;
        }
        EXPECT_EQ(r[down].z, D::kVazidaLiftBottom) << r[down].t.line;
        const auto boarded = std::find_if(r.begin(), r.end(), [](const LiftTick& t) { return t.on == 1; });
        if (!c.boards) {
            EXPECT_EQ(boarded, r.end()) << boarded->t.line;
            for (size_t k = down; k < r.size(); ++k) {
                EXPECT_EQ(r[k].state, 2u) << r[k].t.line;
                EXPECT_EQ(r[k].z, D::kVazidaLiftBottom) << r[k].t.line;
            }
            continue;
        }
        ASSERT_NE(boarded, r.end()) << "he never stands on it: " << r.back().t.line;
        const size_t b = size_t(boarded - r.begin());
        ASSERT_GT(b, down) << "boarded once it was down";
        ASSERT_LT(b + 1, r.size());
        for (size_t k = down; k <= b; ++k) {
            EXPECT_EQ(r[k].z, D::kVazidaLiftBottom) << r[k].t.line;
            EXPECT_EQ(r[k].state, 2u) << r[k].t.line;
        }
        for (size_t k = b + 1; k < r.size(); ++k) {
            const float rise = r[k].z - r[k - 1].z;
            EXPECT_GE(rise, 0.0f) << r[k].t.line;
            EXPECT_LE(rise, 0.1f + 1e-5f) << "at most 0.1 a tick: " << r[k].t.line;
            EXPECT_EQ(r[k].on, 1) << "he stays on it: " << r[k].t.line;
            EXPECT_EQ(r[k].state, 3u) << r[k].t.line;
        }
        const size_t last = r.size() - 1;
        for (size_t k = last - 15; k <= last; ++k) {
            EXPECT_EQ(r[k].z, D::kVazidaLiftTop) << "at the top: " << r[k].t.line;
            EXPECT_EQ(r[k].t.pos[2], D::kVazidaLiftTop + D::kVazeraLiftPlateHeight) << "he on it: " << r[k].t.line;
        }
        expect_same_trace(ticks, play(kFrames, c.script));
        expect_pinned_digests(ticks, {{0, 0xe9d24c14d573d417}, {60, 0x91e9c4c0bcc45814}, {120, 0x4a4df9d08e58114b},
                                      {168, 0xa64130e1e72bcec4}});
    }
}

// Pixels of a picture round the lift (the middle half across, the lower
// three fifths down) that show its glow: light cyan over the green floor.
size_t glow_pixels(const platform::PngPicture& a) {
    return count_pixels(a, {.x0 = 1, .x1 = 3, .xd = 4, .y0 = 2, .y1 = 5, .yd = 5},
                        [](int r, int g, int b) { return b > 170 && g > 170 && r < 200; });
}

// The lift's picture from the south-west after `frames` frames of `script`.
platform::PngPicture lift_picture(const fs::path& data, const fs::path& dir, uint64_t frames, const char* script) {
    return traced_picture(
        {.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaLiftWalkStart, .script = script, .frames = frames},
        D::kVazidaLiftCamera);
}

// Coming down on its own and carrying the hero up, the lift glows: its
// rings of light cyan stand round the shaft. At rest on the floor it shows
// none.
TEST_F(QuelmDemoVazidaLift, ItGlowsWhileItMovesAndNotAtRest) {
    const size_t down = glow_pixels(lift_picture(data, dir / "down", 33, "0-0:stick 0 0"));
    const size_t ride = glow_pixels(lift_picture(data, dir / "ride", 115, kWalkOn));
    const size_t rest = glow_pixels(lift_picture(data, dir / "rest", 110, "0-0:stick 0 0"));
    const std::string seen = fmt::format("coming down {} riding {} at rest {}", down, ride, rest);
    EXPECT_GT(down, 10000u) << seen;
    EXPECT_GT(ride, 10000u) << seen;
    EXPECT_LT(rest, 1000u) << seen;
}

// The lift takes the place (block, spawn id) of the escape controller and
// the other units there, and level 16 whole: with each of those it is
// refused, and so are the level-2 lift (whose cylinder it would take) and
// a second level.
TEST(QuelmDemoVazidaLiftFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-lift-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_lift,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::rarovi_pool,
                           &DemoVariant::vazera_lift});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_lift = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
