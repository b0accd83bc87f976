// The flame thrower in the program: quelm on the demo folder whose flame
// thrower names a model, the hero given it. The play trace shows it in his
// hand, ready, then firing while circle is held (its flame slots filling and
// its light on), burning on for the press's last ticks and back to ready
// after the release, the slots burning out and the light fading away; its
// flames and smoke reach the particles while it fires.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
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

// The hand and flame fields of a trace line.
struct FlameTraceTick {
    PlayTraceTick tick;
    uint32_t hand = 0;
    std::optional<std::array<long long, 6>> flame;  // mode, moby, slots, light, ammo, shots
    long long particles = -1, effects = -1;          // live particles, the hero's effect requests
};

std::vector<FlameTraceTick> flame_trace_ticks(const std::vector<PlayTraceTick>& traced) {
    std::vector<FlameTraceTick> ticks;
    for (const PlayTraceTick& t : traced) {
        FlameTraceTick f{t};
        f.hand = trace_hand_item(t.line);
        const size_t at = t.line.find(" flame mode ");
        std::array<long long, 6> v{};
        if (at != std::string::npos &&
            std::sscanf(t.line.c_str() + at, " flame mode %lld moby %lld slots %lld light %lld ammo %lld shots %lld",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
            f.flame = v;
        const size_t parts = t.line.find(" parts ");
        if (parts != std::string::npos) std::sscanf(t.line.c_str() + parts, " parts %lld fx %lld", &f.particles, &f.effects);
        ticks.push_back(f);
    }
    return ticks;
}

struct QuelmDemoFlameThrower : GivenItemTest {
    QuelmDemoFlameThrower() : GivenItemTest("demo-flame-", {.flame_thrower_model = true}) {}

    std::vector<FlameTraceTick> run(uint64_t frames, const std::string& script) {
        return flame_trace_ticks(run_given_item(data, dir, D::kFlameThrowerItem, frames, script));
    }
};

// Circle held from tick 60 to 90: the flame thrower, in his hand from the
// first ticks, is ready before the press, fires while it is held (its light
// on, flame slots filling), and after the release is ready again; its slots
// burn out and its light fades and is freed. The program spends no
// ammunition on it (nothing marks it as limited). The digests are pinned.
TEST_F(QuelmDemoFlameThrower, CircleHeldFiresItsFlamesThenItBurnsOut) {
    const std::vector<FlameTraceTick> ticks = run(240, "60-90:press circle");
    ASSERT_GT(ticks.size(), 230u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].hand, D::kFlameThrowerItem) << "in his hand: " << ticks[k].tick.line;
        ASSERT_TRUE(ticks[k].flame) << ticks[k].tick.line;
    }
    size_t first = 0, last = 0, most = 0;
    long long particles_before = 0, particles_firing = 0;
    for (size_t k = 1; k < ticks.size(); ++k) {
        const auto& f = *ticks[k].flame;
        if (k < 60) particles_before = std::max(particles_before, ticks[k].particles);
        if (f[0] == 3) {
            if (first == 0) first = k;
            last = k;
            EXPECT_EQ(f[3], 1) << "the light while firing: " << ticks[k].tick.line;
            // Three or four flames a tick after the one that starts the
            // firing, and now and then a puff of smoke.
            if (k > first) {
                EXPECT_GE(ticks[k].effects, 3) << "the flames go to the particles: " << ticks[k].tick.line;
            }
            particles_firing = std::max(particles_firing, ticks[k].particles);
        }
        most = std::max<size_t>(most, static_cast<size_t>(f[2]));
    }
    // Ready, with its flame moby out at the muzzle, before the press.
    for (size_t k = 30; k < 60; ++k) {
        EXPECT_EQ((*ticks[k].flame)[0], 2) << "ready: " << ticks[k].tick.line;
        EXPECT_EQ((*ticks[k].flame)[1], 1) << "the flame moby: " << ticks[k].tick.line;
    }
    ASSERT_GT(first, 59u);
    EXPECT_LT(first, 64u) << "firing soon after the press";
    EXPECT_GE(last, 90u);
    EXPECT_LT(last, 104u) << "ready again after the release";
    EXPECT_GT(most, 3u) << "the flame slots fill while firing";
    EXPECT_GT(particles_firing, particles_before + 20) << "the flames burn as particles";
    const auto& end = *ticks.back().flame;
    EXPECT_EQ(end[0], 2) << ticks.back().tick.line;
    EXPECT_EQ(end[2], 0) << "the slots burn out: " << ticks.back().tick.line;
    EXPECT_EQ(end[3], 0) << "the light is freed: " << ticks.back().tick.line;
    expect_pinned_digests(
        ticks, {{0, 0x48a8d37721ca2866}, {60, 0xb02009f582e80059}, {90, 0x50aad4055dd384e5}, {120, 0x53116b18418bf567}, {239, 0x27910b58763f6403}});
}

}  // namespace
}  // namespace qz::engine
