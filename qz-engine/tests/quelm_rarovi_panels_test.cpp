// Level 15's timed panels and their sliding door in the program: quelm on
// level 15 of the demo folder, which holds, beside the shock pool, three
// timed panels in a row on the floor north of the pool's switch and a
// sliding door linked to the first of them. The level start finds the
// panels' and the door's routines in the level's program. Walking east
// over the three panels the hero presses them; pressed within the attempt's
// limit they are solved and the door slides open. Stopping between the
// second and the third for longer than the limit, the attempt runs out: the
// panels reset and the door stays shut.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

constexpr const char* kBriskScript = "10-170:stick 0 -127";
constexpr const char* kSlowScript = "10-150:stick 0 -127,300-380:stick 0 -127";

struct QuelmDemoRaroviPanels : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-rarovi-panels-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.rarovi_pool = true, .rarovi_panels = true}); }

    // A traced run on level 15 from the walk's start, facing east, with the
    // script.
    std::vector<PlayTraceTick> play(uint64_t frames, const char* script) {
        return traced_play({.data = data,
                            .dir = dir,
                            .level = 15,
                            .hero_at = D::kRaroviPanelWalkStart,
                            .script = script,
                            .frames = frames});
    }
};

// The panels' and the door's segments of a trace line.
struct PanelTick {
    PlayTraceTick t;
    bool panels = false, door = false;
    std::vector<unsigned> states;
    int left = 0;
    unsigned pressed = 0, door_state = 0;
    float offset = 0;
};
std::vector<PanelTick> panel_ticks(const std::vector<PlayTraceTick>& ticks) {
    return traced_ticks<PanelTick>(ticks, [](const std::string& line, PanelTick& r) {
        char list[64] = {};
        r.panels = scan_after(line, " tpanels st ", "%63s left %d pressed %u", list, &r.left, &r.pressed);
        if (r.panels) {
            std::stringstream in(list);
            for (std::string s; std::getline(in, s, ',');) r.states.push_back(unsigned(std::stoul(s)));
        }
        r.door = scan_after(line, " sdoor st ", "%u offset %f", &r.door_state, &r.offset);
    });
}

// The first tick (from `from` on) whose segments satisfy `is`.
template <typename Is>
std::optional<size_t> panel_first(const std::vector<PanelTick>& r, size_t from, Is&& is) {
    for (size_t k = from; k < r.size(); ++k)
        if (is(r[k])) return k;
    return std::nullopt;
}

bool all_in(const PanelTick& t, unsigned state) {
    return t.states.size() == 3 && std::ranges::all_of(t.states, [state](unsigned s) { return s == state; });
}

