// The level-15 shock pool: the active period and its truncated length, the
// freeze while the hero is away, the lights and the draws of a tick, who is
// exposed (the water states and the ledge over a plain surface), the
// switches (used in states 1 and 2 only, the pad pressed again after 60
// ticks), the countdown and its hook, the reset zones, the hum that follows
// the nearest light, the water height, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace spt_p = shock_pool_pvar;
namespace spt_h = creature_host;

// Rows 1 to 6 with the hero at row 0 fill the seven rows that the rig asks the arena for. The
// headless digest walks from the pool to the button, so the numbers must stay next to each other
// and in this order.
constexpr uint64_t kSptPool = 1, kSptLightA = 2, kSptLightB = 3, kSptLightC = 4, kSptPad = 5, kSptButton = 6;
constexpr uint16_t kSptLightClass = 600;

// The recording fake of the pool's bolts: each call and the seed it met.
struct RecordingShockPoolBolts final : ShockPoolBolts {
    // Keeps the seed as it stood when the pool called, which lets a test count the draws made
    // before the bolt. The fake draws nothing and queues nothing, so any later step of the seed or
    // call in the queue is the pool's own.
    struct Call {
        std::string what;
        uint64_t row = 0;
        uint32_t seed = 0;
    };
    std::vector<Call> calls;
    void strike(ServicesContext& ctx, uint64_t row) override { calls.push_back({"strike", row, ctx.seed}); }
    void ambient_bolt(ServicesContext& ctx, uint64_t row) override { calls.push_back({"ambient", row, ctx.seed}); }
};

struct ShockPoolRig : test::RaroviArena {
    RecordingShockPoolBolts bolts;
    // `seconds` is how long a used switch keeps the pool off: the default of 10 gives a countdown
    // of 600 ticks at full rate.
    explicit ShockPoolRig(float seconds = 10.0f) : RaroviArena(7) {
        ctx.seed = 0x2468aceu;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        shock_pool_room();
        shock_pool(kSptPool, seconds);
        walk(136, 136, 8);
    }
    void walk(float x, float y, float z) { hero_at(x, y, z); }
    // Link k of the light words at `row`, a moby at the point.
    void light(uint64_t row, uint64_t k, float x, float y) {
        // The link is the moby's row stored as a word, so the moby and the link must be set
        // together. A test that leaves the other links alone shows how the pool handles missing
        // lights.
        MobyRecord& m = moby(row);
        m.class_id = kSptLightClass;
        m.state = 1;
        place(row, x, y, 10);
        set_i32(kSptPool, spt_p::kLights + 4 * k, static_cast<int32_t>(row));
    }
    // Link k of the switch words, a moby of the class in the state at the point.
    void link_switch(uint64_t row, uint64_t k, uint16_t class_id, uint8_t state, float x = 116, float y = 126) {
        // A switch that must be used during a test is linked in state 1 first and set to 2 after
        // `start`, because set-up puts a used button back to waiting.
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = state;
        place(row, x, y, 8);
        set_i32(kSptPool, spt_p::kSwitches + 4 * k, static_cast<int32_t>(row));
    }
    void step() {
        // The frame number moves before the pool runs. The call goes to the routine that accepts
        // the bolts as an argument, so the fake is met and not the real strike.
        ++ctx.frame;
        rarovi_shock_pool_frame(ctx, kSptPool, bolts);
    }
    // Initialised and then `n` more ticks.
    void start(int n = 0) {
        // The first tick only arms the pool: no bolt, no hum, no count. After `start(5)` six ticks
        // have run, five of them active.
        step();
        for (int i = 0; i < n; ++i) step();
    }
    // The pool switched off with the countdown and the off-the-pads flag.
    void switched_off(uint16_t countdown, uint32_t off_pads) {
        // Set-up has to run first, since it would overwrite the state and the timer written below.
        // `off_pads` is 1 when the hero has left the pads since the last press, and 0 when he
        // still counts as standing on one.
        start();
        moby(kSptPool).state = 3;
        pvar_write_u16(ctx.table, kSptPool, spt_p::kTimer, countdown);
        pvar_write_u32(ctx.table, kSptPool, spt_p::kOffPads, off_pads);
    }
    void stand_on(uint64_t row, int16_t airborne = 0) {
        // Standing on a moby takes a ground kind of 1 and the moby's row; a nonzero `airborne`
        // makes the same contact not count as a press.
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = row;
        ctx.hero.airborne_frames = airborne;
    }
    uint8_t state() { return moby(kSptPool).state; }
    uint16_t u16(uint64_t at) { return pvar_read_u16(ctx.table, kSptPool, at); }
    int32_t i32(uint64_t at) { return spt_h::pvar_i32(ctx.table, kSptPool, at); }
    std::vector<MobyEvent>& events() { return game().moby_events; }
};

// Takes the seed's bits 16 to 21 and sets the bit worth 64, so the brightness lies between 64 and
// 127. Bits of 0x25 give 0x65, which is 101.
uint8_t spt_flicker(uint32_t seed) { return static_cast<uint8_t>(((seed >> 16) & 0x3Fu) | 0x40u); }

// ---- The active period --------------------------------------------------------------

