// The small level-7 props in the program: quelm on the demo folder that
// holds the sinking float flush with the pit's west edge, the swing linked
// to it, the beam-breakable north-west of the hero's start and the class
// switch. The level start finds their routines through the level-7 program.
// The float floats until the hero walks onto it, then wobbles under him and
// sinks into the pit, gone below height 2; the swing waits while the float
// floats and swings once it wobbles under the hero. The wrench leaves the
// breakable whole (only the swamp beast's beam breaks it). The class switch
// shows class 533 from its first ticks. The lift linked to the ring lock
// rises once the hero has opened the lock.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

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

// The settings of a traced run with the camera left alone, play on and the
// mobys within 100 of the hero dumped at `dump_at`.
std::map<std::string, std::string> zezadu_dump_settings(uint64_t dump_at) {
    return {{"QZ_CAM", ""},
            {"QZ_PLAY_FLY", ""},
            {"QZ_PLAY", "1"},
            {"QZ_MOBY_DUMP_AT", std::to_string(dump_at)},
            {"QZ_MOBY_DUMP_RADIUS", "100"}};
}

struct QuelmDemoZezaduProps : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zezadu-props-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zezadu_props = true}); }
    // From tick 30 he walks east for fifty ticks and comes to a stop on the
    // float.
    static constexpr const char* kWalkOntoFloat = "30-80:stick 0 -127";
    static constexpr const char* kStandStill = "0-0:stick 0 0";

    // The traced run of `frames` frames with the hero at `at` facing `yaw`,
    // playing `script`, the mobys dumped at `dump_at`.
    std::string run(const std::array<float, 3>& at, float yaw, uint64_t frames, uint64_t dump_at,
                    const std::string& script) const {
        const ProgramRun r = traced_play_run({.data = data,
                                              .dir = dir,
                                              .hero_at = at,
                                              .yaw = yaw,
                                              .script = script,
                                              .frames = frames,
                                              .more = zezadu_dump_settings(dump_at)});
        return r.out;
    }
};

// The one dumped moby of the class (none: not in the dump).
std::optional<DumpedMoby> zezadu_prop_dumped(const std::string& out, uint16_t class_id) {
    const std::vector<DumpedMoby> found = dumped_mobys(out, class_id);
    EXPECT_LE(found.size(), 1u) << class_id;
    if (found.empty()) return std::nullopt;
    return found.front();
}

bool zezadu_prop_on_float(const PlayTraceTick& t) {
    const auto& c = D::kZezaduSinkingFloatSpot;
    const float half = 0.5f * D::kVazeraLiftPlateSide;
    return std::abs(t.pos[0] - c[0]) < half && std::abs(t.pos[1] - c[1]) < half;
}

// Left alone, the float floats at its spot (a hair above or below it, as
// its start sets it) and the swing waits; the class switch is class 533.
TEST_F(QuelmDemoZezaduProps, LeftAloneTheFloatFloatsTheSwingWaitsAndTheSwitchShowsItsClass) {
    const std::string out = run(D::kZezaduSinkingFloatWalkStart, 0.0f, 160, 150, kStandStill);
    const auto& spot = D::kZezaduSinkingFloatSpot;
    const std::optional<DumpedMoby> raft = zezadu_prop_dumped(out, D::kZezaduSinkingFloatClass);
    ASSERT_TRUE(raft.has_value()) << out.substr(out.find("dump: tick "), 4000);
    EXPECT_EQ(raft->state, 1u) << "floating";
    EXPECT_EQ(raft->pos[0], spot[0]);
    EXPECT_EQ(raft->pos[1], spot[1]);
    EXPECT_NEAR(raft->pos[2], spot[2], 0.0201f);
    const std::optional<DumpedMoby> swing = zezadu_prop_dumped(out, D::kZezaduSwingClass);
    ASSERT_TRUE(swing.has_value());
    EXPECT_EQ(swing->state, 1u) << "waiting for the float";
    EXPECT_EQ(swing->pos, D::kZezaduSwingSpot);
    EXPECT_FALSE(zezadu_prop_dumped(out, D::kZezaduClassSwitchClass).has_value()) << "switched";
    const std::optional<DumpedMoby> shown = zezadu_prop_dumped(out, D::kZezaduClassSwitchShown);
    ASSERT_TRUE(shown.has_value()) << "shows class 533";
    EXPECT_EQ(shown->pos, D::kZezaduClassSwitchSpot);
}

