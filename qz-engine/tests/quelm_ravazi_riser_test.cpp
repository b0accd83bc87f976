// The level-3 riser in the program: quelm on the demo folder that holds the
// riser's plate on the floor, its spawn id recorded destroyed in the start
// state. The level start finds its routine through the level-3 program; from
// its first tick it rises 4 units at 1/60 a tick and stays up, and the hero
// standing on its plate rises with it.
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

// Placed on the plate, he rises with it: once his feet have eased onto its
// top his height never falls and never climbs faster than the riser's 1/60
// a tick, climbs at that
// rate for most of its 240 ticks, and ends on the plate 4 above the floor,
// where he stays. Two runs trace alike; the digests are pinned.
TEST(QuelmDemoRavaziRiser, TheHeroOnTheRiserRisesWithItAndStaysUp) {
    const fs::path dir = fresh_dir("demo-ravazi-riser");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.ravazi_riser = true});
    constexpr uint64_t kFrames = 300;
    const std::array<float, 3> on = {D::kRavaziRiserSpot[0], D::kRavaziRiserSpot[1],
                                     D::kRavaziRiserSpot[2] + D::kVazeraLiftPlateHeight};
    const char* still = "0-0:stick 0 0";
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, on, kFrames, still);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float top = D::kRavaziRiserSpot[2] + D::kRavaziRiserRise + D::kVazeraLiftPlateHeight;
    size_t rising = 0;
    for (size_t k = 20; k < ticks.size(); ++k) {
        const float dz = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_GE(dz, -1e-4f) << "never falls: " << ticks[k].line;
        EXPECT_LT(dz, D::kRavaziRiserStep + 2e-3f) << "never faster than the riser: " << ticks[k].line;
        if (std::fabs(dz - D::kRavaziRiserStep) < 2e-3f) ++rising;
    }
    EXPECT_GT(rising, 200u) << "carried up at the riser's rate";
    for (size_t k = ticks.size() - 30; k < ticks.size(); ++k)
        EXPECT_NEAR(ticks[k].pos[2], top, 1e-3f) << "up and staying: " << ticks[k].line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, on, kFrames, still);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x935f471fbfea7565},
                                  {60, 0x51114d3aa83908cc},
                                  {120, 0x6ee61f41e5b83812},
                                  {180, 0x3c78e5d4217b4b12},
                                  {240, 0x8431e10bbbd89312},
                                  {kFrames - 2, 0xda5e50e24bfa9652}});
}

// The riser takes the place of the others and writes the level-3 program
// the path platforms, the train and the swing and pull points write: each of
// those alone makes a folder, with the riser it is refused.
TEST(QuelmDemoRavaziRiserFolder, SharesItsPlaceAndItsLevelThreeProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ravazi-riser-refusals");
    expect_refused_beside(dir, &DemoVariant::ravazi_riser,
                          {&DemoVariant::escape, &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::swing_point, &DemoVariant::pull_point, &DemoVariant::dedaza_units});
}

}  // namespace
}  // namespace qz::engine
