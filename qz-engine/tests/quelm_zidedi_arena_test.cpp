// Level 13's arena director, a fire pod and a lift in the program: quelm on
// level 13 of the demo folder, which holds the director with its arena
// volume east of the hero's start and its arrival marker, the combat ship it
// hands the hero, the boss it watches and the hero's ship; a fire pod far
// south of the start; and a lift west of it. The level start finds their
// routines in the level's program. The director asks for the opening's
// cut-scene at once; the hero walking into the arena has it ask for the
// next and put him into the combat ship (his state 0x32 once its fade is
// done); with the boss gone it asks for the departure, cinematic 14, and
// makes the hero's ship the controlled one (the trace's arena segment).
// A scripted hit bursts the pod, whose row is freed 21 ticks later (the
// pod segment); the lift carries the hero standing on it from its height B
// up to its height A (the lift segment).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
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

// The walk east from the start into the arena volume.
constexpr const char* kArenaWalk = "0-90:stick 0 -127";

// A level-flow request as the arena segment shows it.
struct FlowShown {
    long long kind = 0, value = 0, argument = 0;
    friend bool operator==(const FlowShown&, const FlowShown&) = default;
};

// The arena segment of a trace line; none while no director runs.
struct ArenaTick {
    PlayTraceTick t;
    bool shown = false;
    unsigned state = 0, mode = 0, cinematics = 0, controlled = 0;
    std::array<int, 3> bytes{};
    std::vector<FlowShown> flow;
    int cinematic = 0;
    unsigned long long row = 0;
};
std::vector<ArenaTick> arena_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<ArenaTick>(ticks, [](const std::string& line, ArenaTick& a) {
        a.shown = scan_after(line, " arena st ", "%u bytes [%d,%d,%d] mode %u", &a.state, &a.bytes[0], &a.bytes[1],
                             &a.bytes[2], &a.mode);
        if (!a.shown) return;
        const size_t open = line.find(" flow [", line.find(" arena st "));
        const size_t close = line.find(']', open);
        if (open == std::string::npos || close == std::string::npos) {
            a.shown = false;
            return;
        }
        std::string list = line.substr(open + 7, close - open - 7);
        for (size_t at = 0; at < list.size();) {
            FlowShown f;
            if (std::sscanf(list.c_str() + at, "%lld:%lld:%lld", &f.kind, &f.value, &f.argument) != 3) break;
            a.flow.push_back(f);
            const size_t comma = list.find(',', at);
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
        a.shown = std::sscanf(line.c_str() + close, "] cine %u code %d ctl %u row %llu", &a.cinematics, &a.cinematic,
                              &a.controlled, &a.row) == 4;
    });
}

// The pod segment of a trace line; none once its row is freed.
struct PodTick {
    PlayTraceTick t;
    bool shown = false;
    unsigned long long row = 0, fireballs = 0;
    unsigned state = 0;
    float health = 0;
};
std::vector<PodTick> pod_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<PodTick>(ticks, [](const std::string& line, PodTick& p) {
        p.shown = scan_after(line, " pod row ", "%llu st %u hp %f fireballs %llu", &p.row, &p.state, &p.health,
                             &p.fireballs);
    });
}

// The lift segment of a trace line.
struct LiftTick {
    PlayTraceTick t;
    bool shown = false;
    float z = 0;
    unsigned state = 0;
    int on = 0;
};
std::vector<LiftTick> lift_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<LiftTick>(ticks, [](const std::string& line, LiftTick& l) {
        l.shown = scan_after(line, " zlift ", "%f st %u on %d", &l.z, &l.state, &l.on);
    });
}

// The screen's fade level on a trace line.
float arena_fade(const PlayTraceTick& t) {
    float f = -1.0f;
    scan_after(t.line, "| fade ", "%f", &f);
    return f;
}

bool inside_arena(const PlayTraceTick& t) {
    const auto& c = D::kZidediArenaVolume;
    for (size_t i = 0; i < 3; ++i)
        if (t.pos[i] < c[i] - 2.0f || t.pos[i] > c[i] + 2.0f) return false;
    return true;
}

// The row of the first moby of the class a dump of the level shows.
std::optional<unsigned long long> dumped_row(const std::string& out, unsigned class_id) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        unsigned long long row = 0;
        unsigned c = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u", &row, &c) == 2 && c == class_id) return row;
    }
    return std::nullopt;
}

