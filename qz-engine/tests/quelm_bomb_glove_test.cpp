// The bomb glove in the program: quelm on the demo folder whose bomb glove
// names a model and whose classes hold the bomb, the hero given the glove
// and standing west of the crate, facing it. A press of circle throws a
// bomb; the play trace shows it fly, blow up and take the crate with it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/given_item_run.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct BombGloveTick {
    PlayTraceTick tick;
    int crates = -1;
    int bombs = 0;
    int state = -1;  // the first bomb's state, -1 without one
    int fuse = 0;
    std::array<float, 3> aim{};
    std::array<float, 3> at{};
    float shake = 0.0f;
    float blast = -1.0f;  // the blast's radius, -1 without one
    unsigned hero_state = 0;
    std::array<float, 3> hero{};
};

std::vector<BombGloveTick> bomb_glove_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<BombGloveTick> out;
    for (const PlayTraceTick& t : ticks) {
        BombGloveTick b{t};
        std::sscanf(t.line.c_str(), "tick %*d: state %x pos [%f, %f, %f]", &b.hero_state, &b.hero[0], &b.hero[1],
                    &b.hero[2]);
        const size_t c = t.line.find(" crates ");
        if (c != std::string::npos) std::sscanf(t.line.c_str() + c, " crates %d", &b.crates);
        const size_t bo = t.line.find(" bomb ");
        if (bo != std::string::npos)
            std::sscanf(t.line.c_str() + bo, " bomb %d at [%f, %f, %f] st %d fuse %d aim [%f, %f, %f]", &b.bombs,
                        &b.at[0], &b.at[1], &b.at[2], &b.state, &b.fuse, &b.aim[0], &b.aim[1], &b.aim[2]);
        const size_t bl = t.line.find(" blast r ");
        if (bl != std::string::npos) std::sscanf(t.line.c_str() + bl, " blast r %f", &b.blast);
        const size_t sh = t.line.find("| shake ");
        if (sh != std::string::npos) std::sscanf(t.line.c_str() + sh, "| shake %f", &b.shake);
        out.push_back(b);
    }
    return out;
}

struct QuelmDemoBombGlove : GivenItemTest {
    QuelmDemoBombGlove() : GivenItemTest("demo-bomb-glove-", {.bomb_glove = true}) {}

    std::vector<BombGloveTick> run(uint64_t frames, const std::string& script) {
        return bomb_glove_ticks(run_given_item_facing(data, dir, D::kBombGloveItem, frames, script, D::kCrateSpot, 10.0f));
    }
};

