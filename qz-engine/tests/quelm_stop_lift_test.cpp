// The level-2 stop lift in the program: quelm on the demo folder that holds
// one. Placed on the floor at stop B, it drops under the floor on its first
// tick and waits for its mission group; the checkpoint, which the hero starts
// inside, releases it, and it comes up out of the floor with its two parts
// screwed out above and below it. The hero walked east onto it is taken
// over by the scripted walk to its middle that the lift asks for.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

struct QuelmDemoStopLift : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-stop-lift-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<PlayTraceTick> walk(uint64_t frames, const std::string& script) {
        return run_demo_walk(data, dir, D::kStopLiftWalkStart, frames, script);
    }
};

struct Dumps {
    std::optional<std::array<float, 3>> lift, part1, part2;
};

Dumps dump_at(const fs::path& dir, const fs::path& data, uint64_t tick, const std::array<float, 3>& hero) {
    const ProgramRun run = traced_play_run(
        {.data = data,
         .dir = dir,
         .hero_at = hero,
         .frames = tick + 2,
         .more = {{"QZ_MOBY_DUMP_AT", std::to_string(tick)}, {"QZ_MOBY_DUMP_RADIUS", "100"}}});
    EXPECT_EQ(run.status, 0) << run.err;
    return {dumped_moby_position(run.out, D::kStopLiftClass), dumped_moby_position(run.out, D::kStopLiftPartClasses[0]),
            dumped_moby_position(run.out, D::kStopLiftPartClasses[1])};
}

// With the hero in the checkpoint the lift is six under stop B at tick 5
// (its parts one under it) and up at the floor by tick 230, part 1 two over
// it and part 2 four under it. With the hero away from the checkpoint (and
// from both stops) it stays under the floor.
TEST_F(QuelmDemoStopLift, TheCheckpointReleasesItAndItRisesAtStopB) {
    write_demo_folder(data, {.stop_lift = true});
    const auto& b = D::kStopLiftStopB;
    const Dumps early = dump_at(dir, data, 5, D::kStopLiftWalkStart);
    ASSERT_TRUE(early.lift && early.part1 && early.part2) << "the lift and its two parts run";
    EXPECT_EQ(*early.lift, (std::array<float, 3>{b[0], b[1], b[2] - 6.0f}));
    EXPECT_EQ(*early.part1, (std::array<float, 3>{b[0], b[1], b[2] - 7.0f}));
    const Dumps up = dump_at(dir, data, 230, D::kStopLiftWalkStart);
    ASSERT_TRUE(up.lift && up.part1 && up.part2);
    EXPECT_EQ(*up.lift, (std::array<float, 3>{b[0], b[1], b[2]})) << "up at the floor";
    EXPECT_NEAR((*up.part1)[2], b[2] + 2.0f, 0.01f);
    EXPECT_NEAR((*up.part2)[2], b[2] - 4.0f, 0.01f);
    const Dumps waiting = dump_at(dir, data, 230, {70.0f, 52.0f, 20.0f});
    ASSERT_TRUE(waiting.lift);
    EXPECT_EQ(*waiting.lift, (std::array<float, 3>{b[0], b[1], b[2] - 6.0f})) << "no release: it waits below";
}

// Standing within half the plate of a stop, on the floor or over it.
bool at_stop(const PlayTraceTick& t, const std::array<float, 3>& stop) {
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    return std::abs(t.pos[0] - stop[0]) <= half && std::abs(t.pos[1] - stop[1]) <= half;
}

// Walked east from the checkpoint once the lift is up, the hero steps up
// onto its plate (a small step) and on the next tick is in the scripted walk
// (state 101) the lift asked for.
TEST_F(QuelmDemoStopLift, TheHeroSteppingOnIsTakenIntoTheWalkToItsMiddle) {
    write_demo_folder(data, {.stop_lift = true});
    constexpr uint64_t kFrames = 340;
    const std::vector<PlayTraceTick> ticks = walk(kFrames, "240-325:stick 0 -127");
    ASSERT_GT(ticks.size(), kFrames - 5);
    const auto walked = std::find_if(ticks.begin(), ticks.end(), [](const PlayTraceTick& t) { return t.state == 101; });
    ASSERT_NE(walked, ticks.end()) << "never taken into the walk: " << ticks.back().line;
    const size_t w = size_t(walked - ticks.begin());
    for (size_t k = 0; k < w; ++k) {
        EXPECT_NE(ticks[k].state, 101u) << ticks[k].line;
        EXPECT_LE(ticks[k].pos[2], D::kFloorHeight + 0.01f) << "on the floor before: " << ticks[k].line;
    }
    EXPECT_GT(w, 240u) << "only once he walks";
    EXPECT_TRUE(at_stop(ticks[w], D::kStopLiftStopB)) << "on the plate at stop B: " << ticks[w].line;
    EXPECT_GT(ticks[w].pos[2], D::kFloorHeight) << "stepped up onto it: " << ticks[w].line;
}

// The walk then takes him to the lift's middle (101, with the turn 103) and
// the lift holds him (114) there; it sinks with him, comes up at stop A and
// lets him go on its plate there. The digests are pinned.
TEST_F(QuelmDemoStopLift, TheHeroWalksToItsMiddleAndRidesToStopA) {
    write_demo_folder(data, {.stop_lift = true});
    constexpr uint64_t kFrames = 1100;
    const std::vector<PlayTraceTick> ticks = walk(kFrames, "240-325:stick 0 -127");
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t k = 0;
    while (k < ticks.size() && ticks[k].state != 101) ++k;
    ASSERT_LT(k, ticks.size()) << "never taken into the walk";
    while (k < ticks.size() && ticks[k].state >= 101 && ticks[k].state <= 103) ++k;
    ASSERT_LT(k, ticks.size());
    EXPECT_EQ(ticks[k].state, 114u) << "held by the lift: " << ticks[k].line;
    const std::array<float, 3>& b = D::kStopLiftStopB;
    EXPECT_LT(std::hypot(ticks[k].pos[0] - b[0], ticks[k].pos[1] - b[1]), 0.2f) << "at its middle: " << ticks[k].line;
    size_t at_a = k;
    while (at_a < ticks.size() && !at_stop(ticks[at_a], D::kStopLiftStopA)) {
        EXPECT_EQ(ticks[at_a].state, 114u) << "held on the way: " << ticks[at_a].line;
        ++at_a;
    }
    ASSERT_LT(at_a, ticks.size()) << "never carried to stop A";
    EXPECT_EQ(ticks[at_a].state, 114u) << ticks[at_a].line;
    const PlayTraceTick& last = ticks.back();
    EXPECT_EQ(last.state, 0u) << "let go at the end: " << last.line;
    EXPECT_TRUE(at_stop(last, D::kStopLiftStopA)) << last.line;
    EXPECT_GT(last.pos[2], D::kFloorHeight) << "on the plate, up at the floor: " << last.line;
    expect_pinned_digests(ticks, {{400, 0x017e12aa057436b2}, {700, 0x6d9368bab48ec681}, {1098, 0xab2b364bcf46b994}});
}

}  // namespace
}  // namespace qz::engine
