// The state table and the state machine: refusals, history and counters,
// the re-entrant set-state with the pit redirect, and the forced steps of
// the logic step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct Machine {
    HeroTickContext ctx;
    RecordingHeroAnim anim = live_hero_anim();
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

TEST(HeroSetState, AtZeroHealthAFallingOrHurtHeroTakesOnlyTheDeathCapableStates) {
    // The twelve states a hurt or falling hero with exactly 0 health may still
    // go into; every other request is refused and leaves the history alone.
    const std::set<uint32_t> death_capable = {6, 61, 71, 87, 98, 106, 119, 123, 124, 127, 128, 130};
    for (uint32_t kind : {2u, 7u}) {
        for (uint32_t s = 0; s <= 130; ++s) {
            Machine m;
            m.hero.state = 22;
            m.hero.state_kind = kind;
            m.hero.health = 0;
            m.hero.prev_state = 44;
            m.hero.prev_prev_state = 45;
            hero_set_state(m.hero, m.args(), s, false);
            const bool refused = m.hero.state == 22 && m.hero.prev_state == 44 && m.hero.prev_prev_state == 45;
            EXPECT_EQ(refused, death_capable.count(s) == 0) << "kind " << kind << ", state " << s;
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

TEST(HeroSetState, TheZuvovuzazEndsOnAnyStateButItsOwnAndTheScriptedOnes) {
    // Idle, the look stance, the Zuvovuzaz's own states 83-89 and the
    // scripted walks 101-103 keep the body; any other request ends it first.
    for (uint32_t s : {0u, 1u, 2u, 82u, 83u, 86u, 89u, 90u, 100u, 101u, 103u, 104u, 140u}) {
        Machine m;
        m.hero.active_body = 3;
        m.hero.state = 83;
        m.hero.state_kind = 0;
        m.hero.health = 3;
        hero_set_state(m.hero, m.args(), s, false);
        const bool kept = s <= 1 || (s >= 83 && s <= 89) || (s >= 101 && s <= 103);
        EXPECT_EQ(m.hero.active_body, kept ? 3 : 0) << s;
    }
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

TEST(HeroStateStep, TheCometStrikeUnderAGravityModeIsNotCancelledIntoAJump) {
    // Past the cancel window a Cross press turns the attack into a jump, but
    // not the comet strike while a gravity mode is asked for.
    struct Case {
        uint32_t state;
        int16_t gravity;
        uint32_t want;
    };
    for (const Case c : {Case{19, 0, 7}, Case{21, 0, 7}, Case{21, 1, 21}, Case{19, 1, 7}}) {
        Machine m;
        PadState pad;
        pad.frames_seen = 30;
        m.ctx.pad = &pad;
        press_in_history(pad, pad::kCross, 0);
        m.hero.state = c.state;
        m.hero.state_kind = 6;
        m.hero.health = 3;
        m.hero.gravity_mode_request = c.gravity;
        m.hero.held_item_id = 8;  // the comet strike throws the wrench
        m.anim.state.target_seq = m.anim.state.active_seq = 7;
        m.anim.state.time = f(25.0f);
        hero_state_step(m.hero, m.args());
        EXPECT_EQ(m.hero.state, c.want) << c.state << " gravity " << c.gravity;
    }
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

TEST(HeroMotionStep, TheDrownedPushAndSinkSpeedAgainstAPlainModel) {
    // The push loses 1/900 of its length every frame, in host floats; the
    // sink speed moves toward -0.025 by at most 1/2400, landing on it when
    // within one step.
    struct Case {
        float push[3];
        float sink;
    };
    const float rest = Ps2Float::from_bits(0xBCCCCCCEu).to_host();
    const float step = 0.00041666668f;
    const Case cases[] = {
        {{0.03f, -0.04f, 0.02f}, 0.0f},       {{0.0f, 0.0f, 0.0005f}, -0.01f},
        {{-0.001f, 0.0f, 0.0f}, rest + 0.0003f}, {{0.0f, 0.0f, 0.0f}, rest - 0.0003f},
        {{0.2f, 0.1f, -0.3f}, rest - 0.002f}, {{0.0f, 0.05f, 0.0f}, rest + step * 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.push[0] << " " << c.push[1] << " " << c.push[2] << " sink " << c.sink);
        Machine m;
        m.hero.state = 106;
        m.hero.push_velocity = {f(c.push[0]), f(c.push[1]), f(c.push[2]), {}};
        m.hero.drown_sink_speed = f(c.sink);
        hero_motion_step(m.hero, m.args());
        const float length = std::sqrt(c.push[0] * c.push[0] + c.push[1] * c.push[1] + c.push[2] * c.push[2]);
        for (int i = 0; i < 3; ++i) {
            const float want = length > 0.0f ? c.push[i] * (std::max(length - 0.0011111111f, 0.0f) / length) : c.push[i];
            EXPECT_FLOAT_EQ(m.hero.push_velocity[i].to_host(), want) << i;
        }
        float sink = c.sink;
        if (sink > rest + step)
            sink -= step;
        else if (sink < rest - step)
            sink += step;
        else
            sink = rest;
        EXPECT_EQ(m.hero.drown_sink_speed, f(sink));
    }
}

TEST(HeroMotionStep, TheDrownedBubbleTimerIsReArmedFromTheNewSeed) {
    // When the timer runs out one breath bubble rises and the timer is
    // re-armed from the next random value r, which stays the seed:
    // ((r >> 16) & 3) + frames / 5 + 2 early on, ((r >> 16) & 0x7FFF) mod 11
    // + 10 late, and 0 (no more bubbles) in between.
    auto model = [](int32_t frames, uint32_t r) -> int32_t {
        if (frames < 40) return static_cast<int32_t>((r >> 16) & 3) + frames / 5 + 2;
        if (frames > 70) return static_cast<int32_t>(((r >> 16) & 0x7FFF) % 11) + 10;
        return 0;
    };
    for (int32_t frames : {0, 4, 5, 39, 40, 55, 70, 71, 300}) {
        for (uint32_t seed : {99u, 0x1234567u, 0xFFFF0000u}) {
            SCOPED_TRACE(testing::Message() << "frames " << frames << ", seed " << seed);
            Machine m;
            m.seed = seed;
            m.hero.state = 106;
            m.hero.state_frames = frames;
            m.hero.drown_fx_timer = 1;
            EXPECT_TRUE(hero_motion_step(m.hero, m.args()));
            ASSERT_EQ(m.hero.effect_requests.size(), 1u);
            EXPECT_TRUE(std::holds_alternative<BubbleRequest>(m.hero.effect_requests[0].fields));
            EXPECT_NE(m.seed, seed);
            EXPECT_EQ(m.hero.drown_fx_timer, model(frames, m.seed));
        }
    }
    // A timer that has not run out only counts down; a timer of 0 stays.
    for (int32_t timer : {0, 2}) {
        Machine m;
        m.hero.state = 106;
        m.hero.state_frames = 80;
        m.hero.drown_fx_timer = timer;
        hero_motion_step(m.hero, m.args());
        EXPECT_EQ(m.hero.drown_fx_timer, timer == 0 ? 0 : 1);
        EXPECT_TRUE(m.hero.effect_requests.empty());
        EXPECT_EQ(m.seed, 99u);
    }
}

TEST(HeroMotionStep, BuiltMotionsAnswerTrue) {
    // The board's own step answers true in every board state.
    for (uint32_t s : {107u, 108u, 109u, 110u, 111u}) {
        Machine board;
        board.hero.state = s;
        EXPECT_TRUE(hero_motion_step(board.hero, board.args())) << s;
    }
    // The grind, the cable slide and the magnetic walk move; without a rail
    // the grind falls.
    for (uint32_t s : {40u, 116u, 63u}) {
        Machine m;
        m.hero.state = s;
        EXPECT_TRUE(hero_motion_step(m.hero, m.args())) << s;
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
    const Case cases[] = {{6, true},   {7, true},   {19, true},  {20, true},  {33, true}, {51, true},
                          {52, true},  {53, true},  {54, true},  {55, true},  {106, true}, {99, true},
                          {29, true},  {31, true},  {114, true}, {50, true},  {120, true}, {100, true},
                          {59, true},  {5, false},  {126, false}, {23, false}, {39, false}};
    for (const Case& c : cases) {
        Machine m;
        m.hero.state = c.state;
        m.hero.state_kind = HERO_STATES[c.state].kind;
        EXPECT_EQ(hero_motion_step(m.hero, m.args()), c.goes_on) << c.state;
    }
}

}  // namespace
}  // namespace qz::game::test
