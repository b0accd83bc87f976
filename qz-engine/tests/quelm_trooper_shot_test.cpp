// A drop trooper's shot in the program: quelm on the demo folder that holds
// a shot in the north lane, 20 from the hero, flying past him. The play
// trace shows it fly straight at its velocity, warn the hero once as it
// comes within 15, count its life down and end when that runs out.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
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

struct ShotTraced {
    std::array<float, 3> at{};
    uint32_t warned = 0;
    int32_t life = 0;
};

// The trace's shot text (" trooper shot at [x, y, z] warned W life L"), none
// without a shot.
std::optional<ShotTraced> shot_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" trooper shot at ");
    if (at == std::string::npos) return std::nullopt;
    ShotTraced s;
    if (std::sscanf(t.line.c_str() + at, " trooper shot at [%f, %f, %f] warned %u life %d", &s.at[0], &s.at[1],
                    &s.at[2], &s.warned, &s.life) != 5)
        return std::nullopt;
    return s;
}

float shot_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct QuelmDemoTrooperShot : GivenItemTest {
    QuelmDemoTrooperShot() : GivenItemTest("demo-trooper-shot-", {.trooper_shot = true}) {}
};

// Each tick it moves by its velocity and its life falls by one; the warning
// is set on the first tick that finds the hero within 15 and stays; when
// its life has run out it is gone for good. The digests are pinned.
TEST_F(QuelmDemoTrooperShot, ItFliesWarnsTheHeroOnceAndEnds) {
    const uint64_t frames = 150;
    const std::vector<PlayTraceTick> ticks =
        run_traced(data, dir, frames, "100-101:stick 0 0", [](std::map<std::string, std::string>& env) {
            const auto& h = D::kTrooperShotWatch;
            env["QZ_HERO_AT"] = fmt::format("{},{},{}", h[0], h[1], h[2]);
        }).ticks;
    ASSERT_GE(ticks.size(), frames - 1);

    const float step = std::hypot(D::kTrooperShotVelocity[0], D::kTrooperShotVelocity[1], D::kTrooperShotVelocity[2]);
    std::optional<size_t> warned_at, gone_at;
    std::optional<ShotTraced> last;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const std::optional<ShotTraced> s = shot_of(ticks[k]);
        if (!s) {
            ASSERT_TRUE(last.has_value()) << "the shot is there from the first tick: " << ticks[k].line;
            if (!gone_at) gone_at = k;
            continue;
        }
        ASSERT_FALSE(gone_at.has_value()) << "a shot gone stays gone: " << ticks[k].line;
        const float hero_gap = shot_gap(s->at, ticks[k].pos);
        if (last) {
            EXPECT_NEAR(shot_gap(s->at, last->at), step, 1e-3f) << ticks[k].line;
            EXPECT_EQ(s->life, last->life - 1) << ticks[k].line;
            EXPECT_GE(s->warned, last->warned) << ticks[k].line;
        } else {
            EXPECT_LT(shot_gap(s->at, D::kTrooperShotSpot), 2.0f * step) << ticks[k].line;
            EXPECT_GT(hero_gap, 15.0f) << "it starts out of the warning's reach: " << ticks[k].line;
        }
        if (s->warned == 1 && !warned_at) {
            warned_at = k;
            EXPECT_LT(hero_gap, 15.0f + step) << ticks[k].line;
        }
        if (s->warned == 0) {
            EXPECT_GT(hero_gap, 15.0f - step) << ticks[k].line;
        }
        last = s;
    }
    ASSERT_TRUE(warned_at.has_value()) << "it warned the hero";
    ASSERT_TRUE(gone_at.has_value()) << "its life ran out";
    // 20 - 0.15 t across and 1 + 0.1 t up: within 15 from about tick 39.
    EXPECT_NEAR(double(*warned_at), 39.0, 3.0);
    EXPECT_LE(last->life, 1) << "it ends as its life runs out";
    EXPECT_NEAR(double(*gone_at), double(D::kTrooperShotLife), 3.0);

    expect_pinned_digests(ticks, {{0, 0xba6ad5dc9c9210e9}, {60, 0x0f78bee75074a2b0}, {140, 0xc25ee5a714440968}});
}

}  // namespace
}  // namespace qz::engine
