// The unit effect hooks in the program: quelm on the demo folder, the play
// trace counting the quads that the hooks give for the tick's effect calls
// of kind 9, as the effect drawing asks them. A teleport booth beaming the
// hero out, and its partner taking him in, queue the ring band's record on
// the ticks their beams step: the band's 32 quads are drawn about them.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct UnitFxTick {
    PlayTraceTick tick;
    unsigned long long quads = 0;  // the trace's " unit fx quads N", 0 when absent
    int booth_a = -1, booth_b = -1;  // the booths' states, -1 without booths
};

std::vector<UnitFxTick> unit_fx_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<UnitFxTick> out;
    for (const PlayTraceTick& t : ticks) {
        UnitFxTick u{t};
        if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &u.quads);
        if (const size_t at = t.line.find(" booths st "); at != std::string::npos)
            std::sscanf(t.line.c_str() + at, " booths st %d %d", &u.booth_a, &u.booth_b);
        out.push_back(u);
    }
    return out;
}

struct QuelmUnitFx : ::testing::Test {
    fs::path dir = fresh_dir(std::string("unit-fx-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
};

// Triangle at tick 40 by booth A: it opens, the hero walks in and, once its
// doors stand open, A beams him out (state 3) and B takes him in (state 4).
// While either beam steps, the ring band's 32 quads are drawn, on
// consecutive ticks and only then; before the press nothing is drawn.
TEST_F(QuelmUnitFx, ABoothBeamingTheHeroOutDrawsTheRingBand) {
    constexpr uint64_t kFrames = 300;
    write_demo_folder(data, {.booths = true});
    const std::vector<UnitFxTick> ticks = unit_fx_ticks(
        run_traced(data, dir, kFrames, "40-41:press triangle", [](std::map<std::string, std::string>& env) {
            const std::array<float, 3>& s = D::kBoothWalkStart;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", s[0], s[1], s[2]);
        }).ticks);
    ASSERT_GT(ticks.size(), kFrames - 5);
    size_t first = 0, last = 0, drawn = 0, out_of_a = 0, into_b = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const UnitFxTick& t = ticks[k];
        if (t.quads == 0) continue;
        EXPECT_EQ(t.quads, 32u) << "one band: " << t.tick.line;
        EXPECT_TRUE(t.booth_a == 3 || t.booth_b == 4) << "only while a booth beams: " << t.tick.line;
        EXPECT_GT(t.tick.tick, 40u) << t.tick.line;
        if (t.booth_a == 3) ++out_of_a;
        if (t.booth_b == 4) ++into_b;
        if (drawn++ == 0) first = k;
        last = k;
    }
    EXPECT_GE(out_of_a, 10u) << "A's beam";
    EXPECT_GE(into_b, 10u) << "B's beam";
    EXPECT_EQ(last - first + 1, drawn) << "on consecutive ticks";
}

}  // namespace
}  // namespace qz::engine
