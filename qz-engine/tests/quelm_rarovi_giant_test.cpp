// Level 15's giant pad in the program: quelm on level 15 of the demo folder,
// which holds the giant pad east of the hero's start and the giant robot
// body beside it, hidden until the hero boards. Standing at the pad the
// hero presses Triangle on its message and takes body 2, the giant;
// pressing Triangle again inside the giant he leaves it and is back in his
// own body, the giant hidden again.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/rarovi_giant_play.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoRaroviGiant : RaroviGiantPlay {
    QuelmDemoRaroviGiant() : RaroviGiantPlay("demo-rarovi-giant-", {.rarovi_giant = true}) {}
};

// The pad's segment of a trace line: its state, the giant shown or hidden,
// the hero's body.
struct PadTick {
    PlayTraceTick t;
    bool pad = false;
    unsigned state = 0, body = 0;
    bool shown = false;
};
std::vector<PadTick> pad_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<PadTick>(ticks, [](const std::string& line, PadTick& r) {
        char giant = 0;
        r.pad = scan_after(line, " gpad st ", "%u giant %c body=%u", &r.state, &giant, &r.body);
        r.shown = giant == 'v';
    });
}

constexpr uint64_t kBoardPress = 30, kLeavePress = 120;
constexpr uint32_t kGiantIdleState = 90;

// Triangle at the pad boards the giant: until the press the hero is in his
// own body and the giant hidden; from the press on he is in body 2, the
// giant shown, and his state settles into the giant's idle. Triangle again
// leaves it: body 0, the giant hidden, the hero standing idle where he
// was. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviGiant, TriangleAtThePadBoardsTheGiantAndLeavesIt) {
    constexpr uint64_t kFrames = 181;
    const std::string script = fmt::format("{}:press triangle,{}:press triangle", kBoardPress, kLeavePress);
    const TracedPlayRun run = play(kFrames, script.c_str());
    const std::vector<PadTick> r = pad_ticks(run.ticks);
    ASSERT_GT(r.size(), kLeavePress + 20);
    for (const PadTick& t : r) {
        ASSERT_TRUE(t.pad) << t.t.line;
        EXPECT_EQ(t.state, 2u) << "ready throughout: " << t.t.line;
        EXPECT_EQ(t.t.pos, D::kRaroviGiantHeroSpot) << "the hero stays at the pad: " << t.t.line;
    }
    const auto tick_at = [&](uint64_t tick) -> const PadTick& {
        for (const PadTick& t : r)
            if (t.t.tick == tick) return t;
        ADD_FAILURE() << "no tick " << tick;
        return r.front();
    };
    for (const PadTick& t : r) {
        const bool inside = t.t.tick >= kBoardPress && t.t.tick < kLeavePress;
        EXPECT_EQ(t.body, inside ? 2u : 0u) << t.t.line;
        EXPECT_EQ(t.shown, inside) << "the giant shown only while he is inside: " << t.t.line;
    }
    EXPECT_EQ(tick_at(kBoardPress - 1).t.state, 0u) << tick_at(kBoardPress - 1).t.line;
    EXPECT_NE(tick_at(kBoardPress).t.state, 0u) << "boarding: " << tick_at(kBoardPress).t.line;
    EXPECT_EQ(tick_at(kLeavePress - 1).t.state, kGiantIdleState) << tick_at(kLeavePress - 1).t.line;
    EXPECT_EQ(tick_at(kLeavePress + 1).t.state, 0u) << "on foot again: " << tick_at(kLeavePress + 1).t.line;
    EXPECT_EQ(tick_at(kFrames - 2).t.state, 0u) << tick_at(kFrames - 2).t.line;
    expect_same_trace(run.ticks, play(kFrames, script.c_str()).ticks);
    expect_pinned_digests(run.ticks, {{0, 0xf85b2caa2038edb9}, {60, 0x499efbd2dfd6f675}, {120, 0xe7c9f0ed5062bd12},
                                      {kFrames - 2, 0x22a35b897a24c14f}});
}

// Out of the pad's reach Triangle boards nothing: the hero stays in his own
// body and the giant hidden.
TEST_F(QuelmDemoRaroviGiant, OutOfReachTriangleBoardsNothing) {
    constexpr uint64_t kFrames = 61;
    std::array<float, 3> away = D::kRaroviGiantHeroSpot;
    away[1] -= 3.0f;
    const std::vector<PadTick> r = pad_ticks(traced_play({.data = data,
                                                          .dir = dir,
                                                          .level = 15,
                                                          .hero_at = away,
                                                          .yaw = 0.0f,
                                                          .script = "30:press triangle",
                                                          .frames = kFrames}));
    ASSERT_GT(r.size(), 40u);
    for (const PadTick& t : r) {
        ASSERT_TRUE(t.pad) << t.t.line;
        EXPECT_EQ(t.body, 0u) << t.t.line;
        EXPECT_FALSE(t.shown) << t.t.line;
    }
}

// The pad and the giant take the escape controller's place: never with
// another unit there.
TEST(QuelmDemoRaroviGiantFolder, TakesTheEscapePlaceAlone) {
    const fs::path dir = fresh_dir("demo-rarovi-giant-refusals");
    EXPECT_THROW(write_demo_folder(dir / "pool", {.rarovi_pool = true, .rarovi_giant = true}), std::logic_error);
}

}  // namespace
}  // namespace qz::engine
