// Level 11's combat ship in the program: quelm on level 11 of the demo
// folder, which holds the ship east of the hero's start. The level start
// finds its routine in the level's program. The hero walks up to the ship
// and presses Triangle: owning item 7 he is taken aboard once the screen has
// faded out (his state 0x32); without the item the ship
// stays parked and he stays on foot.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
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

// The walk east to the ship (the stick forward for 71 ticks, which leaves
// the hero touching it) and Triangle pressed at tick 90.
constexpr const char* kDadurudeWalkAndPress = "0-70:stick 0 -127, 90-91:press triangle";
constexpr uint64_t kDadurudePress = 90;

struct QuelmDemoDadurudeShip : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dadurude-ship-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.dadurude_ship = true}); }

    // A traced run on level 11 with the walk and Triangle, the ship's item
    // given with `item`, the mobys dumped at tick `dump`.
    ProgramRun run(uint64_t frames, bool item, uint64_t dump) {
        std::map<std::string, std::string> more = {{"QZ_MOBY_DUMP_AT", std::to_string(dump)},
                                                   {"QZ_MOBY_DUMP_RADIUS", "500"}};
        if (item) {
            more.emplace("QZ_GIVE_ITEMS", std::to_string(D::kDadurudeShipItem));
            more.emplace("QZ_GIVE_ITEMS_EQUIP", "0");
        }
        return traced_play_run(
            {.data = data, .dir = dir, .level = 11, .script = kDadurudeWalkAndPress, .frames = frames, .more = more});
    }
};

// The ship's state as a dump of the level shows it.
std::optional<unsigned> dadurude_ship_dumped(const std::string& out) {
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        unsigned long long row = 0;
        unsigned c = 0, state = 0;
        if (std::sscanf(out.c_str() + at, "dump:   moby %llu class %u state %x", &row, &c, &state) == 3 &&
            c == D::kDadurudeShipClass)
            return state;
    }
    return std::nullopt;
}

float dadurude_fade(const PlayTraceTick& t) {
    float f = -1.0f;
    scan_after(t.line, "| fade ", "%f", &f);
    return f;
}

// The same walk and Triangle: with item 7 the fade climbs from the press on
// and once the screen is black the hero is aboard (state 0x32 from then on);
// the ship, which has no targets, ends its mission at once (state 8) and
// keeps him aboard for the end's 180 ticks. Without it the ship stays parked
// (state 1), the screen clear and the hero on foot beside it. Two runs
// trace alike; the digests are pinned.
TEST_F(QuelmDemoDadurudeShip, TriangleBoardsItOnlyWithItsItem) {
    constexpr uint64_t kFrames = 151, kDump = 140;
    const ProgramRun with = run(kFrames, true, kDump);
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(with.out);
    ASSERT_GE(ticks.size(), kFrames - 1) << with.err;
    EXPECT_GT(ticks[kDadurudePress].pos[0], D::kHeroStart[0] + 2.0f) << "walked east: " << ticks[kDadurudePress].line;
    size_t aboard = 0;
    while (aboard < ticks.size() && ticks[aboard].state != D::kDadurudeShipMountedState) ++aboard;
    ASSERT_LT(aboard, ticks.size()) << ticks.back().line;
    EXPECT_GE(aboard, kDadurudePress + 10) << "not before the fade: " << ticks[aboard].line;
    EXPECT_LE(aboard, kDadurudePress + 40) << ticks[aboard].line;
    for (size_t k = 0; k <= kDadurudePress; ++k) EXPECT_EQ(dadurude_fade(ticks[k]), 0.0f) << ticks[k].line;
    EXPECT_GT(dadurude_fade(ticks[aboard - 1]), 0.0f) << ticks[aboard - 1].line;
    for (size_t k = aboard; k < ticks.size(); ++k) EXPECT_EQ(ticks[k].state, D::kDadurudeShipMountedState) << ticks[k].line;
    EXPECT_EQ(dadurude_ship_dumped(with.out), std::optional<unsigned>(8u)) << "no targets: its mission over at once";

    const ProgramRun without = run(kFrames, false, kDump);
    const std::vector<PlayTraceTick> on_foot = play_trace_ticks(without.out);
    ASSERT_GE(on_foot.size(), kFrames - 1) << without.err;
    EXPECT_GT(on_foot[kDadurudePress].pos[0], D::kHeroStart[0] + 2.0f) << on_foot[kDadurudePress].line;
    for (const PlayTraceTick& t : on_foot) {
        EXPECT_NE(t.state, D::kDadurudeShipMountedState) << t.line;
        EXPECT_EQ(dadurude_fade(t), 0.0f) << t.line;
    }
    EXPECT_EQ(dadurude_ship_dumped(without.out), std::optional<unsigned>(1u)) << "parked";

    expect_same_trace(ticks, play_trace_ticks(run(kFrames, true, kDump).out));
    expect_same_trace(on_foot, play_trace_ticks(run(kFrames, false, kDump).out));
    expect_pinned_digests(ticks, {{0, 0x09d5d968a7fd6b05},
                                  {60, 0xa54f49f0d11767e1},
                                  {kDadurudePress, 0x74075a89dffce655},
                                  {120, 0x407c5116681aa86b},
                                  {kFrames - 2, 0xdd9aeca176bc220d}});
    expect_pinned_digests(on_foot, {{0, 0xa7d9d6eec7713131},
                                    {60, 0x5351a4babca49f13},
                                    {kDadurudePress, 0x665422089bc25650},
                                    {120, 0x4f90fceead9ed015},
                                    {kFrames - 2, 0x85b0813221331fa1}});
}

// The ship takes the place (block, spawn id) of the escape controller and
// the other units there, and level 11 whole: with each of those it is
// refused, and so is a second level beside it.
TEST(QuelmDemoDadurudeShipFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dadurude-ship-refusals");
    expect_refused_beside(dir, &DemoVariant::dadurude_ship,
                          {&DemoVariant::escape, &DemoVariant::dadurude_thrower, &DemoVariant::zidedi_ship});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dadurude_ship = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
