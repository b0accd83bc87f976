// The state table and the state machine: refusals, history and counters,
// the re-entrant set-state with the pit redirect, and the forced steps of
// the logic step.
#include <gtest/gtest.h>

#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct Machine {
    HeroTickContext ctx;
    HeroAnimFake anim;
    uint32_t seed = 99;
    HeroRecord hero;
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

TEST(HeroStates, TheTableHoldsTheStatesGroupsAndKinds) {
    EXPECT_EQ(HERO_STATES.size(), 131u);
    const uint32_t unported[] = {5, 12, 23, 39, 46, 48, 62, 126};
    int count = 0;
    for (uint32_t s = 0; s < 131; ++s)
        if (HERO_STATES[s].ported == 0) ++count;
    EXPECT_EQ(count, 8);
    for (uint32_t s : unported) EXPECT_EQ(HERO_STATES[s].ported, 0) << s;
    struct Row {
        uint32_t state;
        std::string_view name;
        uint8_t kind, group;
    };
    const Row rows[] = {{0, "idle", 0, 0},          {2, "walk / run", 1, 1},  {3, "stop / skid", 1, 0},
                        {4, "crouch", 12, 0},       {6, "fall", 2, 2},        {61, "death", 20, 11},
                        {106, "drowned", 20, 5},    {115, "wade", 1, 1},      {121, "pit fall (surface 8 / 0xc)", 2, 11},
                        {64, "fidget state", 255, 12}, {130, "eaten in the water (class 0x28f)", 20, 11}};
    for (const Row& r : rows) {
        EXPECT_EQ(HERO_STATES[r.state].name, r.name);
        EXPECT_EQ(HERO_STATES[r.state].kind, r.kind) << r.state;
        EXPECT_EQ(HERO_STATES[r.state].group, r.group) << r.state;
    }
    EXPECT_EQ(hero_state_info(131), nullptr);
}

TEST(HeroSetState, RefusalsLeaveTheHistoryAlone) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t health;
        uint32_t request;
        bool accepted;
    };
    const Case cases[] = {
        {"death traps every state but 100", 20, 4, 0, false},
        {"death lets 100 through", 20, 4, 100, true},
        {"hurt at zero health: a death state", 7, 0, 6, true},
        {"hurt at zero health: idle refused", 7, 0, 0, false},
        {"falling at zero health: 119 accepted", 2, 0, 119, true},
        {"falling below zero health is not zero", 2, -1, 0, true},
        {"walking at zero health", 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.hero.state = 61;
        m.hero.state_kind = c.kind;
        m.hero.health = c.health;
        m.hero.prev_state = 44;
        m.hero.state_frames = 9;
        const HeroRecord before = m.hero;
        EXPECT_EQ(hero_set_state(m.hero, m.args(), c.request, false), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(m.hero.state, before.state);
            EXPECT_EQ(m.hero.prev_state, before.prev_state);
            EXPECT_EQ(m.hero.state_frames, 9);
        } else {
            EXPECT_EQ(m.hero.state, c.request);
            EXPECT_EQ(m.hero.prev_state, 61u);
        }
    }
}

TEST(HeroSetState, HistoryAndCounters) {
    Machine m;
    m.hero.state = 2;
    m.hero.state_kind = 1;
    m.hero.prev_state = 0;
    m.hero.prev_state_kind = 0;
    m.hero.state_frames = 30;
    m.hero.phase_frames = 20;
    m.hero.anim_frames = 10;
    m.hero.kind_frames = 50;
    m.hero.state_phase = 1;
    m.hero.attack_block = 1;
    m.hero.moby_flag_request = 1;
    m.hero.item_stowed = 1;
    // Walk to the stop state (same kind): the kind counter goes on.
    EXPECT_TRUE(hero_set_state(m.hero, m.args(), 3, false));
    EXPECT_EQ(m.hero.prev_prev_state, 0u);
    EXPECT_EQ(m.hero.prev_state, 2u);
    EXPECT_EQ(m.hero.prev_state_kind, 1u);
    EXPECT_EQ(m.hero.prev_state_frames, 30);
    EXPECT_EQ(m.hero.state_kind, 1u);
    EXPECT_EQ(m.hero.state_phase, 0u);
    EXPECT_EQ(m.hero.kind_frames, 50);
    EXPECT_EQ(m.hero.state_frames, 0);
    EXPECT_EQ(m.hero.phase_frames, 0);
    EXPECT_EQ(m.hero.anim_frames, 0);
    EXPECT_EQ(m.hero.attack_block, 0);
    EXPECT_EQ(m.hero.moby_flag_request, 0);
    // The item was stowed and no longer is: the item selection is asked to redraw it.
    EXPECT_EQ(m.hero.item_redraw_request, 1u);
    // Crouching changes the kind: its counter restarts; re-entering keeps the number.
    m.hero.kind_frames = 7;
    EXPECT_TRUE(hero_set_state(m.hero, m.args(), 4, false));
    EXPECT_EQ(m.hero.kind_frames, 0);
    EXPECT_TRUE(hero_set_state(m.hero, m.args(), 4, false));
    EXPECT_EQ(m.hero.prev_state, 4u);
    EXPECT_EQ(m.hero.prev_prev_state, 3u);
}

