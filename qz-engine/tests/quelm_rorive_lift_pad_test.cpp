// The level-5 lift pad in the program: quelm on the demo folder that holds
// the pad at end B on the floor. The level start finds its routine through
// the level-5 program; the hero walks onto its centre, the screen fades out
// and in again, and the pad carries him up from end B to end A.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// Three units west of the pad, facing east.
constexpr std::array<float, 3> kLiftPadWalkStart = {D::kRoriveLiftPadSpot[0] - 3.0f, D::kRoriveLiftPadSpot[1],
                                                    D::kFloorHeight};

// The screen fade the trace shows (-1 when the line has none).
float lift_pad_fade_of(const PlayTraceTick& t) {
    const size_t at = t.line.find("| fade ");
    float v = -1.0f;
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, "| fade %f", &v) != 1) return -1.0f;
    return v;
}

// He walks east onto the plate and stops on its centre. While he stands on
// end B the screen fades out to 1 and back in; then his height climbs,
// never more than a tenth a tick, from the plate's top at end B to within a
// hundredth of the trip of its top at end A, and stays there. Two runs
// trace alike; the digests are pinned.
TEST(QuelmDemoRoriveLiftPad, WalkingOntoItsCentreCarriesTheHeroFromEndBToEndA) {
    const fs::path dir = fresh_dir("demo-rorive-lift-pad");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.rorive_lift_pad = true});
    constexpr uint64_t kFrames = 240;
    const char* script = "5-48:stick 0 -127";
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kLiftPadWalkStart, kFrames, script);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float end_b = D::kRoriveLiftPadSpot[2] + D::kVazeraLiftPlateHeight;
    const float end_a = end_b + D::kRoriveLiftPadRise;
    size_t rise = 1;
    while (rise < ticks.size() && !(ticks[rise].pos[2] > end_b + 1e-3f)) ++rise;
    ASSERT_LT(rise + 100, ticks.size()) << "never carried up: " << ticks.back().line;
    EXPECT_NEAR(ticks[rise - 1].pos[2], end_b, 1e-3f) << "on the plate at end B: " << ticks[rise - 1].line;
    EXPECT_NEAR(ticks[rise - 1].pos[0], D::kRoriveLiftPadSpot[0], 0.5f) << "on its centre: " << ticks[rise - 1].line;
    // The boarding fade before the rise: out to 1, then back in.
    float most = 0.0f;
    for (size_t k = 0; k < rise; ++k) most = std::max(most, lift_pad_fade_of(ticks[k]));
    EXPECT_EQ(most, 1.0f) << "faded out before the ride";
    EXPECT_EQ(lift_pad_fade_of(ticks.back()), 0.0f) << "faded back in: " << ticks.back().line;
    for (size_t k = rise; k < ticks.size(); ++k) {
        const float step = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_GE(step, -1e-4f) << ticks[k].line;
        EXPECT_LE(step, 0.1f + 1e-3f) << ticks[k].line;
    }
    EXPECT_NEAR(ticks.back().pos[2], end_a, 0.01f * D::kRoriveLiftPadRise + 1e-3f) << "at end A: " << ticks.back().line;
    EXPECT_EQ(ticks.back().pos[2], ticks[ticks.size() - 20].pos[2]) << "arrived and stays";

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kLiftPadWalkStart, kFrames, script);
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    EXPECT_EQ(rise, 67u);
    expect_pinned_digests(ticks, {{0, 0xf23c6b1addd9fae1}, {rise, 0xcbad5ebcb22d64d3}, {kFrames - 2, 0x9a658026ded44895}});
}

// The pad takes the place of the others (blocks, spawn ids, the level's
// code over its filler): each of those alone makes a folder, with the pad
// it is refused.
TEST(QuelmDemoRoriveLiftPadFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rorive-lift-pad-refusals");
    expect_refused_beside(dir, &DemoVariant::rorive_lift_pad,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zurorad_weather, &DemoVariant::zezadu_hazards,
                           &DemoVariant::zurorad_ferry, &DemoVariant::zezadu_mover});
}

}  // namespace
}  // namespace qz::engine
