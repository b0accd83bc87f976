// Move codes through the game tick: the hero in the room crouches under R1,
// and a second in the crouch is the symbol of the level's move code 0; the
// tick flips switch 0 and reports it, each hold once, the same every run.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cheats/cheat_codes.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Drives the real hero core and move code routines over the rig's other routines, and keeps each
// reported event with the tick it came on.
struct MoveCodeTick {
    // Declared before rig, which is built from level.play.
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    MoveCodeCheatRoutines cheats;
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    std::vector<std::pair<uint64_t, CheatEvent>> events;

    // The table points at this object's own core and cheats, so it is made afresh for each call
    // and must not outlive the object.
    TickRoutines routines() {
        TickRoutines r = rig->routines();
        r.hero = &core;
        r.cheats = &cheats;
        return r;
    }
    explicit MoveCodeTick(uint8_t enabled) {
        rig->world.level = hero_room_level();
        // A copy, because the assignment below replaces the tick state that this table comes from.
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = Ps2Vec{f(100.5f), f(102), f(10), {}};
        HeroSource source;
        source.world = &rig->world;
        TickOptions options;
        options.cheats_enabled = enabled;
        level.play->tick = tick_state_new_with(routines(), source, std::move(table), 0, options, f(5.0f), 1234);
        // Set after the new tick state is assigned, which would otherwise overwrite it. The ring
        // 7, 7 ends in both codes, so the second hold also tests which one wins.
        level.play->tick.cheats =
            std::make_shared<const std::vector<CheatEntry>>(std::vector<CheatEntry>{{{7}, 0}, {{7, 7}, 1}});
    }
    void tick(uint64_t n) {
        rig->log.clear();
        // R1 held over ticks 10 .. 89 and 120 .. 199.
        const bool held = (n >= 10 && n < 90) || (n >= 120 && n < 200);
        const PadReport report = pad_frame_to_ps2_report(pad_stick(0.0f, 0.0f, held ? pad::kR1 : 0));
        rig->hooks.state_services = &rig->state;
        game_tick_with(routines(), *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr, sound);
        TickState& t = level.play->tick;
        // Kind 2 stands for no event. Taking the event out puts a default one back, so one report
        // is not recorded again on the next tick.
        if (t.cheat_event.kind != 2) events.push_back({n, std::exchange(t.cheat_event, CheatEvent{})});
    }
};

const test::GoldenDigests kMoveCodeTickGoldens[] = {
    {"MoveCodeTick.CrouchTwice", 240, 0x4c18103e78b3cde0,
     {0xb34c9a520b2afcf1, 0x42a6e55cd1719fc8, 0x9420b0ae084b1a47, 0xc8b1bf37824a518a, 0x900cd50ba76d5086}},
};

TEST(MoveCodeTick, EachSecondInTheCrouchTogglesTheCode) {
    auto build = [] { return std::make_unique<MoveCodeTick>(1); };
    auto tick = [](std::unique_ptr<MoveCodeTick>& t, uint64_t n) { t->tick(n); };
    auto digest = [](Digest& d, const std::unique_ptr<MoveCodeTick>& t) {
        // The event count lives outside the level, so it is added by hand.
        d.add(*t->level.play, t->anim.state, t->events.size());
    };
    const auto pinned = run_headless(build, tick, digest, 240);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, 240)));
    EXPECT_TRUE(test::matches_golden(kMoveCodeTickGoldens, "MoveCodeTick.CrouchTwice", pinned));

    // A run of its own, since the states and events are read here directly and not through
    // digests.
    auto t = build();
    std::vector<uint32_t> states;
    for (uint64_t n = 0; n < 240; ++n) {
        t->tick(n);
        states.push_back(t->level.play->tick.hero.state);
    }
    // Tick 80 is the 71st of the first hold, with R1 still down.
    EXPECT_EQ(states[80], 4u) << "crouching";
    ASSERT_EQ(t->events.size(), 2u);
    // Code 0 (one symbol) wins over code 1 each time: on, then off.
    EXPECT_EQ(t->events[0].second, (CheatEvent{0, 1}));
    EXPECT_EQ(t->events[1].second, (CheatEvent{0, 0}));
    // The holds start at ticks 10 and 120, and 120 - 10 = 110.
    EXPECT_EQ(t->events[1].first - t->events[0].first, 110u) << "the same tick of each hold";
    const TickState& s = t->level.play->tick;
    // Two flips bring the switch back to 0.
    EXPECT_EQ(s.options.cheat_progress[0], 0);
    // One symbol for each hold: staying down for 80 ticks does not add a second.
    EXPECT_EQ(move_ring_of(s.hero.cheat).count, 2u);
    EXPECT_EQ(move_ring_of(s.hero.cheat).symbols[1], 7);

    // Recognition off: the ring stays empty and nothing is reported.
    MoveCodeTick off(0);
    // The same two holds as above, so only the option differs.
    for (uint64_t n = 0; n < 240; ++n) off.tick(n);
    EXPECT_TRUE(off.events.empty());
    EXPECT_EQ(move_ring_of(off.level.play->tick.hero.cheat), MoveRing{});
}

}  // namespace
}  // namespace qz::game::test