TEST(RaroviShockPool, ArmingTruncatesThePeriodAndRoundsTheReArmTimer) {
    struct Case {
        const char* name;
        float factor;
        uint16_t period, timer;
    };
    // The period is 120 times the factor, cut; the timer is 200 times the factor plus one half,
    // cut. At 1.004 these are 120.48 and 201.3, so 120 and 201.
    const Case cases[] = {
        {"full rate", 1.0f, 120, 200},
        {"half rate", 0.5f, 60, 100},
        // 118.8 is cut to 118, while 200 x 0.99 + 0.5 rounds to 198.
        {"a factor just under one", 0.99f, 118, 198},
        {"a factor just over one", 1.004f, 120, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        r.start();
        EXPECT_EQ(r.state(), 1);
        EXPECT_EQ(r.u16(spt_p::kPeriod), c.period);
        EXPECT_EQ(r.u16(spt_p::kTimer), c.timer);
        EXPECT_EQ(r.moby(kSptPool).activation_distance, 255);
        // -1 marks a voice or light slot that holds nothing. Later ticks start the hum or take a
        // light on the strength of it.
        EXPECT_EQ(r.i32(spt_p::kVoiceA), -1);
        EXPECT_EQ(r.i32(spt_p::kVoiceB), -1);
        EXPECT_EQ(r.i32(spt_p::kLightSlot), -1);
        EXPECT_TRUE(r.bolts.calls.empty()) << "the first tick only sets up";
    }
}

TEST(RaroviShockPool, PeriodEndsOnTheTickThatFindsOneAndReArmsAtOnce) {
    ShockPoolRig r;
    r.start();
    // Counts from 120 down to 1 over 119 ticks. No light is linked, and the three light draws
    // still happen on each of them, so the random sequence doesn't depend on how many lights a
    // level has.
    for (int k = 1; k < 120; ++k) {
        const uint32_t before = r.ctx.seed;
        r.step();
        ASSERT_EQ(r.u16(spt_p::kPeriod), 120 - k) << k;
        ASSERT_EQ(r.state(), 1);
        // Three light steps and the discarded one before the bolt.
        ASSERT_EQ(test::lcg_steps(before, r.ctx.seed), 4u) << k;
    }
    // A nonzero strike count, so that the zero found after the re-arm is really a reset.
    pvar_write_u32(r.ctx.table, kSptPool, spt_p::kStrikes, 3);
    const uint32_t before = r.ctx.seed;
    r.step();
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 1u) << "grey lights: only the discarded step";
    // The tick that finds 1 enters state 2, turns the lights grey, still sends its bolt and arms
    // again before it returns. That makes 120 calls: 119 from the loop and this one.
    EXPECT_EQ(r.state(), 1) << "state 2 lasts only the tick it is entered in";
    EXPECT_EQ(r.u16(spt_p::kPeriod), 120);
    EXPECT_EQ(r.u16(spt_p::kTimer), 200);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kStrikes), 0u);
    ASSERT_EQ(r.bolts.calls.size(), 120u);
    EXPECT_EQ(r.bolts.calls.back().what, "ambient");
}

TEST(RaroviShockPool, HeroAwayFreezesThePoolAndSilencesIt) {
    ShockPoolRig r;
    r.light(kSptLightA, 0, 130, 136);
    r.start(5);
    ASSERT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOwner), kSptLightA + 1);
    ASSERT_NE(r.i32(spt_p::kVoiceA), -1);
    // Gives the pool a point light by hand, since the fake bolts never take one, so that its
    // release can be seen.
    r.set_i32(kSptPool, spt_p::kLightSlot, 3);
    r.game().light_slots.slots[3].state = 1;
    r.walk(60, 60, 8);
    const uint16_t period = r.u16(spt_p::kPeriod), timer = r.u16(spt_p::kTimer);
    const uint32_t seed = r.ctx.seed;
    const size_t calls = r.bolts.calls.size(), events = r.events().size();
    // Three ticks away rather than one: the two voices must be released on the first, and the next
    // two must find nothing left to stop. Neither the timers nor the seed may move meanwhile.
    for (int i = 0; i < 3; ++i) r.step();
    EXPECT_EQ(r.u16(spt_p::kPeriod), period);
    EXPECT_EQ(r.u16(spt_p::kTimer), timer);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.bolts.calls.size(), calls);
    EXPECT_EQ(r.events().size(), events);
    EXPECT_EQ(r.i32(spt_p::kVoiceA), -1);
    EXPECT_EQ(r.i32(spt_p::kVoiceB), -1);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOwner), kSptLightA + 1) << "the owner is kept";
    EXPECT_EQ(r.run.sound.releases.size(), 2u) << "both voices stopped once, then nothing plays";
    EXPECT_EQ(r.i32(spt_p::kLightSlot), -1);
    EXPECT_EQ(r.game().light_slots.slots[3].state, 0);
}

// ---- Lights and exposure -----------------------------------------------------------------

