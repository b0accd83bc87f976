// The hero's idle steps: the idle animation choices of state 47 by speed,
// tilt, blending and settling time, the state moves between 2, 126 and 47,
// the return to rest and the idle sequences' speeds.
#include "qz-game/src/tick/hero_idle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Records the state changes and animation starts; the states stay as they are.
struct RecordingIdleRoutines final : HeroIdleRoutines {
    // A reference to the rig's own log, so these calls and the animation fake's land in one list
    // in the order they were made.
    CallLog& log;
    explicit RecordingIdleRoutines(CallLog& l) : log(l) {}
    // Answers true but leaves the hero's state as it was, so a step that goes on after a state
    // change still reads the old state here. The tests therefore check the request in the log and
    // not the record.
    bool set_state(HeroRecord&, const HeroFrameArgs&, uint32_t state, uint8_t flag) override {
        log.add("hero.set_state", state, flag, false);
        return true;
    }
    void start_anim(HeroRecord&, const HeroFrameArgs&, uint32_t sequence, uint8_t blend) override {
        log.add("hero.start_anim", sequence, blend, 0);
    }
};

// Holds one hero with everything an idle step reads. The members point at each other: `core` and
// `anim` refer to `log`, `env` points to `tick_env`, `anim` and `seed`, and `ctx` is built from
// `hero`, `env` and `core`. They must stay declared in this order, and a rig should be built in
// place, since a copy would still refer to the members of the first one.
struct IdleRig {
    CallLog log;
    RecordingIdleRoutines core{log};
    RecordingHeroAnim anim{log};
    HeroRecord hero;
    PadState pad;
    HeroTickContext tick_env;
    uint32_t seed = 5;
    HeroFrameArgs env{&tick_env, &anim, &seed, nullptr};
    HeroIdleContext ctx{hero, env, core};
    // The defaults let a step reach its choices without a state move: state 47 stays put while
    // `on_slippery_floor` is 1, and 9 state frames count as settled where 8 do not.
    IdleRig(uint32_t state = 47) {
        tick_env.pad = &pad;
        h().state = state;
        h().on_slippery_floor = 1;
        h().state_frames = 9;
        h().health = 5;
    }
    HeroRecord& h() { return hero; }
    // Sets what the animation fake answers to sequence queries. Equal numbers mean the sequence is
    // fully in; different ones, such as 54 and 55, mean a blend is still running.
    void sequences(int16_t current, int16_t target) {
        anim.answer.active_seq = static_cast<uint8_t>(current);
        anim.answer.target_seq = static_cast<uint8_t>(target);
    }
    // The calls other than the sequence queries.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the string, so this
        // is a prefix test.
        for (const std::string& c : log.calls())
            if (c.rfind("anim.query", 0) != 0) out.push_back(c);
        return out;
    }
};

// An x whose console length (x, 0) is exactly `want`, for the bounds below.
float x_of_length(float want) {
    // The console's length of (x, 0) may miss x by a last bit, so the neighbours of `want` are
    // tried, from four bit steps below to four above. For a positive float, a bit pattern one
    // higher is the next larger value. `want` must be positive and not next to zero, or the
    // subtraction wraps.
    const uint32_t bits = f(want).bits;
    for (uint32_t b = bits - 4; b <= bits + 4; ++b)
        if (formats::vec2_length(Ps2Float::from_bits(b), Ps2Float{}) == f(want)) return Ps2Float::from_bits(b).to_host();
    // Fails the test without stopping it; the returned value only lets the case table finish
    // building.
    ADD_FAILURE() << "no x of length " << want;
    return want;
}

