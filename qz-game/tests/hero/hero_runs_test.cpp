// Scripted runs of the hero in the synthetic room, one digest per tick (the
// hero and the effect requests the consumer received), two runs agreeing:
// the crouch flip, and a hit with its knock-back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct RunLog {
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    std::vector<float> x;
    std::vector<int32_t> health;
    RecordingEffectConsumer consumer;
    size_t hit_events = 0;
};

// before(rig, t) runs ahead of each tick (to deliver a hit).
RunLog run(uint64_t ticks, const std::function<PadFrame(uint64_t)>& script,
        const std::function<void(HeroRig&, uint64_t)>& before = {}) {
    auto rig = std::make_unique<HeroRig>();
    RunLog out;
    for (uint64_t t = 0; t < ticks; ++t) {
        if (before) before(*rig, t);
        rig->step(script(t));
        const size_t first = out.consumer.requests.size();
        hero_drain_effect_requests(rig->hero, out.consumer);
        Digest d;
        digest_fields(d, *rig);
        for (size_t i = first; i < out.consumer.requests.size(); ++i) digest_fields(d, out.consumer.requests[i]);
        out.digests.push_back(d.finish());
        out.states.push_back(rig->hero.state);
        out.x.push_back(rig->hero.position.x.to_host());
        out.health.push_back(rig->hero.health);
    }
    for (const HeroEvent& e : rig->hero.hero_events) out.hit_events += e.kind == 2 ? 1 : 0;
    return out;
}

// Crouch with R1, pull the stick back (a direction press), then the cross
// two ticks later while still crouching: the flip, and the landing.
PadFrame flip_script(uint64_t t) {
    if (t < 10) return PadFrame{};
    if (t < 20) return pad_stick(0.0f, 0.0f, pad::kR1);
    if (t < 22) return pad_stick(0.0f, 1.0f, pad::kR1);
    if (t < 26) return pad_stick(0.0f, 1.0f, pad::kR1 | pad::kCross);
    return PadFrame{};
}

TEST(HeroRuns, TheCrouchFlipRunsTheSameTwiceAndLands) {
    const RunLog first = run(120, flip_script);
    const RunLog second = run(120, flip_script);
    EXPECT_EQ(first.digests, second.digests);
    const std::set<uint32_t> states(first.states.begin(), first.states.end());
    EXPECT_TRUE(states.contains(4u)) << "the crouch";
    EXPECT_TRUE(states.contains(11u)) << "the flip";
    EXPECT_EQ(HERO_STATES[first.states.back()].kind, hero_kind::kIdle) << "landed and standing";
}

// A walk along +x, a hit from a source ahead of the hero at tick 30.
PadFrame walk_script(uint64_t t) { return t < 30 ? pad_stick(0.0f, -0.5f) : PadFrame{}; }

// The game tick writes the pending hit every tick: none but at tick 30.
void hit_at_30(HeroRig& rig, uint64_t t) {
    rig.hero.pending_hit.reset();
    if (t != 30) return;
    PendingHit hit;
    hit.tag = 1;
    hit.source_class = 10;
    hit.source_position = {rig.hero.position.x + f(1.0f), rig.hero.position.y, rig.hero.position.z};
    hit.mask = 1;
    hit.damage = f(1.0f);
    rig.hero.pending_hit = hit;
}

TEST(HeroRuns, AHitKnocksTheHeroBackAndHeRecovers) {
    const RunLog first = run(150, walk_script, hit_at_30);
    const RunLog second = run(150, walk_script, hit_at_30);
    EXPECT_EQ(first.digests, second.digests);
    const std::set<uint32_t> states(first.states.begin(), first.states.end());
    EXPECT_TRUE(states.contains(22u)) << "the hurt state";
    EXPECT_EQ(first.hit_events, 1u);
    EXPECT_EQ(first.health[29], first.health[0]);
    EXPECT_EQ(first.health.back(), first.health[0] - 1) << "one point for the hit";
    EXPECT_LT(first.x[60], first.x[30]) << "knocked back, away from the source";
    EXPECT_NE(HERO_STATES[first.states.back()].kind, hero_kind::kHurt) << "back in control";
}

}  // namespace
}  // namespace qz::game::test
