// Level 16's zuvovuzaz host in the program: quelm on level 16 of the demo
// folder, which holds the host east of the hero's way with its script in
// the level's talk tables. The level start finds the host's routine in the
// level's program. Talked to twice, the host comes to its script's entry 4
// and hands the hero item 31. (While the hero's body changes after that,
// the game's ticks pause for some frames: a run traces fewer ticks than
// it has frames.)
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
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

constexpr const char* kHostTwoTalks = "20-21:press triangle, 80-81:press triangle";

struct QuelmDemoVazidaHost : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-vazida-host-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.vazida_host = true}); }

    // A traced run on level 16, the hero facing the host, with the script.
    // (The trace misses the ticks the body change holds.)
    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 16,
                            .hero_at = D::kVazidaHostTalkSpot,
                            .script = script,
                            .frames = frames,
                            .untraced = frames});
    }
};

// The host's segment of a trace line.
struct HostTick {
    PlayTraceTick t;
    bool host = false;
    unsigned state = 0, item = 0;
};
std::vector<HostTick> host_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<HostTick>(ticks, [](const std::string& line, HostTick& r) {
        r.host = scan_after(line, " host st ", "%u item31 %u", &r.state, &r.item);
    });
}

// The host waits (state 1) in front of the hero, who owns no item 31.
// Talked to (Triangle), it takes the talk (2) and is back to waiting the
// next tick: its step was entry 0, which leads on to entry 4. Talked to a
// second time, at entry 4, it takes the talk, asks for its sequence (4)
// the next tick and, the sequence being over, grants item 31 on the tick
// after. The sequence's movie holds the play script's clock where it was,
// so the script's first press does not come again after it: the host waits
// from then on, the item owned.
// Talked to once only, it never grants it. Two runs trace alike; the
// digests are pinned.
TEST_F(QuelmDemoVazidaHost, TalkedToAtItsFourthEntryItGrantsItem31) {
    constexpr uint64_t kFrames = 121;
    struct Case {
        const char* script;
        bool grants;
    };
    constexpr Case kCases[] = {{"20-21:press triangle, 80-81:press triangle", true}, {"20-21:press triangle", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        const std::vector<PlayTraceTick> ticks = play(kFrames, c.script);
        ASSERT_GE(ticks.size(), 101u);
        const std::vector<HostTick> r = host_ticks(ticks);
        for (const HostTick& t : r) ASSERT_TRUE(t.host) << t.t.line;
        const auto expected = [&c](size_t k) -> std::pair<unsigned, unsigned> {
            if (k == 20 || (c.grants && k == 80)) return {2, 0};
            if (c.grants && k == 81) return {4, 0};
            return {1, c.grants && k > 81 ? 1u : 0u};
        };
        for (size_t k = 0; k <= 100; ++k) {
            EXPECT_EQ(r[k].state, expected(k).first) << r[k].t.line;
            EXPECT_EQ(r[k].item, expected(k).second) << r[k].t.line;
        }
        if (!c.grants) continue;
        expect_same_trace(ticks, play(kFrames, c.script));
        expect_pinned_digests(ticks, {{0, 0xcf15213ade6daf3f}, {40, 0xd98e0b7fb7033921}, {80, 0x9abb27651b441858},
                                      {100, 0x83119f697b719190}});
    }
}

// The host takes the place (block, spawn id) of the escape controller and
// the other units there, and level 16 whole: with each of those it is
// refused, and so is a second level.
TEST(QuelmDemoVazidaHostFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-vazida-host-refusals");
    expect_refused_beside(dir, &DemoVariant::vazida_host,
                          {&DemoVariant::escape, &DemoVariant::rarovi_guards, &DemoVariant::rarovi_pool,
                           &DemoVariant::dedaza_logger});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .vazida_host = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
