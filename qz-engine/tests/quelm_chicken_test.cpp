// The chickens in the program: quelm on the demo folder that holds two
// placed chickens, the hero walking east up to them and stopping. Once he is
// within 5 units they turn away and run from him until they are more than 6
// off, then peck again.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct ChickenShown {
    std::array<float, 3> place{};
    uint32_t state = 0;
};

// The trace's chickens (" chickens [X, Y, Z] st S ..."), in table order.
std::vector<ChickenShown> chickens_of(const PlayTraceTick& t) {
    std::vector<ChickenShown> out;
    size_t at = t.line.find(" chickens ");
    if (at == std::string::npos) return out;
    at += 9;
    for (;;) {
        ChickenShown c;
        int used = 0;
        if (std::sscanf(t.line.c_str() + at, " [%f, %f, %f] st %u%n", &c.place[0], &c.place[1], &c.place[2], &c.state,
                        &used) != 4)
            break;
        out.push_back(c);
        at += size_t(used);
    }
    return out;
}

float flat_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

TEST(QuelmDemoChickens, TheyTurnAwayAndRunAsTheHeroWalksUp) {
    const fs::path dir = fresh_dir("demo-chickens");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.chickens = true});
    constexpr uint64_t kFrames = 600;
    // East for 140 ticks: he stops just short of where the first chicken stood.
    const std::vector<PlayTraceTick> ticks = traced_play({.data = data,
                                                          .dir = dir,
                                                          .hero_at = D::kChickenWalkStart,
                                                          .script = "10-150:stick 0 -127",
                                                          .frames = kFrames,
                                                          .untraced = 9});
    ASSERT_FALSE(::testing::Test::HasFailure());

    // Before he comes near both peck where they were placed.
    const std::vector<ChickenShown> first = chickens_of(ticks[2]);
    ASSERT_EQ(first.size(), 2u) << ticks[2].line;
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(first[k].state, 1u) << ticks[2].line;
        EXPECT_NEAR(flat_distance(first[k].place, D::kChickenSpots[k]), 0.0f, 1e-3f) << ticks[2].line;
    }
    // Each comes within 5 of him, flees (turning, walking or running), and
    // ends farther off than the nearest he came, more than 6 away.
    for (size_t k = 0; k < 2; ++k) {
        float nearest = 1e9f;
        size_t nearest_at = 0;
        bool fled = false;
        for (size_t i = 2; i < ticks.size(); ++i) {
            const std::vector<ChickenShown> c = chickens_of(ticks[i]);
            ASSERT_EQ(c.size(), 2u) << ticks[i].line;
            const float d = flat_distance(c[k].place, ticks[i].pos);
            if (d < nearest) {
                nearest = d;
                nearest_at = i;
            }
            fled = fled || (c[k].state >= 2 && c[k].state <= 4);
        }
        EXPECT_LT(nearest, 5.0f) << "chicken " << k << " never came near";
        EXPECT_TRUE(fled) << "chicken " << k << " never fled";
        const std::vector<ChickenShown> last = chickens_of(ticks.back());
        const float away = flat_distance(last[k].place, ticks.back().pos);
        EXPECT_GT(away, 6.0f) << "chicken " << k << ": " << ticks.back().line;
        EXPECT_GT(away, nearest + 1.0f) << "farther off than at the approach (tick " << nearest_at << ")";
        EXPECT_EQ(last[k].state, 1u) << "pecking again: " << ticks.back().line;
        EXPECT_GT(last[k].place[0], D::kChickenSpots[k][0]) << "ran on east, away from him";
    }
}

}  // namespace
}  // namespace qz::engine