TEST(HeroIdleAnimStep, Choices) {
    struct Case {
        const char* what;
        // These go to `stick_magnitude`, `ground_slope` and the x of `effective_velocity_xy`, in
        // that order.
        float speed, tilt, vector_x;
        int32_t frames;
        int16_t current, target;
        uint8_t body;
        uint32_t health;
        std::vector<std::string> calls;
    };
    const auto anim = [](uint32_t s, uint8_t blend) { return call("hero.start_anim", s, blend, 0); };
    // The shift to 109 is the choice that waits for settling: its rows have 9 frames. The turn to
    // 55 and the return to 110 start with 0 frames. What counts as rest depends on the hero: 110
    // normally, 84 at health 1, 0 for body 2.
    const Case cases[] = {
        {"slow, turning, settled: shift", 0.1f, 0, 0, 9, 55, 55, 0, 5, {anim(109, 14)}},
        {"slow, turning, blending: nothing", 0.1f, 0, 0, 9, 54, 55, 0, 5, {}},
        {"slow, turning, not settled (8 frames): nothing", 0.1f, 0, 0, 8, 55, 55, 0, 5, {}},
        {"slow at rest, tilted, settled: shift", 0.1f, 0.1f, 0, 9, 110, 110, 0, 5, {anim(109, 14)}},
        {"rest of a hero at health 1 is 84", 0.1f, 0.1f, 0, 9, 84, 84, 0, 1, {anim(109, 14)}},
        {"rest of another body is 0", 0.1f, 0.1f, 0, 9, 0, 0, 2, 5, {anim(109, 14)}},
        {"slow at rest, level: nothing", 0.1f, 0.05f, 0, 9, 110, 110, 0, 5, {}},
        {"fast: turn", 0.35f, 0, 0, 0, 110, 110, 0, 5, {anim(55, 14)}},
        {"fast while blending: nothing", 0.35f, 0, 0, 0, 3, 110, 0, 5, {}},
        {"fast, already turning: nothing", 0.35f, 0, 0, 0, 55, 55, 0, 5, {}},
        {"between 0.17 and 0.3: nothing", 0.2f, 0, 0, 9, 110, 110, 0, 5, {}},
        {"slow and still after a shift: rest", 0.1f, 0.05f, 0.01f, 0, 109, 109, 0, 5, {anim(110, 20)}},
        {"slow after a shift, still moving: nothing", 0.1f, 0.05f, 0.03f, 0, 109, 109, 0, 5, {}},
        {"slow after a shift, tilted: nothing", 0.1f, 0.09f, 0, 0, 109, 109, 0, 5, {}},
        // The bounds themselves: a tilt of exactly 5 degrees is neither tilted
        // nor level; a vector of exactly 0.028333336 is moving.
        {"slow at rest, tilted exactly 5 degrees: nothing", 0.1f, 0.08726646f, 0, 9, 110, 110, 0, 5, {}},
        {"slow after a shift, tilted exactly 5 degrees: nothing", 0.1f, 0.08726646f, 0, 0, 109, 109, 0, 5, {}},
        {"slow after a shift, moving at the bound: nothing", 0.1f, 0.05f, x_of_length(0.028333336f), 0, 109, 109, 0,
         5, {}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each row, so neither logged calls nor hero fields carry over.
        IdleRig r;
        r.h().stick_magnitude = f(c.speed);
        r.h().ground_slope = f(c.tilt);
        r.h().effective_velocity_xy = {f(c.vector_x), f(0), f(0), f(0)};
        r.h().state_frames = c.frames;
        r.h().active_body = c.body;
        r.h().health = c.health;
        r.sequences(c.current, c.target);
        hero_idle_anim_step(r.ctx);
        EXPECT_EQ(r.actions(), c.calls) << c.what;
    }
}

TEST(HeroIdleAnimStep, StateMoves) {
    struct Case {
        uint32_t state;
        uint8_t mode;
        std::vector<std::string> calls;
    };
    // With the floor flag set, 2 and 126 go to 47; with it clear, 47 goes back to 2. State 3 shows
    // that other states are not drawn in by the flag.
    const Case cases[] = {
        {2, 1, {call("hero.set_state", 47, 1, false)}},
        {126, 1, {call("hero.set_state", 47, 1, false)}},
        {47, 0, {call("hero.set_state", 2, 1, false)}},
        {2, 0, {}},
        {3, 1, {}},
    };
    for (const Case& c : cases) {
        IdleRig r(c.state);
        r.h().on_slippery_floor = c.mode;
        r.h().stick_magnitude = f(0.2f);  // no animation choice
        r.sequences(110, 110);
        EXPECT_EQ(hero_idle_anim_step(r.ctx), c.state);  // the fake leaves the state alone
        EXPECT_EQ(r.actions(), c.calls) << c.state << " " << int(c.mode);
    }
}

TEST(HeroIdleSpeedStep, SpeedsOfTheIdleSequences) {
    struct Case {
        int16_t target;
        // Raw bits for `slide_forward_ratio` (a) and `frame_speed` (b), because patterns such as
        // 0x7fffffff are NaN as host floats. The console type orders them as numbers, so that row
        // ends at the lower limit of 0.75.
        uint32_t a, b;
        uint32_t speed;
    };
    const Case cases[] = {
        {55, f(0).bits, 0, f(1.7f).bits},   // 2.0 limited
        {55, f(0.9f).bits, 0, f(0.75f).bits},
        {55, f(0.5f).bits, 0, f(1.0f).bits},
        {55, 0x7fffffff, 0, f(0.75f).bits},          // the largest value
        {109, 0, f(0.05f).bits, f(0.5f).bits},
        {109, 0, f(0.2f).bits, f(1.1f).bits},
        {109, 0, f(-1.0f).bits, f(0.3f).bits},
        {109, 0, 0xffffffff, f(0.3f).bits},          // exponent 255: -infinity
        {109, 0, 0x7f800001, f(1.1f).bits},          // +infinity, not NaN
        {110, f(0).bits, f(0.2f).bits, f(1.25f).bits},  // another sequence: unchanged
    };
    for (const Case& c : cases) {
        IdleRig r;
        // 1.25 is no expected result for 55 or 109, so a speed that was never written shows up as
        // a mismatch.
        r.h().anim_speed = f(1.25f);
        r.h().slide_forward_ratio = Ps2Float::from_bits(c.a);
        r.h().frame_speed = Ps2Float::from_bits(c.b);
        // A speed of 1 is far above the still speed, which keeps the return to rest out of these
        // rows.
        r.h().velocity = {f(1), f(0), f(0), f(0)};
        r.sequences(c.target, c.target);
        hero_idle_speed_step(r.ctx);
        EXPECT_EQ(r.h().anim_speed.bits, c.speed) << c.target << " " << std::hex << c.a << " " << c.b;
    }
    // Not in state 47: nothing at all.
    IdleRig other(2);
    other.h().anim_speed = f(1.25f);
    other.sequences(55, 55);
    hero_idle_speed_step(other.ctx);
    EXPECT_EQ(other.h().anim_speed, f(1.25f));
    // Checks the whole log, not `actions()`, so even a sequence query would fail here.
    EXPECT_THAT(other.log.calls(), IsEmpty());
}

TEST(HeroIdleSpeedStep, BackToRestWhenStill) {
    struct Case {
        const char* what;
        uint8_t no_direction;
        float vx, tilt;
        bool rest;
    };
    // The return needs all three: no direction held, speed below 0.00083333341 and tilt below 5
    // degrees. Each row that expects nothing breaks just one of them, and the last two sit on a
    // bound, which already counts as too much.
    const Case cases[] = {
        {"still, no direction, level", 1, 0.0008f, 0, true},
        {"a direction held", 0, 0, 0, false},
        {"moving", 1, 0.00084f, 0, false},
        {"tilted", 1, 0, 0.09f, false},
        {"at the still speed itself", 1, x_of_length(0.00083333341f), 0, false},
        {"tilted exactly 5 degrees", 1, 0, 0.08726646f, false},
    };
    for (const Case& c : cases) {
        IdleRig r;
        r.pad.no_direction = c.no_direction;
        r.h().velocity = {f(c.vx), f(0), f(0), f(0)};
        r.h().ground_slope = f(c.tilt);
        r.sequences(110, 110);
        hero_idle_speed_step(r.ctx);
        if (c.rest) {
            // The order matters too: the state request comes first, then the rest sequence with
            // blend 17.
            EXPECT_THAT(r.actions(), ElementsAre(call("hero.set_state", 0, 0, false),
                                                 call("hero.start_anim", 110, 17, 0)))
                << c.what;
        } else {
            EXPECT_THAT(r.actions(), IsEmpty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::game::test