TEST(RaroviShockPool, EachLightTakesItsOwnDrawAndTurnsGreyAtThePeriodEnd) {
    for (uint64_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ShockPoolRig r;
        r.light(kSptLightB, k, 150, 150);
        r.start();
        const uint32_t before = r.ctx.seed;
        r.step();
        // Light k uses draw k + 1 of the tick even when the links before it are unset: link 2 on
        // its own shows the third draw. Skipping the draws of missing links would change its
        // colour.
        const uint8_t v = spt_flicker(rand_steps(before, static_cast<int>(k) + 1));
        EXPECT_EQ(r.moby(kSptLightB).colour[0], v);
        EXPECT_EQ(r.moby(kSptLightB).colour[1], v);
        EXPECT_EQ(r.moby(kSptLightB).colour[2], v);
        // A period of 1 makes the next tick the last one, where the lights get a fixed 64 in place
        // of a flicker.
        pvar_write_u16(r.ctx.table, kSptPool, spt_p::kPeriod, 1);
        r.step();
        EXPECT_EQ(r.moby(kSptLightB).colour[0], 64);
        EXPECT_EQ(r.moby(kSptLightB).colour[2], 64);
    }
}

TEST(RaroviShockPool, OnlyAnExposedHeroInAStrikeZoneIsStruck) {
    struct Case {
        const char* name;
        float x, y, z;
        uint32_t state, kind;
        bool hero;
        const char* call;  // "" none
        uint32_t steps;
    };
    // Water states count through the kind (17, 18) or through the state number (106, 117, 118,
    // 130). The two ledge states, 24 and 25, count only below the surface and over an unmarked
    // floor. A strike comes after three draws, an ambient bolt after a fourth, and with no hero
    // found there are three draws and no bolt.
    const Case cases[] = {
        {"swimming", 136, 136, 8, 0, 18, true, "strike", 3},
        {"under water", 136, 136, 5, 0, 17, true, "strike", 3},
        {"drowned", 136, 136, 5, 106, 0, true, "strike", 3},
        {"hurt on the surface", 136, 136, 8, 117, 0, true, "strike", 3},
        {"hurt under water", 136, 136, 5, 118, 0, true, "strike", 3},
        {"eaten in the water", 136, 136, 5, 130, 0, true, "strike", 3},
        {"walking", 136, 136, 8, 0, 0, true, "ambient", 4},
        {"hanging below the water's surface", 136, 136, 7, 25, 0, true, "strike", 3},
        {"grabbing a ledge below the water's surface", 136, 136, 7, 24, 0, true, "strike", 3},
        {"hanging above the water's surface", 136, 136, 9, 25, 0, true, "ambient", 4},
        {"hanging over a marked floor", 126.5f, 126.5f, 7, 25, 0, true, "ambient", 4},
        {"another state of the ledge kind", 136, 136, 7, 26, 0, true, "ambient", 4},
        {"swimming outside every strike zone", 150, 150, 8, 0, 18, true, "ambient", 4},
        {"swimming with no hero found", 136, 136, 8, 0, 18, false, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        // Set-up runs with the hero where the rig placed him, and he is moved and given his state
        // after it. That tick calls no bolt, so the one recorded call is from the tick under test.
        r.start();
        r.walk(c.x, c.y, c.z);
        r.ctx.hero.state = c.state;
        r.ctx.hero.state_kind = c.kind;
        r.ctx.hero_found = c.hero;
        const uint32_t before = r.ctx.seed;
        r.step();
        if (c.call[0] == 0) {
            EXPECT_TRUE(r.bolts.calls.empty());
        } else {
            ASSERT_EQ(r.bolts.calls.size(), 1u);
            EXPECT_EQ(r.bolts.calls[0].what, c.call);
            EXPECT_EQ(r.bolts.calls[0].row, kSptPool);
            EXPECT_EQ(test::lcg_steps(before, r.bolts.calls[0].seed), c.steps) << "draws before the bolt";
        }
        // Equal to the count at the call, since the fake draws nothing: the pool makes no draw
        // after handing over to the bolt.
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), c.steps);
    }
}

// ---- Switches --------------------------------------------------------------------------

