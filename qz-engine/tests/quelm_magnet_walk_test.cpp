// The magnetic walk in the program: quelm on the demo folder written with
// its magnetic floor (as a level whose surface flags hold the magnetic
// surface), the hero placed on it. Given the Reradazozi (item 28) the boots
// slot wears them there, and a push of the stick walks him in the magnetic
// walk (state 0x3f), slowly, until he lets go and stands; a press of cross
// hops (0x71). Without them the same push is the plain walk.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

struct QuelmDemoMagnetWalk : GivenItemTest {
    QuelmDemoMagnetWalk() : GivenItemTest("demo-magnet-", {.magnet_floor = true}) {}

    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& items, const std::string& script,
                                   const std::array<float, 3>& p = D::kMagnetWalkStart) {
        return run_traced(data, dir, frames, script, [&](std::map<std::string, std::string>& env) {
                   env["QZ_LEVEL"] = std::to_string(D::kGrindRailLevel);
                   env["QZ_HERO_AT"] = fmt::format("{},{},{},0", p[0], p[1], p[2]);
                   if (!items.empty()) env["QZ_GIVE_ITEMS"] = items;
               })
            .ticks;
    }
};

// The stick pushed forward from tick 10 to tick 90, cross on tick 130.
constexpr const char* kWalkScript = "10-90:stick 0 -127, 130:press x";

float step_length(const PlayTraceTick& a, const PlayTraceTick& b) {
    const float dx = b.pos[0] - a.pos[0], dy = b.pos[1] - a.pos[1];
    return std::sqrt(dx * dx + dy * dy);
}

bool on_magnet_floor(const PlayTraceTick& t) {
    return t.pos[0] > D::kMagnetFloorMin[0] && t.pos[0] < D::kMagnetFloorMax[0] && t.pos[1] > D::kMagnetFloorMin[1] &&
           t.pos[1] < D::kMagnetFloorMax[1];
}

// Given the Reradazozi, on the magnetic floor: the push starts the magnetic
// walk (0x3f) on the next tick; he walks east along his facing, gaining
// 0.0020833334 a tick up to 0.058333337 and never more (the plain walk runs
// past 0.09); let go after more than 30 ticks in the walk he stands (0x00)
// and comes to rest on the floor. Cross hops (0x71) and the hop's end frame
// stands him again. The digests are pinned.
TEST_F(QuelmDemoMagnetWalk, GivenTheReradazoziHeWalksTheMagneticFloorSlowlyAndStandsWhenLetGo) {
    const std::vector<PlayTraceTick> ticks = run(180, "28", kWalkScript);
    ASSERT_GT(ticks.size(), 175u);
    for (size_t k = 0; k <= 10; ++k) {
        EXPECT_EQ(ticks[k].state, 0x00u) << ticks[k].line;
        EXPECT_EQ(ticks[k].pos, D::kMagnetWalkStart) << ticks[k].line;
    }
    for (size_t k = 11; k <= 90; ++k) {
        EXPECT_EQ(ticks[k].state, 0x3fu) << "the magnetic walk: " << ticks[k].line;
        EXPECT_TRUE(on_magnet_floor(ticks[k])) << ticks[k].line;
        EXPECT_FLOAT_EQ(ticks[k].pos[1], D::kMagnetWalkStart[1]) << ticks[k].line;
        EXPECT_FLOAT_EQ(ticks[k].pos[2], D::kFloorHeight) << "held to the floor: " << ticks[k].line;
        if (k >= 12) {
            const float want = std::min(0.0020833334f * float(k - 11), 0.058333337f);
            EXPECT_NEAR(step_length(ticks[k - 1], ticks[k]), want, 2e-4f) << "his speed: " << ticks[k].line;
            EXPECT_GT(ticks[k].pos[0], ticks[k - 1].pos[0]) << "eastward: " << ticks[k].line;
        }
    }
    EXPECT_EQ(ticks[91].state, 0x00u) << "let go, he stands: " << ticks[91].line;
    for (size_t k = 92; k < 130; ++k) {
        EXPECT_EQ(ticks[k].state, 0x00u) << ticks[k].line;
        EXPECT_LE(ticks[k].pos[0], ticks[k - 1].pos[0] + 0.0584f) << ticks[k].line;
    }
    EXPECT_EQ(ticks[129].pos, ticks[120].pos) << "at rest: " << ticks[129].line;
    EXPECT_TRUE(on_magnet_floor(ticks[129])) << ticks[129].line;
    EXPECT_EQ(ticks[130].state, 0x71u) << "the hop: " << ticks[130].line;
    size_t hop_end = 130;
    while (hop_end < ticks.size() && ticks[hop_end].state == 0x71u) ++hop_end;
    ASSERT_LT(hop_end, ticks.size()) << "the hop ends";
    EXPECT_GT(hop_end, 150u) << "past its frame 25";
    EXPECT_EQ(ticks[hop_end].state, 0x00u) << ticks[hop_end].line;
    expect_pinned_digests(
        ticks, {{0, 0x9b49dd7de474a07b}, {60, 0x4a1e2a30107c3457}, {hop_end, 0xfe27b1cfd44d03e2}, {179, 0xb8fbc4a56a0fa3fc}});
}

// The same push is the plain walk (0x02) without the Reradazozi on the
// magnetic floor, and with them on the plain floor: he never enters the
// magnetic walk, and he walks faster than it ever lets him.
TEST_F(QuelmDemoMagnetWalk, WithoutTheBootsOrOffTheMagneticFloorThePushIsThePlainWalk) {
    struct Case {
        const char* what;
        const char* items;
        std::array<float, 3> start;
    };
    const Case cases[] = {
        {"without the Reradazozi", "", D::kMagnetWalkStart},
        {"on the plain floor", "28", D::kPlainWalkStart},
    };
    for (const Case& c : cases) {
        const std::vector<PlayTraceTick> ticks = run(100, c.items, "10-90:stick 0 -127", c.start);
        ASSERT_GT(ticks.size(), 95u) << c.what;
        float fastest = 0.0f;
        for (size_t k = 1; k < ticks.size(); ++k) {
            EXPECT_NE(ticks[k].state, 0x3fu) << c.what << ": " << ticks[k].line;
            fastest = std::max(fastest, step_length(ticks[k - 1], ticks[k]));
        }
        EXPECT_EQ(ticks[11].state, 0x02u) << c.what << ": " << ticks[11].line;
        EXPECT_GT(fastest, 0.09f) << c.what;
        EXPECT_EQ(on_magnet_floor(ticks.back()), c.start == D::kMagnetWalkStart) << c.what;
    }
}

}  // namespace
}  // namespace qz::engine