// Walked onto the float he stands on it: it wobbles under him (and the
// swing it is linked to is released and swings), then tilts and sinks into
// the pit, taking him down below the floor (he falls on into the pit), and
// is gone. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZezaduProps, TheFloatSinksUnderTheHeroAndTheSwingSwings) {
    constexpr uint64_t kFrames = 300;
    const std::string early = run(D::kZezaduSinkingFloatWalkStart, 0.0f, 120, 100, kWalkOntoFloat);
    const std::vector<PlayTraceTick> ticks0 = play_trace_ticks(early);
    size_t boarded = 0;
    while (boarded < ticks0.size() && !zezadu_prop_on_float(ticks0[boarded])) ++boarded;
    ASSERT_LT(boarded, 100u) << "never reached the float: " << ticks0.back().line;
    for (size_t k = 0; k < boarded; ++k) EXPECT_EQ(ticks0[k].pos[2], D::kFloorHeight) << ticks0[k].line;
    const std::optional<DumpedMoby> raft = zezadu_prop_dumped(early, D::kZezaduSinkingFloatClass);
    ASSERT_TRUE(raft.has_value()) << early.substr(early.find("dump: tick "), 4000);
    EXPECT_EQ(raft->state, 2u) << "wobbling under him";
    const std::optional<DumpedMoby> swing = zezadu_prop_dumped(early, D::kZezaduSwingClass);
    ASSERT_TRUE(swing.has_value());
    EXPECT_EQ(swing->state, 3u) << "released, swinging";

    const std::string out = run(D::kZezaduSinkingFloatWalkStart, 0.0f, kFrames, kFrames - 10, kWalkOntoFloat);
    EXPECT_FALSE(zezadu_prop_dumped(out, D::kZezaduSinkingFloatClass).has_value()) << "sunk and gone";
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    ASSERT_GT(ticks.size(), kFrames - 10);
    float lowest = D::kFloorHeight;
    for (const PlayTraceTick& t : ticks) lowest = std::min(lowest, t.pos[2]);
    EXPECT_LT(lowest, D::kFloorHeight - 2.0f) << "taken down into the pit";
    // Standing on it (not in the air) he goes down with it, a unit and more
    // under the floor.
    const bool carried = std::any_of(ticks.begin(), ticks.end(), [](const PlayTraceTick& t) {
        return zezadu_prop_on_float(t) && t.air == 0 && t.pos[2] < D::kFloorHeight - 1.0f;
    });
    EXPECT_TRUE(carried) << "carried down by the float";

    const std::vector<PlayTraceTick> again =
        play_trace_ticks(run(D::kZezaduSinkingFloatWalkStart, 0.0f, kFrames, kFrames - 10, kWalkOntoFloat));
    expect_same_trace(ticks, again);
    expect_pinned_ticks(ticks, {{0, 0x95a67e10cb940f32},
                                {60, 0x56658c9dbb49c458},
                                {120, 0x6f5aa8ff12c561d6},
                                {180, 0xf8cb2b8b1b54a9c2},
                                {240, 0x1eddf3045ddb0876},
                                {kFrames - 10, 0x8c5fb98b3a2966e8}});
}

// Struck by the wrench (the hero south of it, facing north: the trace shows
// the strike land) the breakable stays whole where it stands, as it does
// unstruck, and throws no shards: the running mobys are those of the
// unstruck run. Two runs trace alike;
// the digests are pinned.
TEST_F(QuelmDemoZezaduProps, TheWrenchLeavesTheBreakableWhole) {
    constexpr uint64_t kFrames = 200;
    const std::string script = "40:press square";
    const std::string out = run(D::kZezaduBreakableStrikeAt, 1.5708f, kFrames, 150, script);
    const std::string calm = run(D::kZezaduBreakableStrikeAt, 1.5708f, kFrames, 150, kStandStill);
    const std::optional<DumpedMoby> struck = zezadu_prop_dumped(out, D::kZezaduBreakableClass);
    ASSERT_TRUE(struck.has_value()) << "whole";
    EXPECT_EQ(struck->pos, D::kZezaduBreakableSpot);
    const std::optional<DumpedMoby> unstruck = zezadu_prop_dumped(calm, D::kZezaduBreakableClass);
    ASSERT_TRUE(unstruck.has_value());
    EXPECT_EQ(unstruck->pos, struck->pos);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    const std::vector<PlayTraceTick> still = play_trace_ticks(calm);
    ASSERT_GT(ticks.size(), kFrames - 10);
    ASSERT_EQ(ticks.size(), still.size());
    const auto struck_at = [](const PlayTraceTick& t) {
        int hit = 0;
        return scan_after(t.line, " hit ", "%d", &hit) && hit == 1;
    };
    EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), struck_at)) << "the wrench strikes it";
    EXPECT_FALSE(std::any_of(still.begin(), still.end(), struck_at)) << "unstruck";
    for (size_t k = 0; k < ticks.size(); ++k)
        EXPECT_EQ(trace_running_mobys(ticks[k]), trace_running_mobys(still[k])) << ticks[k].line;

    const std::vector<PlayTraceTick> again = play_trace_ticks(run(D::kZezaduBreakableStrikeAt, 1.5708f, kFrames, 150, script));
    expect_same_trace(ticks, again);
    expect_pinned_ticks(ticks, {{0, 0x26f98f31fd2bb7e0},
                                {60, 0xc8e26c0fbf37c1ea},
                                {120, 0xc5bac7bd5993b5ca},
                                {kFrames - 2, 0x6da82994ec89f014}});
}

