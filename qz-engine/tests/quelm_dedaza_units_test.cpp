// The level-4 crank, floating platform, path slider and brawler in the
// program: quelm on the demo folder that holds them west of the wall block.
// The level start finds their routines through the level-4 program. Once the
// hero stands, the crank turns by itself (its partner word lets him turn it
// interacting with nothing), its holder's value falls from 1 to 0 in two
// seconds and the floating platform rises with it, carrying the hero dropped
// onto it 15 units up, and the path slider along its path. The brawler comes at the hero standing within its
// sight and strikes at him.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/demo_walk.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoDedazaUnits : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dedaza-units-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    static constexpr const char* kStandStill = "0-0:stick 0 0";
};

// The brawler on a trace line: its place and state (none without one).
struct DedazaBrawlerSeen {
    bool shown = false;
    std::array<float, 3> place{};
    unsigned state = 0;
};

DedazaBrawlerSeen dedaza_brawler_seen(const PlayTraceTick& t) {
    DedazaBrawlerSeen b;
    b.shown = scan_after(t.line, " brawler at ", "[%f, %f, %f] st %u", &b.place[0], &b.place[1], &b.place[2], &b.state);
    return b;
}

// Dropped onto the floating platform, he lands on its plate and, the crank
// turning from the first ticks he stands, rises with it: from the plate's
// height at its spot (the value 1 sinks it the whole 15) at 15 / 120 a tick
// (the crank's full turn in 120 ticks), never faster, up to 15 above it,
// where the platform and he stay, bobbing less than its 0.75. He never
// leaves the plate's square. The slider follows the same value along its
// path. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoDedazaUnits, TheTurningCrankLiftsTheFloatingPlatformAndTheHeroOnIt) {
    write_demo_folder(data, {.dedaza_units = true});
    constexpr uint64_t kFrames = 240;
    const std::array<float, 3> drop = {D::kDedazaFloatSpot[0], D::kDedazaFloatSpot[1], D::kDedazaFloatSpot[2] + 1.5f};
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, drop, kFrames, kStandStill);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float step = D::kDedazaFloatRise / float(D::kDedazaCrankTurnTicks);
    const float low = D::kDedazaFloatSpot[2] + D::kVazeraLiftPlateHeight;
    const float high = low + D::kDedazaFloatRise;
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    size_t rising = 0, first_rise = ticks.size();
    for (size_t k = 1; k < ticks.size(); ++k) {
        const float dz = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_LT(std::fabs(ticks[k].pos[0] - D::kDedazaFloatSpot[0]), half) << "on the plate: " << ticks[k].line;
        EXPECT_LT(std::fabs(ticks[k].pos[1] - D::kDedazaFloatSpot[1]), half) << "on the plate: " << ticks[k].line;
        if (k > 20) {
            EXPECT_LT(dz, step + 0.01f) << "never faster than the turn: " << ticks[k].line;
        }
        if (std::fabs(dz - step) < 0.01f) {
            ++rising;
            first_rise = std::min(first_rise, k);
        }
    }
    EXPECT_GT(rising, 100u) << "carried up at the turn's rate for most of its 120 ticks";
    // The slider goes with the same value from its path's first point to
    // its last, 12 units north, at 12 / 120 a tick while the crank turns,
    // and stays at the last.
    const auto& path = D::kDedazaSliderPath;
    const float slide = (path[2][1] - path[0][1]) / float(D::kDedazaCrankTurnTicks);
    std::vector<std::array<float, 3>> slider;
    for (const PlayTraceTick& t : ticks) {
        std::array<float, 3> at{};
        ASSERT_TRUE(scan_after(t.line, " slider at ", "[%f, %f, %f]", &at[0], &at[1], &at[2])) << t.line;
        slider.push_back(at);
    }
    EXPECT_NEAR(slider.front()[1], path[0][1], 2.0f * slide) << ticks.front().line;
    size_t sliding = 0;
    for (size_t k = 1; k < slider.size(); ++k) {
        EXPECT_FLOAT_EQ(slider[k][0], path[0][0]) << ticks[k].line;
        EXPECT_FLOAT_EQ(slider[k][2], path[0][2]) << ticks[k].line;
        EXPECT_GE(slider[k][1], slider[k - 1][1]) << "north only: " << ticks[k].line;
        EXPECT_LT(slider[k][1] - slider[k - 1][1], slide + 1e-3f) << ticks[k].line;
        if (std::fabs(slider[k][1] - slider[k - 1][1] - slide) < 1e-3f) ++sliding;
    }
    EXPECT_GT(sliding, 100u);
    EXPECT_FLOAT_EQ(slider.back()[1], path[2][1]) << ticks.back().line;
    ASSERT_LT(first_rise, 20u) << "rising from the first ticks";
    EXPECT_NEAR(ticks.front().pos[2], low, D::kDedazaFloatBob + 0.01f)
        << "from the plate at its spot: " << ticks.front().line;
    for (size_t k = first_rise + D::kDedazaCrankTurnTicks + 5; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[2], high, D::kDedazaFloatBob + 0.01f) << "up and staying: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], ticks[k - 1].pos[2], 0.01f) << "up and staying: " << ticks[k].line;
    }

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, drop, kFrames, kStandStill);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xd16dffe8f32cdd60},
                                  {60, 0x40c60dca086f06d7},
                                  {120, 0x95fea4b11a999b96},
                                  {180, 0x5209680d198c7c0f},
                                  {kFrames - 2, 0x07f9f891abb26296}});
}

