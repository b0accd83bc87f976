// The level-3 train in the program: quelm on the demo folder that holds the
// train's engine at its station on the floor's north side, one car behind
// it, its runner and its departure look-at. The level start finds the
// train's routine through the level-3 program; the train waits until the
// hero walks into the departure cuboid round the car, then runs east along
// its track, and the hero who walked on stands on the car and is carried:
// his step grows by the cruise speed over 300 ticks a tick and then holds it.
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
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRavaziTrain : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-ravazi-train-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // West of the car on the track's line, facing east.
    static constexpr std::array<float, 3> kWalkStart = {D::kRavaziTrainCarSpot[0] - 3.5f, D::kRavaziTrainCarSpot[1],
                                                        D::kFloorHeight};
};

// The departure tick of a run: the first tick the hero is inside the
// cuboid (two units round the car's spot); then the checks of his ride.
size_t expect_ride(const std::vector<PlayTraceTick>& ticks) {
    const auto& car = D::kRavaziTrainCarSpot;
    const float top = D::kFloorHeight + D::kVazeraLiftPlateHeight;
    const float cruise = D::kRavaziTrainCruise / 60.0f;  // a tick
    const auto step = [&ticks](size_t k) { return ticks[k].pos[0] - ticks[k - 1].pos[0]; };
    size_t depart = 1;
    while (depart < ticks.size() && ticks[depart].pos[0] < car[0] - 2.0f) ++depart;
    if (depart + 302 > ticks.size()) {
        ADD_FAILURE() << "never reached the departure cuboid in time: " << ticks.back().line;
        return depart;
    }
    EXPECT_NEAR(ticks[depart - 1].pos[2], D::kFloorHeight, 1e-3f) << "walking on the floor: " << ticks[depart - 1].line;
    // Standing on the car, on the track's line, from when he has stopped.
    size_t still = depart;
    while (still < ticks.size() && ticks[still].state != 0) ++still;
    EXPECT_LT(still, depart + 60) << "never stopped: " << ticks.back().line;
    for (size_t k = still; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[2], top, 1e-3f) << "on the car's top: " << ticks[k].line;
        EXPECT_EQ(ticks[k].pos[1], car[1]) << "on the track's line: " << ticks[k].line;
    }
    // Carried with the train (his own steps' last ease died away): every ten
    // ticks his step grows by ten three-hundredths of the cruise speed, till
    // it reaches it. The trace's four places give each step within 1e-4.
    for (size_t k = still + 20; k <= depart + 300; k += 10) {
        EXPECT_NEAR(step(k) - step(k - 10), cruise / 30.0f, 2e-4f) << "climbing: " << ticks[k].line;
        EXPECT_NEAR(step(k), cruise * float(k - depart - 1) / 300.0f, 3e-4f) << "from the departure: " << ticks[k].line;
    }
    EXPECT_LT(step(depart + 300), cruise - 2e-4f) << "not yet: " << ticks[depart + 300].line;
    for (size_t k = depart + 301; k < ticks.size(); ++k)
        EXPECT_NEAR(step(k), cruise, 2e-4f) << "at the cruise speed: " << ticks[k].line;
    EXPECT_GT(ticks.back().pos[0], D::kRavaziTrainStation[0]) << "carried past the station: " << ticks.back().line;
    return depart;
}

// He walks east from west of the car, enters the departure cuboid round it
// (the train starts from standing) and steps up onto the car's plate; once
// he has let go of the stick and stopped, he stands on its top on the
// track's line and is carried east, his step climbing by the cruise speed
// over 300 each tick from the departure, a hair short of it 300 ticks
// after and at it from then on. Two runs trace alike; the digests are
// pinned. Setting off 115 ticks later, he finds the train still waiting at
// its station and it leaves 115 ticks later.
TEST_F(QuelmDemoRavaziTrain, TheHeroWalksOntoTheCarAndIsCarriedAlongTheTrack) {
    write_demo_folder(data, {.ravazi_train = true});
    constexpr uint64_t kFrames = 460;
    const char* script = "5-62:stick 0 -127";
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kWalkStart, kFrames, script);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const size_t depart = expect_ride(ticks);
    EXPECT_LT(depart, 60u);

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kWalkStart, kFrames, script);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xcf708fbdccb27a7c}, {depart, 0xbb7efcc8adce21f8}, {kFrames - 2, 0x43c71d633a98a72e}});

    const std::vector<PlayTraceTick> late = run_demo_walk(data, dir, kWalkStart, kFrames + 115, "120-177:stick 0 -127");
    ASSERT_GT(late.size(), kFrames + 110);
    EXPECT_EQ(expect_ride(late), depart + 115) << "the train waits for him";
}

// The train takes the place (blocks, paths, spawn ids) of the escape
// controller, the cart, the tank, the troopers, the beast and the path
// platforms, and writes the level-3 program the troopers, the path
// platforms and the swing and pull points write: each of those alone makes
// a folder, with the train it is refused.
TEST(QuelmDemoRavaziTrainFolder, SharesItsPlaceAndItsLevelThreeProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ravazi-train-refusals");
    expect_refused_beside(dir, &DemoVariant::ravazi_train,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::swing_point, &DemoVariant::pull_point});
}

}  // namespace
}  // namespace qz::engine