TEST(HeroSetState, AStateAbove130IsStoredWithoutAnEnterAction) {
    Machine m;
    m.hero.state_kind = 1;
    EXPECT_TRUE(hero_set_state(m.hero, m.args(), 140, true));
    EXPECT_EQ(m.hero.state, 140u);
    EXPECT_EQ(m.hero.state_kind, 1u);
    EXPECT_FALSE(hero_motion_step(m.hero, m.args()));
}

TEST(HeroSetState, ThePitRedirectHandsTheHeroToState121) {
    for (uint32_t request : {0u, 3u, 4u}) {
        SCOPED_TRACE(request);
        Machine m;
        m.hero.state = 2;
        m.hero.pit_floor = 1;
        m.hero.contact_frames = 0;
        EXPECT_FALSE(hero_set_state(m.hero, m.args(), request, true));
        EXPECT_EQ(m.hero.state, 121u);
        EXPECT_EQ(m.hero.prev_state, request);
        EXPECT_EQ(m.hero.prev_prev_state, 2u);
    }
    // In contact with the pit floor there is no redirect.
    Machine m;
    m.hero.pit_floor = 1;
    m.hero.contact_frames = 3;
    EXPECT_TRUE(hero_set_state(m.hero, m.args(), 0, true));
    EXPECT_EQ(m.hero.state, 0u);
}

TEST(HeroSetState, ASlipperyIdleEntryBecomesTheSlipperyWalk) {
    Machine m;
    m.hero.state = 2;
    m.hero.on_slippery_floor = 1;
    m.hero.effective_velocity = {f(0.0084f), {}, {}, {}};
    // The nested change finishes first; the outer request reports it did not stay.
    EXPECT_FALSE(hero_set_state(m.hero, m.args(), 0, true));
    EXPECT_EQ(m.hero.state, 47u);
    EXPECT_EQ(m.hero.prev_state, 0u);
    // Just below the threshold of 0.0083333347 the hero stays idle.
    Machine n;
    n.hero.on_slippery_floor = 1;
    n.hero.effective_velocity = {f(0.0083f), {}, {}, {}};
    EXPECT_TRUE(hero_set_state(n.hero, n.args(), 0, true));
    EXPECT_EQ(n.hero.state, 0u);
}

TEST(HeroSetState, TheBootsRecheck) {
    struct Case {
        const char* what;
        uint32_t channel, item, pending;
        int16_t gravity_request;
        uint32_t new_state;
        uint32_t want;
    };
    const Case cases[] = {
        {"boots 28, a change pending", 2, 28, 29, 0, 0, 1},
        {"boots 28 under a gravity mode", 2, 28, 29, 1, 0, 0},
        {"boots 29 into a walk", 2, 29, 28, 0, 2, 1},
        {"no boots, nothing pending", 0, 0, 0, 0, 0, 0},
        {"no boots, into the water", 0, 0, 28, 0, 54, 0},
        {"no boots, on land", 0, 0, 28, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.hero.boots_channel_state = c.channel;
        m.hero.boots_item = c.item;
        m.hero.boots_pending_item = c.pending;
        m.hero.gravity_mode_request = c.gravity_request;
        hero_set_state(m.hero, m.args(), c.new_state, false);
        EXPECT_EQ(m.hero.boots_recheck, c.want);
    }
}

TEST(HeroStateStep, ForcedChangesOfTheLogicStep) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t health;
        float z, ground_distance;
        uint8_t body;
        uint32_t want;
    };
    // The fall-out height of the context is 5.0.
    const Case cases[] = {
        {"health below zero while walking: death", 2, -1, 10, 0, 0, 61},
        {"health below zero while stopping: the handler's business", 3, -1, 10, 0, 0, 3},
        {"below the fall-out height in the air: the death fall", 2, 4, 4, 3, 0, 119},
        {"below the fall-out height on the ground: no", 2, 4, 4, 1, 0, 2},
        {"the giant never falls out", 2, 4, 4, 3, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.ctx.level_value = f(5.0f);
        m.hero.state = c.state;
        m.hero.state_kind = 1;
        m.hero.health = c.health;
        m.hero.position.z = f(c.z);
        m.hero.ground_distance = f(c.ground_distance);
        m.hero.active_body = c.body;
        m.hero.airborne_frames = 0;
        hero_state_step(m.hero, m.args());
        EXPECT_EQ(m.hero.state, c.want);
    }
    // Already in the death fall: not entered again.
    Machine m;
    m.ctx.level_value = f(5.0f);
    m.hero.state = 119;
    m.hero.state_kind = 2;
    m.hero.position.z = f(1.0f);
    m.hero.ground_distance = f(9.0f);
    m.hero.state_frames = 12;
    hero_state_step(m.hero, m.args());
    EXPECT_EQ(m.hero.prev_state, 0u);
}

