// Level 16's ambush arena in the program: quelm on level 16 of the demo
// folder, which holds the arena's cuboid, its four sliding blocks and two
// troopers as its guards. The level start finds the arena's, the blocks'
// and the troopers' routines in the level's program.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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

struct QuelmDemoVazidaArena : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-arena-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_arena = true}); }

    std::vector<PlayTraceTick> play(uint64_t frames, const std::array<float, 3>& at, const char* script) {
        return traced_play({.data = data, .dir = dir, .level = 16, .hero_at = at, .script = script, .frames = frames});
    }
};

// The arena's segment of a trace line: its state, its blocks' offsets and
// the running troopers' states (none: "-").
struct ArenaTick {
    PlayTraceTick t;
    bool arena = false;
    unsigned state = 0;
    std::array<float, 4> blocks{};
    std::vector<unsigned> guards;
};
std::vector<ArenaTick> arena_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<ArenaTick>(ticks, [](const std::string& line, ArenaTick& r) {
        char guards[64] = {};
        r.arena = scan_after(line, " arena st ", "%u blocks %f,%f,%f,%f guards %63s", &r.state, &r.blocks[0],
                             &r.blocks[1], &r.blocks[2], &r.blocks[3], guards);
        for (const char* p = guards; *p != 0 && *p != '-';) {
            char* end = nullptr;
            r.guards.push_back(unsigned(std::strtoul(p, &end, 10)));
            p = *end == ',' ? end + 1 : end;
        }
    });
}

size_t first_tick(const std::vector<ArenaTick>& r, size_t from, unsigned state) {
    for (size_t k = from; k < r.size(); ++k)
        if (r[k].state == state) return k;
    return r.size();
}

// Walking east into the arena's cuboid the hero shuts it: the arena closes
// (state 2) as he crosses the cuboid's west side, its four blocks come down
// from 1.5 to 0 together, and 60 ticks on it wakes its two troopers out of
// hiding (state 1) and the fight begins (state 3). Struck down with the
// wrench, the troopers are removed; 60 ticks after the last is gone the
// arena is done (state 4) and its blocks rise back to 1.5. Left standing,
// the troopers keep it shut. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoVazidaArena, TheHeroEnteringShutsItAndItOpensOnceItsTroopersAreDown) {
    struct Case {
        const char* script;
        uint64_t frames;
        bool strikes;
    };
    constexpr Case kCases[] = {
        {"10-70:stick 0 -127, 130:press square, 150:press square, 170:press square, 190:press square, "
         "210-240:stick 0 -127, 250:press square, 270:press square, 290:press square, 310:press square",
         360, true},
        {"10-70:stick 0 -127", 240, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const std::vector<PlayTraceTick> ticks = play(c.frames, D::kVazidaArenaWalkStart, c.script);
        ASSERT_GE(ticks.size(), c.frames - 1);
        const std::vector<ArenaTick> r = arena_ticks(ticks);
        for (const ArenaTick& t : r) ASSERT_TRUE(t.arena) << t.t.line;
        const size_t shut = first_tick(r, 0, 2);
        ASSERT_LT(shut, r.size()) << "never entered: " << r.back().t.line;
        for (size_t k = 0; k < shut; ++k) {
            EXPECT_EQ(r[k].state, 1u) << r[k].t.line;
            EXPECT_EQ(r[k].blocks, (std::array<float, 4>{1.5f, 1.5f, 1.5f, 1.5f})) << "raised: " << r[k].t.line;
            EXPECT_EQ(r[k].guards, (std::vector<unsigned>{1, 1})) << "hidden: " << r[k].t.line;
        }
        const float west = D::kVazidaArenaCentre[0] - D::kVazidaArenaHalf;
        EXPECT_NEAR(r[shut].t.pos[0], west, 0.2f) << "at the cuboid's side: " << r[shut].t.line;
        const size_t fight = first_tick(r, shut, 3);
        ASSERT_LT(fight, r.size()) << r.back().t.line;
        EXPECT_NEAR(double(fight - shut), 60.0, 1.0) << r[fight].t.line;
        EXPECT_EQ(r[fight].guards.size(), 2u) << r[fight].t.line;
        for (const unsigned g : r[fight].guards) EXPECT_GE(g, 2u) << "woken: " << r[fight].t.line;
        for (size_t k = shut + 1; k < r.size(); ++k) {
            for (size_t b = 1; b < 4; ++b) EXPECT_EQ(r[k].blocks[b], r[k].blocks[0]) << "together: " << r[k].t.line;
            if (r[k].state != 4) {
                EXPECT_LE(r[k].blocks[0], r[k - 1].blocks[0]) << "coming down: " << r[k].t.line;
            }
        }
        EXPECT_EQ(r[fight + 20].blocks[0], 0.0f) << "shut: " << r[fight + 20].t.line;
        if (!c.strikes) {
            EXPECT_EQ(r.back().state, 3u) << r.back().t.line;
            EXPECT_EQ(r.back().blocks[0], 0.0f) << r.back().t.line;
            EXPECT_EQ(r.back().guards.size(), 2u) << r.back().t.line;
            continue;
        }
        size_t down = fight;
        while (down < r.size() && !r[down].guards.empty()) ++down;
        ASSERT_LT(down, r.size()) << "the troopers stand: " << r.back().t.line;
        const size_t open = first_tick(r, fight, 4);
        ASSERT_LT(open, r.size()) << r.back().t.line;
        EXPECT_GT(open, down) << r[open].t.line;
        EXPECT_NEAR(double(open - down), 60.0, 1.0) << "60 ticks with none standing: " << r[open].t.line;
        for (size_t k = down; k < open; ++k) EXPECT_EQ(r[k].blocks[0], 0.0f) << "still shut: " << r[k].t.line;
        for (size_t k = open + 1; k < r.size(); ++k) {
            EXPECT_EQ(r[k].state, 4u) << r[k].t.line;
            EXPECT_GE(r[k].blocks[0], r[k - 1].blocks[0]) << "rising: " << r[k].t.line;
        }
        for (size_t k = r.size() - 10; k < r.size(); ++k) EXPECT_EQ(r[k].blocks[0], 1.5f) << "open: " << r[k].t.line;
        expect_same_trace(ticks, play(c.frames, D::kVazidaArenaWalkStart, c.script));
        expect_pinned_digests(ticks, {{0, 0xbf7611f33687175f}, {120, 0x38b3fb7a3a2a9abe}, {240, 0x0c3b5658e76970eb},
                                      {358, 0xc6c8cf65732fdfc1}});
    }
}

// The arena takes the place (blocks, spawn ids) of the escape controller
// and the other units there, and level 16 whole, and its groups are the
// level's only ones: with each of those it is refused, and so is a second
// level.
TEST(QuelmDemoVazidaArenaFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-arena-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_arena,
                          {&DemoVariant::escape, &DemoVariant::vazida_host, &DemoVariant::vazida_belt,
                           &DemoVariant::rarovi_pool, &DemoVariant::pulse_lights});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_arena = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
