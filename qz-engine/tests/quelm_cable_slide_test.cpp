// The cable slide in the program: quelm on the demo folder written with its
// cable (as a level whose hero looks for a cable to catch), the hero placed
// on the floor under the cable's west end, facing along it. A jump brings
// his hands to it: the play trace shows him catch it (state 0x74), slide
// east and down along it to its end and drop off (state 0x06); standing
// under it without a jump he never reaches it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoCable : GivenItemTest {
    QuelmDemoCable() : GivenItemTest("demo-cable-", {.cable = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script) {
        return run_traced(data, dir, frames, script, [](std::map<std::string, std::string>& env) {
                   env["QZ_LEVEL"] = std::to_string(D::kGrindRailLevel);
                   const auto& p = D::kCableJump;
                   env["QZ_HERO_AT"] = fmt::format("{},{},{},0", p[0], p[1], p[2]);
               })
            .ticks;
    }
};

// The cable's height under a point x along it.
float cable_z(float x) {
    const auto& a = D::kCableStart;
    const auto& b = D::kCableEnd;
    return a[2] + (b[2] - a[2]) * (x - a[0]) / (b[0] - a[0]);
}

// Cross pressed on tick 10: he jumps (0x07) and, his hands at the cable, a
// few ticks later catches it (0x74). Then his hands (0.3 ahead and 1.34 up)
// follow the cable east and down, faster tick by tick; past its end he keeps
// the state five more ticks and on the sixth falls (0x06), then lands on the
// floor beyond. The digests are pinned.
TEST_F(QuelmDemoCable, AJumpCatchesTheCableAndHeSlidesToItsEnd) {
    const std::vector<PlayTraceTick> ticks = run(200, "10-12:press x");
    ASSERT_GT(ticks.size(), 190u);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(ticks[k].state, 0x00u) << ticks[k].line;
    EXPECT_EQ(ticks[10].state, 0x07u) << "the jump: " << ticks[10].line;
    size_t caught = 10;
    while (caught < ticks.size() && ticks[caught].state != 0x74u) ++caught;
    ASSERT_LE(caught, 20u) << "he catches the cable early in the jump";
    for (size_t k = 10; k < caught; ++k) EXPECT_EQ(ticks[k].state, 0x07u) << ticks[k].line;
    const float grip = 0.3f, reach = 1.34f, end_x = D::kCableEnd[0];
    size_t last = caught;  // the last tick his hands are on the cable
    while (last + 1 < ticks.size() && ticks[last + 1].pos[0] + grip <= end_x) ++last;
    ASSERT_GT(last, caught + 40);
    ASSERT_LT(last + 7, ticks.size());
    EXPECT_GT(ticks[last].pos[0] + grip, end_x - 0.3f) << "he slides to the cable's end: " << ticks[last].line;
    for (size_t k = caught; k <= last + 5; ++k) EXPECT_EQ(ticks[k].state, 0x74u) << ticks[k].line;
    for (size_t k = caught + 25; k <= last; ++k) {
        EXPECT_FLOAT_EQ(ticks[k].pos[1], D::kCableStart[1]) << "under the cable: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2] + reach, cable_z(ticks[k].pos[0] + grip), 0.01f)
            << "his hands on the cable: " << ticks[k].line;
        EXPECT_GT(ticks[k].pos[0], ticks[k - 1].pos[0]) << "eastward: " << ticks[k].line;
    }
    EXPECT_GT(ticks[last].pos[0] - ticks[last - 1].pos[0], ticks[caught + 26].pos[0] - ticks[caught + 25].pos[0])
        << "faster at the end";
    EXPECT_EQ(ticks[last + 6].state, 0x06u) << "the fall, six ticks after the end: " << ticks[last + 6].line;
    EXPECT_EQ(ticks.back().pos[2], D::kFloorHeight) << "on the floor again: " << ticks.back().line;
    EXPECT_GT(ticks.back().pos[0], end_x) << ticks.back().line;
    expect_pinned_digests(
        ticks, {{0, 0x404690cbe27b6f38}, {40, 0xbd8e8794118ed976}, {last + 6, 0x86127d38deb9fea0}, {199, 0x8425b6a05d05be5e}});
}

// Without a jump his hands stay below the cable's reach: he stands under it,
// idle, for every tick.
TEST_F(QuelmDemoCable, StandingUnderTheCableHeNeverCatchesIt) {
    const std::vector<PlayTraceTick> ticks = run(60, "");
    ASSERT_GT(ticks.size(), 50u);
    for (const PlayTraceTick& t : ticks) {
        EXPECT_EQ(t.state, 0x00u) << t.line;
        EXPECT_EQ(t.pos, D::kCableJump) << t.line;
    }
}

}  // namespace
}  // namespace qz::engine