// The hero stands ten units west of the crate, facing it, the glove in
// hand: the held bomb waits in his hand. Circle pressed from tick 60 to 64
// throws it: it flies east along its arc, its fuse counting down, lands on
// the crate and blows up, the camera shaking, and the crate breaks under
// its hit; a new bomb is in his hand. The digests are pinned.
TEST_F(QuelmDemoBombGlove, AThrowEndsInAnExplosionThatRemovesTheCrate) {
    const std::vector<BombGloveTick> ticks = run(240, "60-64:press circle");
    ASSERT_GT(ticks.size(), 230u);
    size_t thrown = 0, blast = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        if (thrown == 0 && ticks[k].state == 1) thrown = k;
        if (thrown != 0 && blast == 0 && ticks[k].state != 1) blast = k;
    }
    ASSERT_GT(thrown, 60u);
    ASSERT_LT(thrown, 100u) << "thrown soon after the press";
    ASSERT_GT(blast, thrown + 20) << "it flies for a while";
    const int crates = ticks[thrown].crates;
    ASSERT_GE(crates, 1);
    // From the glove's first bomb on, one bomb, held.
    size_t held = 1;
    while (held < thrown && ticks[held].bombs == 0) ++held;
    ASSERT_LT(held, 30u);
    for (size_t k = held; k < thrown; ++k) {
        EXPECT_EQ(ticks[k].bombs, 1) << "one bomb, held: " << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].state, 0) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].crates, crates);
        // The held bomb aims: its arc's landing, on the floor. (The hero
        // stands exactly on the floor's plane, so the segment from him to
        // the hand meets the floor at his feet.) The glove gives it its throw from
        // its second tick in hand.
        if (k >= held + 2) {
            EXPECT_EQ(ticks[k].aim[2], D::kCrateSpot[2]) << "aims at the floor: " << ticks[k].tick.line;
        }
    }
    EXPECT_EQ(ticks[thrown].fuse, 300) << ticks[thrown].tick.line;
    for (size_t k = thrown + 1; k < blast; ++k) {
        EXPECT_EQ(ticks[k].fuse, ticks[k - 1].fuse - 1) << ticks[k].tick.line;
        EXPECT_GT(ticks[k].at[0], ticks[k - 1].at[0]) << "on east: " << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].crates, crates) << ticks[k].tick.line;
        EXPECT_EQ(ticks[k].shake, 0.0f);
    }
    EXPECT_NEAR(ticks[blast - 1].at[0], D::kCrateSpot[0], 1.0f) << "at the crate: " << ticks[blast - 1].tick.line;
    // The crate takes the blast's hit and breaks on its own update after it.
    size_t broken = blast;
    while (broken < ticks.size() && ticks[broken].crates == crates) ++broken;
    ASSERT_LE(broken, blast + 3) << "the crate breaks: " << ticks[blast].tick.line;
    EXPECT_EQ(ticks[broken].crates, crates - 1) << ticks[broken].tick.line;
    EXPECT_NE(ticks[blast].shake, 0.0f) << "the camera shakes: " << ticks[blast].tick.line;
    EXPECT_EQ(ticks.back().crates, crates - 1);
    EXPECT_EQ(ticks.back().state, 0) << "a new bomb in hand: " << ticks.back().tick.line;
    // The blast hits for sixteen ticks from the one it goes off on, its
    // ring growing by 2/15 a tick from 0.5 to 2.5 (the glove has no
    // upgrade). The trace shows the ring it has grown to after each tick
    // (the radius of its next hit): 0.5 + 2/15 after the first, 2.5 after
    // the fifteenth; the sixteenth hits at 2.5 and the bomb goes.
    size_t first_blast = 0;
    while (first_blast < ticks.size() && ticks[first_blast].blast < 0.0f) ++first_blast;
    ASSERT_LT(first_blast + 15, ticks.size()) << "the blast shows";
    EXPECT_GE(first_blast, blast) << ticks[first_blast].tick.line;
    EXPECT_LE(first_blast, blast + 1) << ticks[first_blast].tick.line;
    for (size_t k = 0; k < 15; ++k)
        EXPECT_NEAR(ticks[first_blast + k].blast, 0.5f + 2.0f * float(k + 1) / 15.0f, 1e-4f)
            << ticks[first_blast + k].tick.line;
    EXPECT_EQ(ticks[first_blast + 14].blast, 2.5f);
    for (size_t k = first_blast + 15; k < ticks.size(); ++k) EXPECT_LT(ticks[k].blast, 0.0f) << ticks[k].tick.line;
    expect_pinned_digests(
        ticks, {{0, 0xc7e8a56e11779128}, {60, 0xbfba3e436f08573d}, {120, 0xdf9fce5447624b8c}, {239, 0xc1457279c37cfb10}});
}

// After the throw the hero is his own again: circle from tick 60 to 64 puts
// him in the glove throw (state 0x23), which he leaves on the throw
// sequence's frame 21, some fifteen ticks later; from tick 120 the stick
// walks him away, out of the throw, more than two units in 80 ticks.
TEST_F(QuelmDemoBombGlove, AfterTheThrowTheHeroWalksAgain) {
    const std::vector<BombGloveTick> ticks = run(240, "60-64:press circle, 120-200:stick 0 -127");
    ASSERT_GT(ticks.size(), 230u);
    size_t throwing = 0;
    while (throwing < ticks.size() && ticks[throwing].hero_state != 0x23) ++throwing;
    ASSERT_GT(throwing, 59u);
    ASSERT_LT(throwing, 70u) << "the press throws";
    size_t done = throwing;
    while (done < ticks.size() && ticks[done].hero_state == 0x23) ++done;
    ASSERT_LT(done, ticks.size()) << "he leaves the throw: " << ticks.back().tick.line;
    EXPECT_GE(done, throwing + 10) << ticks[done].tick.line;
    EXPECT_LE(done, throwing + 25) << ticks[done].tick.line;
    EXPECT_EQ(ticks[done].hero_state, 0u) << "back to standing: " << ticks[done].tick.line;
    for (size_t k = done; k < ticks.size(); ++k)
        ASSERT_NE(ticks[k].hero_state, 0x23u) << "one throw: " << ticks[k].tick.line;
    const BombGloveTick& before = ticks[118];
    const BombGloveTick& after = ticks[200];
    const float walked = std::hypot(after.hero[0] - before.hero[0], after.hero[1] - before.hero[1]);
    EXPECT_GT(walked, 2.0f) << before.tick.line << "\n" << after.tick.line;
}

}  // namespace
}  // namespace qz::engine
