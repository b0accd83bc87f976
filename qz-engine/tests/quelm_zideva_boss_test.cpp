// Level 18's boss in the program: quelm on level 18 of the demo folder,
// which holds the patrol and the boss over its base point north-east of
// the hero's start, its two children beside it. The level start finds the
// boss's routine in the level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_picture.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoZidevaBoss : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zideva-boss-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zideva2_patrol = true, .zideva2_boss = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data, .dir = dir, .level = 18, .hero_at = D::kHeroStart, .script = script,
                            .frames = frames});
    }
};

// The boss's segment of a trace line.
struct BossTick {
    PlayTraceTick t;
    bool boss = false;
    unsigned state = 0;
    int health = 0;
    float z = 0;
};
std::vector<BossTick> boss_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<BossTick>(ticks, [](const std::string& line, BossTick& r) {
        r.boss = scan_after(line, " boss st ", "%u hp %d z %f", &r.state, &r.health, &r.z);
    });
}

// The ticks (from `from`) on which the height over the base is higher
// (`top`) or lower than on the ticks either side of it.
std::vector<size_t> zb_turns(const std::vector<BossTick>& r, size_t from, bool top) {
    std::vector<size_t> out;
    for (size_t k = std::max<size_t>(from, 1); k + 1 < r.size(); ++k) {
        const float z = r[k].z, a = r[k - 1].z, b = r[k + 1].z;
        if (top ? (z > a && z >= b) : (z < a && z <= b)) out.push_back(k);
    }
    return out;
}

// The boss runs every tick in the state it was placed in (its states do
// nothing yet) and shows its health while the hero walks away west; over
// its base point it bobs 3 degrees a tick. Its height follows the swing
// with a capped speed and acceleration, so its first swings are wider and
// settle: from the sixth turn on its height rises and falls about the
// base once every 120 ticks, half a swing 60 ticks long, as far above the
// base as below it, each swing as the one before and a little short of the
// bob's amplitude. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidevaBoss, TheBossBobsAboutItsBasePointOnceEvery120Ticks) {
    constexpr uint64_t kFrames = 640;
    constexpr const char* kScript = "10-40:stick 0 127";
    const std::vector<PlayTraceTick> ticks = play(kFrames, kScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<BossTick> r = boss_ticks(ticks);
    const float base = D::kZidevaBossBase[2];
    for (const BossTick& t : r) {
        ASSERT_TRUE(t.boss) << t.t.line;
        EXPECT_EQ(t.state, 0u) << t.t.line;
        EXPECT_EQ(t.health, D::kZidevaBossHealth) << t.t.line;
        EXPECT_LE(std::abs(t.z - base), D::kZidevaBossBob) << t.t.line;
    }
    EXPECT_LT(r.back().t.pos[0], D::kHeroStart[0] - 1.0f) << r.back().t.line;
    constexpr size_t kPeriod = 120, kSettled = 390;
    const std::vector<size_t> first = zb_turns(r, 0, true);
    const std::vector<size_t> tops = zb_turns(r, kSettled, true), bottoms = zb_turns(r, kSettled, false);
    ASSERT_GE(tops.size(), 2u) << r.back().t.line;
    ASSERT_GE(bottoms.size(), 2u) << r.back().t.line;
    ASSERT_FALSE(first.empty());
    for (size_t k = 1; k < tops.size(); ++k) EXPECT_EQ(tops[k] - tops[k - 1], kPeriod) << r[tops[k]].t.line;
    for (size_t k = 1; k < bottoms.size(); ++k)
        EXPECT_EQ(bottoms[k] - bottoms[k - 1], kPeriod) << r[bottoms[k]].t.line;
    const size_t half = bottoms[0] > tops[0] ? bottoms[0] - tops[0] : tops[0] - bottoms[0];
    EXPECT_EQ(half, kPeriod / 2);
    const float above = r[tops[0]].z - base, below = base - r[bottoms[0]].z;
    const std::string seen = fmt::format("above {} below {} first {}", above, below, r[first[0]].z - base);
    EXPECT_GT(above, 0.6f * D::kZidevaBossBob) << seen;
    EXPECT_LT(above, D::kZidevaBossBob) << seen;
    EXPECT_NEAR(above, below, 0.02f) << seen;
    EXPECT_GT(r[first[0]].z - base, above + 0.1f) << seen;
    for (size_t k = kSettled; k + kPeriod < r.size(); ++k)
        EXPECT_NEAR(r[k + kPeriod].z, r[k].z, 0.0005f) << r[k].t.line << "\n" << r[k + kPeriod].t.line;
    expect_same_trace(ticks, play(kFrames, kScript));
    expect_pinned_digests(ticks, {{0, 0xc904f3da73f17ebf}, {120, 0x80fd283bc121d2ad}, {360, 0x0b9ba2b6f1f733f6},
                                  {638, 0xc64423a1c5b70cd3}});
}

// The boss comes only with level 18's patrol.
TEST(QuelmDemoZidevaBossFolder, ComesOnlyWithThePatrol) {
    const fs::path dir = fresh_dir("demo-zideva-boss-refusals");
    EXPECT_THROW(write_demo_folder(dir / "boss", {.zideva2_boss = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