TEST(HeroStateStep, TheReboundEndsOnTheEndFlagOnly) {
    Machine m;
    m.hero.state = 33;
    m.hero.state_kind = 10;
    m.hero.state_frames = 500;
    hero_state_step(m.hero, m.args());
    EXPECT_EQ(m.hero.state, 33u);
    m.anim.state.flags = anim_flag::kEnded;
    m.anim.state.target_seq = 40;
    hero_state_step(m.hero, m.args());
    EXPECT_EQ(m.hero.state, 0u);
    EXPECT_EQ(m.anim.state.target_seq, 0) << "the idle sequence is started";
}

TEST(HeroStateStep, TheAttackStepEndsAtItsReturnFrame) {
    // The first combo swing returns to idle after frame 31 of its sequence.
    Machine m;
    m.hero.state = 19;
    m.hero.state_kind = 6;
    m.anim.state.target_seq = m.anim.state.active_seq = 7;
    m.anim.state.time = f(31.0f);
    hero_state_step(m.hero, m.args());
    EXPECT_EQ(m.hero.state, 19u);
    m.anim.state.time = f(31.5f);
    hero_state_step(m.hero, m.args());
    EXPECT_EQ(m.hero.state, 0u);
}

TEST(HeroMotionStep, TheDrownedHeroSinksTowardTheRestSpeed) {
    Machine m;
    m.hero.state = 106;
    m.hero.push_velocity = {f(0.1f), f(0.0f), f(0.0f), {}};
    m.hero.drown_sink_speed = f(0.0f);
    EXPECT_TRUE(hero_motion_step(m.hero, m.args()));
    EXPECT_FLOAT_EQ(m.hero.push_velocity.x.to_host(), 0.1f - 1.0f / 900.0f);
    EXPECT_EQ(m.hero.velocity.x, m.hero.push_velocity.x);
    EXPECT_FLOAT_EQ(m.hero.drown_sink_speed.to_host(), -0.00041666668f);
    EXPECT_EQ(m.hero.velocity.z, m.hero.drown_sink_speed);
    for (int i = 0; i < 100; ++i) hero_motion_step(m.hero, m.args());
    EXPECT_EQ(m.hero.drown_sink_speed, Ps2Float::from_bits(0xBCCCCCCEu));
    // A positive non-finite sink speed reads as 0.
    m.hero.drown_sink_speed = Ps2Float::from_bits(0x7F800000u);
    hero_motion_step(m.hero, m.args());
    EXPECT_FLOAT_EQ(m.hero.drown_sink_speed.to_host(), -0.00041666668f);
}

TEST(HeroMotionStep, UnbuiltMotionAnswersFalse) {
    for (uint32_t s : {40u, 107u}) {
        Machine m;
        m.hero.state = s;
        EXPECT_FALSE(hero_motion_step(m.hero, m.args())) << s;
    }
    // The bodies' motions are built: Zinko's idle answers true.
    Machine zinko;
    zinko.hero.state = 67;
    EXPECT_TRUE(hero_motion_step(zinko.hero, zinko.args()));
    Machine m;
    m.hero.state = 59;  // the bolt crank holds the hero
    EXPECT_TRUE(hero_motion_step(m.hero, m.args()));
    m.hero.state = 99;
    m.hero.velocity = {f(1), f(1), f(1), {}};
    EXPECT_TRUE(hero_motion_step(m.hero, m.args()));
    EXPECT_EQ(m.hero.velocity, Ps2Vec{});
}

TEST(HeroMotionStep, WhichGroupsPassOnTheHandlersAnswer) {
    // The fall, the combo, jump attack and rebound, and the five swimming
    // states go on to integration whatever their handler answers; the jump
    // motion answers true.
    struct Case {
        uint32_t state;
        bool goes_on;
    };
    const Case cases[] = {{6, true},  {7, true},  {19, true}, {20, true}, {33, true},  {51, true},
                          {52, true}, {53, true}, {54, true}, {55, true}, {106, true}, {99, true}};
    for (const Case& c : cases) {
        Machine m;
        m.hero.state = c.state;
        m.hero.state_kind = HERO_STATES[c.state].kind;
        EXPECT_EQ(hero_motion_step(m.hero, m.args()), c.goes_on) << c.state;
    }
}

}  // namespace
}  // namespace qz::game::test