TEST(RaroviShockPool, AUsedSwitchTurnsThePoolOffOnlyWhileItIsOn) {
    struct Case {
        const char* name;
        uint16_t class_id;
        uint8_t switch_state;
        bool off_before;
        float seconds, factor;
        uint8_t state;
        uint16_t countdown;
    };
    // The countdown is seconds times 60 times the factor: 10 seconds at half rate give 300, a
    // quarter second at full rate 15. In the last row the pool is already off, so the used button
    // changes nothing and the timer just runs from 300 to 299.
    const Case cases[] = {
        {"a used button", kShockPoolButtonClass, 2, false, 10.0f, 1.0f, 3, 600},
        {"a used pad", kShockPoolPadClass, 2, false, 10.0f, 1.0f, 3, 600},
        {"at half rate", kShockPoolButtonClass, 2, false, 10.0f, 0.5f, 3, 300},
        {"a quarter second", kShockPoolButtonClass, 2, false, 0.25f, 1.0f, 3, 15},
        {"a waiting button", kShockPoolButtonClass, 1, false, 10.0f, 1.0f, 1, 0},
        {"a moby of another class", 44, 2, false, 10.0f, 1.0f, 1, 0},
        {"a used button while switched off", kShockPoolButtonClass, 2, true, 10.0f, 1.0f, 3, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r(c.seconds);
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        r.link_switch(kSptButton, 2, c.class_id, 1);
        if (c.off_before) r.switched_off(300, 1);
        else r.start();
        // Set only after set-up, which would have put a used button back to state 1 before the
        // pool could see it.
        r.moby(kSptButton).state = c.switch_state;
        const size_t events = r.events().size();
        r.step();
        EXPECT_EQ(r.state(), c.state);
        if (c.state == 3) {
            EXPECT_EQ(r.u16(spt_p::kTimer), c.countdown);
        }
        // The sound belongs to the moment the pool is switched off, so a switch that stays used
        // doesn't repeat it on later ticks.
        const bool used = c.state == 3 && !c.off_before;
        ASSERT_EQ(r.events().size(), events + (used ? 1u : 0u));
        if (used) {
            const MobyEvent& e = r.events().back();
            EXPECT_EQ(e.slot, kSptButton);
            EXPECT_EQ(e.sound, 2);
            EXPECT_EQ(e.kind, 0u);
            EXPECT_EQ(e.class_id_again, kShockPoolClass);
            // Switching off clears the flag, so the press that did it can't count as a second
            // press until the hero has left the pads.
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOffPads), 0u);
        }
    }
}

TEST(RaroviShockPool, APadPressedAgainRestartsTheCountdownOnlyAfterSixtyTicks) {
    struct Case {
        const char* name;
        uint16_t switch_class;
        uint16_t countdown;
        uint32_t off_pads;
        int16_t airborne;
        uint16_t after;
        bool sound;
        uint32_t off_pads_after;
    };
    // The full countdown is 600, and more than 60 ticks must have run off: at 540 exactly 60 have
    // and nothing restarts, at 539 it is 61. The restart writes 600 and the same tick counts one
    // off, giving 599. A press that comes too early still clears the flag, so he must leave the
    // pad before another can count.
    const Case cases[] = {
        {"59 ticks run off", kShockPoolPadClass, 541, 1, 0, 540, false, 0},
        {"60 ticks run off", kShockPoolPadClass, 540, 1, 0, 539, false, 0},
        {"61 ticks run off", kShockPoolPadClass, 539, 1, 0, 599, true, 0},
        {"still standing on it", kShockPoolPadClass, 100, 0, 0, 99, false, 0},
        {"in the air over it", kShockPoolPadClass, 100, 1, 3, 99, false, 1},
        {"on a button", kShockPoolButtonClass, 100, 1, 0, 99, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        r.link_switch(kSptPad, 1, c.switch_class, 1);
        // The pad stays in state 1, so a restart here can come only from where the hero stands and
        // not from a used switch.
        r.switched_off(c.countdown, c.off_pads);
        r.walk(116, 126, 8);
        r.stand_on(kSptPad, c.airborne);
        const size_t events = r.events().size();
        r.step();
        EXPECT_EQ(r.state(), 3);
        EXPECT_EQ(r.u16(spt_p::kTimer), c.after);
        ASSERT_EQ(r.events().size(), events + (c.sound ? 1u : 0u));
        if (c.sound) {
            EXPECT_EQ(r.events().back().slot, kSptPad);
            EXPECT_EQ(r.events().back().sound, 2);
        }
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOffPads), c.off_pads_after);
    }
}