// Standing still 6 from it, within its sight, the hero is come at: the
// brawler sets off idle from its spot, and chasing him (state 3) it closes
// in, its distance to him never growing by more than a strafing step, until
// it stands within the 2 at which the chase strikes (state 7), and ends
// within 1.5 of him. The demo's hero
// carries no moby collision, so its limbs find nothing to hit and his health
// stays. A folder without the units shows no brawler. Two runs trace alike;
// the digests are pinned.
TEST_F(QuelmDemoDedazaUnits, TheBrawlerComesAtTheHeroAndStrikes) {
    constexpr uint64_t kFrames = 300;
    const std::array<float, 3> stand = {D::kDedazaBrawlerSpot[0], D::kDedazaBrawlerSpot[1] - 6.0f, D::kFloorHeight};
    write_demo_folder(data, DemoVariant{});
    const std::vector<PlayTraceTick> plain = run_demo_walk(data, dir, stand, kFrames, kStandStill);
    ASSERT_GT(plain.size(), kFrames - 5);
    EXPECT_FALSE(dedaza_brawler_seen(plain.back()).shown) << plain.back().line;

    write_demo_folder(data, {.dedaza_units = true});
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, stand, kFrames, kStandStill);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const DedazaBrawlerSeen first = dedaza_brawler_seen(ticks.front());
    ASSERT_TRUE(first.shown) << ticks.front().line;
    EXPECT_EQ(first.state, 1u) << "idle at the start: " << ticks.front().line;
    EXPECT_NEAR(first.place[0], D::kDedazaBrawlerSpot[0], 0.2f) << ticks.front().line;
    EXPECT_NEAR(first.place[1], D::kDedazaBrawlerSpot[1], 0.2f) << ticks.front().line;
    const auto apart = [](const DedazaBrawlerSeen& b, const PlayTraceTick& t) {
        return std::hypot(b.place[0] - t.pos[0], b.place[1] - t.pos[1]);
    };
    bool chased = false;
    size_t struck = ticks.size();
    for (size_t k = 1; k < ticks.size() && struck == ticks.size(); ++k) {
        const DedazaBrawlerSeen b = dedaza_brawler_seen(ticks[k]), before = dedaza_brawler_seen(ticks[k - 1]);
        ASSERT_TRUE(b.shown) << ticks[k].line;
        EXPECT_FLOAT_EQ(ticks[k].pos[0], stand[0]) << "the hero stands: " << ticks[k].line;
        EXPECT_FLOAT_EQ(ticks[k].pos[1], stand[1]) << "the hero stands: " << ticks[k].line;
        if (b.state == 3) chased = true;
        if (chased) {
            EXPECT_LT(apart(b, ticks[k]), apart(before, ticks[k - 1]) + 0.1f) << ticks[k].line;
        }
        if (b.state == 7) struck = k;
    }
    EXPECT_TRUE(chased);
    ASSERT_LT(struck, ticks.size()) << "never struck: " << ticks.back().line;
    EXPECT_LT(apart(dedaza_brawler_seen(ticks[struck]), ticks[struck]), 2.0f) << ticks[struck].line;
    EXPECT_LT(apart(dedaza_brawler_seen(ticks.back()), ticks.back()), 1.5f) << ticks.back().line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, stand, kFrames, kStandStill);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xfcb7315534dfcba5},
                                  {60, 0xbecd643303cd21ba},
                                  {120, 0x86cdea828226dcb9},
                                  {180, 0x5d60f09e7b9e4c26},
                                  {240, 0x9f903bd42d46d80f},
                                  {kFrames - 2, 0xef15dabd883de529}});
}

// The level-4 units take the place (blocks, spawn ids, the routines' spot in
// the level's program) of the flock, the rides and the others, and write the
// level-4 program: each of those alone makes a folder, with the units it is
// refused; so is the riser beside them.
TEST(QuelmDemoDedazaUnitsFolder, SharesItsPlaceAndItsLevelFourProgramWithNone) {
    const fs::path dir = fresh_dir("demo-dedaza-units-refusals");
    expect_refused_beside(dir, &DemoVariant::dedaza_units,
                          {&DemoVariant::escape, &DemoVariant::dedaza_flock, &DemoVariant::dedaza_drifters,
                           &DemoVariant::dedaza_pickup, &DemoVariant::zezadu_rides, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_riser});
}

}  // namespace
}  // namespace qz::engine
