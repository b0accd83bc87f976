// Level 16's hoverboard race in the program: quelm on level 16 of the demo
// folder, which holds the level-5 board parked beside the hero's start and
// a racer waiting hidden on the first point of its lane behind him. The
// level start finds the board's routine through the level-5 program and the
// racer's in the level's own.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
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

constexpr uint32_t kVzrRideState = 0x6b;
constexpr unsigned kVzrWaiting = 1, kVzrRacing = 2;

struct QuelmDemoVazidaRace : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-race-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_race = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const char* script = "") {
        return traced_play({.data = data, .dir = dir, .level = 16, .hero_at = D::kVazidaRaceHeroStart,
                            .yaw = 0.0f, .script = script, .frames = frames});
    }
};

// The racer's segment of a trace line.
struct RacerTick {
    PlayTraceTick t;
    bool shown = false;
    unsigned state = 0;
    std::array<float, 3> at{};
};
std::vector<RacerTick> racer_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<RacerTick>(ticks, [](const std::string& line, RacerTick& r) {
        r.shown = scan_after(line, " racer st ", "%u at %f,%f,%f", &r.state, &r.at[0], &r.at[1], &r.at[2]);
    });
}

// The hero, set down beside the parked board, is put on its ride within the
// first ticks and rides east. Until then the racer waits hidden on its
// lane's first point, behind him; from the tick it sees him riding it
// races along its lane, and with its start boost (faster than his cruise)
// it comes up from behind and passes him, staying ahead (farther east)
// from then on. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoVazidaRace, TheRacerComesFromBehindAndOvertakesTheRidingHero) {
    constexpr uint64_t kFrames = 150;
    const std::vector<PlayTraceTick> ticks = play(kFrames);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<RacerTick> r = racer_ticks(ticks);
    for (const RacerTick& t : r) ASSERT_TRUE(t.shown) << t.t.line;

    const auto ride = std::find_if(r.begin(), r.end(), [](const RacerTick& t) { return t.t.state == kVzrRideState; });
    ASSERT_NE(ride, r.end()) << "never on the board: " << r.back().t.line;
    const size_t mount = size_t(ride - r.begin());
    EXPECT_LT(mount, 10u) << ride->t.line;
    for (size_t k = mount; k < r.size(); ++k) EXPECT_EQ(r[k].t.state, kVzrRideState) << "rides on: " << r[k].t.line;
    for (size_t k = 0; k < mount; ++k) {
        EXPECT_EQ(r[k].state, kVzrWaiting) << r[k].t.line;
        EXPECT_EQ(r[k].at, D::kVazidaRaceLaneStart) << "on its lane's first point: " << r[k].t.line;
    }

    const auto racing = std::find_if(r.begin(), r.end(), [](const RacerTick& t) { return t.state == kVzrRacing; });
    ASSERT_NE(racing, r.end()) << "never raced: " << r.back().t.line;
    const size_t start = size_t(racing - r.begin());
    EXPECT_LE(start, mount + 2) << racing->t.line;
    for (size_t k = start; k < r.size(); ++k) {
        EXPECT_EQ(r[k].state, kVzrRacing) << r[k].t.line;
        EXPECT_NEAR(r[k].at[1], D::kVazidaRaceLaneStart[1], 0.05) << "along its lane: " << r[k].t.line;
    }
    EXPECT_LT(r[start].at[0], r[start].t.pos[0]) << "behind him: " << r[start].t.line;
    const auto ahead = std::find_if(r.begin() + long(start), r.end(),
                                    [](const RacerTick& t) { return t.at[0] > t.t.pos[0]; });
    ASSERT_NE(ahead, r.end()) << "never overtook: " << r.back().t.line;
    const size_t pass = size_t(ahead - r.begin());
    EXPECT_GT(pass, start + 20) << "not at once: " << ahead->t.line;
    for (size_t k = start; k < pass; ++k) {
        EXPECT_GE(r[k].t.pos[0], r[k - 1].t.pos[0]) << "he rides east: " << r[k].t.line;
    }
    for (size_t k = pass; k < r.size(); ++k) EXPECT_GT(r[k].at[0], r[k].t.pos[0]) << "stays ahead: " << r[k].t.line;

    expect_same_trace(ticks, play(kFrames));
    EXPECT_EQ(mount, 3u);
    EXPECT_EQ(pass, 82u);
    expect_pinned_digests(ticks, {{0, 0x701984a4b3d2c936}, {mount, 0x8ccc1c7dd6e8c8ec}, {pass, 0xdee051dd10302e25},
                                  {kFrames - 2, 0x178afef4aa4436b8}});
}

// Set down on the deck out of the board's reach, the hero never rides: the
// racer, near enough to be updated, keeps waiting hidden on its lane's
// first point all along.
TEST_F(QuelmDemoVazidaRace, AHeroOffTheBoardLeavesTheRacerWaiting) {
    constexpr uint64_t kFrames = 60;
    const auto& b = D::kVazidaRaceBoardSpot;
    const std::vector<PlayTraceTick> ticks = traced_play(
        {.data = data, .dir = dir, .level = 16, .hero_at = std::array<float, 3>{b[0] + 8.0f, b[1], b[2]},
         .yaw = 0.0f, .frames = kFrames});
    ASSERT_GE(ticks.size(), kFrames - 1);
    for (const RacerTick& t : racer_ticks(ticks)) {
        ASSERT_TRUE(t.shown) << t.t.line;
        EXPECT_NE(t.t.state, kVzrRideState) << t.t.line;
        EXPECT_EQ(t.state, kVzrWaiting) << t.t.line;
        EXPECT_EQ(t.at, D::kVazidaRaceLaneStart) << t.t.line;
    }
}

// The board and the racer take the place (blocks, spawn ids) of the escape
// controller and the other units there, and level 16 whole: with each of
// those they are refused, and so is a second level.
TEST(QuelmDemoVazidaRaceFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-race-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_race,
                          {&DemoVariant::escape, &DemoVariant::rorive_board, &DemoVariant::vazida_host,
                           &DemoVariant::vazida_field, &DemoVariant::vazida_arena});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_race = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
