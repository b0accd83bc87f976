// Level 11's transporter pads in the program: quelm on level 11 of the demo
// folder, which holds pad A east of the hero's start and its partner B
// further east. The level start finds the pads' routine in the level's
// program. The hero set down on A presses triangle: he walks to A's middle
// and turns (states 101 to 103) while A's arms open, A's beam narrows and he
// is placed on B, whose beam widens again; on the ticks a beam steps its
// band's 32 quads are queued for the effect pass.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

constexpr uint64_t kTransporterFrames = 300;
constexpr const char* kTransporterPress = "40-41:press triangle";
constexpr const char* kTransporterStandStill = "0-0:stick 0 0";
const std::array<float, 3>& kTransporterPadA = D::kDadurudeTransporterPads[0];
const std::array<float, 3>& kTransporterPadB = D::kDadurudeTransporterPads[1];

struct QuelmDemoDadurudeTransporters : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dadurude-transporters-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.dadurude_transporters = true}); }

    // A traced run on level 11, the hero set down on pad A's plate 1 west of
    // its middle, playing `script`.
    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 11,
                            .hero_at = D::kDadurudeTransporterWalkStart,
                            .script = script,
                            .frames = frames});
    }
};

float transporter_flat(const PlayTraceTick& t, const std::array<float, 3>& p) {
    return std::hypot(t.pos[0] - p[0], t.pos[1] - p[1]);
}

// The quads the trace line counts for the tick's effect calls.
unsigned long long transporter_fx_quads(const PlayTraceTick& t) {
    unsigned long long q = 0;
    if (const size_t at = t.line.find(" unit fx quads "); at != std::string::npos)
        std::sscanf(t.line.c_str() + at, " unit fx quads %llu", &q);
    return q;
}

// The first tick at which the hero stands within 0.05 of B across the
// ground, the trace's size when never.
size_t transporter_arrival(const std::vector<PlayTraceTick>& ticks) {
    size_t k = 0;
    while (k < ticks.size() && transporter_flat(ticks[k], kTransporterPadB) > 0.05f) ++k;
    return k;
}

// Before the press he stays on A; after it he walks and turns on A (101 and
// 103 seen, never leaving A's plate) until he is placed on B, 12 east, in
// one tick; he stays on B's plate to the end. Without the press he never
// leaves A. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoDadurudeTransporters, ThePressOnPadAMovesTheHeroToItsPartner) {
    const std::vector<PlayTraceTick> ticks = run(kTransporterFrames, kTransporterPress);
    ASSERT_GT(ticks.size(), kTransporterFrames - 5);
    const size_t arrived = transporter_arrival(ticks);
    ASSERT_LT(arrived, ticks.size()) << "never beamed to B: " << ticks.back().line;
    EXPECT_GT(arrived, 70u) << "after the walk, the arms and the narrowing beam: " << ticks[arrived].line;
    bool walked = false, turned = false;
    for (size_t k = 0; k < arrived; ++k) {
        EXPECT_LT(transporter_flat(ticks[k], kTransporterPadA), 1.5f) << "on A: " << ticks[k].line;
        if (k < 38) {
            EXPECT_EQ(ticks[k].state, 0u) << "before the press: " << ticks[k].line;
        }
        walked = walked || ticks[k].state == 101;
        turned = turned || ticks[k].state == 103;
    }
    EXPECT_TRUE(walked) << "walked to A's middle";
    EXPECT_TRUE(turned) << "turned to A's heading";
    EXPECT_LT(transporter_flat(ticks[arrived - 1], kTransporterPadA), 0.2f) << "from A's middle: " << ticks[arrived - 1].line;
    EXPECT_LE(ticks[arrived].pos[2], kTransporterPadB[2] + 0.2f + 0.001f) << "set down above B: " << ticks[arrived].line;
    for (size_t k = arrived; k < ticks.size(); ++k) {
        EXPECT_LT(transporter_flat(ticks[k], kTransporterPadB), 1.5f) << "on B: " << ticks[k].line;
        EXPECT_GE(ticks[k].pos[2], kTransporterPadB[2]) << ticks[k].line;
    }
    EXPECT_NEAR(ticks.back().pos[2], kTransporterPadB[2] + D::kVazeraLiftPlateHeight, 0.01f) << "on B's plate: " << ticks.back().line;

    for (const PlayTraceTick& t : run(150, kTransporterStandStill)) {
        EXPECT_LT(transporter_flat(t, D::kDadurudeTransporterWalkStart), 0.001f) << "no press, no walk: " << t.line;
        EXPECT_EQ(t.state, 0u) << t.line;
    }

    const std::vector<PlayTraceTick> again = run(kTransporterFrames, kTransporterPress);
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0xbd9ea241d63a0b7a},
                                  {60, 0xeddffe6ebb2cdba3},
                                  {120, 0xbf6f140c307bec2a},
                                  {180, 0x0816a36e99e39e27},
                                  {240, 0xb7d9533fe0742d2f},
                                  {kTransporterFrames - 2, 0x5c529ebfd1111e8e}});
}

// While A beams him out and while B beams him in, the band's 32 quads are
// queued each tick (one pad's beam at a time), on two spans of about 30
// ticks (1.95 in steps of 1/15) around the arrival; before the press, and
// once B has closed, none.
TEST_F(QuelmDemoDadurudeTransporters, TheBeamsBandIsQueuedWhileItSteps) {
    const std::vector<PlayTraceTick> ticks = run(kTransporterFrames, kTransporterPress);
    ASSERT_GT(ticks.size(), kTransporterFrames - 5);
    const size_t arrived = transporter_arrival(ticks);
    ASSERT_LT(arrived, ticks.size());
    size_t before = 0, after = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const unsigned long long q = transporter_fx_quads(ticks[k]);
        EXPECT_TRUE(q == 0 || q == 32) << ticks[k].line;
        if (k < 40) {
            EXPECT_EQ(q, 0u) << "before the press: " << ticks[k].line;
        }
        if (q != 0) (k < arrived ? before : after) += 1;
    }
    EXPECT_GE(before, 28u) << "A's beam narrowing";
    EXPECT_LE(before, 32u);
    EXPECT_GE(after, 28u) << "B's beam widening";
    EXPECT_LE(after, 32u);
    for (size_t k = ticks.size() - 20; k < ticks.size(); ++k)
        EXPECT_EQ(transporter_fx_quads(ticks[k]), 0u) << "B at rest: " << ticks[k].line;
}

// The pair takes the place (blocks, spawn ids) of the escape controller and
// the other units there, and level 11 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoDadurudeTransportersFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dadurude-transporters-refusals");
    expect_refused_beside(dir, &DemoVariant::dadurude_transporters,
                          {&DemoVariant::escape, &DemoVariant::dadurude_thrower, &DemoVariant::rerer_turret});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dadurude_transporters = true}),
                 std::logic_error);
}

}  // namespace
}  // namespace qz::engine
