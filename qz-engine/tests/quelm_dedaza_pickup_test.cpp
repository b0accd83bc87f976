// The level-4 item pickup in the program: quelm on the demo folder that
// holds the pickup on the way north into the pit and its checkpoint moby
// east of it. The level start finds the pickup's routine through the
// level-4 program. Walking north the hero passes within 3 of the pickup:
// it goes, and the restart point becomes the checkpoint moby's place; he
// walks on into the pit, dies, and the death reload brings him back at the
// checkpoint moby, not at his start, facing as it faces.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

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

constexpr uint64_t kFrames = 480;
constexpr const char* kNorth = "10-200:stick 0 -127";

TracedPlayRun play_pickup(const fs::path& dir, const fs::path& data, const char* script) {
    return traced_play_whole({.data = data,
                              .dir = dir,
                              .hero_at = D::kDedazaWalkStart,
                              .yaw = D::kDedazaWalkYaw,
                              .script = script,
                              .frames = kFrames,
                              .untraced = kFrames / 2});
}

// The restart point of a trace line (none recorded yet: empty).
std::optional<std::array<float, 3>> pickup_restart_of(const PlayTraceTick& t) {
    const size_t at = t.line.find("| ckpt [");
    std::array<float, 3> p{};
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at, "| ckpt [%f, %f, %f]", &p[0], &p[1], &p[2]) != 3)
        return std::nullopt;
    return p;
}

size_t count_of(const std::string& out, const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
}

TEST(QuelmDemoDedazaPickup, TakingItMovesTheRestartToTheCheckpointMobyWhereTheDeathBringsHimBack) {
    const fs::path dir = fresh_dir("demo-dedaza-pickup");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.dedaza_pickup = true});
    const TracedPlayRun whole = play_pickup(dir, data, kNorth);
    const ProgramRun& run = whole.run;
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 3000));
    const std::vector<PlayTraceTick>& ticks = whole.ticks;
    ASSERT_GT(ticks.size(), kFrames / 2) << run.err;
    EXPECT_EQ(count_of(run.out, "gameplay: death reload done: respawned at the checkpoint"), 1u) << run.out;

    // The pickup goes once he is within 3 of it, and with it the restart
    // point comes: the checkpoint moby's place.
    const int32_t running = trace_running_mobys(ticks[2]);
    const std::array<float, 3> spot = D::kDedazaCheckpointSpot;
    const auto taken = std::find_if(ticks.begin(), ticks.end(), [&](const PlayTraceTick& t) { return pickup_restart_of(t) == spot; });
    ASSERT_NE(taken, ticks.end()) << "never taken: " << ticks.back().line;
    for (auto t = ticks.begin(); t != taken; ++t) {
        EXPECT_FALSE(pickup_restart_of(*t)) << "no restart point before: " << t->line;
        EXPECT_EQ(trace_running_mobys(*t) >= running, true) << t->line;
    }
    const float reach = std::hypot(taken->pos[0] - D::kDedazaPickupSpot[0], taken->pos[1] - D::kDedazaPickupSpot[1]);
    EXPECT_LT(reach, 3.2f) << "taken as he came within 3: " << taken->line;
    EXPECT_GT(reach, 2.0f) << "not later: " << taken->line;

    // Then the pit: the reload starts the tick counter again, and the first
    // tick after it finds him at the checkpoint moby.
    const auto reloaded =
        std::adjacent_find(taken, ticks.end(), [](const PlayTraceTick& a, const PlayTraceTick& b) { return b.tick < a.tick; });
    ASSERT_NE(reloaded, ticks.end()) << "the tick counter never starts again: " << ticks.back().line;
    EXPECT_LT(reloaded->pos[2], D::kDeathHeight + 4.0f) << "he fell: " << reloaded->line;
    const PlayTraceTick& back = *std::next(reloaded);
    EXPECT_NEAR(back.pos[0], spot[0], 1e-3f) << back.line;
    EXPECT_NEAR(back.pos[1], spot[1], 1e-3f) << back.line;
    EXPECT_NEAR(back.pos[2], spot[2], 0.05f) << back.line;
    EXPECT_EQ(pickup_restart_of(back), spot) << back.line;
    float yaw = 0.0f;
    ASSERT_TRUE(scan_after(back.line, " yaw ", "%f", &yaw)) << back.line;
    EXPECT_NEAR(yaw, D::kDedazaCheckpointYaw, 1e-4f) << "facing as the checkpoint moby: " << back.line;

    // Two runs trace alike; the digests are pinned.
    const TracedPlayRun again = play_pickup(dir, data, kNorth);
    ASSERT_EQ(again.run.status, 0) << again.run.err;
    const std::vector<PlayTraceTick>& second = again.ticks;
    expect_same_trace(ticks, second);
    const size_t t = size_t(taken - ticks.begin());
    EXPECT_EQ(t, 62u);
    ASSERT_EQ(ticks.size(), 465u);
    expect_pinned_digests(ticks, {{0, 0x0b26d18248f09ed6}, {62, 0xfe7586172c5e7d7a}, {464, 0xbad4db75397cf1d8}});
}

// Without the pickup in his way (he walks into the pit from its west side)
// the death brings him back to his start.
TEST(QuelmDemoDedazaPickup, WithoutTakingItTheDeathBringsHimBackToHisStart) {
    const fs::path dir = fresh_dir("demo-dedaza-pickup-missed");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.dedaza_pickup = true});
    const std::array<float, 3> edge = {D::kPitMin[0] - 2.0f, D::kPitCentre[1], D::kFloorHeight};
    const TracedPlayRun whole = traced_play_whole(
        {.data = data, .dir = dir, .hero_at = edge, .script = "10-70:stick 0 -127", .frames = kFrames, .untraced = kFrames});
    const ProgramRun& run = whole.run;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_of(run.out, "gameplay: death reload done: respawned at the uid-0 moby"), 1u) << run.out;
    for (const PlayTraceTick& t : whole.ticks) EXPECT_FALSE(pickup_restart_of(t)) << t.line;
}

// The pickup takes the place (blocks, spawn ids) of the escape controller,
// the cart, the tank, the troopers, the beast, the path platforms, the
// train and the hover ship: each of those alone makes a folder, with the
// pickup it is refused.
TEST(QuelmDemoDedazaPickupFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dedaza-pickup-refusals");
    expect_refused_beside(dir, &DemoVariant::dedaza_pickup,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship});
}

}  // namespace
}  // namespace qz::engine
