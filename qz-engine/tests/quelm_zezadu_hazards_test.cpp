// The level-7 hazards in the program: quelm on the demo folder that holds
// the mine conveyor with the three mines of moby group 0 on its square loop,
// and a shell launcher on the floor. The level start finds the four routines
// (conveyor, mine, launcher, shell) through the level-7 program. The hero
// stands at the start, far from both: the mines ride the loop without
// waking, the launcher lobs its shells in bursts.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/moby_dump.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoZezaduHazards : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zezadu-hazards-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    // `frames` traced frames with the hero standing at the start, the moby
    // dump (every moby within 100 of him) at `dump_at`.
    Run run(uint64_t frames, uint64_t dump_at) {
        TracedPlayRun r = traced_play_whole(
            {.data = data,
             .dir = dir,
             .script = "0-0:stick 0 0",
             .frames = frames,
             .more = {{"QZ_MOBY_DUMP_AT", std::to_string(dump_at)}, {"QZ_MOBY_DUMP_RADIUS", "100"}}});
        return {std::move(r.run.out), std::move(r.ticks)};
    }
};

// How far along the square loop (from its first corner, in its order) a
// point on it lies, and how far off the loop it is.
struct ZezaduLoopPlace {
    float along = 0, off = 0;
};

ZezaduLoopPlace zezadu_loop_place(const std::array<float, 3>& p) {
    const auto& loop = D::kZezaduConveyorLoop;
    ZezaduLoopPlace best{0, 1e9f};
    float start = 0;
    for (size_t k = 0; k < loop.size(); ++k) {
        const auto& a = loop[k];
        const auto& b = loop[(k + 1) % loop.size()];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        const float len = std::hypot(ex, ey);
        const float u = std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / (len * len), 0.0f, 1.0f);
        const float off = std::hypot(p[0] - (a[0] + u * ex), p[1] - (a[1] + u * ey));
        if (off < best.off) best = {start + u * len, off};
        start += len;
    }
    return best;
}

constexpr float kZezaduLoopLength = 48.0f;

// The distance along the loop from `a` forward to `b`, in [0, 48).
float zezadu_loop_ahead(float a, float b) {
    const float d = std::fmod(b - a, kZezaduLoopLength);
    return d < 0 ? d + kZezaduLoopLength : d;
}

// At tick 100 and at tick 280 the dump shows the three mines riding (state
// 1) on the loop at its height, each the conveyor's spacing ahead of the one
// before it along the loop; over the 180 ticks between, every mine has gone
// the conveyor's speed times three seconds on along the loop. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduHazards, TheConveyorCarriesItsMinesRoundItsLoop) {
    write_demo_folder(data, {.zezadu_hazards = true});
    const Run early = run(102, 100);
    const Run late = run(282, 280);
    const std::vector<DumpedMoby> a = dumped_mobys(early.out, D::kZezaduConveyorMineClass);
    const std::vector<DumpedMoby> b = dumped_mobys(late.out, D::kZezaduConveyorMineClass);
    ASSERT_EQ(a.size(), size_t(D::kZezaduConveyorMines)) << early.out.substr(early.out.find("dump: tick"), 3000);
    ASSERT_EQ(b.size(), size_t(D::kZezaduConveyorMines));
    ASSERT_EQ(dumped_mobys(early.out, D::kZezaduConveyorClass).size(), 1u) << "the conveyor runs";
    const float moved = D::kZezaduConveyorSpeed * 3.0f;
    for (size_t k = 0; k < a.size(); ++k) {
        for (const DumpedMoby* m : {&a[k], &b[k]}) {
            EXPECT_EQ(m->state, 1u) << "riding, mine " << k;
            EXPECT_LT(zezadu_loop_place(m->pos).off, 0.05f) << "on the loop, mine " << k;
            EXPECT_NEAR(m->pos[2], D::kZezaduConveyorLoop[0][2], 0.01f) << "at its height, mine " << k;
        }
        const float was = zezadu_loop_place(a[k].pos).along, now = zezadu_loop_place(b[k].pos).along;
        EXPECT_NEAR(zezadu_loop_ahead(was, now), moved, 0.2f) << "carried on, mine " << k;
        if (k == 0) continue;
        for (const std::vector<DumpedMoby>* at : {&a, &b})
            EXPECT_NEAR(zezadu_loop_ahead(zezadu_loop_place((*at)[k - 1].pos).along,
                                          zezadu_loop_place((*at)[k].pos).along),
                        D::kZezaduConveyorSpacing, 0.1f)
                << "spaced, mine " << k;
    }

    const Run again = run(282, 280);
    ASSERT_EQ(late.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < late.ticks.size(); ++k) EXPECT_EQ(late.ticks[k].line, again.ticks[k].line);
    expect_pinned_digests(late.ticks, {{0, 0x6939eaed7bbbcf4f}, {60, 0xfd6062ff8df01e74}, {120, 0xc44be912d0a13ebe},
                                       {180, 0xb2adb2c0ecde3f4e}, {240, 0x77c2a9f9e27d3b21}, {280, 0x4a19a2c5ff5c7580}});
}