TEST(RaroviShockPool, CountdownEndAndResetZonesReArmAndResetTheSwitches) {
    struct Case {
        const char* name;
        uint16_t countdown;
        float x, y;
        int16_t airborne;
        bool reset;
    };
    // A countdown of 0 is treated like one of 1, so the timer never counts below zero. Zone A
    // needs the hero on the ground, while zone B takes him in the air too.
    const Case cases[] = {
        {"the countdown's last tick", 1, 136, 136, 0, true},
        {"a countdown of 0", 0, 136, 136, 0, true},
        {"running", 300, 136, 136, 0, false},
        {"zone A on the ground", 300, 112, 112, 0, true},
        {"zone A in the air", 300, 112, 112, 4, false},
        {"zone B on the ground", 300, 120, 112, 0, true},
        {"zone B in the air", 300, 120, 112, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        // The first and the last link are used, with the two between unset, so the reset has to
        // walk past gaps.
        r.link_switch(kSptButton, 0, kShockPoolButtonClass, 1, 150, 150);
        r.link_switch(kSptPad, 3, kShockPoolPadClass, 1, 150, 120);
        r.switched_off(c.countdown, 1);
        r.moby(kSptButton).state = 2;
        r.moby(kSptPad).state = 2;
        r.walk(c.x, c.y, 8);
        r.ctx.hero.airborne_frames = c.airborne;
        r.step();
        if (c.reset) {
            EXPECT_EQ(r.state(), 1);
            EXPECT_EQ(r.u16(spt_p::kPeriod), 120);
            EXPECT_EQ(r.u16(spt_p::kTimer), 200);
            // Were the button left in state 2, the pool, active again, would be switched off by it
            // on the next tick. The reset also lifts it from z 8 to 9.5.
            EXPECT_EQ(r.moby(kSptButton).state, 1);
            EXPECT_EQ(r.moby(kSptButton).position.z.to_host(), 9.5f);
            EXPECT_EQ(r.moby(kSptPad).state, 1);
        } else {
            EXPECT_EQ(r.state(), 3);
            EXPECT_EQ(r.u16(spt_p::kTimer), c.countdown - 1);
            EXPECT_EQ(r.moby(kSptButton).state, 2);
            // The height is still 8 after set-up as well, which shows that set-up moves a used
            // button and not a waiting one.
            EXPECT_EQ(r.moby(kSptButton).position.z.to_host(), 8.0f);
        }
    }
}

TEST(RaroviShockPool, SetUpForgetsThePadsSpawnIdsAndLeavesTheirState) {
    ShockPoolRig r;
    r.link_switch(kSptPad, 0, kShockPoolPadClass, 2);
    r.link_switch(kSptButton, 1, kShockPoolButtonClass, 2, 150, 150);
    r.moby(kSptPad).spawn_id = 77;
    r.moby(kSptButton).spawn_id = 78;
    GameState& g = r.game();
    const int32_t level = static_cast<int32_t>(g.current_level);
    // The same records are made for both ids, so the pad's disappearing while the button's stay
    // shows that the class decides and not the kind of record. A destroyed id is kept together
    // with its level, and the lookup needs both.
    for (int16_t id : {int16_t{77}, int16_t{78}}) {
        g.respawn_ids[id] = 3;
        g.pending_respawn_ids[id] = 3;
        g.destroyed_ids.insert({level, id});
        g.active_ids.insert(id);
    }
    r.start();
    EXPECT_FALSE(g.respawn_ids.contains(77));
    EXPECT_FALSE(g.pending_respawn_ids.contains(77));
    EXPECT_FALSE(g.destroyed_ids.contains({level, int16_t{77}}));
    EXPECT_FALSE(g.active_ids.contains(77));
    EXPECT_TRUE(g.respawn_ids.contains(78)) << "a button's id is kept";
    EXPECT_TRUE(g.active_ids.contains(78));
    EXPECT_EQ(r.moby(kSptPad).state, 2);
    // Button and pad are treated in opposite ways: the button keeps its ids and is reset, the pad
    // loses its ids and keeps its state.
    EXPECT_EQ(r.moby(kSptButton).state, 1) << "a used button waits again";
    EXPECT_EQ(r.moby(kSptButton).position.z.to_host(), 9.5f);
}

TEST(RaroviShockPool, SwitchedOffItQueuesItsCountdownHookWhileThereIsRoom) {
    struct Case {
        const char* name;
        uint16_t countdown;
        size_t waiting;
        bool queued;
    };
    // The queue takes 64 calls, so with 63 waiting one still fits. A countdown of 0 arms the pool
    // again in this tick, which leaves nothing to show.
    const Case cases[] = {
        {"counting down", 100, 0, true},
        {"63 calls waiting", 100, 63, true},
        {"a full queue", 100, 64, false},
        {"no countdown left", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        r.switched_off(c.countdown, 1);
        r.set_i32(kSptPool, spt_p::kLightSlot, 6);
        r.game().light_slots.slots[6].state = 1;
        r.game().deferred.calls.assign(c.waiting, DeferredCall{});
        r.step();
        ASSERT_EQ(r.game().deferred.calls.size(), c.waiting + (c.queued ? 1u : 0u));
        if (c.queued) {
            const DeferredCall& call = r.game().deferred.calls.back();
            EXPECT_EQ(call.kind, deferred_kind::kFrameHook);
            // Stops the test before an out-of-range value could index the rows below.
            ASSERT_LT(call.value, kUnitCount);
            EXPECT_EQ(kUnitRows[call.value].name, "U546 655 countdown");
            EXPECT_EQ(call.argument, kSptPool);
        }
        // The point light goes in all four cases, also when the hook finds no room in the queue.
        EXPECT_EQ(r.i32(spt_p::kLightSlot), -1);
        EXPECT_EQ(r.game().light_slots.slots[6].state, 0);
    }
}

// ---- The hum --------------------------------------------------------------------------------

TEST(RaroviShockPool, HumFollowsTheStrictlyNearestLight) {
    ShockPoolRig r;
    r.light(kSptLightA, 0, 130, 136);
    r.light(kSptLightC, 2, 142, 136);
    r.start();
    // Both lights are 6 units away at the same height. A later light must be strictly nearer to
    // take over, so a tie doesn't make the hum jump.
    r.walk(136, 136, 10);  // as near to both: the first is kept
    r.step();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOwner), kSptLightA + 1);
    ASSERT_EQ(r.events().size(), 2u);
    EXPECT_EQ(r.events()[0].slot, kSptLightA);
    EXPECT_EQ(r.events()[0].sound, 0);
    EXPECT_EQ(r.events()[0].kind, 5u);
    EXPECT_EQ(r.events()[1].sound, 1);
    r.step();
    EXPECT_EQ(r.events().size(), 2u) << "playing voices are not started again";
    r.walk(141, 136, 10);
    r.step();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOwner), kSptLightC + 1);
    // Moving to the other light releases the two old voices before two new sounds start there,
    // which brings the events from 2 to 4.
    EXPECT_EQ(r.run.sound.releases.size(), 2u);
    ASSERT_EQ(r.events().size(), 4u);
    EXPECT_EQ(r.events()[2].slot, kSptLightC);
    EXPECT_EQ(r.events()[3].slot, kSptLightC);
}

