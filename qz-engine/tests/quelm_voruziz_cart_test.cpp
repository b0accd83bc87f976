// The level-14 cart and rail bot in the program: quelm on the demo folder
// that holds the cart parked at station 0 east of the hero's start and a
// rail bot on the level's grind rail. The hero dropped onto the cart's
// plate at station 0 boards it; it rides path A to its end and carries him
// there, and he stays on it once it has stopped. The rail bot keeps its
// place at its rail's start, waiting for the grind camera.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_walk.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"
#include "qz-engine/tests/support/moby_dump.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoVoruzizCart : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-voruziz-cart-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // A unit over station 0, so that he lands on the plate.
    static constexpr std::array<float, 3> kDrop = {D::kVoruzizCartPathA[0][0], D::kVoruzizCartPathA[0][1],
                                                   D::kVoruzizCartPathA[0][2] + 1.0f};
};

float voruziz_gap(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    return std::hypot(p[0] - q[0], p[1] - q[1]);
}

// Dropped onto the plate he stays at station 0 until the cart starts; then
// he is carried east along A (the stick left alone), never back and never
// off its line, to A's end, where he stays on the plate while the cart
// settles. The digests are pinned.
TEST_F(QuelmDemoVoruzizCart, TheHeroRidesTheCartFromStationZeroToTheEndOfA) {
    write_demo_folder(data, {.voruziz_cart = true});
    constexpr uint64_t kFrames = 600;
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kDrop, kFrames, "0-1:stick 0 0");
    ASSERT_GT(ticks.size(), kFrames - 5);
    const auto& a = D::kVoruzizCartPathA;
    const float floor = D::kFloorHeight;
    EXPECT_LT(voruziz_gap(ticks.front().pos, a.front()), 0.1f) << "at station 0: " << ticks.front().line;
    size_t moved = 0;
    while (moved < ticks.size() && voruziz_gap(ticks[moved].pos, a.front()) < 0.05f) ++moved;
    ASSERT_LT(moved, ticks.size()) << "never carried: " << ticks.back().line;
    EXPECT_LT(moved, 60u) << "the ride starts once he stands on it: " << ticks[moved].line;
    for (size_t k = moved; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].pos[1], a.front()[1], 0.05f) << "on A's line: " << ticks[k].line;
        EXPECT_GT(ticks[k].pos[2], floor) << "on the plate: " << ticks[k].line;
        EXPECT_LT(ticks[k].pos[2], floor + 0.5f) << "on the plate: " << ticks[k].line;
        if (k > moved) {
            EXPECT_GE(ticks[k].pos[0], ticks[k - 1].pos[0] - 1e-4f) << "never back: " << ticks[k].line;
        }
    }
    const PlayTraceTick& last = ticks.back();
    EXPECT_LT(voruziz_gap(last.pos, a.back()), 0.25f) << "at A's end: " << last.line;
    EXPECT_NEAR(ticks[ticks.size() - 40].pos[0], last.pos[0], 0.01f) << "settled there: " << last.line;
    expect_pinned_digests(ticks, {{0, 0xe49beacb5da7772f}, {200, 0xfa1fe72e8f12451f}, {kFrames - 2, 0xa9c8130e5b689bbe}});
}

// The rail bot waits at its rail's start, and the cart is parked at
// station 0 with nobody on it.
TEST_F(QuelmDemoVoruzizCart, TheRailBotWaitsOnItsRailAndTheCartAtStationZero) {
    write_demo_folder(data, {.voruziz_cart = true});
    constexpr uint64_t kTick = 120;
    const ProgramRun run = traced_play_run(
        {.data = data,
         .dir = dir,
         .frames = kTick + 2,
         .more = {{"QZ_MOBY_DUMP_AT", std::to_string(kTick)}, {"QZ_MOBY_DUMP_RADIUS", "100"}}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<std::array<float, 3>> bot = dumped_moby_position(run.out, D::kVoruzizRailBotClass);
    ASSERT_TRUE(bot.has_value()) << "the rail bot runs";
    EXPECT_EQ(*bot, D::kVoruzizRailStart);
    const std::optional<std::array<float, 3>> cart = dumped_moby_position(run.out, D::kVoruzizCartClass);
    ASSERT_TRUE(cart.has_value()) << "the cart runs";
    EXPECT_EQ(*cart, D::kVoruzizCartPathA[0]);
}

}  // namespace
}  // namespace qz::engine
