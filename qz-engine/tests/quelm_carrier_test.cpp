// The level-12 carrier and its turrets in the program: quelm on the demo
// folder that holds the carrier kCarrierReach north of the hero's start.
// The play trace shows the carrier arm its turrets and hold; the turrets'
// guns pitch at the view point (the follow camera's, which the moby run
// takes as the hero's place) and their yaws turn to the hero and sweep to
// either side of him; once the holding counter has passed 1200 ticks (the
// hero within 4 units of height and 80 across) they fire shots. Nothing in
// this level raises the word that makes hits cost them health, so none is
// destroyed and no ship falls.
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
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct TurretTraced {
    float yaw = 0, pitch = 0, health = 0;
    bool hidden = false;
};
struct CarrierTraced {
    uint32_t state = 0;
    int32_t hit_points = 0;
    uint64_t falling = 0, shots = 0;
    std::array<TurretTraced, 5> turrets{};
};

// The trace's carrier text (" carrier st S hp H falling F shots N turrets
// [Y P H v, ...]"), every turret shown.
std::optional<CarrierTraced> carrier_of(const PlayTraceTick& t) {
    size_t at = t.line.find(" carrier st ");
    if (at == std::string::npos) return std::nullopt;
    CarrierTraced c;
    unsigned long long falling = 0, shots = 0;
    int n = 0;
    if (std::sscanf(t.line.c_str() + at, " carrier st %u hp %d falling %llu shots %llu turrets [%n", &c.state,
                    &c.hit_points, &falling, &shots, &n) != 4 || n == 0)
        return std::nullopt;
    c.falling = falling;
    c.shots = shots;
    at += size_t(n);
    for (size_t i = 0; i < 5; ++i) {
        char mark = 0;
        int used = 0;
        TurretTraced& tr = c.turrets[i];
        if (std::sscanf(t.line.c_str() + at, "%f %f %f %c%n", &tr.yaw, &tr.pitch, &tr.health, &mark, &used) != 4)
            return std::nullopt;
        tr.hidden = mark == 'x';
        at += size_t(used) + 2;  // ", " or "]"
    }
    return c;
}

// The turret's yaw toward the hero at his start, relative to the carrier
// (heading 0), and its gun's pitch toward him.
float rel_toward_hero(size_t i) {
    const auto& p = D::kCarrierTurretSpots[i];
    float y = std::atan2(D::kHeroStart[1] - p[1], D::kHeroStart[0] - p[0]) - 1.5707964f;
    if (y < -3.1415927f) y += 6.2831855f;
    return y;
}
float pitch_toward(size_t i, const std::array<float, 3>& view) {
    const auto& p = D::kCarrierTurretSpots[i];
    return std::atan2(view[2] - 0.7f - (p[2] + 1.5f), std::hypot(view[0] - p[0], view[1] - p[1]));
}
float angle_gap(float a, float b) {
    float d = std::fabs(a - b);
    return d > 3.1415927f ? 6.2831855f - d : d;
}

struct QuelmDemoCarrier : GivenItemTest {
    QuelmDemoCarrier() : GivenItemTest("demo-carrier-", {.carrier = true}) {}
};

// The carrier holds with its 100 hit points from its first tick. Each
// turret's yaw turns at most its unlocked step a tick (its sweep is slower),
// and from tick 700 on it sweeps within 32 degrees (and one) of the hero;
// each gun's joint settles on the pitch toward the view point. No shot is
// fired until the holding counter has passed 1200; then they fire. Health
// stays 10, no turret is hidden and no ship falls. The digests are pinned.
TEST_F(QuelmDemoCarrier, ItsTurretsAimSweepAndFireOnceTheCounterHasRun) {
    const uint64_t frames = 1320;
    const std::vector<PlayTraceTick> ticks = run_traced(data, dir, frames, "").ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<CarrierTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<CarrierTraced> c = carrier_of(t);
        ASSERT_TRUE(c.has_value()) << t.line;
        seen.push_back(*c);
        ASSERT_EQ(t.pos, D::kHeroStart) << t.line;
    }
    size_t fired = seen.size();
    for (size_t k = 0; k < seen.size(); ++k) {
        const CarrierTraced& c = seen[k];
        EXPECT_EQ(c.state, 3u) << ticks[k].line;
        EXPECT_EQ(c.hit_points, 100) << ticks[k].line;
        EXPECT_EQ(c.falling, 0u) << ticks[k].line;
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(c.turrets[i].health, 10.0f) << i << " " << ticks[k].line;
            EXPECT_FALSE(c.turrets[i].hidden) << i << " " << ticks[k].line;
            if (k > 0) {
                const float step = float(i) * 0.0029088822f + 0.008726647f;
                EXPECT_LE(angle_gap(c.turrets[i].yaw, seen[k - 1].turrets[i].yaw), step + 1e-4f)
                    << i << " " << ticks[k].line;
            }
            if (k >= 700) {
                EXPECT_LE(angle_gap(c.turrets[i].yaw, rel_toward_hero(i)), 0.55850536f + 0.0175f + 1e-3f)
                    << i << " " << ticks[k].line;
            }
            if (k >= 600) {
                EXPECT_NEAR(c.turrets[i].pitch, pitch_toward(i, ticks[k].cam), 2e-3f) << i << " " << ticks[k].line;
            }
        }
        if (c.shots > 0 && fired == seen.size()) fired = k;
    }
    ASSERT_LT(fired, seen.size()) << "no shot: " << ticks.back().line;
    EXPECT_EQ(fired, 1200u) << ticks[fired].line;
    EXPECT_GT(seen.back().shots, 1u) << ticks.back().line;
    expect_pinned_digests(
        ticks, {{0, 0xdca28626b0a6d58b}, {600, 0x165c28173caed7cc}, {1200, 0x86291cab69b198d1}, {1310, 0x8b2cd32dff6601d3}});
}

}  // namespace
}  // namespace qz::engine
