// The level-12 carrier and its turrets in the program: quelm on the demo
// folder that holds the carrier kCarrierReach north of the hero's start, at
// the first point of a path running west. The hero stands in its start
// cuboid, so the play trace shows the carrier arm its turrets, set off along
// its path, slow to its hold a few points on and hold, turning to its
// holding heading; the turrets' guns pitch at the view point (the follow
// camera's, which the moby run takes as the hero's place) and their yaws
// turn to the hero and sweep to either side of him; once the holding
// counter has passed 1200 ticks (the hero within 4 units of height and 80
// across) they fire shots. Nothing in this level raises the word that makes
// hits cost them health, so none is destroyed and no ship falls.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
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
    std::array<float, 3> place{};
    float heading = 0;
    int32_t hit_points = 0;
    uint64_t falling = 0, shots = 0;
    std::array<TurretTraced, 5> turrets{};
};

// The trace's carrier text (" carrier st S at [x, y, z] yaw R hp H falling F
// shots N turrets [Y P H v, ...]"), every turret shown.
std::optional<CarrierTraced> carrier_of(const PlayTraceTick& t) {
    size_t at = t.line.find(" carrier st ");
    if (at == std::string::npos) return std::nullopt;
    CarrierTraced c;
    unsigned long long falling = 0, shots = 0;
    int n = 0;
    if (std::sscanf(t.line.c_str() + at,
                    " carrier st %u at [%f, %f, %f] yaw %f hp %d falling %llu shots %llu turrets [%n", &c.state,
                    &c.place[0], &c.place[1], &c.place[2], &c.heading, &c.hit_points, &falling, &shots, &n) != 8 ||
        n == 0)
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

// Where turret i stands on the carrier as traced: its placed offset from
// the carrier's spot turned by the carrier's heading (the carrier's small
// tilt left out).
std::array<float, 3> turret_at(size_t i, const CarrierTraced& c) {
    const auto& p = D::kCarrierTurretSpots[i];
    const float ox = p[0] - D::kCarrierSpot[0], oy = p[1] - D::kCarrierSpot[1], oz = p[2] - D::kCarrierSpot[2];
    const float cs = std::cos(c.heading), sn = std::sin(c.heading);
    return {c.place[0] + ox * cs - oy * sn, c.place[1] + ox * sn + oy * cs, c.place[2] + oz};
}
// The turret's yaw toward the hero at his start, relative to the carrier,
// and its gun's pitch toward the view point.
float rel_toward_hero(size_t i, const CarrierTraced& c) {
    const std::array<float, 3> p = turret_at(i, c);
    float y = std::atan2(D::kHeroStart[1] - p[1], D::kHeroStart[0] - p[0]) - 1.5707964f - c.heading;
    while (y < -3.1415927f) y += 6.2831855f;
    while (y > 3.1415927f) y -= 6.2831855f;
    return y;
}
float pitch_toward(size_t i, const CarrierTraced& c, const std::array<float, 3>& view) {
    const std::array<float, 3> p = turret_at(i, c);
    return std::atan2(view[2] - 0.7f - (p[2] + 1.5f), std::hypot(view[0] - p[0], view[1] - p[1]));
}
float angle_gap(float a, float b) {
    float d = std::fabs(a - b);
    return d > 3.1415927f ? 6.2831855f - d : d;
}

struct QuelmDemoCarrier : GivenItemTest {
    QuelmDemoCarrier() : GivenItemTest("demo-carrier-", {.carrier = true}) {}
};

// The carrier sets off at once, the hero in its start cuboid, and travels west along
// its path, never back, its heading turning from the path's (west) toward
// its holding heading by at most its turn step a tick; it slows to its hold
// short of its path's eleventh point from the end and stays there, with its
// 100 hit points throughout. Each turret's yaw turns at most its unlocked
// step a tick (its sweep is slower), and from 700 ticks into the hold on it
// sweeps within 32 degrees (and one) of the hero; each gun's joint settles
// on the pitch toward the view point. No shot is fired until the holding
// counter has passed 1200; then they fire. Health stays 10, no turret is
// hidden and no ship falls. The digests are pinned.
TEST_F(QuelmDemoCarrier, ItSetsOffAndItsTurretsAimSweepAndFireOnceTheCounterHasRun) {
    const uint64_t frames = 1420;
    const std::vector<PlayTraceTick> ticks = run_traced(data, dir, frames, "").ticks;
    ASSERT_GE(ticks.size(), frames - 1);
    std::vector<CarrierTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<CarrierTraced> c = carrier_of(t);
        ASSERT_TRUE(c.has_value()) << t.line;
        seen.push_back(*c);
        ASSERT_EQ(t.pos, D::kHeroStart) << t.line;
    }
    // The states: travelling from the first traced tick (the hero stands in
    // the start cuboid as the carrier first waits), then holding.
    ASSERT_EQ(seen[0].state, 2u) << ticks[0].line;
    EXPECT_NEAR(seen[0].place[0], D::kCarrierSpot[0], 1e-4f) << ticks[0].line;
    EXPECT_NEAR(seen[0].place[1], D::kCarrierSpot[1], 1e-4f) << ticks[0].line;
    EXPECT_NEAR(seen[0].heading, 3.1415927f, 1e-4f) << ticks[0].line;
    size_t hold = seen.size();
    for (size_t k = 1; k < seen.size(); ++k) {
        if (seen[k].state == 3u && hold == seen.size()) hold = k;
        EXPECT_EQ(seen[k].state, k < hold ? 2u : 3u) << ticks[k].line;
    }
    ASSERT_LT(hold, 400u) << ticks.back().line;
    // The far end of its slowing: short of point 3 of 14 (with four units
    // between points, 12 west of its spot), well past the first point.
    const float stop = seen[hold].place[0];
    EXPECT_GT(stop, D::kCarrierSpot[0] - 3.0f * D::kCarrierPathStep) << ticks[hold].line;
    EXPECT_LT(stop, D::kCarrierSpot[0] - D::kCarrierPathStep) << ticks[hold].line;
    size_t fired = seen.size();
    for (size_t k = 0; k < seen.size(); ++k) {
        const CarrierTraced& c = seen[k];
        EXPECT_EQ(c.hit_points, 100) << ticks[k].line;
        EXPECT_EQ(c.falling, 0u) << ticks[k].line;
        EXPECT_NEAR(c.place[1], D::kCarrierSpot[1], 1e-3f) << ticks[k].line;
        if (k > 0) {
            const CarrierTraced& b = seen[k - 1];
            EXPECT_LE(c.place[0], b.place[0]) << ticks[k].line;
            if (k > hold) {
                EXPECT_EQ(c.place[0], b.place[0]) << ticks[k].line;
            }
            EXPECT_LE(angle_gap(c.heading, b.heading), 0.0029088822f + 1e-5f) << ticks[k].line;
            EXPECT_LE(c.heading, b.heading + 1e-6f) << ticks[k].line;
        }
        EXPECT_GE(c.heading, 3.054326f - 1e-4f) << ticks[k].line;
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(c.turrets[i].health, 10.0f) << i << " " << ticks[k].line;
            EXPECT_FALSE(c.turrets[i].hidden) << i << " " << ticks[k].line;
            if (k > 0) {
                const float step = float(i) * 0.0029088822f + 0.008726647f;
                EXPECT_LE(angle_gap(c.turrets[i].yaw, seen[k - 1].turrets[i].yaw), step + 1e-4f)
                    << i << " " << ticks[k].line;
            }
            if (k >= hold + 700) {
                EXPECT_LE(angle_gap(c.turrets[i].yaw, rel_toward_hero(i, c)), 0.55850536f + 0.0175f + 1e-3f)
                    << i << " " << ticks[k].line;
            }
            if (k >= hold + 600) {
                // Within the carrier's tilt (left out of the model) and the
                // joint's lag behind the bobbing.
                EXPECT_NEAR(c.turrets[i].pitch, pitch_toward(i, c, ticks[k].cam), 3e-2f) << i << " " << ticks[k].line;
            }
        }
        if (c.shots > 0 && fired == seen.size()) fired = k;
    }
    ASSERT_LT(fired, seen.size()) << "no shot: " << ticks.back().line;
    EXPECT_EQ(fired, hold + 1201) << ticks[fired].line;
    EXPECT_GT(seen.back().shots, 1u) << ticks.back().line;
    EXPECT_EQ(hold, 104u) << ticks[hold].line;
    expect_pinned_digests(ticks, {{0, 0x69f73cf83a2cdbd9},
                                  {104, 0xc78e7fc61785f7ad},
                                  {1305, 0x5743904a1a6b0b77},
                                  {1410, 0x830e3fe49f197c17}});
    expect_same_trace(ticks, run_traced(data, dir, frames, "").ticks);
}

}  // namespace
}  // namespace qz::engine