struct QuelmDemoZidediArena : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zidedi-arena-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // A traced run on level 13 of a folder with the boss, or with the boss
    // left out, from the hero's start (or `hero_at`) with the pad script and
    // the variables `more`.
    std::vector<PlayTraceTick> play(bool boss_gone, uint64_t frames, const std::string& script,
                                    const std::map<std::string, std::string>& more = {},
                                    std::optional<std::array<float, 3>> hero_at = std::nullopt,
                                    std::optional<float> yaw = std::nullopt) {
        return play_whole(boss_gone, frames, script, more, hero_at, yaw).ticks;
    }
    // The same with the run's output; `untraced` frames may go without a
    // trace line (a movie's).
    TracedPlayRun play_whole(bool boss_gone, uint64_t frames, const std::string& script,
                             const std::map<std::string, std::string>& more = {},
                             std::optional<std::array<float, 3>> hero_at = std::nullopt,
                             std::optional<float> yaw = std::nullopt, uint64_t untraced = 1) {
        const fs::path data = dir / (boss_gone ? "data-gone" : "data");
        if (!fs::exists(data)) write_demo_folder(data, {.zidedi_arena = true, .zidedi_arena_boss_gone = boss_gone});
        return traced_play_whole({.data = data,
                                  .dir = dir,
                                  .level = 13,
                                  .hero_at = hero_at,
                                  .yaw = yaw,
                                  .script = script,
                                  .frames = frames,
                                  .more = more,
                                  .untraced = untraced});
    }
};

// The first tick at or after `from` on which `pred` holds (the size when none).
template <typename T, typename Pred>
size_t first_at(const std::vector<T>& ticks, size_t from, Pred pred) {
    for (size_t k = from; k < ticks.size(); ++k)
        if (pred(ticks[k])) return k;
    return ticks.size();
}

// From the level's start the director asks for the opening's cut-scene (a
// level-flow request of kind 0, argument 0) and marks byte 100; it then
// waits in state 4 for as long as the hero stays out of the arena volume.
// Walked east into it, on the tick after the one that takes him inside
// (the director reads where the last tick left him) the director marks
// byte 101 and asks for the arrival's cut-scene (argument 1); once that has
// run it sets the combat ship boarding at the marker, and on that tick the
// ship's fade reaches black and the hero is aboard, his state 0x32 from
// then on, the ship the controlled moby. With the boss still there the
// director waits in state 7: byte 102 stays clear, no departure and no
// cinematic. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidediArena, TheOpeningAndTheArrivalPutTheHeroIntoTheCombatShip) {
    constexpr uint64_t kFrames = 120;
    const std::vector<PlayTraceTick> ticks = play(false, kFrames, kArenaWalk);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<ArenaTick> a = arena_ticks(ticks);
    for (const ArenaTick& k : a) ASSERT_TRUE(k.shown) << k.t.line;
    const size_t opened = first_at(a, 0, [](const ArenaTick& k) { return k.bytes[0] == 1; });
    ASSERT_LT(opened, a.size()) << a.back().t.line;
    EXPECT_LE(opened, 2u) << a[opened].t.line;
    const FlowShown opening{0, 0, 0};
    EXPECT_NE(std::ranges::find(a[opened].flow, opening), a[opened].flow.end()) << a[opened].t.line;
    EXPECT_EQ(a[opened].mode, 2u) << a[opened].t.line;

    const size_t entered = first_at(a, 0, [](const ArenaTick& k) { return inside_arena(k.t); });
    ASSERT_LT(entered, a.size()) << "never in the arena: " << a.back().t.line;
    for (size_t k = opened + 1; k < entered; ++k) {
        EXPECT_EQ(a[k].bytes[1], 0) << a[k].t.line;
        EXPECT_LE(a[k].state, 4u) << a[k].t.line;
    }
    const size_t arrived = first_at(a, 0, [](const ArenaTick& k) { return k.bytes[1] == 1; });
    ASSERT_LT(arrived, a.size());
    EXPECT_EQ(arrived, entered + 1) << a[arrived].t.line;
    EXPECT_EQ(a[arrived].state, 5u) << a[arrived].t.line;
    const FlowShown arrival{0, 0, 1};
    EXPECT_NE(std::ranges::find(a[arrived].flow, arrival), a[arrived].flow.end()) << a[arrived].t.line;

    const size_t aboard = first_at(ticks, arrived, [](const PlayTraceTick& t) {
        return t.state == D::kZidediShipMountedState;
    });
    ASSERT_LT(aboard, ticks.size()) << ticks.back().line;
    EXPECT_EQ(aboard, arrived + 1) << ticks[aboard].line;
    const std::string dump =
        play_whole(false, 4, "", {{"QZ_MOBY_DUMP_AT", "2"}, {"QZ_MOBY_DUMP_RADIUS", "500"}}).run.out;
    const std::optional<unsigned long long> ship = dumped_row(dump, D::kZidediShipClass);
    ASSERT_TRUE(ship) << dump.substr(0, 3000);
    EXPECT_EQ(a[aboard].row, *ship) << "the combat ship: " << a[aboard].t.line;
    EXPECT_EQ(arena_fade(ticks[aboard - 1]), 0.0f) << ticks[aboard - 1].line;
    EXPECT_EQ(arena_fade(ticks[aboard]), 1.0f) << "after the fade: " << ticks[aboard].line;
    for (size_t k = aboard; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].state, D::kZidediShipMountedState) << ticks[k].line;
        EXPECT_EQ(a[k].controlled, 1u) << a[k].t.line;
        EXPECT_EQ(a[k].row, a[aboard].row) << a[k].t.line;
        if (k > aboard) {
            EXPECT_EQ(a[k].state, 7u) << "waits for the boss: " << a[k].t.line;
        }
    }
    for (const ArenaTick& k : a) {
        EXPECT_EQ(k.bytes[2], 0) << k.t.line;
        EXPECT_EQ(k.cinematics, 0u) << k.t.line;
    }

    // Left at his start, the hero never enters the arena and the director
    // stays in state 4.
    const std::vector<ArenaTick> still = arena_ticks(play(false, 60, ""));
    ASSERT_GE(still.size(), 59u);
    EXPECT_EQ(still.back().state, 4u) << still.back().t.line;
    EXPECT_EQ(still.back().bytes[1], 0) << still.back().t.line;
    EXPECT_EQ(still.back().controlled, 0u) << still.back().t.line;

    expect_same_trace(ticks, play(false, kFrames, kArenaWalk));
    expect_pinned_digests(ticks, {{0, 0x419d6f4402cce7cd}, {entered, 0x54cf0eae38fd45e5}, {aboard, 0xdb11594478c06a72},
                                  {kFrames - 2, 0x0a24c6301471095f}});
}

