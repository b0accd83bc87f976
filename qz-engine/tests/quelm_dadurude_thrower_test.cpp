// Level 11's thrower in the program: quelm on level 11 of the demo folder,
// which holds a thrower east of the hero's start. The level start finds its
// routine and its orb's in the level's program; the hero standing 12 west
// of it is its target: it winds up, conjures an orb (one moby more), holds
// it, throws it at him, and the orb blows up where it meets him (its
// blast's mobys follow).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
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

struct QuelmDemoDadurudeThrower : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dadurude-thrower-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    std::vector<PlayTraceTick> stand(uint64_t frames) {
        return traced_play({.data = data, .dir = dir, .level = 11, .script = "0-0:stick 0 0", .frames = frames});
    }
};

// The level's mobys stay as they are until the wind-up's frame 15 (after
// its 10-tick blend): then one more, the orb, held until the throw; the
// thrown orb's blast changes the count again, and the next wind-up
// conjures the next orb. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoDadurudeThrower, ItConjuresAnOrbAndThrowsItAtTheHero) {
    write_demo_folder(data, {.dadurude_thrower = true});
    constexpr uint64_t kFrames = 240;
    const std::vector<PlayTraceTick> ticks = stand(kFrames);
    ASSERT_GT(ticks.size(), kFrames - 5);
    const int32_t level = trace_running_mobys(ticks[0]);
    ASSERT_GT(level, 0) << ticks[0].line;
    size_t conjured = 0;
    while (conjured < ticks.size() && trace_running_mobys(ticks[conjured]) == level) ++conjured;
    ASSERT_LT(conjured, ticks.size()) << "no orb";
    EXPECT_GE(conjured, 20u) << "after the blend and 15 frames of the wind-up";
    EXPECT_LE(conjured, 35u);
    EXPECT_EQ(trace_running_mobys(ticks[conjured]), level + 1) << "the orb: " << ticks[conjured].line;
    size_t blast = conjured;
    while (blast < ticks.size() && trace_running_mobys(ticks[blast]) == level + 1) ++blast;
    ASSERT_LT(blast, ticks.size()) << "the orb never blew up";
    EXPECT_GT(blast, conjured + 60) << "held through the wind-up and the throw, then flying";
    EXPECT_GT(trace_running_mobys(ticks.back()), trace_running_mobys(ticks[blast])) << "the next orb";

    expect_same_trace(ticks, stand(kFrames));
    expect_pinned_digests(ticks, {{0, 0x9230611b0703c7b4},
                                  {conjured, 0x82af29cf18ec9a90},
                                  {blast, 0xe7c0e0b7e186900e},
                                  {kFrames - 2, 0xf3a15c383b88b543}});
}

// The thrower takes the place (block, spawn id) of the escape controller
// and the other units there, and level 11 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoDadurudeThrowerFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dadurude-thrower-refusals");
    expect_refused_beside(dir, &DemoVariant::dadurude_thrower,
                          {&DemoVariant::escape, &DemoVariant::rorive_rocking, &DemoVariant::rorive_spouts});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dadurude_thrower = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