TEST(RaroviShockPool, HumStaysOnTheStruckHeroWhileHeIsNearerThanEveryLight) {
    ShockPoolRig r;
    r.light(kSptLightA, 0, 150, 150);
    r.start();
    // The owner is the hero himself, at distance 0, and the light is about 20 units off. A light
    // would have to be nearer than that to take the hum, so it stays on him.
    pvar_write_u32(r.ctx.table, kSptPool, spt_p::kOwner, 1);  // the hero's moby, row 0
    r.step();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSptPool, spt_p::kOwner), 1u);
    ASSERT_EQ(r.events().size(), 2u);
    EXPECT_EQ(r.events()[0].slot, 0u);
    EXPECT_TRUE(r.run.sound.releases.empty());
}

TEST(RaroviShockPool, WithoutASoundProviderEveryHumStepStartsItsSoundsAgain) {
    ShockPoolRig r;
    r.light(kSptLightA, 1, 130, 136);
    // With no provider the voice words stay at -1, which reads as nothing playing. Two sounds
    // start on each of the three ticks after set-up, 6 events in all.
    r.ctx.sound = nullptr;
    r.start();
    for (int i = 0; i < 3; ++i) r.step();
    EXPECT_EQ(r.events().size(), 6u);
    EXPECT_EQ(r.i32(spt_p::kVoiceA), -1);
}

// ---- The water ------------------------------------------------------------------------------

