// The path platform in the program: quelm on the demo folder that holds one,
// the hero walking east onto it. It waits on the floor while he comes (he is
// nearer its first end), and once he stands on it it carries him straight
// up its path to the top, never faster than its full speed.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_walk.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoPathPlatform : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-path-platform-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<PlayTraceTick> walk(uint64_t frames, const std::string& script) {
        return run_demo_walk(data, dir, D::kPathPlatformWalkStart, frames, script);
    }
};

bool on_path_platform(const PlayTraceTick& t) {
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    return std::abs(t.pos[0] - D::kPathPlatformSpot[0]) <= half && std::abs(t.pos[1] - D::kPathPlatformSpot[1]) <= half;
}

// Walked east from kPathPlatformWalkStart the hero steps up onto the plate
// resting on the floor; from then on his height rises with it, at most its
// full speed a tick (3 units in kPathPlatformTravel seconds), until he
// stands on it at the top of its path. Without the platform's block (the
// plain demo folder, where the same class is placed moby 8's) nothing
// lifts him there.
TEST_F(QuelmDemoPathPlatform, TheHeroStepsOnAndIsCarriedUpItsPath) {
    write_demo_folder(data, {.path_platform = true});
    constexpr uint64_t kFrames = 240;
    const std::vector<PlayTraceTick> ticks = walk(kFrames, "10-60:stick 0 -127");
    ASSERT_GT(ticks.size(), kFrames - 5);
    const auto boarded = std::find_if(ticks.begin(), ticks.end(), [](const PlayTraceTick& t) {
        return on_path_platform(t) && t.pos[2] > D::kFloorHeight;
    });
    ASSERT_NE(boarded, ticks.end()) << "he never stands on the platform: " << ticks.back().line;
    const size_t b = size_t(boarded - ticks.begin());
    for (size_t k = 0; k < b; ++k) EXPECT_LE(ticks[k].pos[2], D::kFloorHeight + D::kVazeraLiftPlateHeight) << ticks[k].line;
    const float full_speed = (D::kPathPlatformTop - D::kPathPlatformSpot[2]) / (60.0f * D::kPathPlatformTravel);
    size_t rising = 0;
    for (size_t k = b + 1; k < ticks.size(); ++k) {
        const float rise = ticks[k].pos[2] - ticks[k - 1].pos[2];
        EXPECT_GE(rise, -1e-4f) << "never down: " << ticks[k].line;
        EXPECT_LE(rise, full_speed + 1e-3f) << "at most its full speed: " << ticks[k].line;
        EXPECT_TRUE(on_path_platform(ticks[k])) << "he stays on it: " << ticks[k].line;
        rising += rise > 1e-3f;
    }
    EXPECT_GT(rising, 60u) << "carried over many ticks";
    const PlayTraceTick& last = ticks.back();
    EXPECT_NEAR(last.pos[2], D::kPathPlatformTop + D::kVazeraLiftPlateHeight, 0.01f) << "at the top: " << last.line;

    write_demo_folder(data, DemoVariant{});
    const std::vector<PlayTraceTick> plain = walk(kFrames, "10-60:stick 0 -127");
    ASSERT_GT(plain.size(), kFrames - 5);
    for (const PlayTraceTick& t : plain) EXPECT_LE(t.pos[2], D::kFloorHeight + 0.01f) << t.line;
}

}  // namespace
}  // namespace qz::engine
