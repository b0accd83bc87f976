// Level 5's rocking platform in the program: quelm on level 5 of the demo
// folder, which holds the platform east of the hero's start and a prop
// standing on its corner. The level start finds both routines in the
// level's program; the platform sways about its level axes, and the hero
// standing still on it is turned with it: his height rises and falls with
// the plate under him, while the hero standing on the floor beside it does
// not move.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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

struct QuelmDemoRoriveRocking : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rorive-rocking-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // A traced stand on level 5 at `start`, the stick at rest.
    std::vector<PlayTraceTick> stand(const std::array<float, 3>& start, uint64_t frames) {
        return traced_play(
            {.data = data, .dir = dir, .level = 5, .hero_at = start, .script = "0-0:stick 0 0", .frames = frames});
    }
};

// The least and greatest of a coordinate over the ticks from `from` on.
std::pair<float, float> rocking_span(const std::vector<PlayTraceTick>& ticks, size_t from, size_t axis) {
    float lo = 1e9f, hi = -1e9f;
    for (size_t k = from; k < ticks.size(); ++k) {
        lo = std::min(lo, ticks[k].pos[axis]);
        hi = std::max(hi, ticks[k].pos[axis]);
    }
    return {lo, hi};
}

// Placed on the plate 1.2 from its centre along both level axes, the hero
// standing still stays on it, its top under his feet: his height swings by
// about what 2 degrees of roll and 1 of pitch move that spot (0.06 either
// way), and his place drifts a little with the turns; on the floor 5 west
// of the plate he does not move. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoRoriveRocking, TheHeroStandingOnThePlatformIsTurnedWithIt) {
    write_demo_folder(data, {.rorive_rocking = true});
    constexpr uint64_t kFrames = 360;
    const std::array<float, 3> on = {D::kRoriveRockingSpot[0] + 1.2f, D::kRoriveRockingSpot[1] - 1.2f,
                                     D::kRoriveRockingSpot[2] + D::kVazeraLiftPlateHeight};
    const std::vector<PlayTraceTick> ticks = stand(on, kFrames);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float top = D::kRoriveRockingSpot[2] + D::kVazeraLiftPlateHeight;
    for (size_t k = 30; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[2], top, 0.08f) << "on the plate: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[0], on[0], 0.02f) << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[1], on[1], 0.02f) << ticks[k].line;
        EXPECT_EQ(ticks[k].air, 0) << "standing: " << ticks[k].line;
    }
    const auto [lo, hi] = rocking_span(ticks, 30, 2);
    EXPECT_GT(hi - lo, 0.05f) << "rises and falls with the plate";
    const auto [xlo, xhi] = rocking_span(ticks, 30, 0);
    EXPECT_GT(xhi - xlo, 1e-4f) << "turned with it";

    const std::array<float, 3> off = {D::kRoriveRockingSpot[0] - 5.0f, D::kRoriveRockingSpot[1],
                                      D::kRoriveRockingSpot[2]};
    const std::vector<PlayTraceTick> floor = stand(off, kFrames);
    const auto [flo, fhi] = rocking_span(floor, 30, 2);
    EXPECT_LT(fhi - flo, 1e-4f) << "on the floor he keeps still";

    const std::vector<PlayTraceTick> again = stand(on, kFrames);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xfe0d6505d1744720},
                                  {60, 0xe5614d4ac80e9e6f},
                                  {120, 0xa22f0baee22875b3},
                                  {180, 0x47ca5076ea57afa7},
                                  {240, 0x12d56eba30ddc1e0},
                                  {300, 0xbd5822d3f5bf8338},
                                  {kFrames - 2, 0x2a19d6041e20b3cf}});
}

// The platform takes the place (block, spawn id) of the escape controller
// and the other units there, and level 5 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoRoriveRockingFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rorive-rocking-refusals");
    expect_refused_beside(dir, &DemoVariant::rorive_rocking,
                          {&DemoVariant::escape, &DemoVariant::rorive_board, &DemoVariant::rorive_laser_gates,
                           &DemoVariant::ririz_barriers, &DemoVariant::zezadu_mover});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rorive_rocking = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
