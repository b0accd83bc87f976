// The level-3 ferry in the program: quelm on the demo folder that holds the
// ferry dormant (hidden) at the start of its end-0 path, south of the floor.
// The level start finds its routine through the level-3 program; the ferry
// stays hidden until the hero stands in its wake cuboid, then shows and
// crosses toward the end nearer him. A fixed camera north of the paths
// looks south at them, the hero behind the camera in either place.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/fixed_camera_shot.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/png_check.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRavaziFerry : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-ravazi-ferry-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // Inside the wake cuboid, and eight units south of it (outside).
    static constexpr std::array<float, 3> kInWake = D::kRavaziFerryWakeSpot;
    static constexpr std::array<float, 3> kOutOfWake = {kInWake[0], kInWake[1] - 8.0f, kInWake[2]};

    using Shot = FixedCameraShot;
    // `frames` ticks with the hero standing at `hero`, the picture of the last.
    Shot shot(const std::array<float, 3>& hero, uint64_t frames) { return fixed_camera_shot(dir, data, hero, frames); }
};

// With the hero south of the cuboid the ferry stays dormant and unseen: the
// view's upper part is the same at ticks 100 and 160. With him in it from
// the start, the ferry shows by tick 100 and has moved on by tick 160. Two
// runs in the cuboid trace and draw alike; the digests are pinned, the
// waiting run's apart from the crossing one's.
TEST_F(QuelmDemoRavaziFerry, TheFerryWakesAndCrossesOnceTheHeroIsInItsWakeCuboid) {
    write_demo_folder(data, {.ravazi_ferry = true});
    const Shot waiting = shot(kOutOfWake, 100);
    const Shot waiting_later = shot(kOutOfWake, 160);
    const Shot crossing = shot(kInWake, 100);
    const Shot crossing_later = shot(kInWake, 160);
    const platform::PngPicture& a = waiting.picture;
    ASSERT_EQ(a.width, 555u);
    ASSERT_EQ(a.height, 416u);
    constexpr uint32_t kUpper = 260;
    EXPECT_EQ(box_pixels_changed(a, waiting_later.picture, 0, a.width, 0, kUpper), 0u) << "dormant and hidden";
    constexpr uint64_t kFerry = 100;  // pixels of the ferry's box at least
    EXPECT_GT(box_pixels_changed(a, crossing.picture, 0, a.width, 0, kUpper), kFerry) << "shown";
    EXPECT_GT(box_pixels_changed(crossing.picture, crossing_later.picture, 0, a.width, 0, kUpper), kFerry)
        << "moved on";

    const Shot again = shot(kInWake, 100);
    ASSERT_EQ(crossing.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < crossing.ticks.size(); ++k) EXPECT_EQ(crossing.ticks[k].line, again.ticks[k].line);
    EXPECT_EQ(box_pixels_changed(crossing.picture, again.picture, 0, a.width, 0, a.height), 0u);
    EXPECT_NE(waiting.ticks.back().digest, crossing.ticks.back().digest);
    expect_pinned_digests(waiting.ticks, {{0, 0x66350a1a7bb2a921}, {98, 0xf1716fcde8a0b9d3}});
    expect_pinned_digests(crossing.ticks, {{0, 0x00d0346a43caec33}, {98, 0xdccf874722df1d2e}});
}

// The ferry takes the place (block, paths, spawn id) of the escape
// controller, the cart, the tank, the troopers, the beast, the path
// platforms, the train and the hover ship, and writes the level-3 program
// they and the swing and pull points write: each of those alone makes a
// folder, with the ferry it is refused.
TEST(QuelmDemoRavaziFerryFolder, SharesItsPlaceAndItsLevelThreeProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ravazi-ferry-refusals");
    expect_refused_beside(dir, &DemoVariant::ravazi_ferry,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::swing_point, &DemoVariant::pull_point});
}

}  // namespace
}  // namespace qz::engine
