// Level 16's conveyor in the program: quelm on level 16 of the demo folder,
// which holds the conveyor and three belt pieces in a row north of the
// hero's way, with the belt's cuboid and its two end cuboids. The level
// start finds the conveyor's routine in the level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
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

struct QuelmDemoVazidaBelt : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-belt-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_belt = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 16,
                            .hero_at = D::kVazidaBeltStart,
                            .script = "0-0:stick 0 0",
                            .frames = frames});
    }
};

// The belt's segment of a trace line.
struct BeltTick {
    PlayTraceTick t;
    bool belt = false;
    unsigned state = 0;
    float speed = 0;
};
std::vector<BeltTick> belt_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<BeltTick>(ticks, [](const std::string& line, BeltTick& r) {
        r.belt = scan_after(line, " belt st ", "%u speed %f", &r.state, &r.speed);
    });
}

// Set down on the belt, the hero stands still and is carried: the belt
// starts backward (state 2), easing its speed toward -0.0667 by at most
// 0.0034 a tick, and he moves west with it at the belt's speed. Carried
// into the west end's cuboid he turns it forward (state 1): it eases round
// to +0.0667 and carries him east, until he comes into the east end's
// cuboid, which turns it backward again, and it carries him west. He stays
// on the plates all the while. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoVazidaBelt, ItCarriesTheHeroAndReversesAtEitherEnd) {
    constexpr uint64_t kFrames = 220;
    const std::vector<PlayTraceTick> ticks = play(kFrames);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<BeltTick> r = belt_ticks(ticks);
    for (const BeltTick& t : r) ASSERT_TRUE(t.belt) << t.t.line;
    EXPECT_EQ(r.front().state, 2u) << r.front().t.line;
    std::vector<size_t> turns;
    for (size_t k = 1; k < r.size(); ++k) {
        // (The trace shows the speed to four places.)
        EXPECT_LE(std::abs(r[k].speed - r[k - 1].speed), 0.00345f) << "eased: " << r[k].t.line;
        EXPECT_LE(std::abs(r[k].speed), 0.06675f) << r[k].t.line;
        if (r[k].state != r[k - 1].state) turns.push_back(k);
        if (k < 15) continue;  // he lands on the plate first
        EXPECT_NEAR(r[k].t.pos[0] - r[k - 1].t.pos[0], r[k].speed, 0.0034f) << "carried: " << r[k].t.line;
        EXPECT_EQ(r[k].t.pos[1], D::kVazidaBeltStart[1]) << r[k].t.line;
        EXPECT_EQ(r[k].t.pos[2], D::kVazidaBeltSpots[0][2] + D::kVazeraLiftPlateHeight) << "on it: " << r[k].t.line;
    }
    ASSERT_EQ(turns.size(), 2u) << r.back().t.line;
    // Forward at the west end's east side, backward at the east end's west
    // side (the end cuboids reach 2 units either side of their centres),
    // within two ticks' travel of it (the hero moves on after the belt has
    // seen him).
    const BeltTick& west = r[turns[0]];
    EXPECT_EQ(west.state, 1u) << west.t.line;
    EXPECT_NEAR(west.t.pos[0], D::kVazidaBeltWestEnd[0] + 2.0f, 0.14f) << west.t.line;
    const BeltTick& east = r[turns[1]];
    EXPECT_EQ(east.state, 2u) << east.t.line;
    EXPECT_NEAR(east.t.pos[0], D::kVazidaBeltEastEnd[0] - 2.0f, 0.14f) << east.t.line;
    EXPECT_LT(r[turns[0] - 1].speed, -0.066f) << "full speed west: " << r[turns[0] - 1].t.line;
    EXPECT_GT(r[turns[1] - 1].speed, 0.066f) << "full speed east: " << r[turns[1] - 1].t.line;
    EXPECT_LT(r.back().speed, 0.0f) << "west again: " << r.back().t.line;
    expect_same_trace(ticks, play(kFrames));
    expect_pinned_digests(ticks, {{0, 0xc5ac9f1f93e673ce}, {60, 0xc04a94af858faf90}, {120, 0x6952bccc66bc6cb9},
                                  {180, 0x21ff70a9a068533a}, {218, 0x37c892ecdde0ccfc}});
}

// The belt seen from the south, a little above it: eye, then the point
// looked at (its middle).
constexpr std::array<float, 6> kBeltCamera = {68.0f, 77.0f, 25.0f, 68.0f, 86.0f, 20.0f};

// The belt's top face in a picture from kBeltCamera (the band from two
// fifths to three fifths down, the whole width): its count of blue plate
// pixels and their mean green. The glow, blue-green, lifts the plates'
// green (about 72 unlit) as it brightens.
struct BeltGlow {
    size_t plates = 0;
    double green = 0;
};
BeltGlow belt_glow(const platform::PngPicture& a) {
    BeltGlow r;
    uint64_t green = 0;
    for_each_pixel(a, {.y0 = 2, .y1 = 3, .yd = 5}, [&](int red, int g, int b) {
        if (b <= 150 || b <= red + 100) return;
        ++r.plates;
        green += uint64_t(g);
    });
    if (r.plates != 0) r.green = double(green) / double(r.plates);
    return r;
}

// The belt's picture after `frames` frames, the hero standing on it.
platform::PngPicture belt_picture(const fs::path& data, const fs::path& dir, uint64_t frames) {
    return traced_picture(
        {.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaBeltStart, .script = "0-0:stick 0 0", .frames = frames},
        kBeltCamera);
}

// While the belt runs its glow lies over the plates, drawn with the
// frame's effects, its alpha pulsing once every 120 frames: faintest a
// quarter into the pulse (frame 150), brightest three quarters in (frame
// 90). Even at its faintest it lifts the plates' green.
TEST_F(QuelmDemoVazidaBelt, ItsGlowPulsesOverThePlatesWhileItRuns) {
    const BeltGlow bright = belt_glow(belt_picture(data, dir / "bright", 90));
    const BeltGlow faint = belt_glow(belt_picture(data, dir / "faint", 150));
    const std::string seen = fmt::format("brightest {} plate pixels green {:.1f}, faintest {} green {:.1f}",
                                         bright.plates, bright.green, faint.plates, faint.green);
    EXPECT_GT(bright.plates, 15000u) << seen;
    EXPECT_GT(faint.plates, 15000u) << seen;
    EXPECT_GT(faint.green, 82.0) << seen;
    EXPECT_GT(bright.green, faint.green + 30.0) << seen;
}

// The conveyor takes the place (blocks, spawn ids) of the escape
// controller and the other units there, and level 16 whole, and its group
// 0 is the level's only one: with each of those it is refused, and so is a
// second level.
TEST(QuelmDemoVazidaBeltFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-belt-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_belt,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_lift,
                           &DemoVariant::rarovi_pool, &DemoVariant::pulse_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_belt = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
