// The Rovudedevu in the program: quelm on the demo folder whose Rovudedevu
// names a model, the hero given it. A circle press launches a missile; the
// play trace shows it fly, then blow up on the level (the camera shakes)
// and leave the table.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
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

struct MissileTraceTick {
    PlayTraceTick tick;
    std::optional<std::array<float, 3>> at;
    int count = 0, impacts = 0, life = 0;
    int mobys = 0, particles = 0;
};

std::vector<MissileTraceTick> missile_trace_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<MissileTraceTick> out;
    for (const PlayTraceTick& t : ticks) {
        MissileTraceTick m{t};
        const size_t at = t.line.find(" missile ");
        std::array<float, 3> p{};
        if (at != std::string::npos &&
            std::sscanf(t.line.c_str() + at, " missile %d at [%f, %f, %f] impacts %d life %d", &m.count, &p[0], &p[1],
                        &p[2], &m.impacts, &m.life) == 6)
            m.at = p;
        const size_t mo = t.line.find(" mobys ");
        if (mo != std::string::npos) std::sscanf(t.line.c_str() + mo, " mobys %d", &m.mobys);
        const size_t pa = t.line.find(" parts ");
        if (pa != std::string::npos) std::sscanf(t.line.c_str() + pa, " parts %d", &m.particles);
        out.push_back(m);
    }
    return out;
}

struct QuelmDemoRovudedevu : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rovudedevu-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.rovudedevu_model = true}); }
};

// Circle pressed from tick 60 to 64 launches one missile (the launcher is
// ready again only after 35 ticks). It starts at the launch point with its
// full life, flies on along +x tick by tick, its life counting down, and
// dives into the floor a few units ahead: it is gone, and its blast leaves
// its shells, debris and glow in the table and throws its sparks, fire and
// embers. No other missile follows. The digests are pinned.
TEST_F(QuelmDemoRovudedevu, APressLaunchesAMissileThatFliesAndBlowsUp) {
    const std::vector<MissileTraceTick> ticks =
        missile_trace_ticks(run_given_item(data, dir, D::kRovudedevuItem, 260, "60-64:press circle"));
    ASSERT_GT(ticks.size(), 250u);
    size_t first = 0, gone = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].at && first == 0) first = k;
        if (first != 0 && gone == 0 && !ticks[k].at) gone = k;
    }
    ASSERT_GE(first, 60u);
    ASSERT_LT(first, 64u) << "launched soon after the press";
    ASSERT_GT(gone, first + 2) << "it flies for some ticks";
    ASSERT_LT(gone, first + 60);
    for (size_t k = 1; k < first; ++k) EXPECT_FALSE(ticks[k].at) << ticks[k].tick.line;
    EXPECT_EQ(ticks[first].count, 1);
    EXPECT_EQ(ticks[first].life, 300) << ticks[first].tick.line;
    for (size_t k = first + 1; k < gone; ++k) {
        ASSERT_TRUE(ticks[k].at);
        EXPECT_EQ(ticks[k].count, 1) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].life, ticks[k - 1].life - 1) << ticks[k].tick.line;
        EXPECT_GT((*ticks[k].at)[0], (*ticks[k - 1].at)[0] + 0.1f) << "on along +x: " << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].impacts, 0) << ticks[k].tick.line;
    }
    // The blast: the missile out, its shells, debris and glow in.
    EXPECT_GE(ticks[gone].mobys, ticks[gone - 1].mobys + 2) << ticks[gone].tick.line;
    EXPECT_GE(ticks[gone + 3].particles, ticks[gone - 1].particles + 20) << ticks[gone + 3].tick.line;
    for (size_t k = gone; k < ticks.size(); ++k) EXPECT_FALSE(ticks[k].at) << "one missile only: " << ticks[k].tick.line;
    struct Pin {
        size_t tick;
        uint64_t digest;
    };
    const Pin pins[] = {{0, 0x67805132a6fddcc4},
                        {60, 0x4e818b7a938114f8},
                        {64, 0x1bf14f971ea9aa78},
                        {120, 0x9f72d0be2b141e82},
                        {259, 0x8a09adba276a7f80}};
    for (const Pin& p : pins) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].tick.digest, p.digest)
            << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].tick.digest);
    }
}

}  // namespace
}  // namespace qz::engine
