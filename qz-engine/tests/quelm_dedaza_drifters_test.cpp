// The level-4 drifters in the program: quelm on the demo folder that holds
// three drifters in the air round the hero's start. The level start finds
// their routine through the level-4 program. With the camera near they wait
// unseen (scale 0) a random while, then one by one appear where they hung,
// grow in over ten frames to their full scale, and sink slowly, at most
// 1/120 of a unit a tick, till they rest on the floor.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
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

struct DrifterTraced {
    PlayTraceTick tick;
    int count = -1, alive = -1, state = -1;
    std::array<float, 3> at{};
    float scale = -1.0f;
};

std::vector<DrifterTraced> drifters_traced(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<DrifterTraced>(ticks, [](const std::string& line, DrifterTraced& d) {
        scan_after(line, " drifters ", "%d alive %d at [%f, %f, %f] st %d sc %f", &d.count, &d.alive, &d.at[0],
                   &d.at[1], &d.at[2], &d.state, &d.scale);
    });
}

TEST(QuelmDemoDedazaDrifters, TheyWaitThenAppearGrowInAndSinkToTheFloor) {
    const fs::path dir = fresh_dir("demo-dedaza-drifters");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.dedaza_drifters = true});
    constexpr uint64_t kFrames = 800;
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, D::kHeroStart, kFrames, "0-1:stick 0 0");
    ASSERT_GT(ticks.size(), kFrames - 5);
    const std::vector<DrifterTraced> d = drifters_traced(ticks);
    // The first traced ticks: all three waiting, unseen, at their spots.
    ASSERT_EQ(d[2].count, 3) << d[2].tick.line;
    EXPECT_EQ(d[2].alive, 0) << d[2].tick.line;
    EXPECT_EQ(d[2].state, 1) << d[2].tick.line;
    EXPECT_EQ(d[2].scale, 0.0f) << d[2].tick.line;
    // The first appearance: a wait of 120 ticks at the least.
    size_t first = 0;
    while (first < d.size() && d[first].alive < 1) ++first;
    ASSERT_LT(first + 300, d.size()) << "no drifter appeared in time: " << d.back().tick.line;
    EXPECT_GE(first, 118u) << d[first].tick.line;
    const DrifterTraced& a = d[first];
    EXPECT_EQ(a.state, 2) << a.tick.line;
    bool at_a_spot = false;
    for (const auto& s : D::kDedazaDrifterSpots)
        at_a_spot = at_a_spot || (std::abs(a.at[0] - s[0]) < 0.01f && std::abs(a.at[1] - s[1]) < 0.01f &&
                                  std::abs(a.at[2] - s[2]) < 0.05f);
    EXPECT_TRUE(at_a_spot) << "it appears where it hung: " << a.tick.line;
    // Growing in over ten frames (a tenth of its full scale of 0.8 to 1.2 a
    // frame), then full.
    EXPECT_GT(d[first + 1].scale, 0.07f) << d[first + 1].tick.line;
    EXPECT_LT(d[first + 1].scale, 0.13f) << d[first + 1].tick.line;
    const float full = d[first + 12].scale;
    EXPECT_GE(full, 0.8f) << d[first + 12].tick.line;
    EXPECT_LE(full, 1.2f) << d[first + 12].tick.line;
    EXPECT_NEAR(d[first + 5].scale, full * 0.5f, 0.01f) << d[first + 5].tick.line;
    // Sinking, never faster than 1/120 a tick (over 30 ticks: the trace
    // rounds to thousandths), down to the floor, on which it rests.
    for (size_t k = first + 1; k + 30 < d.size(); ++k) {
        const float drop = d[k].at[2] - d[k + 30].at[2];
        EXPECT_LT(drop, 30.0f / 120.0f + 0.002f) << d[k + 30].tick.line;
        EXPECT_GT(d[k + 30].at[2], D::kFloorHeight - 0.01f) << d[k + 30].tick.line;
    }
    EXPECT_NEAR(d.back().at[2], D::kFloorHeight, 0.01f) << "resting on the floor: " << d.back().tick.line;
    EXPECT_EQ(d.back().alive, 2) << "a second one has appeared: " << d.back().tick.line;
    expect_pinned_digests(ticks, {{0, 0x60010afc6fd033aa}, {first, 0x3ee4f9e95df50d6b}, {kFrames - 2, 0x957b83f7f7df4d37}});
    EXPECT_LT(d[first + 20].at[2], a.at[2]) << "it sinks: " << d[first + 20].tick.line;
    EXPECT_EQ(d[first + 20].at[0], a.at[0]) << "straight down: " << d[first + 20].tick.line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, D::kHeroStart, kFrames, "0-1:stick 0 0");
    ASSERT_EQ(ticks.size(), again.size());
    expect_same_trace(ticks, again);
}

// The drifters take the place (blocks, spawn ids, the routine's spot in the
// level's program) of the train and the hover ship: each of those alone
// makes a folder, with the drifters it is refused.
TEST(QuelmDemoDedazaDriftersFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dedaza-drifters-refusals");
    expect_refused_beside(dir, &DemoVariant::dedaza_drifters,
                          {&DemoVariant::ravazi_train, &DemoVariant::ravazi_hover_ship, &DemoVariant::zurorad_tank,
                           &DemoVariant::ravazi_troopers});
}

}  // namespace
}  // namespace qz::engine
