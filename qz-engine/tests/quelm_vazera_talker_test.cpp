// The level-2 talker in the program: quelm on the demo folder that holds
// the talking character (class 788). The hero walks east into its trigger
// cuboid and stops there: from that tick on its two meters are sent to the
// event log every tick (two entries each: a value and a record) while the
// countdown runs; when it has run out the meters are hidden (two entries),
// the character stands at the meeting point facing along its first row and
// the hero is placed in front of it, facing it. The box is spent for good.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct TalkerTraced {
    std::array<float, 3> at{};
    float yaw = 0;
    uint32_t state = 0, box = 0;
    uint64_t log = 0;
    int64_t last = 0;
};
std::optional<TalkerTraced> talker_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" talker at ");
    if (at == std::string::npos) return std::nullopt;
    TalkerTraced v;
    unsigned long long log = 0;
    long long last = 0;
    if (std::sscanf(t.line.c_str() + at, " talker at [%f, %f, %f] yaw %f st %u box %u log %llu last %lld", &v.at[0],
                    &v.at[1], &v.at[2], &v.yaw, &v.state, &v.box, &log, &last) != 8)
        return std::nullopt;
    v.log = log;
    v.last = last;
    return v;
}

bool in_talker_box(const std::array<float, 3>& p, const std::array<float, 3>& centre) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(p[i] - centre[i]) > 2.0f) return false;
    return true;
}

constexpr uint64_t kTalkerFrames = 160;
// The meeting asks for a FadeToBlack of 16 frames, which holds the game tick
// for 16 fixed steps: the run takes that many frames more for its ticks.
constexpr uint64_t kTalkerFadeHold = 16;

std::vector<PlayTraceTick> play_talker(const std::string& name, const std::string& script,
                                       const DemoVariant& variant = {.vazera_talker = true},
                                       uint64_t frames = kTalkerFrames) {
    const fs::path dir = fresh_dir(name);
    const fs::path data = dir / "data";
    write_demo_folder(data, variant);
    TracedPlayRun whole = traced_play_whole(
        {.data = data, .dir = dir, .script = script, .frames = frames + kTalkerFadeHold, .untraced = 1 + kTalkerFadeHold});
    const ProgramRun& run = whole.run;
    EXPECT_NE(run.out.find("FadeToBlack(16) after gameplay tick "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("scene: FadeToBlack(16) done: the tick resumes\n"), std::string::npos) << run.out;
    return std::move(whole.ticks);
}

struct TalkerPin {
    size_t tick;
    uint64_t digest;
};

float talker_yaw_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" yaw ");
    return at == std::string::npos ? 99.0f : std::strtof(t.line.c_str() + at + 5, nullptr);
}

std::string ckpt_of(const PlayTraceTick& t) {
    const size_t at = t.line.find(" ckpt ");
    return at == std::string::npos ? std::string() : t.line.substr(at, t.line.find(" spin ", at) - at);
}

