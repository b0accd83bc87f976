// Level 16's mine drone in the program: quelm on level 16 of the demo
// folder, which holds a drone waiting hidden at the start of its outward
// path, its return path and its trigger cuboid. The level start finds the
// drone's and the mine's routines in the level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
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

// The drone's states.
constexpr unsigned kDroneHidden = 2, kDroneAtEnd = 3, kDroneOutward = 4, kDroneReturn = 5;

struct QuelmDemoVazidaDrone : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-drone-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_drone = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const std::array<float, 3>& hero_at) {
        return traced_play({.data = data, .dir = dir, .level = 16, .hero_at = hero_at, .frames = frames});
    }
};

// The drone's segment of a trace line.
struct DroneTick {
    PlayTraceTick t;
    bool drone = false;
    unsigned state = 0, mines = 0;
    std::array<float, 3> at{};
    bool mine = false;
    unsigned mine_state = 0;
    std::array<float, 3> mine_at{};
};
std::vector<DroneTick> drone_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<DroneTick>(ticks, [](const std::string& line, DroneTick& r) {
        r.drone = scan_after(line, " vzdrone st ", "%u at [%f, %f, %f] mines %u", &r.state, &r.at[0], &r.at[1],
                             &r.at[2], &r.mines);
        r.mine = scan_after(line, " first st ", "%u at [%f, %f, %f]", &r.mine_state, &r.mine_at[0], &r.mine_at[1],
                            &r.mine_at[2]);
    });
}

float drone_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Set down in the trigger cuboid, the hero wakes the drone: it leaves its
// hiding place with a mine (the only one running, carried: state 0, held
// close by it), flies its outward path east, eases toward the path's end and
// lets the mine go as it turns back; the released mine, with the hero not
// grinding, goes in the same tick. The drone flies its return path west,
// hides again on the first point of its outward path and, the hero still
// in the cuboid, sets out with a new mine. Set down outside the cuboid, the
// hero leaves it hidden there without a mine. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoVazidaDrone, WokenItFliesItsPathLetsItsMineGoAndComesBack) {
    constexpr uint64_t kFrames = 200;
    const std::array<float, 3>& start = D::kVazidaDroneOutward[0];
    const std::array<float, 3>& end = D::kVazidaDroneOutward[2];
    struct Case {
        std::array<float, 3> hero_at;
        bool wakes;
    };
    const Case kCases[] = {
        {D::kVazidaDroneHeroAt, true},
        {{D::kVazidaDroneHeroAt[0] + 6.0f, D::kVazidaDroneHeroAt[1] - 6.0f, D::kVazidaDroneHeroAt[2]}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(fmt::format("hero at {},{}", c.hero_at[0], c.hero_at[1]));
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.hero_at);
        ASSERT_GE(ticks.size(), kFrames - 1);
        const std::vector<DroneTick> r = drone_ticks(ticks);
        for (const DroneTick& t : r) {
            ASSERT_TRUE(t.drone) << t.t.line;
            EXPECT_EQ(t.mine, t.mines != 0) << t.t.line;
        }
        if (!c.wakes) {
            for (const DroneTick& t : r) {
                EXPECT_EQ(t.state, kDroneHidden) << t.t.line;
                EXPECT_EQ(t.mines, 0u) << t.t.line;
                EXPECT_LT(drone_gap(t.at, start), 0.01f) << t.t.line;
            }
            expect_same_trace(ticks, play(kFrames, c.hero_at));
            expect_pinned_digests(ticks, {{0, 0x5ae7aae6f431f6ed}, {198, 0x77d04f18061e06a3}});
            continue;
        }
        const auto find = [&r](size_t from, unsigned state) {
            for (size_t k = from; k < r.size(); ++k)
                if (r[k].state == state) return k;
            return r.size();
        };
        const size_t out = find(0, kDroneOutward);
        const size_t at_end = find(out, kDroneAtEnd);
        const size_t back = find(at_end, kDroneReturn);
        const size_t hidden = find(back, kDroneHidden);
        const size_t again = find(hidden, kDroneOutward);
        ASSERT_LT(again, r.size()) << "a second flight: " << r.back().t.line;
        for (size_t k = 0; k < out; ++k) EXPECT_EQ(r[k].mines, 0u) << r[k].t.line;
        EXPECT_LE(out, 2u) << "woken at once: " << r[out].t.line;
        // Out and at the end: carrying its mine just under it, heading east.
        for (size_t k = out; k < back; ++k) {
            EXPECT_EQ(r[k].mines, 1u) << r[k].t.line;
            EXPECT_EQ(r[k].mine_state, 0u) << r[k].t.line;
            EXPECT_LT(drone_gap(r[k].mine_at, r[k].at), 0.5f) << "carried: " << r[k].t.line;
            if (k > out) {
                EXPECT_GT(r[k].at[0], r[k - 1].at[0]) << r[k].t.line;
            }
        }
        EXPECT_GT(r[at_end].at[0], start[0] + 12.0f) << "flown east: " << r[at_end].t.line;
        EXPECT_LT(drone_gap(r[back - 1].at, end), drone_gap(r[at_end].at, end)) << r[back - 1].t.line;
        // The mine let go as it turns back, gone with it.
        for (size_t k = back; k < again; ++k) EXPECT_EQ(r[k].mines, 0u) << r[k].t.line;
        // Back west, then hidden on the start.
        EXPECT_LT(r[hidden - 1].at[0], r[back].at[0] - 4.0f) << "flown back: " << r[hidden - 1].t.line;
        EXPECT_LT(drone_gap(r[hidden].at, start), 0.01f) << r[hidden].t.line;
        EXPECT_EQ(r[again].mines, 1u) << "a new mine: " << r[again].t.line;
        expect_same_trace(ticks, play(kFrames, c.hero_at));
        expect_pinned_digests(ticks, {{0, 0x3ab4cee81d7e724e}, {60, 0x648cc0790e0dac7e}, {120, 0x98aac78e92287dd3},
                                      {198, 0xfc36c7ef39d94bde}});
    }
}

