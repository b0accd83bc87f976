// Level 15's bomb dropper in the program: quelm on level 15 of the demo
// folder, which holds the dropper above the path platform's plate. The
// level start finds the dropper's and the bomb's routines in the level's
// program. The dropper's first bomb falls onto the plate resting on the
// floor and is carried there; the hero walking east steps onto the plate,
// which rises up its path, and the bomb rides up with it until the hero
// comes against it and it blows up.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRaroviBombs : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rarovi-bombs-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.path_platform = true, .rarovi_bombs = true}); }

    // A traced run on level 15 from the platform's walk start with the script.
    ProgramRun run(uint64_t frames, const std::string& script) {
        return traced_play_run({.data = data,
                                .dir = dir,
                                .level = 15,
                                .hero_at = D::kPathPlatformWalkStart,
                                .script = script,
                                .frames = frames});
    }
};

// The bomb, plate and blast segments of a trace line.
struct BombTick {
    PlayTraceTick t;
    bool bomb = false, carried = false;
    std::array<float, 3> at{}, plate_at{};
    unsigned state = 0, carrier = 0, shells = 0;
};
std::vector<BombTick> bomb_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<BombTick>(ticks, [](const std::string& line, BombTick& r) {
        r.bomb = scan_after(line, " bomb at ", "[%f, %f, %f] st %u carrier %u", &r.at[0], &r.at[1], &r.at[2], &r.state,
                            &r.carrier);
        r.carried = scan_after(line, " bomb at [", "%*f, %*f, %*f] st %*u carrier %*u at [%f, %f, %f]", &r.plate_at[0],
                               &r.plate_at[1], &r.plate_at[2]);
        scan_after(line, " blast shells ", "%u", &r.shells);
    });
}

// The dropper's first bomb appears at the dropper and falls onto the
// plate's east part, resting on the floor, where it is carried (state 1,
// its carrier the plate): walked east, the hero steps onto the plate, which
// rises up its path, and the carried bomb rises with it tick by tick,
// keeping its place on the plate's top; when the hero comes against it, it
// blows up: it is gone and its blast shells run. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoRaroviBombs, TheDroppedBombRidesTheRisingPlateAndBlowsUp) {
    constexpr uint64_t kFrames = 121;
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(run(kFrames, "10-60:stick 0 -127").out);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<BombTick> r = bomb_ticks(ticks);
    ASSERT_TRUE(r[0].bomb) << r[0].t.line;
    EXPECT_EQ(r[0].state, 0u) << "falling: " << r[0].t.line;
    EXPECT_EQ(r[0].carrier, 0u) << r[0].t.line;
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(r[0].at[i], D::kRaroviDropperSpot[i]) << r[0].t.line;
    EXPECT_NEAR(r[0].at[2], D::kRaroviDropperSpot[2], 0.02f) << "just dropped: " << r[0].t.line;

    size_t landed = 0;
    while (landed < r.size() && r[landed].bomb && r[landed].state == 0) ++landed;
    ASSERT_LT(landed, r.size());
    ASSERT_TRUE(r[landed].bomb && r[landed].carried) << r[landed].t.line;
    EXPECT_EQ(landed, 37u);
    for (size_t k = 1; k < landed; ++k) EXPECT_LT(r[k].at[2], r[k - 1].at[2]) << "falling: " << r[k].t.line;
    size_t gone = landed;
    float highest = 0.0f;
    for (; gone < r.size() && r[gone].bomb; ++gone) {
        const BombTick& b = r[gone];
        ASSERT_TRUE(b.carried && b.state == 1) << "carried: " << b.t.line;
        EXPECT_EQ(b.carrier, r[landed].carrier) << b.t.line;
        EXPECT_EQ(b.plate_at[0], D::kPathPlatformSpot[0]) << "on the path platform: " << b.t.line;
        EXPECT_EQ(b.plate_at[1], D::kPathPlatformSpot[1]) << b.t.line;
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(b.at[i], D::kRaroviDropperSpot[i]) << "kept its place: " << b.t.line;
        EXPECT_NEAR(b.at[2], b.plate_at[2] + D::kVazeraLiftPlateHeight, 1e-3f) << "on the plate's top: " << b.t.line;
        highest = std::max(highest, b.plate_at[2]);
    }
    EXPECT_GT(highest, D::kPathPlatformSpot[2] + 0.2f) << "the plate rose under it";
    ASSERT_LT(gone, r.size()) << "it never blew up: " << r.back().t.line;
    EXPECT_EQ(gone, 79u);
    for (size_t k = gone; k < r.size(); ++k) {
        EXPECT_FALSE(r[k].bomb) << "gone: " << r[k].t.line;
        EXPECT_GT(r[k].shells, 0u) << "its blast: " << r[k].t.line;
    }
    for (size_t k = 0; k < gone; ++k) EXPECT_EQ(r[k].shells, 0u) << r[k].t.line;

    const std::vector<PlayTraceTick> again = play_trace_ticks(run(kFrames, "10-60:stick 0 -127").out);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x21c7deb5b6e6fb30}, {60, 0x5ea6824f0961a300}, {kFrames - 2, 0xd9aeb886ef0af485}});
}

}  // namespace
}  // namespace qz::engine