// Before its start delay is over the launcher has fired nothing; in its
// first burst the dump shows several shells in the air (above the floor,
// within the 11 units ahead and 2 aside of a shot plus a barrel's reach of
// it), and the running mobys the trace counts rise with them and fall back
// as the shells burst. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZezaduHazards, TheLauncherLobsItsShellsInBursts) {
    write_demo_folder(data, {.zezadu_hazards = true});
    const Run quiet = run(22, 20);
    EXPECT_TRUE(dumped_mobys(quiet.out, D::kZezaduLauncherShellClass).empty()) << "nothing fired yet";
    ASSERT_EQ(dumped_mobys(quiet.out, D::kZezaduLauncherClass).size(), 1u) << "the launcher runs";
    constexpr uint64_t kFrames = 402;
    const Run firing = run(kFrames, 120);
    const std::vector<DumpedMoby> shells = dumped_mobys(firing.out, D::kZezaduLauncherShellClass);
    EXPECT_GE(shells.size(), 3u) << firing.out.substr(firing.out.find("dump: tick"), 3000);
    const auto& l = D::kZezaduLauncherSpot;
    for (const DumpedMoby& s : shells) {
        EXPECT_GT(s.pos[2], D::kFloorHeight) << "in the air";
        EXPECT_LT(std::hypot(s.pos[0] - l[0], s.pos[1] - l[1]), 12.0f) << "round the launcher";
    }
    ASSERT_GT(firing.ticks.size(), 300u);
    const int32_t before = trace_running_mobys(firing.ticks[10]);
    int32_t most = before, least_after = 1 << 20;
    for (size_t k = 60; k < 260; ++k) most = std::max(most, trace_running_mobys(firing.ticks[k]));
    for (size_t k = 60; k < firing.ticks.size(); ++k)
        least_after = std::min(least_after, trace_running_mobys(firing.ticks[k]));
    EXPECT_GE(most, before + 3) << "shells in flight";
    EXPECT_LT(least_after, most) << "and bursting";

    const Run again = run(kFrames, 120);
    ASSERT_EQ(firing.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < firing.ticks.size(); ++k) EXPECT_EQ(firing.ticks[k].line, again.ticks[k].line);
    expect_pinned_digests(firing.ticks, {{0, 0x6939eaed7bbbcf4f}, {60, 0xfd6062ff8df01e74}, {120, 0xc44be912d0a13ebe},
                                         {180, 0xb2adb2c0ecde3f4e}, {240, 0x77c2a9f9e27d3b21}, {300, 0x450a90c8ed865890},
                                         {360, 0x624f7d64fc8209f1}, {kFrames - 2, 0xbc42b86a3d508715}});
}

// The hazards take the place (blocks, paths, spawn ids) the rides take, and
// write the level-7 program the beast and the rides write; their mines are
// moby group 0: each of those alone makes a folder, with the hazards it is
// refused.
TEST(QuelmDemoZezaduHazardsFolder, SharesItsPlaceItsProgramAndGroupZeroWithNone) {
    const fs::path dir = fresh_dir("demo-zezadu-hazards-refusals");
    expect_refused_beside(dir, &DemoVariant::zezadu_hazards,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_ferry, &DemoVariant::path_flyer,
                           &DemoVariant::pulse_lights, &DemoVariant::mission_npc});
}

}  // namespace
}  // namespace qz::engine