// With the boss gone (left out of the level), the director, once the hero
// is aboard, marks byte 102 and asks in turn for the departure's cut-scene
// (argument 2), movie 14 (kind 1, value 14: the program plays it, its
// frames untraced) and the last cut-scene (argument 3); then it asks for
// cinematic 14 (its request's code) and makes the hero's ship the
// controlled moby in place of the combat ship. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoZidediArena, WithTheBossGoneItPlaysTheDepartureAndHandsOverTheHerosShip) {
    constexpr uint64_t kFrames = 120, kMovieFrames = 12;
    const TracedPlayRun run = play_whole(true, kFrames, kArenaWalk, {}, std::nullopt, std::nullopt, kMovieFrames);
    const std::vector<PlayTraceTick>& ticks = run.ticks;
    ASSERT_GE(ticks.size(), kFrames - kMovieFrames);
    EXPECT_NE(run.run.out.find("DialogStreamUpdate(14)"), std::string::npos) << run.run.out.substr(0, 3000);
    const std::vector<ArenaTick> a = arena_ticks(ticks);
    for (const ArenaTick& k : a) ASSERT_TRUE(k.shown) << k.t.line;
    const size_t aboard = first_at(ticks, 0, [](const PlayTraceTick& t) {
        return t.state == D::kZidediShipMountedState;
    });
    ASSERT_LT(aboard, ticks.size()) << ticks.back().line;
    const std::string dump =
        play_whole(true, 4, "", {{"QZ_MOBY_DUMP_AT", "2"}, {"QZ_MOBY_DUMP_RADIUS", "500"}}).run.out;
    const std::optional<unsigned long long> escort = dumped_row(dump, D::kZidediShipClass);
    const std::optional<unsigned long long> own = dumped_row(dump, D::kZidediArenaHeroShipClass);
    ASSERT_TRUE(escort && own) << dump.substr(0, 3000);
    EXPECT_EQ(a[aboard].row, *escort) << a[aboard].t.line;
    EXPECT_EQ(a[aboard].controlled, 1u) << a[aboard].t.line;
    const size_t gone = first_at(a, 0, [](const ArenaTick& k) { return k.bytes[2] == 1; });
    ASSERT_LT(gone, a.size()) << a.back().t.line;
    EXPECT_GE(gone, aboard - 1) << a[gone].t.line;
    const auto asked = [&a](const FlowShown& f) {
        return first_at(a, 0, [&f](const ArenaTick& k) { return std::ranges::find(k.flow, f) != k.flow.end(); });
    };
    const size_t departure = asked({0, 0, 2}), movie = asked({1, 14, 0}), last = asked({0, 0, 3});
    EXPECT_EQ(departure, gone) << a[gone].t.line;
    ASSERT_LT(last, a.size()) << a.back().t.line;
    EXPECT_LT(departure, movie);
    EXPECT_LT(movie, last);
    const size_t cinematic = first_at(a, 0, [](const ArenaTick& k) { return k.cinematics != 0; });
    ASSERT_LT(cinematic, a.size()) << a.back().t.line;
    EXPECT_GT(cinematic, last) << a[cinematic].t.line;
    for (size_t k = cinematic; k < a.size(); ++k) {
        EXPECT_EQ(a[k].cinematics, 1u) << a[k].t.line;
        EXPECT_EQ(a[k].cinematic, D::kZidediArenaDepartureCode) << a[k].t.line;
        EXPECT_EQ(a[k].controlled, 1u) << a[k].t.line;
        EXPECT_EQ(a[k].row, *own) << "the hero's ship: " << a[k].t.line;
        EXPECT_GE(a[k].state, 11u) << a[k].t.line;
    }
    for (size_t k = 0; k < cinematic; ++k) EXPECT_EQ(a[k].cinematics, 0u) << a[k].t.line;

    expect_same_trace(ticks,
                      play_whole(true, kFrames, kArenaWalk, {}, std::nullopt, std::nullopt, kMovieFrames).ticks);
    expect_pinned_digests(ticks, {{0, 0x2ef07c3915db7c96}, {gone, 0x7d2c7ff3aa21d03c}, {cinematic, 0xce28126a78f96625},
                                  {ticks.size() - 1, 0xa9e787f823b86629}});
}