// The lift linked to the ring lock waits at home while the lock is shut,
// the hero taking it, turning its ring and the lock solved; opened on R2 it
// rises at 1/6 a tick to its top and stays there. Two runs trace alike; the
// digests are pinned.
TEST(QuelmDemoZezaduPropsLift, TheLiftRisesOnceTheRingLockIsOpened) {
    const fs::path dir = fresh_dir("demo-zezadu-props-lift");
    const fs::path data = dir / "data";
    write_demo_folder(data, {.lock_item_model = true, .zezadu_props = true});
    constexpr uint64_t kFrames = 380, kTake = 90, kRight = 220, kOpen = 330;
    const auto run = [&](uint64_t dump_at) {
        std::map<std::string, std::string> more = zezadu_dump_settings(dump_at);
        more["QZ_GIVE_ITEMS"] = std::to_string(D::kLockItem);
        const ProgramRun r = traced_play_run(
            {.data = data,
             .dir = dir,
             .hero_at = std::array<float, 3>{D::kLockSpot[0] - 3.0f, D::kLockSpot[1], D::kFloorHeight},
             .script = fmt::format("10-50:stick 0 -127,{}-{}:press circle,{}:press right,{}:press r2", kTake, kTake + 2,
                                   kRight, kOpen),
             .frames = kFrames,
             .more = std::move(more)});
        return r.out;
    };
    const auto& spot = D::kZezaduLockLiftSpot;
    const std::string shut = run(kOpen - 5);
    const std::optional<DumpedMoby> home = zezadu_prop_dumped(shut, D::kZezaduLockLiftClass);
    ASSERT_TRUE(home.has_value()) << shut.substr(shut.find("dump: tick "), 4000);
    EXPECT_EQ(home->state, 1u) << "following the lock";
    EXPECT_EQ(home->pos, spot) << "at home while the lock is shut";
    const std::string rising = run(kOpen + 10);
    const std::optional<DumpedMoby> mid = zezadu_prop_dumped(rising, D::kZezaduLockLiftClass);
    ASSERT_TRUE(mid.has_value());
    EXPECT_EQ(mid->state, 2u) << "raised for good";
    EXPECT_GT(mid->pos[2], spot[2] + 0.5f) << "on its way up";
    EXPECT_LT(mid->pos[2], D::kZezaduLockLiftTop) << "at most 1/6 a tick";
    const std::string out = run(kFrames - 6);
    const std::optional<DumpedMoby> top = zezadu_prop_dumped(out, D::kZezaduLockLiftClass);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->pos, (std::array<float, 3>{spot[0], spot[1], D::kZezaduLockLiftTop})) << "at its top";

    const std::vector<PlayTraceTick> ticks = play_trace_ticks(out);
    ASSERT_GT(ticks.size(), kFrames - 10);
    const std::vector<PlayTraceTick> again = play_trace_ticks(run(kFrames - 6));
    expect_same_trace(ticks, again);
    expect_pinned_ticks(ticks, {{0, 0x42662b7566b7616f},
                                {120, 0x16ca167e125fcd52},
                                {240, 0x2eef74286b5af84b},
                                {kOpen, 0xeb21b65faeea8a04},
                                {kFrames - 10, 0x5a66e1beaf162a01}});
}

// The props take the place (blocks, spawn ids) of the escape controller,
// the cart, the tank and every variant placed there, and write a level-7
// program as the beast, the rides, the hazards and the mover do: each of
// those alone makes a folder, with the props it is refused.
TEST(QuelmDemoZezaduPropsFolder, SharesItsPlaceAndItsLevelSevenProgramWithNone) {
    const fs::path dir = fresh_dir("demo-zezadu-props-refusals");
    expect_refused_beside(dir, &DemoVariant::zezadu_props,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::ravazi_path_platforms, &DemoVariant::ravazi_train,
                           &DemoVariant::ravazi_hover_ship, &DemoVariant::dedaza_drifters, &DemoVariant::dedaza_pickup,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_ferry, &DemoVariant::dedaza_flock,
                           &DemoVariant::zezadu_rides, &DemoVariant::zurorad_battle, &DemoVariant::dedaza_units,
                           &DemoVariant::ravazi_riser, &DemoVariant::zezadu_hazards, &DemoVariant::zurorad_ferry,
                           &DemoVariant::zurorad_weather, &DemoVariant::zezadu_mover, &DemoVariant::rorive_board,
                           &DemoVariant::zurorad_units});
}

}  // namespace
}  // namespace qz::engine
