// Level 16's hover car shuttle in the program: quelm on level 16 of the
// demo folder, which holds two hover cars, one at each of two stations, and
// the route between them. The level start finds the cars' routine in the
// level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cmath>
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

// The cars' states.
constexpr unsigned kCarReady = 1, kCarParked = 2, kCarGlideOut = 3, kCarFly = 4, kCarGlideIn = 5,
                   kCarUnavailable = 6;

struct QuelmDemoVazidaShuttle : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-shuttle-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_shuttle = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play(
            {.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaCarHeroAt, .script = script, .frames = frames});
    }
};

// The cars' segment of a trace line.
struct CarTick {
    PlayTraceTick t;
    bool cars = false;
    std::array<unsigned, 2> state{};
    std::array<int, 2> station{};
    std::array<float, 3> at{};
    int on = 0;
};
std::vector<CarTick> car_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<CarTick>(ticks, [](const std::string& line, CarTick& r) {
        r.cars = scan_after(line, " vzcars st ", "%u,%u station %d,%d first at [%f, %f, %f] on %d", &r.state[0],
                            &r.state[1], &r.station[0], &r.station[1], &r.at[0], &r.at[1], &r.at[2], &r.on);
    });
}

float car_flat_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Dropped onto the first car at station 2 the hero stands on it; it bobs
// there, ready (state 1), while the second car waits unavailable at station
// 1 (state 6: he holds no item 33). With the action button pressed the
// first car glides out (3) and the second is parked away (2); it flies the
// route (4) and glides in (5) onto station 1 with the hero on it all the
// way, moving him with it, and is ready there; the second car, moved to the
// station just left, is ready at station 2. Never pressed, the car stays
// ready at station 2 with him on it. Two runs trace alike; the digests are
// pinned.
TEST_F(QuelmDemoVazidaShuttle, StandingOnTheCarAndPressingActionCarriesTheHeroToTheOtherStation) {
    constexpr uint64_t kFrames = 480;
    struct Case {
        const char* script;
        bool rides;
    };
    constexpr Case kCases[] = {{"30:press triangle", true}, {"0-0:stick 0 0", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const uint64_t frames = c.rides ? kFrames : 90;
        const std::vector<PlayTraceTick> ticks = play(frames, c.script);
        ASSERT_GE(ticks.size(), frames - 1);
        const std::vector<CarTick> r = car_ticks(ticks);
        for (const CarTick& t : r) ASSERT_TRUE(t.cars) << t.t.line;
        ASSERT_GT(r.size(), 29u);
        for (size_t k = 10; k < 29; ++k) {
            EXPECT_EQ(r[k].state[0], kCarReady) << r[k].t.line;
            EXPECT_EQ(r[k].station[0], 2) << r[k].t.line;
            EXPECT_EQ(r[k].state[1], kCarUnavailable) << r[k].t.line;
            EXPECT_EQ(r[k].station[1], 1) << r[k].t.line;
            EXPECT_EQ(r[k].on, 1) << "on the car: " << r[k].t.line;
        }
        if (!c.rides) {
            for (const CarTick& t : r) {
                EXPECT_NE(t.state[0], kCarGlideOut) << t.t.line;
                EXPECT_LT(car_flat_gap(t.t.pos, D::kVazidaCarStationTwo), 0.5f) << t.t.line;
            }
            expect_same_trace(ticks, play(frames, c.script));
            expect_pinned_digests(ticks, {{0, 0xd8593a7e9af560cd}, {88, 0xc8138a265a6cc261}});
            continue;
        }
        const auto find = [&r](size_t from, unsigned state) {
            for (size_t k = from; k < r.size(); ++k)
                if (r[k].state[0] == state) return k;
            return r.size();
        };
        const size_t out = find(0, kCarGlideOut);
        const size_t fly = find(out, kCarFly);
        const size_t in = find(fly, kCarGlideIn);
        const size_t ready = find(in, kCarReady);
        ASSERT_LT(ready, r.size()) << "never arrived: " << r.back().t.line;
        EXPECT_NEAR(double(out), 30.0, 2.0) << "set off by the press: " << r[out].t.line;
        for (size_t k = out; k < ready; ++k) {
            EXPECT_EQ(r[k].state[1], kCarParked) << "the other car parked away: " << r[k].t.line;
            EXPECT_EQ(r[k].on, 1) << "carried: " << r[k].t.line;
            EXPECT_LT(car_flat_gap(r[k].t.pos, r[k].at), 1.2f) << "he moves with it: " << r[k].t.line;
        }
        EXPECT_GE(fly - out, 120u) << "its glide out, a 120th at most a tick: " << r[fly].t.line;
        EXPECT_GE(ready - in, 120u) << "its glide in: " << r[ready].t.line;
        EXPECT_LT(ready + 10, r.size()) << r.back().t.line;
        EXPECT_GT(r[in].at[0], r[fly].at[0] + 4.0f) << "flown east: " << r[in].t.line;
        for (size_t k = ready; k < r.size(); ++k) {
            EXPECT_EQ(r[k].state[0], kCarReady) << r[k].t.line;
            EXPECT_EQ(r[k].station[0], 1) << "at the other station: " << r[k].t.line;
            EXPECT_EQ(r[k].state[1], kCarReady) << "the other car open: " << r[k].t.line;
            EXPECT_EQ(r[k].station[1], 2) << "moved to the station left: " << r[k].t.line;
            EXPECT_LT(car_flat_gap(r[k].at, D::kVazidaCarStationOne), 0.01f) << r[k].t.line;
            EXPECT_LT(car_flat_gap(r[k].t.pos, D::kVazidaCarStationOne), 1.0f) << "he there: " << r[k].t.line;
        }
        expect_same_trace(ticks, play(frames, c.script));
        expect_pinned_digests(ticks, {{0, 0xd8593a7e9af560cd}, {120, 0x45a065204187cfde}, {240, 0x7017bf337ad465c6},
                                      {360, 0x28beebdd88f6cd87}, {478, 0xc77dcd19b27347ed}});
    }
}

// The cars take the place (blocks, spawn ids) of the escape controller and
// the other units there, and level 16 whole, and their group 0 is the
// level's only one: with each of those they are refused, and so is a second
// level.
TEST(QuelmDemoVazidaShuttleFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-shuttle-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_shuttle,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_drone,
                           &DemoVariant::vazida_field, &DemoVariant::pulse_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_shuttle = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