struct QuelmDemoVazidaDroneRail : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-drone-rail-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_drone = true, .vazida_drone_rail = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const std::string& items) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 16,
                            .hero_at = D::kVazidaDroneRailHeroAt,
                            .frames = frames,
                            .more = {{"QZ_GIVE_ITEMS", items}}});
    }
};

// Hero states: standing, grinding, falling.
constexpr uint32_t kStand = 0x00, kGrind = 0x28, kFall = 0x06;

// Whether the line shows blast shells (an explosion went off).
bool blasted(const PlayTraceTick& t) { return t.line.find(" blast shells ") != std::string::npos; }

// With the rail, the drone's paths, trigger and hero spot lie over the
// level-16 deck. Given the grind boots (item 29) the hero, set down under
// the rail's west end, grinds from the first tick east along it, toward the
// drone's drop point: the mine it lets go there outlives the release (armed,
// state 1), stays where it was let go and sinks to 0.7 over the deck,
// hovering there while he grinds, until he grazes it: on the next tick it
// explodes and is gone, and he rides on to the rail's end and falls off.
// The touch blast reaches him, but a hit that meets him grinding only marks
// the grind: it hurts him not, and his health stays 8.
// Without the boots he stands in the trigger cuboid and the mine goes on
// the tick of its release, without a blast. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoVazidaDroneRail, GrindingKeepsTheLaidMineHoveringTillHeMeetsIt) {
    const float rest = D::kVazidaDroneRailDeckTop + 0.7f;
    struct Case {
        const char* items;
        uint64_t frames;
        std::vector<DigestPin> digests;
    };
    const Case kCases[] = {
        {"29",
         210,
         {{0, 0x4c5e384508c82699},
          {60, 0x1674172517db58f7},
          {120, 0xf8bb593f0e3bd5c7},
          {180, 0x325a0643115e38e2},
          {209, 0xfa956614bdd02074}}},
        {"", 100, {{0, 0x551e6a56675dd625}, {60, 0xa9946bd406ba822b}, {99, 0x072ab928fd416d95}}},
    };
    for (const Case& c : kCases) {
        const bool boots = c.items[0] != 0;
        SCOPED_TRACE(fmt::format("given '{}'", c.items));
        const std::vector<PlayTraceTick> ticks = play(c.frames, c.items);
        ASSERT_GE(ticks.size(), c.frames - 1);
        const std::vector<DroneTick> r = drone_ticks(ticks);
        size_t back = 0;  // the release: the drone turns back
        while (back < r.size() && r[back].state != kDroneReturn) ++back;
        ASSERT_LT(back, r.size());
        ASSERT_GT(back, 30u);
        for (size_t k = 0; k < back; ++k) {
            ASSERT_TRUE(r[k].drone) << r[k].t.line;
            EXPECT_EQ(r[k].t.state, boots ? kGrind : kStand) << r[k].t.line;
            EXPECT_FALSE(blasted(r[k].t)) << r[k].t.line;
        }
        EXPECT_EQ(r[back - 1].mines, 1u) << "carried: " << r[back - 1].t.line;
        if (!boots) {
            for (size_t k = back; k < r.size(); ++k) {
                EXPECT_EQ(r[k].mines, 0u) << "gone at once: " << r[k].t.line;
                EXPECT_FALSE(blasted(r[k].t)) << r[k].t.line;
                EXPECT_EQ(r[k].t.state, kStand) << r[k].t.line;
            }
            expect_same_trace(ticks, play(c.frames, c.items));
            for (const DigestPin& p : c.digests) expect_pinned_digests(ticks, {p});
            continue;
        }
        size_t blast = back;  // the first tick without the mine
        while (blast < r.size() && r[blast].mines == 1) ++blast;
        ASSERT_LT(blast, r.size());
        ASSERT_GT(blast, back + 40) << "a long hover after the release";
        const DroneTick& laid = r[back];
        EXPECT_LT(std::hypot(laid.mine_at[0] - laid.at[0], laid.mine_at[1] - laid.at[1]), 0.5f)
            << "let go beside the drone: " << laid.t.line;
        EXPECT_GT(laid.mine_at[2], rest + 2.0f) << "let go high: " << laid.t.line;
        for (size_t k = back; k < blast; ++k) {
            EXPECT_EQ(r[k].mine_state, 1u) << r[k].t.line;
            EXPECT_EQ(r[k].mine_at[0], laid.mine_at[0]) << r[k].t.line;
            EXPECT_EQ(r[k].mine_at[1], laid.mine_at[1]) << r[k].t.line;
            EXPECT_FALSE(blasted(r[k].t)) << r[k].t.line;
            EXPECT_EQ(r[k].t.state, kGrind) << r[k].t.line;
            if (k > back) {
                EXPECT_LE(r[k].mine_at[2], r[k - 1].mine_at[2] + 0.001f) << "sinking: " << r[k].t.line;
            }
            if (k + 10 > blast) {
                EXPECT_NEAR(r[k].mine_at[2], rest, 0.001f) << "hovering 0.7 over the deck: " << r[k].t.line;
            }
        }
        const PlayTraceTick& met = r[blast - 1].t;
        EXPECT_LT(std::hypot(met.pos[0] - laid.mine_at[0], met.pos[1] - laid.mine_at[1]), 1.0f)
            << "he meets it: " << met.line;
        size_t fall = blast;  // the first tick off the rail
        while (fall < r.size() && r[fall].t.state == kGrind) ++fall;
        ASSERT_LT(fall, r.size());
        EXPECT_GT(fall, blast + 30) << "riding on";
        EXPECT_EQ(r[fall].t.state, kFall) << r[fall].t.line;
        for (size_t k = blast; k < r.size(); ++k) {
            EXPECT_EQ(r[k].mines, 0u) << "gone: " << r[k].t.line;
            EXPECT_TRUE(blasted(r[k].t)) << r[k].t.line;
        }
        expect_same_trace(ticks, play(c.frames, c.items));
        for (const DigestPin& p : c.digests) expect_pinned_digests(ticks, {p});
    }
}

// The drone takes the place (block, spawn id) of the escape controller and
// the other units there, and level 16 whole: with each of those it is
// refused, and so is a second level; its rail goes only with it.
TEST(QuelmDemoVazidaDroneFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-drone-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_drone,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_field,
                           &DemoVariant::vazida_arena, &DemoVariant::rarovi_pool});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_drone = true}), std::logic_error);
    // The rail goes only with the drone, and is the level's only grind path.
    DemoVariant rail_alone;
    rail_alone.vazida_drone_rail = true;
    EXPECT_THROW(write_demo_folder(dir / "rail-alone", rail_alone), std::logic_error);
    DemoVariant two_rails = rail_alone;
    two_rails.vazida_drone = true;
    EXPECT_NO_THROW(write_demo_folder(dir / "rail", two_rails));
    two_rails.grind_rail = true;
    EXPECT_THROW(write_demo_folder(dir / "two-rails", two_rails), std::logic_error);
    two_rails.vazida_drone_rail = false;
    EXPECT_NO_THROW(write_demo_folder(dir / "drone-and-rail", two_rails));
}

}  // namespace
}  // namespace qz::engine
