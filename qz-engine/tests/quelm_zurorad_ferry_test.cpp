// The level-8 ferry in the program: quelm on the demo folder that holds the
// ferry, docked at the start of path A, and a grenadier far from its docks.
// The level start finds both routines through the level-8 program. The hero
// placed on the ferry's deck waits there until the triangle button, then is
// carried along path A to its end.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/moby_dump.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoZuroradFerry : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zurorad-ferry-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    // From the ledge he walks east onto the docked ferry (waiting at its edge
    // while the heave lifts the deck above his step) and stops there.
    static constexpr const char* kWalkOn = "0-96:stick 0 -127";
    static constexpr uint64_t kPress = 150;

    struct Run {
        std::string out;
        std::vector<PlayTraceTick> ticks;
    };
    Run run(uint64_t frames, uint64_t dump_at, const std::string& script) {
        TracedPlayRun r = traced_play_whole(
            {.data = data,
             .dir = dir,
             .hero_at = D::kZuroradFerryWalkStart,
             .script = script,
             .frames = frames,
             .more = {{"QZ_MOBY_DUMP_AT", std::to_string(dump_at)}, {"QZ_MOBY_DUMP_RADIUS", "100"}}});
        return {std::move(r.run.out), std::move(r.ticks)};
    }
};

// Walked onto the docked ferry from the ledge, without the button he stays
// on it at the start of A (it only heaves and sways under him). With the
// triangle pressed at tick 150 he is carried along A: never back, never off
// his place across the deck, his height the deck's; slowly at first, then
// at the ferry's top speed (1/750 of the route a tick); it swings about
// near arrival with him aboard, and at the end of the trip he stands on it
// at A's far end (his places along the way pinned). The grenadier
// stands where it was placed. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZuroradFerry, AfterTheTrianglePressTheHeroRidesTheFerryAlongPathA) {
    write_demo_folder(data, {.zurorad_ferry = true});
    const auto& a = D::kZuroradFerryPathA;
    const float route = a[1][0] - a[0][0];
    const float deck = a[0][2] + D::kVazeraLiftPlateHeight;
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    const auto on_deck_at_dock = [&](const PlayTraceTick& t) {
        return std::abs(t.pos[0] - a[0][0]) < half && std::abs(t.pos[1] - a[0][1]) < half &&
               std::abs(t.pos[2] - deck) < 0.5f;
    };

    const Run waiting = run(300, 298, kWalkOn);
    ASSERT_GT(waiting.ticks.size(), 290u);
    for (size_t k = kPress - 20; k < waiting.ticks.size(); ++k)
        EXPECT_TRUE(on_deck_at_dock(waiting.ticks[k])) << "aboard, docked: " << waiting.ticks[k].line;

    constexpr uint64_t kFrames = 960;
    const std::string script = fmt::format("{}, {}-{}:press triangle", kWalkOn, kPress, kPress + 1);
    const Run trip = run(kFrames, 400, script);
    ASSERT_GT(trip.ticks.size(), kFrames - 5);
    for (size_t k = kPress - 20; k < kPress; ++k)
        EXPECT_TRUE(on_deck_at_dock(trip.ticks[k])) << "aboard, docked till the press: " << trip.ticks[k].line;
    // Until the swing about near arrival (the last fifth of the trip) he
    // keeps his place on the deck across the route, going east.
    const float top = route / 750.0f;
    const float aside = trip.ticks[kPress].pos[1];
    constexpr size_t kSwing = kPress + 600;
    size_t at_top = 0;
    for (size_t k = kPress + 2; k < trip.ticks.size(); ++k) {
        const PlayTraceTick& t = trip.ticks[k];
        EXPECT_NEAR(t.pos[2], deck, 0.5f) << "on the deck: " << t.line;
        EXPECT_LT(std::abs(t.pos[1] - a[0][1]), half * 1.5f) << "on the deck over A's line: " << t.line;
        if (k > kSwing) continue;
        const float step = t.pos[0] - trip.ticks[k - 1].pos[0];
        EXPECT_GT(step, -0.02f) << "never back: " << t.line;
        EXPECT_LT(step, 2.0f * top) << "no faster than the ferry: " << t.line;
        EXPECT_NEAR(t.pos[1], aside, 0.3f) << "his place across it: " << t.line;
        at_top += std::abs(step - top) < 0.25f * top;
    }
    EXPECT_GT(at_top, 300u) << "at the ferry's top speed for seconds";
    EXPECT_LT(trip.ticks[kPress + 30].pos[0] - trip.ticks[kPress].pos[0], 30.0f * top) << "slowly at first";
    const PlayTraceTick& last = trip.ticks.back();
    EXPECT_GT(last.pos[0] - trip.ticks[kPress].pos[0], 0.8f * route) << "carried nearly the whole route: " << last.line;
    EXPECT_LT(std::hypot(last.pos[0] - a[1][0], last.pos[1] - a[1][1]), half * 1.5f) << "at A's end: " << last.line;
    // His places along the way, as pinned.
    const std::map<size_t, std::array<float, 3>> pinned = {{300, {84.7872f, 67.2596f, 21.7156f}},
                                                           {450, {87.2982f, 67.2210f, 22.1570f}},
                                                           {600, {89.7484f, 67.2384f, 22.4401f}},
                                                           {750, {92.2261f, 67.2616f, 22.1922f}},
                                                           {959, {92.8025f, 67.0113f, 22.3384f}}};
    for (const auto& [tick, pos] : pinned)
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(trip.ticks[tick].pos[i], pos[i], 2e-4f) << trip.ticks[tick].line;
    const std::optional<std::array<float, 3>> grenadier = dumped_moby_position(trip.out, D::kZuroradGrenadierClass);
    ASSERT_TRUE(grenadier.has_value()) << "the grenadier runs";
    EXPECT_NEAR((*grenadier)[0], D::kZuroradFerryGrenadierSpot[0], 0.5f);
    EXPECT_NEAR((*grenadier)[1], D::kZuroradFerryGrenadierSpot[1], 0.5f);

    const Run again = run(kFrames, 400, script);
    ASSERT_EQ(trip.ticks.size(), again.ticks.size());
    for (size_t k = 0; k < trip.ticks.size(); ++k) EXPECT_EQ(trip.ticks[k].line, again.ticks[k].line);
    expect_pinned_digests(trip.ticks, {{0, 0x9f2a8cc66eb0ab54}, {60, 0xf39fc69a3fab57b4}, {120, 0xe3b0deffd47ac8b8},
                                       {240, 0x9199f938dd2f118a}, {360, 0xd382066284cf371d}, {480, 0xd832a169ff4480b3},
                                       {600, 0x7805f885dc98163f}, {720, 0x8e9817da07941e34}, {840, 0xf106912875b7a3e4},
                                       {kFrames - 2, 0xa5d0958914627455}});
}

// The ferry takes the place (blocks, paths, spawn ids) the rides take, and
// writes the level-8 program the tank writes: each of those alone makes a
// folder, with the ferry it is refused.
TEST(QuelmDemoZuroradFerryFolder, SharesItsPlaceAndItsLevelEightProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zurorad-ferry-refusals");
    expect_refused_beside(dir, &DemoVariant::zurorad_ferry,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zezadu_hazards});
}

}  // namespace
}  // namespace qz::engine
