// The Rovudedevu in the program: quelm on the demo folder whose Rovudedevu
// names a model, the hero given it. A circle press launches a missile; the
// play trace shows it fly, then blow up on the level (the camera shakes)
// and leave the table.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
using D = DemoLevel;

struct MissileTraceTick {
    PlayTraceTick tick;
    std::optional<std::array<float, 3>> at;
    int count = 0, impacts = 0, life = 0;
    int mobys = 0, particles = 0;
};

std::vector<MissileTraceTick> missile_trace_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<MissileTraceTick>(ticks, [](const std::string& line, MissileTraceTick& m) {
        std::array<float, 3> p{};
        if (scan_after(line, " missile ", "%d at [%f, %f, %f] impacts %d life %d", &m.count, &p[0], &p[1], &p[2],
                       &m.impacts, &m.life))
            m.at = p;
        scan_after(line, " mobys ", "%d", &m.mobys);
        scan_after(line, " parts ", "%d", &m.particles);
    });
}

struct QuelmDemoRovudedevu : GivenItemTest {
    QuelmDemoRovudedevu() : GivenItemTest("demo-rovudedevu-", {.rovudedevu_model = true}) {}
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
    expect_pinned_digests(ticks, {{0, 0x7a2593e399a746fd},
                                  {60, 0x896326f06967e076},
                                  {64, 0x11df06dfdcc12aba},
                                  {120, 0x81d4cf697cb17cdf},
                                  {259, 0xd6b372441341a547}});
}

}  // namespace
}  // namespace qz::engine
