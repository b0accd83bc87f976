// The game tick with the hero core: the hero built at level start from his
// moby, a hero outside the level answered with 1 and nothing else run, and
// the hero walking under the pad, tick by tick the same twice.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct HeroTick {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();

    // The tick state rebuilt with the hero core over the room, the hero's moby at `at`.
    explicit HeroTick(Ps2Vec at) {
        rig->world.level = hero_room_level();
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = at;
        TickRoutines routines = rig->routines();
        routines.hero = &core;
        HeroSource source;
        source.world = &rig->world;
        level.play->tick = tick_state_new_with(routines, source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
    }
    TickOutcome tick(const PadFrame& frame) {
        rig->log.clear();
        TickRoutines routines = rig->routines();
        routines.hero = &core;
        const PadReport report = pad_frame_to_ps2_report(frame);
        rig->hooks.state_services = &rig->state;
        return game_tick_with(routines, *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr,
                              sound);
    }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kHeroTickGoldens[] = {
    {"HeroTick.TheHeroWalks", 120, 0x13d4d3b9a8b1c5b1,
     {0x237ecd0e5d5fff82, 0x87bb64bdca338753, 0x104c56ed0b569feb}},
    {"HeroTick.TheZuvovuzazGoesOnAndOff", 90, 0x595a95a939dc6780,
     {0x237ecd0e5d5fff82, 0x9e10124e63f8e80e, 0x64d90a7200f127f3}},
};

TEST(HeroTick, TheLevelStartBuildsTheHeroFromHisMoby) {
    HeroTick t(Ps2Vec{f(101), f(102), f(12), f(1)});
    const TickState& s = t.level.play->tick;
    EXPECT_EQ(s.hero.position, (Ps2Vec{f(101), f(102), f(10), f(0)}));
    EXPECT_EQ(s.mobys.records[0].position.z, f(10.0f));
    EXPECT_EQ(s.mobys.records[0].flags & 0x2, 0x2);
    EXPECT_EQ(s.seed, rand_step(1234));
}

TEST(HeroTick, AHeroOutsideTheLevelAnswersOne) {
    HeroTick t(Ps2Vec{f(1.5f), f(102), f(12), f(1)});
    const HeroRecord before = t.level.play->tick.hero;
    const TickOutcome o = t.tick(pad_stick(0.0f, -1.0f));
    EXPECT_EQ(o.kind, 1u);
    const HeroRecord& h = t.level.play->tick.hero;
    EXPECT_EQ(h.position_invalid, 1);
    EXPECT_EQ(h.position, before.position);
    EXPECT_EQ(h.state_frames, before.state_frames);
    EXPECT_EQ(t.anim.state, HeroAnimState{});
}

TEST(HeroTick, TheHeroWalksUnderThePadTheSameEveryRun) {
    auto build = [] { return std::make_unique<HeroTick>(Ps2Vec{f(100.5f), f(102), f(10), {}}); };
    auto tick = [](std::unique_ptr<HeroTick>& t, uint64_t n) {
        const TickOutcome o = t->tick(n < 20 ? PadFrame{} : pad_stick(0.0f, -1.0f));
        ASSERT_EQ(o.kind, 0u) << n;
    };
    auto digest = [](Digest& d, const std::unique_ptr<HeroTick>& t) { d.add(*t->level.play, t->anim.state); };
    const auto pinned = run_headless(build, tick, digest, 120);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, 120)));
    EXPECT_TRUE(test::matches_golden(kHeroTickGoldens, "HeroTick.TheHeroWalks", pinned));
    auto t = build();
    for (uint64_t n = 0; n < 120; ++n) tick(t, n);
    const HeroRecord& h = t->level.play->tick.hero;
    EXPECT_EQ(h.state, 2u);
    EXPECT_GT(h.position.x.to_host(), 105.0f);
}

// The Zuvovuzaz through the game tick: the switch effect's timer runs out
// outside the body, the hologram event has the disguise spawned and the tick
// enters it in state 83; Square takes it off and the body ends when the timer
// runs out again.
TEST(HeroTick, TheZuvovuzazGoesOnAndOffThroughTheTick) {
    constexpr uint64_t kOn = 10, kOff = 50, kTicks = 90;
    auto build = [] {
        auto t = std::make_unique<HeroTick>(Ps2Vec{f(100.5f), f(102), f(10), {}});
        t->rig->services.spawn_rule = spawn_in_free_dynamic_row;
        return t;
    };
    struct Seen {
        uint8_t body;
        uint32_t state;
        uint16_t pulse;
        uint8_t stage;
        bool spawned;
    };
    std::vector<Seen> seen;
    auto tick = [&seen](std::unique_ptr<HeroTick>& t, uint64_t n) {
        HeroRecord& h = t->level.play->tick.hero;
        if (n == kOn) hero_switch_effect(h, 24);
        const TickOutcome o = t->tick(n == kOff ? pad_stick(0.0f, 0.0f, pad::kSquare) : PadFrame{});
        ASSERT_EQ(o.kind, 0u) << n;
        seen.push_back({h.active_body, h.state, h.switch_pulse_frame, h.zuvovuzaz_stage, h.spawned_body_moby.has_value()});
    };
    auto digest = [](Digest& d, const std::unique_ptr<HeroTick>& t) { d.add(*t->level.play, t->anim.state); };
    const auto pinned = run_headless(build, tick, digest, kTicks);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, kTicks)));
    EXPECT_TRUE(test::matches_golden(kHeroTickGoldens, "HeroTick.TheZuvovuzazGoesOnAndOff", pinned));
    ASSERT_EQ(seen.size(), 2 * kTicks);
    seen.resize(kTicks);  // the second run saw the same

    uint64_t on = 0, off = 0;
    for (uint64_t n = 1; n < kTicks; ++n) {
        if (seen[n - 1].body == 0 && seen[n].body == 3) on = n;
        if (seen[n - 1].body == 3 && seen[n].body == 0) off = n;
    }
    // On once the 18-tick timer has run out, in the disguise's idle state.
    ASSERT_GT(on, kOn + 17);
    ASSERT_LT(on, kOn + 22);
    EXPECT_EQ(seen[on].state, 83u);
    EXPECT_TRUE(seen[on].spawned);
    // Off once Square's timer has run out, back in the hero's idle state.
    ASSERT_GT(off, kOff + 17);
    ASSERT_LT(off, kOff + 22);
    EXPECT_EQ(seen[off].state, 0u);
    EXPECT_FALSE(seen[off].spawned);
    for (const Seen& s : seen) EXPECT_EQ(s.stage, 255);  // the stages between are taken within a tick
    // Outside a body the tick moves the pulse once a tick (with the items'
    // steps); inside one the body's frame update moves it too, so it moves
    // twice a tick, also on the ticks the body is entered and left.
    size_t outside = 0, inside = 0;
    for (uint64_t n = 1; n < kTicks; ++n) {
        if (seen[n - 1].pulse == 0 || seen[n].pulse == 0 || n == kOn || n == kOff) continue;
        EXPECT_EQ(seen[n].pulse - seen[n - 1].pulse, seen[n - 1].body != 0 || seen[n].body != 0 ? 2 : 1) << n;
        (seen[n].body != 0 ? inside : outside) += 1;
    }
    EXPECT_GT(outside, 10u);
    EXPECT_GT(inside, 10u);
}

}  // namespace
}  // namespace qz::game::test