// The hero walks east into the trigger cuboid and stops inside it. The
// character waits (box 0) while he is outside; the tick he is inside the
// box shows the meters twice (the step in, then the shown box's step: eight
// entries), each tick after re-sends them (four entries) while the
// countdown runs; the tick it has run out hides them (two entries, the
// newest of kind 2), puts the character at the meeting point facing +y and
// places the hero kVazeraTalkerMeetingGap ahead of it, facing it (-y).
// From then on the box is spent: he stays where he was placed and no
// meter is sent again. No conversation is held, so the restart
// point stays as it was (this folder's talker has no talk slot). The
// digests are pinned.
TEST(QuelmDemoVazeraTalker, TheHeroInItsBoxSeesTheMetersAndMeetsTheCharacter) {
    const std::vector<PlayTraceTick> ticks = play_talker("demo-vazera-talker", "10-84:stick 0 -127");
    ASSERT_GT(ticks.size(), kTalkerFrames - 10);
    std::vector<TalkerTraced> seen;
    for (const PlayTraceTick& t : ticks) {
        const std::optional<TalkerTraced> v = talker_of(t);
        ASSERT_TRUE(v) << t.line;
        seen.push_back(*v);
    }
    size_t k = 0;
    for (; k < seen.size() && seen[k].box == 0; ++k) {
        EXPECT_EQ(seen[k].state, 1u) << ticks[k].line;
        // A tick tests the hero's place as the tick before left it.
        if (k > 0) {
            EXPECT_FALSE(in_talker_box(ticks[k - 1].pos, D::kVazeraTalkerBox)) << "waits while he is outside: " << ticks[k].line;
        }
    }
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, seen.size()) << "never in the box: " << ticks.back().line;
    const size_t entered = k;
    EXPECT_TRUE(in_talker_box(ticks[entered - 1].pos, D::kVazeraTalkerBox)) << ticks[entered - 1].line;
    EXPECT_EQ(seen[entered].box, 1u) << ticks[entered].line;
    EXPECT_EQ(seen[entered].log - seen[entered - 1].log, 8u) << "shown twice on stepping in: " << ticks[entered].line;
    for (k = entered + 1; k < seen.size() && seen[k].box == 1; ++k) {
        EXPECT_EQ(seen[k].log - seen[k - 1].log, 4u) << "re-sent: " << ticks[k].line;
        EXPECT_EQ(seen[k].last, 0) << ticks[k].line;
        EXPECT_TRUE(in_talker_box(ticks[k - 1].pos, D::kVazeraTalkerBox)) << ticks[k - 1].line;
    }
    ASSERT_LT(k, seen.size());
    // The countdown's ticks: the step in and one a count down to 2.
    EXPECT_EQ(k - entered, size_t(D::kVazeraTalkerCountdown - 1)) << ticks[k].line;
    const size_t met = k;
    EXPECT_EQ(seen[met].box, 2u) << ticks[met].line;
    EXPECT_EQ(seen[met].log - seen[met - 1].log, 2u) << "hidden: " << ticks[met].line;
    EXPECT_EQ(seen[met].last, 2) << ticks[met].line;
    const auto& m = D::kVazeraTalkerMeeting;
    const float half_pi = 1.5707964f;
    for (k = met; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].box, 2u) << "spent: " << ticks[k].line;
        // No meter is sent again (a bolt picked up writes one entry of its own).
        if (k > met) {
            EXPECT_LE(seen[k].log - seen[k - 1].log, 1u) << "no meters: " << ticks[k].line;
        }
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(seen[k].at[i], m[i], 1e-3f) << ticks[k].line;
        EXPECT_NEAR(seen[k].yaw, half_pi, 1e-4f) << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[0], m[0], 1e-3f) << "placed: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[1], m[1] + D::kVazeraTalkerMeetingGap, 1e-3f) << "placed: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[2], m[2], 1e-3f) << "placed: " << ticks[k].line;
        EXPECT_NEAR(talker_yaw_of(ticks[k]), -half_pi, 1e-4f) << "facing it: " << ticks[k].line;
        EXPECT_EQ(ckpt_of(ticks[k]), ckpt_of(ticks[0])) << "no conversation, no restart point: " << ticks[k].line;
    }
    for (const TalkerPin& p : std::initializer_list<TalkerPin>{{60, 0xf7ad0d27ab399d4e}, {90, 0xe7024b4feaea318a}, {150, 0xe6c9a06e7b8e3383}}) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

// With the talker's conversation in its talk slot: the meeting moves the
// script to its last line, which runs by itself (the hero stands in reach,
// facing it) and, showing no message, ends the conversation the same tick.
// That tick the restart point appears, at the hero's place in the box as
// the tick before left it (he is placed at the meeting point after), and
// the character is gone from the level for good; before it there was no
// restart point. The digests are pinned.
TEST(QuelmDemoVazeraTalker, TheConversationRunsToItsEndAndMovesTheRestartPoint) {
    const std::vector<PlayTraceTick> ticks = play_talker("demo-vazera-talker-talk", "10-84:stick 0 -127",
                                                         {.vazera_talker = true, .talker_conversation = true});
    ASSERT_GT(ticks.size(), kTalkerFrames - 10);
    size_t k = 0;
    for (; k < ticks.size() && talker_of(ticks[k]); ++k) {
        EXPECT_EQ(talker_of(ticks[k])->state, 1u) << ticks[k].line;
        EXPECT_EQ(ckpt_of(ticks[k]), std::string(" ckpt -")) << "no restart point before the end: " << ticks[k].line;
    }
    ASSERT_GT(k, 1u);
    ASSERT_LT(k, ticks.size()) << "the conversation never ended: " << ticks.back().line;
    const size_t ended = k;
    EXPECT_EQ(talker_of(ticks[ended - 1])->box, 1u) << "it ends at the meeting: " << ticks[ended - 1].line;
    EXPECT_EQ(trace_running_mobys(ticks[ended]) + 1, trace_running_mobys(ticks[ended - 1]))
        << "the character goes: " << ticks[ended].line;
    const auto& before = ticks[ended - 1].pos;
    const std::string restart = fmt::format(" ckpt [{:.3f}, {:.3f}, {:.3f}]", before[0], before[1], before[2]);
    const auto& m = D::kVazeraTalkerMeeting;
    for (k = ended; k < ticks.size(); ++k) {
        EXPECT_FALSE(talker_of(ticks[k])) << "gone for good: " << ticks[k].line;
        EXPECT_EQ(ckpt_of(ticks[k]), restart) << "the restart point stays: " << ticks[k].line;
        EXPECT_NEAR(ticks[k].pos[1], m[1] + D::kVazeraTalkerMeetingGap, 1e-3f) << "placed: " << ticks[k].line;
    }
    for (const TalkerPin& p : std::initializer_list<TalkerPin>{{60, 0x665201371f0ce669}, {88, 0x95ea382dc99212a5}, {150, 0x29895c32003de334}}) {
        ASSERT_LT(p.tick, ticks.size());
        EXPECT_EQ(ticks[p.tick].digest, p.digest) << fmt::format("tick {} digest {:#018x}", p.tick, ticks[p.tick].digest);
    }
}

}  // namespace
}  // namespace qz::engine
