// The PDA in the program: quelm on the demo folder whose PDA names a model,
// the hero given it, holds it in his hand, and a circle press opens it: he
// goes into the cut-scene hold (state 0x64) until the scene it asks for is
// served.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/scene_steps.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoPda : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-pda-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    ProgramRun run;

    void SetUp() override { write_demo_folder(data, {.pda_model = true, .pda_scene = scene_in_level()}); }
    virtual bool scene_in_level() const { return false; }

    std::vector<PlayTraceTick> play(uint64_t frames, const std::string& script) {
        TracedPlayRun r = traced_play_whole({.data = data,
                                             .dir = dir,
                                             .script = script,
                                             .frames = frames,
                                             .more = {{"QZ_GIVE_ITEMS", std::to_string(D::kPdaItem)}}});
        run = std::move(r.run);
        return std::move(r.ticks);
    }
};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A press on tick 60 opens the PDA within a few ticks: he goes into the
// cut-scene hold and the opening asks for the PDA's scene (the all-zero
// scene request). The demo level has no scene lump, so before the next tick
// the scene is found missing and he is handed back; while the press stays in
// the newest eight pad-history entries the PDA opens again in that same tick,
// so he is held for eight ticks, one failed load each, then stays out with
// the PDA in hand. The digests are pinned.
TEST_F(QuelmDemoPda, APressOpensItAndTheMissingSceneHandsTheHeroBack) {
    const std::vector<PlayTraceTick> ticks = play(150, "60:press circle");
    ASSERT_GT(ticks.size(), 140u);
    std::string states;
    std::vector<size_t> held;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].state == 0x64) held.push_back(k);
        if (k >= 58 && k < 72) states += fmt::format(" {}:{:#x}", k, ticks[k].state);
        if (held.empty() && k > 1) {
            EXPECT_EQ(trace_hand_item(ticks[k].line), D::kPdaItem) << "in his hand: " << ticks[k].line;
        }
    }
    ASSERT_FALSE(held.empty()) << states;
    const size_t first = held.front();
    EXPECT_GE(first, 60u) << states;
    EXPECT_LT(first, 64u) << states;
    std::vector<size_t> eight;
    for (size_t k = first; k < first + 8; ++k) eight.push_back(k);
    EXPECT_EQ(held, eight) << states;
    EXPECT_EQ(ticks[first + 8].state, 0u) << states;
    EXPECT_EQ(trace_hand_item(ticks.back().line), D::kPdaItem) << ticks.back().line;
    // One scene request and one failed load per tick held.
    EXPECT_EQ(count_of(run.err, "scene: scene 0 not loaded: "), held.size()) << run.err;
    EXPECT_EQ(count_of(run.err, "levels/01/scene/00_ntsc.bin"), held.size()) << run.err;
    expect_pinned_digests(
        ticks, {{0, 0xb24625639c3b5c0a}, {60, 0x72750d7b493b1459}, {100, 0x5aa268bcf1af95b9}, {149, 0xda835aa8484474a5}});
}

struct QuelmDemoPdaScene : QuelmDemoPda {
    bool scene_in_level() const override { return true; }
};

// With the PDA's scene in the level the opening plays it: the scene starts
// before the tick after the opening, he stays in the cut-scene hold while it
// runs through its fades and its kPdaSceneTicks ticks, and the scene's end
// hands him back (state 0) on the tick after it, the PDA in hand.
TEST_F(QuelmDemoPdaScene, ThePdasScenePlaysAndHandsTheHeroBackAtItsEnd) {
    const std::vector<PlayTraceTick> ticks = play(150, "60:press circle");
    ASSERT_GT(ticks.size(), 140u);
    std::vector<size_t> held;
    for (size_t k = 1; k < ticks.size(); ++k)
        if (ticks[k].state == 0x64) held.push_back(k);
    ASSERT_FALSE(held.empty());
    const size_t first = held.front(), last = held.back();
    EXPECT_GE(first, 60u);
    EXPECT_LT(first, 64u);
    // Held without a break from the opening to the scene's end.
    EXPECT_EQ(held.size(), last - first + 1);
    EXPECT_EQ(count_of(run.out, "DialogStreamStart(0) after gameplay tick"), 1u) << run.out;
    EXPECT_NE(run.out.find(fmt::format("(a class): {} ticks, 1 chunks, actors [], cuts []", D::kPdaSceneTicks)),
              std::string::npos)
        << run.out;
    EXPECT_EQ(count_of(run.out, "scene: ended after "), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, "scene: control returns to gameplay at frame "), 1u) << run.out;
    EXPECT_EQ(count_of(run.err, "not loaded"), 0u) << run.err;
    // The scene player is stepped once a fixed step from the step after the
    // opening's tick until it reports the scene finished; the step after
    // that ends the scene, and the tick of that step sets the hero's state.
    EXPECT_EQ(held.size(), test_support::scene_player_steps(D::kPdaSceneTicks) + 1) << "held from " << first << " to " << last;
    EXPECT_EQ(ticks[last + 1].state, 0u) << ticks[last + 1].line;
    EXPECT_EQ(trace_hand_item(ticks.back().line), D::kPdaItem) << ticks.back().line;
    EXPECT_EQ(ticks.back().state, 0u) << ticks.back().line;
    expect_pinned_digests(ticks, {{60, 0x72750d7b493b1459},
                                  {90, 0xa755b7b8237b25d0},
                                  {last + 1, 0x17e7f14e9d0111d0},
                                  {149, 0x768aafe86d699bca}});
}

}  // namespace
}  // namespace qz::engine
