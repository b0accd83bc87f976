// Level 5's hoverboard in the program: quelm on level 5 of the demo folder,
// which holds the board parked east of the hero's start. The level start
// finds the board's routine in the level's program; the hero walks east
// toward it, and on the tick he comes within 5.5 of it the board puts him on
// the ride (state 0x6b) and its exhaust trails from it into the particle
// pool.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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

constexpr uint32_t kBoardRideState = 0x6b;

struct QuelmDemoRoriveBoard : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rorive-board-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // A traced walk on level 5 from `start`, playing `script`.
    std::vector<PlayTraceTick> walk(const std::array<float, 3>& start, uint64_t frames, const std::string& script) {
        return traced_play(
            {.data = data, .dir = dir, .level = 5, .hero_at = start, .script = script, .frames = frames});
    }
};

int32_t traced_particles(const PlayTraceTick& t) {
    int32_t n = -1;
    scan_after(t.line, " parts ", "%d", &n);
    return n;
}

float board_gap(const PlayTraceTick& t) {
    const auto& b = D::kRoriveBoardSpot;
    const float dx = t.pos[0] - b[0], dy = t.pos[1] - b[1], dz = t.pos[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The tick the hero is put on the board: the first traced in state 0x6b.
size_t board_mount_tick(const std::vector<PlayTraceTick>& ticks) {
    size_t m = 0;
    while (m < ticks.size() && ticks[m].state != kBoardRideState) ++m;
    return m;
}

// He walks east along the board's line from the start, 14 from it; the
// board takes him on the tick after he came within 5.5 of it (his place at
// the end of the tick before is what the board's tick sees), and from then
// on he rides (the ride starts him at the course's start). Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoRoriveBoard, WalkingToTheBoardPutsTheHeroOnItsRide) {
    write_demo_folder(data, {.rorive_board = true});
    constexpr uint64_t kFrames = 150;
    const std::array<float, 3> start = {D::kHeroStart[0], D::kRoriveBoardSpot[1], D::kFloorHeight};
    const char* script = "5-140:stick 0 -127";
    const std::vector<PlayTraceTick> ticks = walk(start, kFrames, script);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const size_t mount = board_mount_tick(ticks);
    ASSERT_LT(mount, ticks.size()) << "never put on the board: " << ticks.back().line;
    ASSERT_GE(mount, 2u);
    EXPECT_LT(board_gap(ticks[mount - 1]), D::kRoriveBoardReach) << ticks[mount - 1].line;
    for (size_t k = 0; k + 1 < mount; ++k) {
        EXPECT_GE(board_gap(ticks[k]), D::kRoriveBoardReach) << "too early: " << ticks[k].line;
        EXPECT_NE(ticks[k].state, kBoardRideState) << ticks[k].line;
    }
    for (size_t k = mount; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].state, kBoardRideState) << ticks[k].line;

    const std::vector<PlayTraceTick> again = walk(start, kFrames, script);
    ASSERT_EQ(ticks.size(), again.size());
    for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].line, again[k].line);
    EXPECT_EQ(mount, 119u);
    expect_pinned_digests(ticks, {{0, 0xad01d80763cb6b75}, {mount, 0x23102acc996849e6}, {kFrames - 2, 0xc9da8f75488725e2}});
}

// Standing 14 from the parked board, the hero sees its exhaust: a puff a
// tick that lives 10 to 13 ticks, so about a dozen more live particles than
// on the same level without the board (level 1 of the plain folder).
TEST_F(QuelmDemoRoriveBoard, TheParkedBoardsExhaustShowsInTheParticleCount) {
    write_demo_folder(data, {.rorive_board = true});
    const fs::path plain = dir / "plain";
    write_demo_folder(plain, {});
    constexpr uint64_t kFrames = 120;
    const std::array<float, 3> start = {D::kHeroStart[0], D::kRoriveBoardSpot[1], D::kFloorHeight};
    const std::vector<PlayTraceTick> board = walk(start, kFrames, "");
    const std::vector<PlayTraceTick> base =
        traced_play({.data = plain, .dir = dir, .hero_at = start, .frames = kFrames});
    ASSERT_EQ(board.size(), base.size());
    int64_t more = 0, ticks = 0;
    for (size_t k = 30; k < board.size(); ++k) {
        ASSERT_GE(traced_particles(board[k]), 0) << board[k].line;
        more += traced_particles(board[k]) - traced_particles(base[k]);
        ++ticks;
    }
    EXPECT_GE(more, 8 * ticks);
    EXPECT_LE(more, 14 * ticks);
    for (const PlayTraceTick& t : board) EXPECT_NE(t.state, kBoardRideState) << "never mounted from 14 away";
}

// The board takes the place (block, spawn id) of the escape controller and
// the other units there, and level 5 whole: each of those alone makes a
// folder, with the board it is refused, and so is a second level beside it.
TEST(QuelmDemoRoriveBoardFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-rorive-board-refusals");
    expect_refused_beside(dir, &DemoVariant::rorive_board,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zurorad_weather, &DemoVariant::zezadu_hazards,
                           &DemoVariant::zurorad_ferry, &DemoVariant::zezadu_mover});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .rorive_board = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
