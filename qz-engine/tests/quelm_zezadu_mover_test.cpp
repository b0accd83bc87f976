// The level-7 two-position mover in the program: quelm on the demo folder
// that holds the mover, linked to no moby, at its home. The level start finds
// its routine through the level-7 program; it travels its end offset at its
// speed and stays out.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/demo_walk.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

// The dumped mover's state and place (found false: not dumped).
struct MoverDumped {
    bool found = false;
    unsigned state = 0;
    std::array<float, 3> pos{};
};
MoverDumped mover_dumped(const std::string& out) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        unsigned long long row = 0;
        unsigned c = 0;
        MoverDumped d;
        const size_t st = line.find(" state "), pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %u", &row, &c) != 2 || c != D::kZezaduMoverClass ||
            st == std::string::npos || pos == std::string::npos ||
            std::sscanf(line.c_str() + st, " state %x", &d.state) != 1 ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &d.pos[0], &d.pos[1], &d.pos[2]) != 3)
            continue;
        d.found = true;
        return d;
    }
    return {};
}

// The mover as dumped at tick `at`.
MoverDumped mover_at(const fs::path& data, const fs::path& dir, uint64_t at) {
    const ProgramRun r = traced_play_run({.data = data,
                                          .dir = dir,
                                          .hero_at = D::kHeroStart,
                                          .script = "0-0:stick 0 0",
                                          .frames = at + 4,
                                          .more = {{"QZ_PLAY", "1"},
                                                   {"QZ_MOBY_DUMP_AT", std::to_string(at)},
                                                   {"QZ_MOBY_DUMP_RADIUS", "500"}}});
    const MoverDumped d = mover_dumped(r.out);
    EXPECT_TRUE(d.found) << r.out.substr(0, 3000);
    return d;
}

// Early on it is on its way up at its speed (state 2, between home and end,
// the height risen by its speed over the ticks gone, within a few ticks of
// start-up); after the travel's two seconds it is out (state 3) at home plus
// its end offset, and stays there.
TEST(QuelmDemoZezaduMover, TravelsItsEndOffsetAndStaysOut) {
    const fs::path dir = fresh_dir("demo-zezadu-mover");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.zezadu_mover = true});
    const auto& home = D::kZezaduMoverSpot;
    const auto& end = D::kZezaduMoverEnd;
    const float step = D::kZezaduMoverSpeed / 60.0f;
    const float travel_ticks = end[2] / step;
    const MoverDumped early = mover_at(data, dir, 60);
    EXPECT_EQ(early.state, 2u);
    EXPECT_EQ(early.pos[0], home[0]);
    EXPECT_EQ(early.pos[1], home[1]);
    EXPECT_GT(early.pos[2], home[2] + 50.0f * step) << "at most ten ticks of start-up";
    EXPECT_LT(early.pos[2], home[2] + 61.0f * step);
    for (const uint64_t at : {uint64_t(travel_ticks) + 20, uint64_t(travel_ticks) + 200}) {
        const MoverDumped out = mover_at(data, dir, at);
        EXPECT_EQ(out.state, 3u) << at;
        EXPECT_EQ(out.pos, (std::array<float, 3>{home[0] + end[0], home[1] + end[1], home[2] + end[2]})) << at;
    }
}

// Its run traces alike twice; the digests are pinned.
TEST(QuelmDemoZezaduMover, TracesAlikeTwice) {
    const fs::path dir = fresh_dir("demo-zezadu-mover-trace");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.zezadu_mover = true});
    constexpr uint64_t kFrames = 300;
    const char* still = "0-0:stick 0 0";
    const std::vector<PlayTraceTick> ticks = run_demo_walk(data, dir, D::kHeroStart, kFrames, still);
    const std::vector<PlayTraceTick> again = run_demo_walk(data, dir, D::kHeroStart, kFrames, still);
    ASSERT_GT(ticks.size(), kFrames - 5);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x08fab1db707af1ef},
                                  {60, 0xb056259f21d71adb},
                                  {120, 0x26477a8674499128},
                                  {180, 0xc0a87da04a631438},
                                  {240, 0xde90e99dd320dc21},
                                  {kFrames - 2, 0xa6c3e695456ab1e1}});
}

// The mover takes the place of the others and writes a level-7 program as
// the beast and the rides do: each of those alone makes a folder, with the
// mover it is refused.
TEST(QuelmDemoZezaduMoverFolder, SharesItsPlaceAndItsLevelSevenProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zezadu-mover-refusals");
    expect_refused_beside(dir, &DemoVariant::zezadu_mover,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zurorad_weather});
}

}  // namespace
}  // namespace qz::engine
