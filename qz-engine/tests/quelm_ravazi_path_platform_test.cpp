// The level-3 path platforms in the program: quelm on the demo folder that
// holds their spawner and its path east of the hero's start. The level start
// finds both routines through the level-3 program; on its first tick the
// spawner fills the path with platforms 2.9 apart, and the hero dropped onto
// one, or stepping onto one fed at the path's start, is carried east along
// the path with it, 0.05 a tick, until the platform leaves the path four
// units before its end and he drops to the floor.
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

struct QuelmDemoRavaziPathPlatform : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-ravazi-path-platform-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // A unit over the platform filled in 2.9 along the path, a little ahead
    // of it, so that he lands on its plate as it comes.
    static constexpr std::array<float, 3> kDrop = {D::kRavaziPlatformPath[0][0] + 3.4f, D::kRavaziPlatformPath[0][1],
                                                   D::kRavaziPlatformPath[0][2] + 1.0f};
};

// Landed on the plate at once, he is carried east along the path's line
// 0.05 a tick, standing on the plate's top, the stick left alone, until his
// platform reaches the path's last segment and leaves the path; then he
// stands on the floor a little past that segment's start. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoRavaziPathPlatform, TheHeroRidesAPlatformEastAlongItsPath) {
    write_demo_folder(data, {.ravazi_path_platforms = true});
    constexpr uint64_t kFrames = 282;
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kDrop, kFrames, "0-1:stick 0 0");
    ASSERT_GT(ticks.size(), kFrames - 5);
    const auto& path = D::kRavaziPlatformPath;
    const float top = D::kFloorHeight + D::kVazeraLiftPlateHeight;
    EXPECT_NEAR(ticks.front().pos[0], kDrop[0], 0.1f) << "where he was dropped: " << ticks.front().line;
    // Carried from the first tick (the plate under him at once), his feet
    // eased up onto its top within a few ticks, and standing there till his
    // platform leaves.
    size_t on = 0;
    while (on < ticks.size() && std::fabs(ticks[on].pos[2] - top) > 1e-3f) ++on;
    ASSERT_LT(on, 20u) << "never on the plate's top: " << ticks.back().line;
    size_t off = on;
    while (off < ticks.size() && std::fabs(ticks[off].pos[2] - top) <= 1e-3f) ++off;
    ASSERT_LT(off, ticks.size()) << "never let down: " << ticks.back().line;
    EXPECT_GT(off, 250u) << "carried till the platform leaves: " << ticks[off].line;
    for (size_t k = 1; k < off; ++k) {
        EXPECT_NEAR(ticks[k].pos[0] - ticks[k - 1].pos[0], 0.05f, 1e-3f) << "carried: " << ticks[k].line;
        EXPECT_FLOAT_EQ(ticks[k].pos[1], path[0][1]) << "on the path's line: " << ticks[k].line;
    }
    const PlayTraceTick& last = ticks.back();
    EXPECT_GT(last.pos[0], path[4][0]) << "let down past the last segment's start: " << last.line;
    EXPECT_LT(last.pos[0], path[4][0] + 1.5f) << "let down where the platform left: " << last.line;
    EXPECT_NEAR(last.pos[2], D::kFloorHeight, 1e-3f) << "on the floor: " << last.line;
    EXPECT_NEAR(ticks[ticks.size() - 5].pos[0], last.pos[0], 1e-4f) << "standing still: " << last.line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kDrop, kFrames, "0-1:stick 0 0");
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xed5628ba9b2a1cf0}, {150, 0x5221306d05f70dd9}, {kFrames - 2, 0xe10fb7a3334e9499}});
}

// Walking east from west of the path's start he steps up onto the platform
// fed there while he comes; once he has let go of the stick and stopped, he
// stands on its top and is carried east 0.05 a tick, off the path's line by
// where he stepped on but never across it. Two runs trace alike; the digests
// are pinned.
TEST_F(QuelmDemoRavaziPathPlatform, TheHeroStepsOntoAPlatformAndIsCarriedEast) {
    write_demo_folder(data, {.ravazi_path_platforms = true});
    constexpr uint64_t kFrames = 200;
    constexpr std::array<float, 3> kWalkStart = {D::kRavaziPlatformPath[0][0] - 3.0f, D::kRavaziPlatformPath[0][1],
                                                 D::kFloorHeight};
    const char* script = "5-62:stick 0 -127";
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kWalkStart, kFrames, script);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const float top = D::kFloorHeight + D::kVazeraLiftPlateHeight;
    EXPECT_NEAR(ticks[50].pos[2], D::kFloorHeight, 1e-3f) << "walking on the floor: " << ticks[50].line;
    EXPECT_LT(ticks[50].pos[0], D::kRavaziPlatformPath[0][0]) << "still short of the path: " << ticks[50].line;
    for (size_t k = 100; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[0] - ticks[k - 1].pos[0], 0.05f, 1e-3f) << "carried: " << ticks[k].line;
        EXPECT_EQ(ticks[k].pos[1], ticks[100].pos[1]) << "straight east: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[1], D::kRavaziPlatformPath[0][1], 1.0f) << "on the plate: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], top, 1e-3f) << "on the plate's top: " << ticks[k].line;
    }
    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kWalkStart, kFrames, script);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xf0b8832276aa27fb}, {100, 0x1ab0bed72d0d03bc}, {kFrames - 2, 0x5f0bf6360af6879a}});
}

// The platforms' spawner takes the place (block, path, spawn id) of the
// escape controller, the cart and the tank, and writes the level-3 program
// the swing and pull points write: each of those alone makes a folder, with
// the platforms it is refused.
TEST(QuelmDemoRavaziPathPlatformFolder, SharesItsPlaceAndItsLevelThreeProgramWithNone) {
    const fs::path dir = fresh_dir("demo-ravazi-path-platform-refusals");
    expect_refused_beside(dir, &DemoVariant::ravazi_path_platforms,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::swing_point, &DemoVariant::pull_point});
}

}  // namespace
}  // namespace qz::engine
