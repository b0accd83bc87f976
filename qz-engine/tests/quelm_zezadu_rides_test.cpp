// The level-7 rides in the program: quelm on the demo folder that holds the
// swamp lift on the floor and two riding floats in the pit, all in a
// respawn group the start state marks done. The level start finds both
// routines through the level-7 program. The hero placed on the lift is
// carried up its path; the hero who walks onto a float once it has come up
// and settled sinks with it, slowly, down to its lowest under a rider.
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

struct QuelmDemoZezaduRides : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zezadu-rides-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // On the lift's plate at the bottom of its path.
    static constexpr std::array<float, 3> kOnLift = {D::kZezaduLiftBottom[0], D::kZezaduLiftBottom[1],
                                                     D::kZezaduLiftBottom[2] + D::kVazeraLiftPlateHeight};
    static constexpr const char* kStandStill = "0-0:stick 0 0";
    // From tick 190 (the first float has come up and settled) he walks east
    // for fifty ticks and comes to a stop on it.
    static constexpr const char* kWalkOntoFloat = "190-240:stick 0 -127";
};

bool on_first_float(const PlayTraceTick& t) {
    const auto& c = D::kZezaduFloatSpots[0];
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    return std::abs(t.pos[0] - c[0]) < half && std::abs(t.pos[1] - c[1]) < half;
}

// Placed on the lift, he is carried straight up: from the first few ticks
// on his height never falls, never rises faster than the lift's full speed
// (4 units in two seconds), climbs at that speed for many ticks once the
// ramp is over, and ends on the plate at the top of the path, where he
// stays. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduRides, TheHeroOnTheLiftRisesWithItToTheTopOfItsPath) {
    write_demo_folder(data, {.zezadu_rides = true});
    constexpr uint64_t kFrames = 240;
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kOnLift, kFrames, kStandStill);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float full = (D::kZezaduLiftTop[2] - D::kZezaduLiftBottom[2]) / (60.0f * D::kZezaduLiftTravel);
    const float top = D::kZezaduLiftTop[2] + D::kVazeraLiftPlateHeight;
    size_t at_full = 0;
    for (size_t k = 10; k < ticks.size(); ++k) {
        const float rise = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_GE(rise, -1e-4f) << "never down: " << ticks[k].line;
        EXPECT_LE(rise, full + 1e-3f) << "at most its full speed: " << ticks[k].line;
        EXPECT_EQ(ticks[k].pos[0], kOnLift[0]) << "straight up: " << ticks[k].line;
        EXPECT_EQ(ticks[k].pos[1], kOnLift[1]) << "straight up: " << ticks[k].line;
        at_full += std::abs(rise - full) < 2e-4f;
    }
    EXPECT_GT(at_full, 60u) << "carried at its full speed for a second and more";
    EXPECT_LT(ticks[60].pos[2], top - 2.0f) << "still on the way: " << ticks[60].line;
    for (size_t k = 170; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k].pos[2], top, 1e-3f) << "at the top: " << ticks[k].line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kOnLift, kFrames, kStandStill);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x0b63c0763761ed83}, {60, 0xe26e78373b317200}, {120, 0x6a266e3469a1b9c9},
                                  {180, 0xf5668362ca6179a3}, {kFrames - 2, 0x3bc612065f7db7a3}});
}

// Walked from the floor onto the first float once it has come up from its
// sunk start and settled at its rest, he stands on it and sinks with it:
// each tick by no more than the float's sinking under a rider (a little
// more or less as it leans toward him), about that much on average, until
// the float is kZezaduFloatSag under its rest, where he stays. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduRides, TheHeroOnAFloatSinksWithItDownToItsLowest) {
    write_demo_folder(data, {.zezadu_rides = true});
    constexpr uint64_t kFrames = 1000;
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, D::kZezaduFloatWalkStart, kFrames, kWalkOntoFloat);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float rest_top = D::kFloorHeight + D::kVazeraLiftPlateHeight;
    // Before he reaches it he walks on the floor.
    size_t boarded = 0;
    while (boarded < ticks.size() && !on_first_float(ticks[boarded])) ++boarded;
    ASSERT_LT(boarded, 260u) << "never reached the float: " << ticks.back().line;
    for (size_t k = 0; k < boarded; ++k) EXPECT_EQ(ticks[k].pos[2], D::kFloorHeight) << ticks[k].line;
    // From when he has stopped he stays on it and sinks.
    size_t still = boarded;
    while (still < ticks.size() && ticks[still].state != 0) ++still;
    ASSERT_LT(still, 300u) << "never stopped: " << ticks.back().line;
    EXPECT_NEAR(ticks[still].pos[2], rest_top, 0.3f) << "boarded near its rest: " << ticks[still].line;
    const float sink = D::kZezaduFloatRiderSink;
    // At its lowest the float is kZezaduFloatSag under its rest (he on its
    // top, a hair off it as it goes on leaning toward him).
    const float lowest = rest_top - D::kZezaduFloatSag;
    size_t sinking = 0;
    for (size_t k = still + 1; k < ticks.size(); ++k) {
        EXPECT_TRUE(on_first_float(ticks[k])) << "stays on it: " << ticks[k].line;
        EXPECT_GT(ticks[k].pos[2], lowest - 0.05f) << "no lower than its lowest: " << ticks[k].line;
        if (ticks[k - 1].pos[2] < lowest + 0.05f) continue;
        // The trace's four places round each height.
        const float drop = ticks[k - 1].pos[2] - ticks[k].pos[2];
        EXPECT_GE(drop, -2e-4f) << "never up: " << ticks[k].line;
        EXPECT_LE(drop, sink * 1.25f) << "slowly: " << ticks[k].line;
        sinking += drop > 0.5f * sink;
    }
    EXPECT_GT(sinking, 500u) << "sinking over many ticks";
    // About the float's own sinking on average over a hundred ticks.
    EXPECT_NEAR((ticks[still + 50].pos[2] - ticks[still + 150].pos[2]) / 100.0f, sink, 0.1f * sink);
    // There it stays.
    for (size_t k = ticks.size() - 40; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[2], lowest, 0.05f) << "at its lowest: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], ticks[k - 1].pos[2], 1e-3f) << "no lower: " << ticks[k].line;
    }

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, D::kZezaduFloatWalkStart, kFrames, kWalkOntoFloat);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x0468c28c7057cc33}, {240, 0x79047c9f889901b6}, {480, 0x9721f5fa46757d75},
                                  {720, 0xa29f2fb9547b28e0}, {kFrames - 2, 0x92a4114a5fcae8f5}});
}

// The rides take the place (blocks, paths, spawn ids) of the escape
// controller, the cart, the tank, the troopers, the beast, the path
// platforms, the train, the hover ship, the drifters, the pickup, the
// breakable, the ferry and the flock, and write the level-7 program the
// beast writes: each of those alone makes a folder, with the rides it is
// refused.
TEST(QuelmDemoZezaduRidesFolder, SharesItsPlaceAndItsLevelSevenProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zezadu-rides-refusals");
    expect_refused_beside(dir, &DemoVariant::zezadu_rides,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock});
}

}  // namespace
}  // namespace qz::engine
