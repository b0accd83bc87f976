// The level-9 raft in the program: quelm on the demo folder that holds the
// raft floating on the floor at the first point of its path. The level start
// finds its routine through the level-9 program. The hero set down on the
// raft stands on it; it sets off, and he is carried along its path (up to
// the middle point, then bending north-east) to its last point, where the
// raft stops and he stays on it.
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

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr uint64_t kRaftFrames = 900;
constexpr const char* kRaftStandStill = "0-0:stick 0 0";

// How far the point lies, across the ground, from the raft's path (its two
// legs).
float raft_off_path(const std::array<float, 3>& p) {
    float best = 1e9f;
    for (size_t k = 0; k + 1 < D::kZaduvoRaftPath.size(); ++k) {
        const auto& a = D::kZaduvoRaftPath[k];
        const auto& b = D::kZaduvoRaftPath[k + 1];
        const float ux = b[0] - a[0], uy = b[1] - a[1];
        float t = ((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / (ux * ux + uy * uy);
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        best = std::fmin(best, std::hypot(p[0] - (a[0] + t * ux), p[1] - (a[1] + t * uy)));
    }
    return best;
}

float raft_flat(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    return std::hypot(p[0] - q[0], p[1] - q[1]);
}

struct QuelmDemoZaduvoRaft : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zaduvo-raft-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // On the raft's plate at its first point.
    static constexpr std::array<float, 3> kOnRaft = {D::kZaduvoRaftPath[0][0], D::kZaduvoRaftPath[0][1],
                                                     D::kZaduvoRaftPath[0][2] + D::kVazeraLiftPlateHeight};
};

// He lands on the raft and is carried: his height stays on the raft (well
// above the floor, never falling away), his place stays by the path, he
// moves on past the middle point and ends within reach of the last point,
// where he stays. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZaduvoRaft, TheHeroOnTheRaftIsCarriedAlongItsPathToTheFarEnd) {
    write_demo_folder(data, {.zaduvo_raft = true});
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, kOnRaft, kRaftFrames, kRaftStandStill);
    ASSERT_GT(ticks.size(), kRaftFrames - 5);
    const auto& first = D::kZaduvoRaftPath[0];
    const auto& middle = D::kZaduvoRaftPath[1];
    const auto& last = D::kZaduvoRaftPath.back();
    bool passed_middle = false;
    size_t moved = 0;
    for (size_t k = 10; k < ticks.size(); ++k) {
        const PlayTraceTick& t = ticks[k];
        EXPECT_GE(t.pos[2], first[2]) << "on the raft or the floor: " << t.line;
        EXPECT_LT(t.pos[2], first[2] + 1.5f) << "on the raft: " << t.line;
        EXPECT_LT(raft_off_path(t.pos), 1.5f) << "along the path: " << t.line;
        if (raft_flat(t.pos, middle) < 2.0f) passed_middle = true;
        moved += raft_flat(t.pos, ticks[k - 1].pos) > 0.02f;
    }
    EXPECT_TRUE(passed_middle) << "by the middle point";
    EXPECT_GT(moved, 200u) << "carried over many ticks";
    EXPECT_GT(raft_flat(ticks[100].pos, first), 0.5f) << "under way by tick 100: " << ticks[100].line;
    EXPECT_LT(raft_flat(ticks.back().pos, last), 1.5f) << "at the far end: " << ticks.back().line;
    for (size_t k = ticks.size() - 30; k < ticks.size(); ++k)
        EXPECT_LT(raft_flat(ticks[k].pos, ticks[k - 1].pos), 0.02f) << "stopped there: " << ticks[k].line;

    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, kOnRaft, kRaftFrames, kRaftStandStill);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x31f52a38980d24d6}, {300, 0x9432fecedaa52bba}, {600, 0x6a26dadeebaee743},
                                  {kRaftFrames - 2, 0xaf1909707903f7bd}});
}

// The raft takes the place (block, path, spawn id) of the escape controller
// and of every unit that takes it, and writes the level-9 program the
// tiered breakable and the pack write: each of those alone makes a folder,
// with the raft it is refused.
TEST(QuelmDemoZaduvoRaftFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zaduvo-raft-refusals");
    expect_refused_beside(dir, &DemoVariant::zaduvo_raft,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::zezadu_rides, &DemoVariant::zaduvo_breakables, &DemoVariant::zaduvo_pack,
                           &DemoVariant::ravazi_ferry});
}

}  // namespace
}  // namespace qz::engine
