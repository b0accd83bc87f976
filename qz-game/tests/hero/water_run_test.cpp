// The hero in deep water under a scripted pad: put into the tread at the
// surface of open water (no surface face over him, so he goes under at
// once), stroking, drifting with his air running out, drowning and posting
// his death; one digest per tick (the hero and the effect requests the
// consumer received), and two runs agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr float kWater = 16.0f;

struct SwimRun {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<int32_t> air;
    std::vector<uint32_t> results;
    std::vector<uint8_t> invalid;
    RecordingEffectConsumer consumer;
    std::vector<HeroEvent> events;
    uint32_t command_5 = 0;
};

// Tread, dive with the square, stroke down and on, let go and drift until
// the air is gone, then drown.
PadFrame swim_script(uint64_t t) {
    if (t < 20) return PadFrame{};
    if (t < 24) return pad_stick(0.0f, 0.0f, pad::kSquare);
    if (t < 120) return pad_stick(0.0f, -1.0f, pad::kSquare);
    if (t < 200) return pad_stick(0.0f, -1.0f);
    return PadFrame{};
}

SwimRun run_swim(uint64_t ticks) {
    auto rig = std::make_unique<HeroRig>(Ps2Vec{f(104.0f), f(102.0f), f(kWater - 0.12f), {}});
    rig->water.height = f(kWater);
    HeroRecord& h = rig->hero;
    h.water_level = f(kWater);
    h.in_water = 1;
    hero_set_state(h, rig->args(), 55, true);
    SwimRun out;
    for (uint64_t t = 0; t < ticks; ++t) {
        const HeroFrameResult r = rig->step(swim_script(t));
        const size_t before = out.consumer.requests.size();
        hero_drain_effect_requests(h, out.consumer);
        Digest d;
        digest_fields(d, *rig);
        for (size_t i = before; i < out.consumer.requests.size(); ++i) digest_fields(d, out.consumer.requests[i]);
        out.digests.push_back(d.finish());
        out.states.push_back(h.state);
        out.air.push_back(h.air_timer);
        out.results.push_back(r.kind);
        out.invalid.push_back(h.position_invalid);
    }
    out.events = h.hero_events;
    for (const CommandRecord& c : h.command_records) out.command_5 += c.kind == 5 ? 1 : 0;
    return out;
}

TEST(HeroSwimHeadless, DiveSwimAndDrownRunTheSameTwice) {
    const SwimRun first = run_swim(1200);
    const SwimRun second = run_swim(1200);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_EQ(first.consumer.requests, second.consumer.requests);
}

TEST(HeroSwimHeadless, TheRunVisitsTheWaterStatesAndEndsInOneDeath) {
    const SwimRun run = run_swim(1200);
    const std::set<uint32_t> states(run.states.begin(), run.states.end());
    EXPECT_EQ(run.states.front(), 51u) << "under at once";
    for (uint32_t s : {51u, 52u, 106u}) EXPECT_TRUE(states.contains(s)) << "state " << s;
    // Under water the air falls by 11 a frame: from full it is empty on the
    // 910th frame below.
    size_t first_under = 0;
    while (first_under < run.air.size() && run.air[first_under] == 10000) ++first_under;
    ASSERT_LT(first_under + 910, run.air.size());
    EXPECT_EQ(run.air[first_under + 908], 10000 - 909 * 11);
    EXPECT_EQ(run.air[first_under + 909], 0);
    // Bubbles, the dive's foam and drops, and the ripples reached the consumer.
    EXPECT_GT(run.consumer.count(2), 0u);
    EXPECT_GT(run.consumer.count(6), 0u);
    EXPECT_GT(run.consumer.count(8), 0u);
    ASSERT_EQ(run.events.size(), 1u) << "one death event";
    EXPECT_EQ(run.command_5, 1u);
    // The death marks the position invalid for the bridge; the frame update
    // itself goes on reporting normal frames.
    const auto dead = std::find(run.invalid.begin(), run.invalid.end(), 1);
    ASSERT_NE(dead, run.invalid.end());
    EXPECT_TRUE(std::all_of(dead, run.invalid.end(), [](uint8_t v) { return v == 1; }));
    EXPECT_EQ(run.states[static_cast<size_t>(dead - run.invalid.begin())], 106u);
    EXPECT_TRUE(std::all_of(run.results.begin(), run.results.end(), [](uint32_t k) { return k == 0; }));
}

}  // namespace
}  // namespace qz::game::test