// A scripted hit of 1 on the pod of health 1 bursts it on its tick: its
// state 1, health 0, fifteen fireballs thrown round it; 21 ticks of its
// blast later its row is given back (the pod gone from the trace, one moby
// fewer running). Without the hit it stands throughout. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoZidediArena, AScriptedHitBurstsThePodWhoseRowIsFreedTwentyOneTicksLater) {
    constexpr uint64_t kFrames = 50, kHit = 10;
    const std::vector<PodTick> probe = pod_ticks(play(false, 3, ""));
    ASSERT_FALSE(probe.empty());
    ASSERT_TRUE(probe.front().shown) << probe.front().t.line;
    const unsigned long long row = probe.front().row;
    const std::string hits = fmt::format("{}@{}", row, kHit);
    const std::vector<PlayTraceTick> ticks = play(false, kFrames, "", {{"QZ_DEBUG_HIT", hits}});
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PodTick> p = pod_ticks(ticks);
    const size_t burst = first_at(p, 0, [](const PodTick& k) { return k.shown && k.state == 1; });
    ASSERT_LT(burst, p.size()) << p.back().t.line;
    EXPECT_EQ(burst, kHit) << p[burst].t.line;
    for (size_t k = 0; k < burst; ++k) {
        EXPECT_TRUE(p[k].shown && p[k].state == 0 && p[k].health == D::kZidediFirePodHealth) << p[k].t.line;
    }
    EXPECT_EQ(p[burst].health, 0.0f) << p[burst].t.line;
    EXPECT_EQ(p[burst].fireballs, 15u) << p[burst].t.line;
    const size_t freed = first_at(p, burst, [](const PodTick& k) { return !k.shown; });
    ASSERT_LT(freed, p.size()) << p.back().t.line;
    EXPECT_EQ(freed - burst, 21u) << p[freed].t.line;
    for (size_t k = burst; k < freed; ++k) EXPECT_TRUE(p[k].row == row && p[k].state == 1) << p[k].t.line;
    for (size_t k = freed; k < p.size(); ++k) EXPECT_FALSE(p[k].shown) << p[k].t.line;
    const auto running = [](const PlayTraceTick& t) {
        unsigned long long n = 0;
        scan_after(t.line, " mobys ", "%llu", &n);
        return n;
    };
    EXPECT_EQ(running(ticks[freed]) + 1, running(ticks[freed - 1])) << ticks[freed].line;

    for (const PodTick& k : pod_ticks(play(false, 40, ""))) {
        EXPECT_TRUE(k.shown && k.state == 0 && k.health == D::kZidediFirePodHealth) << k.t.line;
    }
    expect_same_trace(ticks, play(false, kFrames, "", {{"QZ_DEBUG_HIT", hits}}));
    expect_pinned_digests(ticks, {{0, 0x62e73e9b3291396f}, {burst, 0xcb28d80a262eba07}, {freed, 0x3309679688d2cd7f},
                                  {kFrames - 2, 0x42e551574241ec03}});
}

