// The level-3 hover ship in the program: quelm on the demo folder that holds
// the ship waiting at the start of its entry spline, south of the floor and
// high. The level start finds its routine through the level-3 program; the
// ship stays where it is until the hero stands in its wake cuboid, then
// flies in along the spline. A fixed camera north of the spline looks south
// at it, the hero behind the camera in either place.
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

struct QuelmDemoRavaziHoverShip : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-ravazi-hover-ship-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // Inside the wake cuboid, and eight units south of it (outside).
    static constexpr std::array<float, 3> kInWake = D::kRavaziHoverWakeSpot;
    static constexpr std::array<float, 3> kOutOfWake = {kInWake[0], kInWake[1] - 8.0f, kInWake[2]};

    using Shot = FixedCameraShot;
    // `frames` ticks with the hero standing at `hero`, the picture of the last.
    Shot shot(const std::array<float, 3>& hero, uint64_t frames) { return fixed_camera_shot(dir, data, hero, frames); }
};

// Boxes of the 555 x 416 picture (the camera looks south, so east is to
// the left): the ship waiting at the spline's start (west and high: the
// view's upper right), where it flies by 100 ticks after the hero is in the
// cuboid (near the middle, lower) and by 160 (farther east, lower still:
// the view's left).
struct HoverBox {
    uint32_t x0, x1, y0, y1;
};
constexpr HoverBox kHoverStartBox = {495, 555, 70, 160}, kHoverBox100 = {320, 380, 120, 185},
                   kHoverBox160 = {110, 170, 175, 240};
uint64_t changed_in(const platform::PngPicture& a, const platform::PngPicture& b, const HoverBox& box) {
    return box_pixels_changed(a, b, box.x0, box.x1, box.y0, box.y1);
}

// With the hero south of the cuboid the ship waits at the spline's start:
// the view's upper part is the same at ticks 100 and 160. With him in it
// from the start, the ship has left the start by tick 100 and is near the
// view's middle, and by tick 160 it is farther along, lower and to the
// east. Two runs in the cuboid trace and draw alike; the digests are
// pinned, the waiting run's apart from the flying one's.
TEST_F(QuelmDemoRavaziHoverShip, TheShipFliesInOnItsEntrySplineOnceTheHeroIsInItsWakeCuboid) {
    write_demo_folder(data, {.ravazi_hover_ship = true});
    const Shot waiting = shot(kOutOfWake, 100);
    const Shot waiting_later = shot(kOutOfWake, 160);
    const Shot flying = shot(kInWake, 100);
    const Shot flying_later = shot(kInWake, 160);
    const platform::PngPicture& a = waiting.picture;
    ASSERT_EQ(a.width, 555u);
    ASSERT_EQ(a.height, 416u);
    EXPECT_EQ(box_pixels_changed(a, waiting_later.picture, 0, a.width, 0, 260), 0u) << "the ship waits";
    constexpr uint64_t kShip = 100;  // pixels of the ship's box at least
    EXPECT_GT(changed_in(a, flying.picture, kHoverStartBox), kShip) << "gone from the start";
    EXPECT_GT(changed_in(a, flying.picture, kHoverBox100), kShip) << "flown in to the middle";
    EXPECT_EQ(changed_in(a, flying.picture, kHoverBox160), 0u) << "not yet so far";
    EXPECT_GT(changed_in(flying.picture, flying_later.picture, kHoverBox100), kShip) << "flown on";
    EXPECT_GT(changed_in(waiting_later.picture, flying_later.picture, kHoverBox160), kShip) << "on to the east";

    const Shot again = shot(kInWake, 100);
    ASSERT_EQ(flying.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < flying.ticks.size(); ++k) EXPECT_EQ(flying.ticks[k].line, again.ticks[k].line);
    EXPECT_EQ(box_pixels_changed(flying.picture, again.picture, 0, a.width, 0, a.height), 0u);
    EXPECT_NE(waiting.ticks.back().digest, flying.ticks.back().digest);
    expect_pinned_digests(waiting.ticks, {{0, 0x098b02914b89f93a}, {98, 0xd3a2ce8e42331a7a}});
    expect_pinned_digests(flying.ticks, {{0, 0xf953a8f92487ef13}, {98, 0x62ff65f74ffa34b1}});
}

// The ship takes the place (block, paths, spawn id) of the escape
// controller, the cart, the tank, the troopers, the beast, the path
// platforms and the train, and writes the level-3 program they and the
// swing and pull points write: each of those alone makes a folder, with
// the ship it is refused.
TEST(QuelmDemoRavaziHoverShipFolder, SharesItsPlaceAndItsLevelThreeProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ravazi-hover-ship-refusals");
    expect_refused_beside(dir, &DemoVariant::ravazi_hover_ship,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train, &DemoVariant::swing_point,
                           &DemoVariant::pull_point});
}

}  // namespace
}  // namespace qz::engine