TEST(RaroviShockPool, TheWaterCuboidSetsTheHerosWaterHeightTheLaterOneWinning) {
    struct Case {
        const char* name;
        float x, y, z;
        uint32_t kind;
        // NaN works as a marker because no real height equals it; `isnan` then swaps in the height
        // that a fresh snapshot of the hero gives.
        float height;  // NaN: the snapshot as the hero record builds it
    };
    const Case cases[] = {
        {"swimming in the pool", 132, 132, 8, 18, 8.0f},
        {"in the deeper corner too", 140, 140, 6, 17, 6.0f},
        {"walking in the pool", 132, 132, 8, 0, std::nanf("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShockPoolRig r;
        // Writes the third water link. The corner at (140, 140) lies in both cuboids, and the
        // later link's 6 must win over the pool's 8.
        r.set_i32(kSptPool, spt_p::kWater + 8, test::kRaroviPoolDeepWater);
        r.start();
        r.walk(c.x, c.y, c.z);
        r.ctx.hero.state_kind = c.kind;
        r.step();
        const float expected = std::isnan(c.height) ? hero_snapshot_build(r.ctx.hero).water_height.to_host() : c.height;
        EXPECT_EQ(hero_snapshot(r.ctx).water_height.to_host(), expected);
    }
}

TEST(RaroviShockPool, TheRegistryRowRunsThePool) {
    EXPECT_EQ(test::only_row_routine("U546 655"), &rarovi_shock_pool_update);
}

// ---- Headless ---------------------------------------------------------------------------------

// A pool with three lights, a button and a pad, 4 seconds switched off:
// the hero wades in and swims (struck in the zone), the button is used at
// tick 150, the hero steps on the pad at 200 (too early) and again at 320
// (the countdown restarts), walks out of the presence cuboid from 420 to
// 470, crosses reset zone B at 520 and hangs from the pool's edge from 530.
// The deferred calls are drained (dropped) before every tick.
struct ShockPoolRun {
    // 4 seconds off make 240 ticks, short enough for the button, both pad presses and the time
    // away to fit into 600 ticks.
    ShockPoolRig rig{4.0f};
    // Live: the registry row's routine (its own bolts), and the hook calls it
    // queued run through the built hooks before they are dropped.
    bool live = false;
    // Holds the last tick's quads only, as `tick` sets it back to 0 before the hooks run.
    size_t drawn_quads = 0;
    explicit ShockPoolRun(bool live_bolts = false) : live(live_bolts) {
        rig.light(kSptLightA, 0, 130, 136);
        rig.light(kSptLightB, 1, 142, 130);
        rig.light(kSptLightC, 2, 150, 150);
        rig.link_switch(kSptButton, 0, kShockPoolButtonClass, 1, 150, 120);
        rig.link_switch(kSptPad, 1, kShockPoolPadClass, 1, 116, 126);
    }
    void tick(uint64_t t) {
        HeroRecord& h = rig.ctx.hero;
        // Left to pile up, the queue would reach its 64 calls and refuse the later ones, and the
        // hooks of a live run would stop.
        rig.game().deferred.calls.clear();
        if (t < 150) {
            // Moves 0.1 a tick, from x 128 to 142.9 at tick 149. He swims from tick 41, at x
            // 132.1.
            rig.walk(128.0f + 0.1f * static_cast<float>(t), 136.0f, 8.0f);
            h.state_kind = t > 40 ? 18 : 0;
        }
        if (t == 150) rig.moby(kSptButton).state = 2;
        if (t == 200 || t == 320) {
            h.state_kind = 0;
            rig.walk(116, 126, 8);
            rig.stand_on(kSptPad);
        }
        // The hero stays where he is and only the ground kind changes. That is enough to count as
        // leaving the pad, which the next press needs.
        if (t == 210 || t == 330) h.ground_hit_kind = 2;
        if (t == 420) rig.walk(60, 60, 8);
        if (t == 470) rig.walk(136, 136, 8);
        if (t == 520) rig.walk(120, 112, 8);
        if (t == 530) h.state = 25;
        if (t >= 530) rig.walk(136.0f + 0.02f * static_cast<float>(t - 530), 136, 7);
        if (!live) {
            rig.step();
            return;
        }
        // The live branch doesn't go through `step`, so it has to advance the frame itself.
        ++rig.ctx.frame;
        rarovi_shock_pool_update(rig.ctx, kSptPool);
        LevelUnitHooks hooks;
        drawn_quads = 0;
        // A copy, so the loop stays valid even if a hook changes the queue while it runs. Keeping
        // the order matters too: a bolt queues its frame hook before its batches, so the record is
        // refreshed before it is drawn.
        const std::vector<DeferredCall> calls = rig.game().deferred.calls;
        for (const DeferredCall& c : calls) {
            if (c.kind == deferred_kind::kFrameHook) unit_frame_hooks_with(hooks, rig.ctx, c.value, c.argument);
            if (c.kind != deferred_kind::kBatches) continue;
            for (const FxPrimBatch& b : unit_fx_hooks_b_with(hooks, rig.ctx.table, rig.game(), c.value, c.argument))
                drawn_quads += b.prims.size();
        }
    }
};

// The seed is part of the digest, so one draw more or fewer shows at that very tick even when
// nothing visible has changed yet.
void shock_pool_digest(Digest& d, const std::unique_ptr<ShockPoolRun>& r) {
    ShockPoolRig& rig = r->rig;
    for (uint64_t row = kSptPool; row <= kSptButton; ++row) {
        const MobyRecord& m = rig.moby(row);
        d.add(m.state, m.position, m.colour, m.pvars);
    }
    d.add(rig.ctx.seed, static_cast<uint64_t>(rig.events().size()),
          static_cast<uint64_t>(rig.game().deferred.calls.size()), static_cast<uint64_t>(rig.bolts.calls.size()),
          hero_snapshot(rig.ctx).water_height);
}

// The run's story: struck while swimming, switched off by the button, the
// pad's second press restarting the countdown, frozen while away, re-armed
// by zone B and struck again while hanging over the water.
TEST(RaroviShockPoolHeadless, TheRunGoesThroughTheWholeCycle) {
    ShockPoolRun run;
    std::vector<uint8_t> states;
    std::vector<uint16_t> timers;
    std::vector<size_t> strikes;
    size_t struck = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        states.push_back(run.rig.state());
        timers.push_back(run.rig.u16(spt_p::kTimer));
        for (const auto& c : run.rig.bolts.calls) struck += c.what == "strike" ? 1 : 0;
        strikes.push_back(struck);
        // Cleared each tick so that every call is counted once; `strikes` then holds running
        // totals that can be compared between ticks.
        run.rig.bolts.calls.clear();
    }
    EXPECT_EQ(strikes[40], 0u);
    EXPECT_GT(strikes[149], 50u) << "struck while swimming in the zone";
    EXPECT_EQ(states[149], 1);
    EXPECT_EQ(states[150], 3);
    EXPECT_EQ(timers[150], 240);
    // The countdown began at 240 on tick 150 and lost one a tick. Only 49 had run off before this
    // press, so it goes on to 190.
    EXPECT_EQ(timers[200], 190) << "the first press comes too early";
    // 169 ticks had run off by now, so the pad writes 240 again and this tick takes one off.
    EXPECT_EQ(timers[320], 239) << "the second press restarts it";
    EXPECT_EQ(timers[421], timers[469]) << "frozen while away";
    EXPECT_EQ(states[519], 3);
    // The timer stood at 140 when the hero went away and had run to 90 by tick 519, so the zone
    // re-arms the pool and not the end of the countdown.
    EXPECT_EQ(states[520], 1) << "reset zone B";
    EXPECT_EQ(run.rig.moby(kSptButton).state, 1);
    EXPECT_EQ(strikes[529], strikes[520]) << "walking outside the zones";
    EXPECT_GT(strikes[599], strikes[530]) << "struck hanging over the water";
}

// The same run with the pool's own bolts and hooks: the bolt record, the
// point light, the fog flash, the hits on the hero and the drawn quads too.
void shock_pool_live_digest(Digest& d, const std::unique_ptr<ShockPoolRun>& r) {
    shock_pool_digest(d, r);
    const GameState& g = r->rig.game();
    const BoltRecord& b = g.bolt_record;
    d.add(b.beam.start, b.beam.main_path, b.beam.glow_path, b.beam.branches, b.beam.branch_alpha, b.scroll, b.life,
          b.start_copy, b.end_copy, b.reference_point, b.reference_vector);
    for (const LightSlot& l : g.light_slots.slots) d.add(l.state, l.colour, l.sphere);
    d.add(g.light_slots.keys, g.reported_fog.flag, g.reported_fog.fog.near_value, g.reported_fog.fog.colour,
          g.damage_table.head, static_cast<uint64_t>(g.countdown_texts.size()), static_cast<uint64_t>(r->drawn_quads));
}

// With its own bolts the pool strikes (flash, hit, a bolt drawn every strike
// tick), bolts along its chain from its light's start while the hero is not
// exposed, and shows its countdown while switched off.
TEST(RaroviShockPoolHeadless, TheLiveRunStrikesBoltsAndCountsDown) {
    ShockPoolRun run(true);
    // A chain of cuboids 7, 8 and 0 has two segments. The fake bolts never read it, so the plain
    // run leaves it unset.
    run.rig.set_i32(kSptPool, spt_p::kChains, 7);
    run.rig.set_i32(kSptPool, spt_p::kChains + 4, 8);
    run.rig.set_i32(kSptPool, spt_p::kChains + 8, 0);
    size_t hits = 0, texts = 0, drawn_ticks = 0;
    uint8_t last_head = 0;
    // Neither -1 for no light nor a slot number, so the check below also fails if the sample was
    // never taken.
    int32_t light_slot_early = -2;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        const GameState& g = run.rig.game();
        // A hit moves the table's head. Comparing it with the previous tick's counts a struck tick
        // once, whatever the head's value.
        if (g.damage_table.head != last_head) ++hits;
        last_head = g.damage_table.head;
        if (!g.countdown_texts.empty()) ++texts;
        run.rig.game().countdown_texts.clear();
        if (run.drawn_quads > 0) ++drawn_ticks;
        // Sampled while the hero is still walking, before tick 41, so the light can only be an
        // ambient bolt's.
        if (t == 30) light_slot_early = run.rig.i32(spt_p::kLightSlot);
    }
    EXPECT_EQ(light_slot_early, 0) << "the ambient bolt's light before the hero swims";
    EXPECT_GT(hits, 50u) << "struck while swimming and while hanging over the water";
    EXPECT_GT(texts, 200u) << "the countdown shows while switched off";
    EXPECT_GT(drawn_ticks, 200u);
}