// Walking east over the three panels, the hero presses the first (its
// attempt starts: running, the limit counting down a frame a tick), then
// the second and the third within the limit: from the tick after the third
// press the three are solved (4) and the door, shut until then (closed, at
// offset 0), slides open its full distance and stays open for good. Two
// runs trace alike; the digests are pinned.
TEST_F(QuelmDemoRaroviPanels, PressedInTimeTheyTurnTheDoorOpen) {
    constexpr uint64_t kFrames = 261;
    const std::vector<PlayTraceTick> ticks = play(kFrames, kBriskScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PanelTick> r = panel_ticks(ticks);
    for (const PanelTick& t : r) ASSERT_TRUE(t.panels && t.door && t.states.size() == 3) << t.t.line;
    EXPECT_TRUE(all_in(r[0], 1)) << "idle: " << r[0].t.line;
    const auto start = panel_first(r, 0, [](const PanelTick& t) { return t.states[0] == 2; });
    const auto solved = panel_first(r, 0, [](const PanelTick& t) { return all_in(t, 4); });
    ASSERT_TRUE(start && solved) << r.back().t.line;
    EXPECT_LT(*start, *solved);
    EXPECT_LE(*solved - *start, size_t(D::kRaroviPanelLimit)) << "within the limit";
    for (size_t k = *start; k < *solved; ++k) {
        EXPECT_EQ(r[k].left, D::kRaroviPanelLimit - 1 - int(k - *start)) << "counting down: " << r[k].t.line;
        EXPECT_GE(r[k].pressed, 1u) << r[k].t.line;
    }
    for (size_t k = *solved; k < r.size(); ++k) {
        EXPECT_TRUE(all_in(r[k], 4)) << "solved for good: " << r[k].t.line;
        EXPECT_EQ(r[k].pressed, 3u) << r[k].t.line;
    }
    for (size_t k = 0; k < *solved; ++k) {
        EXPECT_EQ(r[k].door_state, 1u) << "shut: " << r[k].t.line;
        EXPECT_EQ(r[k].offset, 0.0f) << r[k].t.line;
    }
    EXPECT_EQ(r[*solved].door_state, 2u) << "opening as they are solved: " << r[*solved].t.line;
    EXPECT_EQ(r[*solved].offset, 0.0f) << r[*solved].t.line;
    const auto open = panel_first(r, *solved, [](const PanelTick& t) { return t.door_state == 5; });
    ASSERT_TRUE(open) << r.back().t.line;
    for (size_t k = *solved + 1; k < *open; ++k) {
        EXPECT_EQ(r[k].door_state, 2u) << "opening: " << r[k].t.line;
        EXPECT_GT(r[k].offset, r[k - 1].offset) << r[k].t.line;
    }
    for (size_t k = *open; k < r.size(); ++k) {
        EXPECT_EQ(r[k].door_state, 5u) << "open for good: " << r[k].t.line;
        EXPECT_EQ(r[k].offset, D::kRaroviPanelDoorSlide) << r[k].t.line;
    }
    expect_same_trace(ticks, play(kFrames, kBriskScript));
    expect_pinned_digests(ticks, {{0, 0x59ebcbcdf2b887e2}, {60, 0x50cb396be9afa406}, {120, 0xba27add010ceb583},
                                  {180, 0x298169cda1917a81}, {kFrames - 2, 0x96e1c7f3fe0e5ced}});
}

// Stopping after the second panel, the hero waits past the limit: the
// attempt runs out, the three panels reset (3) and are idle again (1) with
// nothing pressed; walking on, his press of the third starts a new attempt,
// which runs out in its turn. The first panel, pressed itself, counts the
// attempt's first frame on the tick of the press; the third is pressed
// after the first has run that tick, and the count starts on the next. The door stays shut throughout. Two runs trace
// alike; the digests are pinned.
TEST_F(QuelmDemoRaroviPanels, TooSlowThePanelsResetAndTheDoorStaysShut) {
    constexpr uint64_t kFrames = 601;
    const std::vector<PlayTraceTick> ticks = play(kFrames, kSlowScript);
    ASSERT_GE(ticks.size(), kFrames - 1);
    const std::vector<PanelTick> r = panel_ticks(ticks);
    for (const PanelTick& t : r) {
        ASSERT_TRUE(t.panels && t.door && t.states.size() == 3) << t.t.line;
        EXPECT_EQ(t.door_state, 1u) << "shut: " << t.t.line;
        EXPECT_EQ(t.offset, 0.0f) << t.t.line;
        for (unsigned s : t.states) EXPECT_NE(s, 4u) << "never solved: " << t.t.line;
    }
    const auto start = panel_first(r, 0, [](const PanelTick& t) { return t.states[0] == 2; });
    ASSERT_TRUE(start) << r.back().t.line;
    const auto reset = panel_first(r, *start, [](const PanelTick& t) { return t.states[0] == 3; });
    ASSERT_TRUE(reset) << r.back().t.line;
    EXPECT_EQ(*reset - *start, size_t(D::kRaroviPanelLimit - 1)) << r[*reset].t.line;
    EXPECT_EQ(r[*reset - 1].pressed, 2u) << "two pressed: " << r[*reset - 1].t.line;
    EXPECT_TRUE(all_in(r[*reset + 1], 1)) << "idle again: " << r[*reset + 1].t.line;
    EXPECT_EQ(r[*reset + 1].pressed, 0u) << r[*reset + 1].t.line;
    const auto again = panel_first(r, *reset, [](const PanelTick& t) { return t.states[0] == 2; });
    ASSERT_TRUE(again) << "the third press starts a new attempt: " << r.back().t.line;
    EXPECT_EQ(r[*again].pressed, 1u) << r[*again].t.line;
    const auto reset2 = panel_first(r, *again, [](const PanelTick& t) { return t.states[0] == 3; });
    ASSERT_TRUE(reset2) << r.back().t.line;
    EXPECT_EQ(*reset2 - *again, size_t(D::kRaroviPanelLimit)) << r[*reset2].t.line;
    expect_same_trace(ticks, play(kFrames, kSlowScript));
    expect_pinned_digests(ticks, {{0, 0x59ebcbcdf2b887e2}, {120, 0xba27add010ceb583}, {240, 0xf431f8d583d3ae1b},
                                  {360, 0xe7fb62a652cd5bb6}, {480, 0xc30e614d0bb4db01}, {kFrames - 2, 0x0724b46c466c4931}});
}

// The panels come only with the pool, and not with the barrier.
TEST(QuelmDemoRaroviPanelsFolder, NeedThePoolWithoutTheBarrier) {
    const fs::path dir = fresh_dir("demo-rarovi-panels-refusals");
    EXPECT_THROW(write_demo_folder(dir / "alone", {.rarovi_panels = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "fields", {.rarovi_pool = true, .rarovi_fields = true, .rarovi_panels = true}),
                 std::logic_error);
}

}  // namespace
}  // namespace qz::engine