// Set down east of the lift resting at its height B (the floor), facing
// it, the hero walks onto its middle and rides it: it blends its camera in
// (state 1), sets off toward A and climbs, never down, to rest at A,
// carrying him; his z grows by A - B. Left beside it, he stays on the floor
// and the lift at B. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZidediArena, RidingTheLiftCarriesTheHeroFromHeightBToHeightA) {
    constexpr uint64_t kFrames = 260;
    constexpr const char* kWalkOn = "0-38:stick 0 -127";
    const auto& s = D::kZidediArenaLiftSpot;
    const std::array<float, 3> beside{s[0] + 2.2f, s[1], s[2]};
    const std::vector<PlayTraceTick> ticks = play(false, kFrames, kWalkOn, {}, beside, 3.1415927f);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<LiftTick> l = lift_ticks(ticks);
    for (const LiftTick& k : l) ASSERT_TRUE(k.shown) << k.t.line;
    EXPECT_EQ(l.front().z, D::kZidediArenaLiftLow) << l.front().t.line;
    const size_t boarded = first_at(l, 0, [](const LiftTick& k) { return k.state == 1; });
    const size_t set_off = first_at(l, 0, [](const LiftTick& k) { return k.z > D::kZidediArenaLiftLow; });
    ASSERT_LT(set_off, l.size()) << l.back().t.line;
    ASSERT_LT(boarded, set_off);
    for (size_t k = boarded; k < l.size(); ++k) EXPECT_EQ(l[k].on, 1) << "on it: " << l[k].t.line;
    const float start = ticks[set_off - 1].pos[2];
    for (size_t k = set_off; k < l.size(); ++k) EXPECT_GE(l[k].z, l[k - 1].z) << l[k].t.line;
    EXPECT_EQ(l.back().z, D::kZidediArenaLiftHigh) << l.back().t.line;
    EXPECT_NEAR(ticks.back().pos[2] - start, D::kZidediArenaLiftHigh - D::kZidediArenaLiftLow, 1e-3f)
        << ticks.back().line;

    const std::vector<PlayTraceTick> left = play(false, 90, "", {}, beside, 3.1415927f);
    ASSERT_GE(left.size(), 89u);
    for (const LiftTick& k : lift_ticks(left)) {
        EXPECT_EQ(k.z, D::kZidediArenaLiftLow) << k.t.line;
        EXPECT_LT(k.t.pos[2], D::kZidediArenaLiftLow + 0.5f) << k.t.line;
    }
    expect_same_trace(ticks, play(false, kFrames, kWalkOn, {}, beside, 3.1415927f));
    expect_pinned_digests(ticks, {{0, 0xdefaa3ff26eb09c1}, {boarded, 0x5d34172efd89c422}, {set_off, 0x3db0f702986526d9},
                                  {kFrames - 2, 0x80a19b3ecb2a235c}});
}

// The director and its mobys take the place (blocks, spawn ids) of the
// escape controller and the other units there, and level 13 whole: with
// each of those they are refused, and so is a second level, and the boss
// left out without the arena.
TEST(QuelmDemoZidediArenaFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zidedi-arena-refusals");
    expect_refused_beside(dir, &DemoVariant::zidedi_arena,
                          {&DemoVariant::escape, &DemoVariant::zidedi_ship, &DemoVariant::zidedi_ring_beast});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .zidedi_arena = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "gone", {.zidedi_arena_boss_gone = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
