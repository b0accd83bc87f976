// The level-5 laser gates in the program: quelm on the demo folder that holds
// two gates of one moby group east of the hero's start, side by side, both
// linked to their switch, an activation zone south of it. The level start finds both
// routines through the level-5 program; each tick the first gate asks the
// effect drawing for its group's beams (ten quads a gate), so five red beams
// stand across each gate; once the hero walks into the switch's zone the
// gates switch off and no beam is drawn again. A folder whose level-5
// program lacks the routines leaves the gates inert: the pictures are set
// against that folder's.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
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

// Just east of the hero's start, behind the camera, looking east at the
// gates: the northern gate's beams left of the middle, the southern one's
// right of it.
constexpr const char* kLaserGateCam = "57,48,23,66,48,23";

struct QuelmDemoLaserGates : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-laser-gates-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    fs::path inert = dir / "inert";

    void SetUp() override {
        write_demo_folder(data, {.rorive_laser_gates = true});
        // The same folder with the plain level-5 program: neither routine is
        // found, the gates draw nothing and the switch does nothing.
        write_demo_folder(inert, {.rorive_laser_gates = true});
        write_demo_folder(dir / "plain", {});
        fs::copy_file(dir / "plain/levels/05/overlay.bin", inert / "levels/05/overlay.bin",
                      fs::copy_options::overwrite_existing);
    }

    struct Shot {
        platform::PngPicture picture;
        std::vector<PlayTraceTick> ticks;
    };

    Shot capture(const fs::path& folder, const std::string& name, uint64_t frames, const std::string& script) {
        Shot s;
        s.ticks = traced_play({.data = folder,
                               .dir = dir,
                               .script = script,
                               .frames = frames,
                               .more = {{"QZ_CAM", kLaserGateCam}, {"QZ_SCREENSHOT", (dir / name).string()}}});
        s.picture = picture_of(dir / name);
        return s;
    }
};

// The trace's count of the tick's effect quads (" unit fx quads N"), 0 when absent.
unsigned long long laser_quads(const PlayTraceTick& t) {
    unsigned long long n = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &n);
    return n;
}

// The beams' pixels: redder than the inert picture (red up, green and blue
// not), left and right of the middle (the northern gate's and the southern
// one's).
struct LaserPixels {
    size_t left = 0, right = 0;
};

LaserPixels laser_pixels(const platform::PngPicture& shot, const platform::PngPicture& inert) {
    LaserPixels n;
    EXPECT_EQ(shot.width, inert.width);
    EXPECT_EQ(shot.height, inert.height);
    EXPECT_GT(shot.width, 0u);
    if (shot.pixels.size() != inert.pixels.size() || shot.width == 0) return n;
    for (size_t p = 0; p < size_t(shot.width) * shot.height; ++p) {
        std::array<int, 3> d{};
        for (size_t k = 0; k < 3; ++k)
            d[k] = int(shot.pixels[p * shot.channels + k]) - int(inert.pixels[p * inert.channels + k]);
        if (d[0] < 8 || d[1] > d[0] / 2 || d[2] > d[0] / 2) continue;
        (2 * (p % shot.width) < shot.width ? n.left : n.right) += 1;
    }
    return n;
}

// The hero walks south from the start into the switch's zone. Till then each
// tick the gates ask for their group's beams, 20 quads (ten a gate), and the
// picture shows the beams of both gates across it, redder than the inert
// folder's; from the tick he comes within the zone's radius no quad is asked
// for again and the picture is the inert folder's. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoLaserGates, TheBeamsShowUntilTheHeroUsesTheSwitch) {
    constexpr uint64_t kBefore = 40, kAfter = 120;
    const char* walk = "0-40:stick 127 0";
    const Shot lit = capture(data, "lit.png", kBefore, walk);
    const Shot lit_inert = capture(inert, "lit-inert.png", kBefore, walk);
    const Shot off = capture(data, "off.png", kAfter, walk);
    const Shot off_inert = capture(inert, "off-inert.png", kAfter, walk);
    ASSERT_GT(off.ticks.size(), kAfter - 5);

    // The tick he reaches the zone: within its radius of its centre.
    const auto& c = D::kLaserSwitchSpot;
    size_t used = 0;
    while (used < off.ticks.size()) {
        const auto& p = off.ticks[used].pos;
        if (std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]) < D::kLaserSwitchRadius) break;
        ++used;
    }
    ASSERT_LT(used, kAfter - 20) << "never reached the switch: " << off.ticks.back().line;
    EXPECT_GT(used, kBefore) << "the first picture is taken before it";
    for (size_t k = 0; k < off.ticks.size(); ++k) {
        const unsigned long long q = laser_quads(off.ticks[k]);
        if (k + 1 < used) {
            EXPECT_EQ(q, 20u) << "both gates' beams: " << off.ticks[k].line;
        } else if (k > used + 1) {
            EXPECT_EQ(q, 0u) << "switched off for good: " << off.ticks[k].line;
        }
    }
    for (const PlayTraceTick& t : off_inert.ticks) EXPECT_EQ(laser_quads(t), 0u) << "inert: " << t.line;

    const LaserPixels before = laser_pixels(lit.picture, lit_inert.picture);
    EXPECT_GT(before.left, 3000u) << "the northern gate's beams";
    EXPECT_GT(before.right, 3000u) << "the southern gate's beams";
    const LaserPixels after = laser_pixels(off.picture, off_inert.picture);
    EXPECT_EQ(after.left + after.right, 0u) << "no beam after the switch";

    // The first run's ticks are the second's first ones.
    ASSERT_GE(lit.ticks.size(), kBefore - 5);
    for (size_t k = 0; k < lit.ticks.size() && k < off.ticks.size(); ++k)
        EXPECT_EQ(lit.ticks[k].line, off.ticks[k].line);
    expect_pinned_digests(off.ticks, {{0, 0xe1475fed59c21ad2}, {used, 0x09604e408d5db359}, {kAfter - 2, 0x84aad1b0cf808a4b}});
}

// The gates take the place of the others and write the level's moby group 0
// as the pulse lights and the gadgetbot do: each of those alone makes a
// folder, with the gates it is refused.
TEST(QuelmDemoLaserGatesFolder, SharesItsPlaceAndItsGroupWithNone) {
    const fs::path dir = fresh_dir("demo-laser-gates-refusals");
    expect_refused_beside(dir, &DemoVariant::rorive_laser_gates,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zurorad_weather, &DemoVariant::zezadu_hazards,
                           &DemoVariant::zurorad_ferry, &DemoVariant::zezadu_mover, &DemoVariant::pulse_lights,
                           &DemoVariant::path_flyer, &DemoVariant::mission_npc});
}

}  // namespace
}  // namespace qz::engine