// Pinned with the fake bolts: a change inside the strike or the ambient bolt should leave these
// alone, while one in the pool's timing, switches or draws moves them.
const test::GoldenDigests kShockPoolGoldens[] = {
    {"RaroviShockPool", 600, 0xf38931857e0698e8,
     {0xdd0e13a288cbff75, 0xfee0574109912a13, 0x75de3e4d654ef5c3, 0x851c33a8b020ea86, 0x0b96c5773ee7aaf0,
      0x86dba8e4e058dd2e, 0xf60f7cd482cf61d7, 0x35c7888e096c324c, 0xcf8df5af66784ca1, 0xcceb587d8e1b4000,
      0xcde612b20fbd311b}},
};

// Pinned with the real bolts and hooks, so they move with a change to either the pool or its
// bolts. If these move and the plain ones hold, look at the bolts first.
const test::GoldenDigests kShockPoolLiveGoldens[] = {
    {"RaroviShockPoolLive", 600, 0x6e53e54dd66d0917,
     {0x6eb416a5a4bc2bb4, 0x1fa9229b24d30847, 0x7f49b3ccd100a8fa, 0x200be08b16133aa1, 0xc16a6189806e0529,
      0xf9f8f467f0b420da, 0x534922ef5b14e8b9, 0x31d7052d77b14b13, 0x03ab65bd25064b9b, 0x4a980ff46413c354,
      0x387199f0b56d84f4}},
};

TEST(RaroviShockPoolHeadless, TheLiveRunRunsRepeatablyAndAsPinned) {
    const auto build = [] {
        // The chain is written before the first tick, and `build` makes a fresh run each time, so
        // nothing carries over from the first run to the second.
        auto r = std::make_unique<ShockPoolRun>(true);
        r->rig.set_i32(kSptPool, spt_p::kChains, 7);
        r->rig.set_i32(kSptPool, spt_p::kChains + 4, 8);
        r->rig.set_i32(kSptPool, spt_p::kChains + 8, 0);
        return r;
    };
    const auto tick = [](std::unique_ptr<ShockPoolRun>& r, uint64_t t) {
        // Cleared before the tick and not after it, because the digest is taken afterwards and
        // counts the texts of that tick.
        r->rig.game().countdown_texts.clear();
        r->tick(t);
    };
    const auto digests = test::run_headless(build, tick, shock_pool_live_digest, 600);
    // Running the whole thing twice tells a run that isn't repeatable from one that has merely
    // changed: the first fails here, the second only against the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shock_pool_live_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShockPoolLiveGoldens, "RaroviShockPoolLive", digests));
    // A run stuck in one state would still be repeatable, so most ticks must differ. The bound is
    // below 600 because the pool stands still for the 50 ticks the hero is away.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

TEST(RaroviShockPoolHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShockPoolRun>(); };
    const auto tick = [](std::unique_ptr<ShockPoolRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, shock_pool_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shock_pool_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShockPoolGoldens, "RaroviShockPool", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
