// Zinko's states one by one: what each entry starts and writes, the logic's
// ways out of each state (the level-6 fall, the burn's floor by magnitude,
// the hurt's frames, the kick's windows) and the motions' figures.
#include "qz-game/src/hero/bodies/zinko/zinko_states.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/bodies/body_moves.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/tests/support/body_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Zinko active, in his idle, with a pad and an animation of the body
// sequences that logs its starts.
struct Zinko {
    // The context holds a pointer to this object's own pad, so a copied Zinko would still read the
    // pad of the one it was copied from. The cases build a fresh one instead, which also keeps
    // health, presses and the log from leaking between rows.
    HeroTickContext ctx;
    PadState pad;
    CallLog log;
    // The animation is given the address of log, so log has to stay declared above it: members are
    // constructed in declaration order.
    RecordingHeroAnim anim = live_hero_anim(&log, body_sequence_set());
    // Fixed, so that what draws on it repeats from run to run. It is handed over by pointer and
    // lives as long as the fixture.
    uint32_t seed = 77;
    HeroRecord hero;
    // The starting point is the idle on the ground with 4 health. Tests of a step or a motion
    // overwrite state directly and so skip the entry's writes; tests of an entry go through enter.
    Zinko() {
        ctx.pad = &pad;
        pad.frames_seen = 30;
        pad.ring_pos = 4;
        hero.active_body = 1;
        hero.state = 67;
        hero.state_kind = 0;
        hero.health = 4;
    }
    // Built anew on each call, but it only carries addresses, so changes a test makes to the pad
    // or the animation between two steps are seen by the next one.
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
    // The state as hero_set_state leaves it before the enter action.
    EnterOutcome enter(uint32_t state, bool start_anim = true) {
        // The older pair moves first, or it would receive the state being left instead of the one
        // before it. state_kind is not written here: zinko_enter has to set it, and until then it
        // still holds the kind of the state being left.
        hero.prev_prev_state = hero.prev_state;
        hero.prev_prev_state_kind = hero.prev_state_kind;
        hero.prev_state = hero.state;
        hero.prev_state_kind = hero.state_kind;
        hero.state = state;
        return zinko_enter(hero, args(), state, start_anim, 0);
    }
    void step() { zinko_step(hero, args()); }
    bool motion() { return zinko_motion(hero, args()); }
    // Both marks are required, and exactly one event: a death reported twice would read as not
    // died.
    bool died() const { return hero.position_invalid != 0 && hero.hero_events.size() == 1; }
    // Keeps overwriting while it walks the log, so the latest start wins. The search from position
    // 0 is a prefix test, and an empty result means that no sequence was started.
    std::string last_start() const {
        std::string last;
        for (const std::string& c : log.calls())
            if (c.rfind("anim.start", 0) == 0) last = c;
        return last;
    }
};

TEST(ZinkoEnter, EachStateStartsItsSequenceAndWritesItsKind) {
    struct Case {
        uint32_t state;
        uint32_t kind;
        float blend;
        uint8_t sequence;
        int32_t frame;
    };
    // Columns are state, kind, blend, sequence and first frame. The row for 74, for example,
    // expects kind 3 and sequence 8 entered at frame 18 with blend 9. Two states may share a
    // sequence, as 69 and 82 do with 4, and differ only in the blend.
    const Case cases[] = {
        {67, 0, 9.0f, 0, 0},   {68, 1, 8.0f, 2, 0},   {69, 2, 8.0f, 4, 0},  {70, 7, -3.0f, 6, 3},
        {71, 20, 12.0f, 5, 0}, {73, 4, 5.0f, 7, 5},   {74, 3, 9.0f, 8, 18}, {75, 3, 6.0f, 10, 0},
        {76, 4, 4.0f, 9, 0},   {77, 3, 6.0f, 11, 0},  {78, 3, 6.0f, 12, 0}, {79, 5, 12.0f, 14, 0},
        {81, 6, 5.0f, 15, 1},  {82, 2, 12.0f, 4, 0},  {125, 20, 8.0f, 17, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Zinko z;
        EXPECT_EQ(z.enter(c.state), EnterOutcome::Done);
        EXPECT_EQ(z.hero.state_kind, c.kind);
        // The kind is checked a second time against the shared state table, so changing it in only
        // one of the two places fails here.
        EXPECT_EQ(z.hero.state_kind, HERO_STATES[c.state].kind);
        EXPECT_EQ(z.last_start(), call("anim.start", f(c.blend), c.sequence, c.frame));
        // The jump's common entry writes 80.
        const uint32_t activity = c.state == 74 || c.state == 75 || c.state == 77 || c.state == 78 ? 13
                                  : c.state == 73 || c.state == 76                                 ? 80
                                                                                                   : 0;
        // The grouping follows the states and not just the kinds: 74, 75, 77 and 78 give 13, the
        // two states of kind 4 give 80, and the remaining rows leave 0.
        EXPECT_EQ(z.hero.activity_code, activity);
        // Without the start flag no sequence starts.
        Zinko quiet;
        // A second, untouched fixture is needed, since the first one's log already holds a start.
        quiet.enter(c.state, false);
        EXPECT_EQ(quiet.last_start(), "");
    }
}

TEST(ZinkoEnter, WhatTheEntriesWrite) {
    // The fall: the air brake and the velocity of the last frame.
    {
        Zinko z;
        z.hero.effective_velocity = {f(0.02f), f(0.01f), f(-0.1f), {}};
        z.enter(69);
        EXPECT_EQ(z.hero.air_brake, f(0.0019444445f));
        EXPECT_EQ(z.hero.velocity, z.hero.effective_velocity);
    }
    // The hurt: one health point off (never below 0), the countdowns, the
    // velocity at most 0.083333336 long.
    for (const auto& [health, after] : {std::pair{5, 4}, {2, 1}, {1, 0}, {0, 0}}) {
        Zinko z;
        z.hero.health = health;
        // The whole speed lies on x, so the x component read below is also the vector's length:
        // 0.3 comes in and is cut to 0.083333336.
        z.hero.effective_velocity = {f(0.3f), f(0.0f), f(0.0f), {}};
        z.enter(70);
        EXPECT_EQ(z.hero.health, after) << health;
        EXPECT_EQ(z.hero.hurt_flash_countdown, 45);
        EXPECT_EQ(z.hero.hurt_countdown, 50);
        EXPECT_FLOAT_EQ(z.hero.velocity.x.to_host(), 0.083333336f);
    }
    // The death: no health, the last frame's velocity kept as the push.
    {
        Zinko z;
        z.hero.effective_velocity = {f(0.05f), f(0.0f), f(0.0f), {}};
        z.enter(71);
        EXPECT_EQ(z.hero.health, 0);
        EXPECT_EQ(z.hero.push_velocity, z.hero.effective_velocity);
    }
    // The ledge grab: its own gravity and the hero's height, or the jump's.
    for (const uint32_t before : {0u, 4u}) {
        Zinko z;
        // Set before enter, which moves it to prev_state_kind. Kind 4 is that of the jump and the
        // climb (73 and 76): from it the grab carries on with the jump's gravity and reference
        // height 11.5. From kind 0 it takes 0.0033333334 and the hero's own height 12.
        z.hero.state_kind = before;
        z.hero.position.z = f(12.0f);
        z.hero.jump_gravity = f(0.0069444445f);
        z.hero.jump_ref_height = f(11.5f);
        z.enter(74);
        EXPECT_EQ(z.hero.ledge_grab_gravity, before == 4 ? f(0.0069444445f) : f(0.0033333334f));
        EXPECT_EQ(z.hero.ledge_follow_height, before == 4 ? f(11.5f) : f(12.0f));
    }
    // The burn: no collision, the floor it burns from, no health, the hero
    // moby placed and its sound.
    {
        Zinko z;
        z.hero.position = {f(3.0f), f(4.0f), f(5.0f), {}};
        // Differs from the hero's height of 5 on purpose: the expected burn floor of 4.5 can then
        // only have come from the ground height.
        z.hero.ground_height = f(4.5f);
        z.enter(125);
        EXPECT_EQ(z.hero.no_collide_frames, 10000);
        EXPECT_EQ(z.hero.burn_floor_height, f(4.5f));
        EXPECT_EQ(z.hero.health, 0);
        // Stops the test before the element is read, since indexing an empty list would be
        // undefined.
        ASSERT_EQ(z.hero.moby_commands.size(), 1u);
        EXPECT_EQ(z.hero.moby_commands[0], HeroMobyCommand{HeroMobyPlaceCommand{z.hero.position}});
        ASSERT_EQ(z.hero.body_sounds.size(), 1u);
        EXPECT_EQ(z.hero.body_sounds[0].sound, 9u);
    }
    // The glide: a fast arrival is slowed to 0.075.
    {
        Zinko z;
        // Speed and displacement describe the same 0.15 movement. Velocity and displacement must
        // come out equal, so the slowing by half (0.15 to 0.075) has to reach the displacement as
        // well, not just the velocity.
        z.hero.frame_speed = f(0.15f);
        z.hero.frame_displacement = {f(0.15f), f(0.0f), f(0.0f), {}};
        z.enter(79);
        EXPECT_EQ(z.hero.velocity, z.hero.frame_displacement);
        EXPECT_FLOAT_EQ(z.hero.velocity.x.to_host(), 0.075f);
    }
}

TEST(ZinkoEnter, TheJumpAndTheClimbTakeZinkosFigures) {
    struct Case {
        uint32_t state;
        int32_t low_frame;
        float low_bottom, gravity, height, max_height, apex, land;
        int32_t hold_steps;
    };
    // The two states share one set of jump fields, so each entry has to write all of them; a value
    // left out would be inherited from whichever jump came before. The climb holds for 1 step
    // where the jump holds for 14.
    const Case cases[] = {{73, 5, 0.6f, 0.0069444445f, 1.3f, 1.35f, 18.0f, 27.0f, 14},
                          {76, 13, 0.85f, 0.007777778f, 1.55f, 1.59f, 10.0f, 18.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Zinko z;
        EXPECT_EQ(z.enter(c.state), EnterOutcome::Done);
        EXPECT_EQ(z.hero.jump_low_capsule_frame, c.low_frame);
        EXPECT_EQ(z.hero.jump_low_capsule_bottom, f(c.low_bottom));
        EXPECT_EQ(z.hero.jump_gravity, f(c.gravity));
        EXPECT_EQ(z.hero.jump_height, f(c.height));
        // On entry the height and its base are the same figure, with the maximum slightly above
        // it: 1.35 against 1.3 for the jump, 1.59 against 1.55 for the climb.
        EXPECT_EQ(z.hero.jump_base_height, f(c.height));
        EXPECT_EQ(z.hero.jump_max_height, f(c.max_height));
        EXPECT_EQ(z.hero.jump_hold_steps, c.hold_steps);
        EXPECT_EQ(z.hero.jump_apex_anim_time, f(c.apex));
        EXPECT_EQ(z.hero.jump_land_anim_time, f(c.land));
        EXPECT_EQ(z.hero.jump_land_anim_frame, f(c.land));
        if (c.state == 73) {
            // The sum is formed in the console's float type instead of being written as a decimal,
            // because the comparison is exact and the last bit counts.
            EXPECT_EQ(z.hero.jump_air_speed, f(1.0f / 60.0f) + f(1.0f / 60.0f));
            EXPECT_EQ(z.hero.jump_speed_down, f(0.013888889f));
        } else {
            EXPECT_EQ(z.hero.climb_push_speed, f(0.0f));
        }
    }
    // A jump while jumps are blocked leaves the state as it was.
    Zinko z;
    // enter copies 68 to prev_state and writes 73 before the entry runs, so a blocked jump has to
    // put 68 back itself; the fixture does not.
    z.hero.state = 68;
    z.hero.state_frames = 17;
    z.hero.jump_block = 1;
    z.hero.prev_state_frames = 17;
    EXPECT_EQ(z.enter(73), EnterOutcome::Abort);
    EXPECT_EQ(z.hero.state, 68u);
    EXPECT_EQ(z.hero.state_frames, 17);
}

TEST(ZinkoEnter, OnAPitFloorTheIdleAndTheWalkBecomeThePitFall) {
    for (const uint32_t state : {67u, 68u}) {
        Zinko z;
        z.hero.pit_floor = 1;
        z.hero.contact_frames = 0;
        // Abort does not mean that the hero stays where he was. The requested state was not
        // completed, and here he has already been moved on to 82.
        EXPECT_EQ(z.enter(state), EnterOutcome::Abort);
        EXPECT_EQ(z.hero.state, 82u);
    }
}

// The kick alternates between its variants 7 (sequence 15) and 8 (16) while
// the previous kick is still early in its animation.
TEST(ZinkoEnter, TheKickVariants) {
    struct Case {
        int32_t step;
        uint32_t prev_kind, prev_prev_kind;
        uint8_t sequence;
        float time;
        int32_t after;
    };
    // A kick switches variant when either of the last two states was of kind 6, sequence 15 or 16
    // is playing and its time is still short of 16. Step 7 with sequence 15 at time 10 gives 8; at
    // 16.5 the chain starts over at 7. So does a step of 0, another sequence such as 14, or no
    // recent kick.
    const Case cases[] = {
        {7, 6, 0, 15, 10.0f, 8},        {8, 6, 0, 16, 10.0f, 7},       {7, 6, 0, 15, 15.999999f, 8},
        {7, 6, 0, 15, 16.5f, 7},        {0, 6, 0, 15, 10.0f, 7},       {7, 0, 6, 16, 10.0f, 8},
        {7, 0, 6, 14, 10.0f, 7},        {7, 0, 0, 15, 10.0f, 7},
    };
    for (const Case& c : cases) {
        Zinko z;
        z.hero.state = 81;
        z.hero.wrench_combo_step = c.step;
        // The two kinds are set one place early because enter shifts them: state_kind becomes the
        // previous kind and prev_state_kind the one before that.
        z.hero.state_kind = c.prev_kind;
        z.hero.prev_state_kind = c.prev_prev_kind;
        z.anim.state.target_seq = z.anim.state.active_seq = c.sequence;
        z.anim.state.time = f(c.time);
        z.enter(81);
        EXPECT_EQ(z.hero.wrench_combo_step, c.after) << c.step << " " << c.prev_kind << " " << c.time;
        // The sequence follows from the variant after the change: 7 starts 15 and 8 starts 16.
        EXPECT_EQ(z.last_start(), call("anim.start", f(5.0f), static_cast<uint8_t>(15 + (c.after - 7)), 1));
    }
}

TEST(ZinkoStep, TheFallOnLevelSixEndsBelowHeight115) {
    struct Case {
        uint32_t level;
        float z;
        bool dies;
    };
    // The limit is strict, so exactly 115 survives. The row at -200 shows that the height is
    // compared with its sign: by magnitude, 200 would lie above 115 and he would live. Level 5 has
    // no such limit at height 100.
    for (const Case& c : {Case{6, 114.9f, true}, Case{6, 115.0f, false}, Case{5, 100.0f, false},
                          Case{6, -200.0f, true}}) {
        Zinko z;
        z.hero.state = 69;
        z.hero.state_kind = 2;
        z.hero.level = c.level;
        z.hero.position.z = f(c.z);
        // Airborne and 5 above the ground, so the landing cannot take the state away and the death
        // is tested alone.
        z.hero.airborne_frames = 3;
        z.hero.ground_distance = f(5.0f);
        z.step();
        EXPECT_EQ(z.died(), c.dies) << c.level << " " << c.z;
        EXPECT_EQ(z.hero.state, 69u);
    }
}

TEST(ZinkoStep, TheFallsLanding) {
    struct Case {
        int32_t health;
        float stick;
        int16_t lock;
        uint32_t after;
    };
    // Health is looked at before the stick: with 0 left he dies although 0.6 would make him walk.
    // A stick of exactly 0.5 still gives the idle, and the input lock turns a walk into the idle.
    for (const Case& c : {Case{3, 0.3f, 0, 67}, Case{3, 0.5f, 0, 67}, Case{3, 0.6f, 0, 68}, Case{3, 0.6f, 1, 67},
                          Case{0, 0.6f, 0, 71}}) {
        Zinko z;
        z.hero.state = 69;
        z.hero.state_kind = 2;
        z.hero.health = c.health;
        z.hero.airborne_frames = 0;
        z.hero.stick_magnitude = f(c.stick);
        z.hero.ground_input_lock = c.lock;
        z.hero.velocity.z = f(-0.3f);
        z.hero.frame_displacement.z = f(-0.1f);
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << c.health << " " << c.stick << " " << c.lock;
    }
    // In the air: the ledge, then the glide from 0.6 up on a Cross press.
    struct Air {
        uint8_t ledge;
        bool cross;
        float ground_distance;
        uint32_t after;
    };
    // The first row offers both ways out at once, and the ledge wins over the glide. The height
    // limit is inclusive: 0.6 glides, 0.59 keeps falling.
    for (const Air& c : {Air{1, true, 3.0f, 74}, Air{0, true, 0.6f, 79}, Air{0, true, 0.59f, 69},
                         Air{0, false, 3.0f, 69}}) {
        Zinko z;
        z.hero.state = 69;
        z.hero.state_kind = 2;
        z.hero.airborne_frames = 4;
        z.hero.ledge_found = c.ledge;
        z.hero.ground_distance = f(c.ground_distance);
        if (c.cross) press_in_history(z.pad, pad::kCross, 4);
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << int{c.ledge} << " " << c.ground_distance;
    }
}

// The landing raises the vertical speeds to -0.15.
TEST(ZinkoStep, TheLandingFloorsTheVerticalSpeeds) {
    Zinko z;
    z.hero.state = 69;
    z.hero.state_kind = 2;
    z.hero.airborne_frames = 0;
    z.hero.velocity.z = f(-0.3f);
    z.hero.frame_displacement.z = f(-0.1f);
    z.hero.stick_magnitude = f(0.6f);
    z.hero.state_frames = 0;
    zinko_step(z.hero, z.args());
    EXPECT_EQ(z.hero.state, 68u);
    // -0.1 already lies above -0.15, so it must pass unchanged: the landing raises speeds that are
    // too low and does not set them to a fixed value.
    EXPECT_EQ(z.hero.frame_displacement.z, f(-0.1f));
}

// The walk plays sequence 2 at 90 times the frame speed, sequence 3 at 20
// times, and the variant 80 at 196 times (console multiplies).
TEST(ZinkoStep, TheWalkAnimationSpeeds) {
    struct Case {
        uint32_t state;
        uint8_t sequence;
        float frame_speed;
        float factor;
    };
    // The speeds are picked so that the step does not change the sequence first: 0.02 stays with 2
    // and 0.035 stays with 3. The results are 1.8, 0.7 and 3.92. State 80 scales whatever sequence
    // it has here, 7 included.
    for (const Case& c : {Case{68, 2, 0.02f, 90.0f}, Case{68, 3, 0.035f, 20.0f}, Case{80, 2, 0.02f, 196.0f},
                          Case{80, 7, 0.02f, 196.0f}}) {
        Zinko z;
        z.hero.state = c.state;
        z.hero.state_kind = 1;
        z.hero.frame_speed = f(c.frame_speed);
        z.hero.stick_magnitude = f(0.8f);
        z.anim.state.target_seq = z.anim.state.active_seq = c.sequence;
        z.step();
        EXPECT_EQ(z.hero.anim_speed, f(c.factor) * f(c.frame_speed)) << c.state << " " << int{c.sequence};
    }
    // Another sequence of the walk keeps its speed.
    Zinko z;
    // The same sequence 7 that state 80 scales is left alone in state 68, so the choice depends on
    // state and sequence together.
    z.hero.state = 68;
    z.hero.anim_speed = f(0.5f);
    z.hero.frame_speed = f(0.028f);
    z.hero.stick_magnitude = f(0.8f);
    z.anim.state.target_seq = z.anim.state.active_seq = 7;
    z.step();
    EXPECT_EQ(z.hero.anim_speed, f(0.5f));
}

TEST(ZinkoStep, TheWalksChangeOfSequenceAndWaysOut) {
    // Faster than 0.03 the run (3) takes over, at most 0.025 the walk (2).
    struct Seq {
        float frame_speed;
        uint8_t from;
        uint8_t to;
    };
    // Between the two limits the playing sequence stays: 0.03 keeps 2 and 0.026 keeps 3. Without
    // that gap a speed hovering around a single limit would restart the animation again and again.
    for (const Seq& c : {Seq{0.031f, 2, 3}, Seq{0.03f, 2, 2}, Seq{0.025f, 3, 2}, Seq{0.026f, 3, 3}}) {
        Zinko z;
        z.hero.state = 68;
        z.hero.state_kind = 1;
        z.hero.frame_speed = f(c.frame_speed);
        z.hero.stick_magnitude = f(0.8f);
        z.anim.state.target_seq = z.anim.state.active_seq = c.from;
        z.step();
        EXPECT_EQ(z.anim.state.target_seq, c.to) << c.frame_speed;
    }
    struct Out {
        int32_t airborne;
        float ground_distance, slope, stick;
        uint32_t after;
    };
    // Leaving the ground takes 5 airborne frames plus either distance (0.9) or a steep slope (0.9
    // where 0.8 is not enough), so short hops over bumps keep the walk. On the ground a stick of
    // 0.1 drops to the idle while 0.17 still walks.
    for (const Out& c : {Out{5, 0.9f, 0.0f, 0.8f, 69}, Out{4, 0.9f, 0.0f, 0.8f, 68}, Out{5, 0.5f, 0.9f, 0.8f, 69},
                         Out{5, 0.5f, 0.8f, 0.8f, 68}, Out{0, 0.0f, 0.0f, 0.1f, 67}, Out{0, 0.0f, 0.0f, 0.17f, 68}}) {
        Zinko z;
        z.hero.state = 68;
        z.hero.state_kind = 1;
        z.hero.airborne_frames = c.airborne;
        z.hero.ground_distance = f(c.ground_distance);
        z.hero.ground_slope = f(c.slope);
        z.hero.stick_magnitude = f(c.stick);
        z.anim.state.target_seq = z.anim.state.active_seq = 2;
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << c.airborne << " " << c.ground_distance << " " << c.slope;
    }
}

TEST(ZinkoStep, TheIdlesWaysOut) {
    struct Case {
        const char* what;
        uint8_t pit;
        uint32_t held;
        int32_t airborne;
        uint32_t pressed;
        int age;
        uint32_t after;
    };
    // Held buttons and past presses are separate inputs: L1 and L2 act through the current
    // buttons, Cross and Square through the press history. The windows differ by a frame, since
    // Cross counts up to 7 frames back and Square up to 8.
    const Case cases[] = {
        {"a pit floor", 1, 0, 0, 0, 0, 82},
        {"L1 held: the hero's own look stance", 0, pad::kL1, 0, 0, 0, 1},
        {"L2 held", 0, pad::kL2, 0, 0, 0, 1},
        {"in the air", 0, 0, 2, 0, 0, 69},
        {"Cross 7 frames back", 0, 0, 0, pad::kCross, 7, 73},
        {"Cross 8 frames back", 0, 0, 0, pad::kCross, 8, 67},
        {"Square 8 frames back", 0, 0, 0, pad::kSquare, 8, 81},
        {"Square 9 frames back", 0, 0, 0, pad::kSquare, 9, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zinko z;
        z.hero.pit_floor = c.pit;
        z.hero.contact_frames = 1;
        z.pad.buttons = c.held;
        z.hero.airborne_frames = c.airborne;
        // Rows without a press leave the history alone; their age of 0 has no meaning.
        if (c.pressed != 0) press_in_history(z.pad, c.pressed, c.age);
        z.step();
        EXPECT_EQ(z.hero.state, c.after);
    }
    // Flashing (more than 42 frames left) he plays the flash pose and nothing else.
    Zinko z;
    z.hero.zinko_flash_frames = 43;
    // The pit floor alone would send him to 82, so staying in 67 proves that the flash is handled
    // before the idle's ways out.
    z.hero.pit_floor = 1;
    z.step();
    EXPECT_EQ(z.hero.state, 67u);
    EXPECT_EQ(z.last_start(), call("anim.start", f(10.0f), uint8_t{18}, 0));
}

TEST(ZinkoStep, TheHurtEndsAfterItsFrames) {
    struct Case {
        int32_t frames, airborne;
        float ground_distance;
        int32_t health;
        uint32_t after;
        bool starts;
    };
    // There are two exits. In the air he falls from frame 32 on, provided the ground is more than
    // 1.0 away. On the ground he waits until frame 36 and then goes to the idle, or to the death
    // with no health left. Frames 31 and 35 are the last ones that hold him.
    const Case cases[] = {
        {32, 1, 1.5f, 2, 69, true},  {31, 1, 1.5f, 2, 70, false}, {32, 1, 1.0f, 2, 70, false},
        {32, 0, 1.5f, 2, 70, false}, {36, 0, 0.0f, 2, 67, false}, {36, 0, 0.0f, 0, 71, true},
        {35, 0, 0.0f, 0, 70, false},
    };
    for (const Case& c : cases) {
        Zinko z;
        z.hero.state = 70;
        z.hero.state_kind = 7;
        z.hero.state_frames = c.frames;
        z.hero.airborne_frames = c.airborne;
        z.hero.ground_distance = f(c.ground_distance);
        z.hero.health = c.health;
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << c.frames << " " << c.airborne << " " << c.health;
        // The return to the idle is the one change here that starts no sequence; the fall and the
        // death each start theirs.
        EXPECT_EQ(z.last_start() != "", c.starts) << c.frames << " " << c.health;
    }
}

// The burn ends when the height is below the burn floor less 0.8, the two
// compared by their magnitudes (so below height 0 the test turns round), or
// after 150 frames.
TEST(ZinkoStep, TheBurnComparesTheHeightByMagnitude) {
    struct Case {
        float z, floor;
        int32_t frames;
        bool dies;
    };
    // The 0.8 comes off before the magnitude is taken. Floor 10 gives 9.2, so 9.1 ends it and 9.2
    // does not. Floor -5 gives 5.8: height -3 ends it although it is above the floor, and -6 does
    // not. Floor 0 gives 0.8, which 0.5 is under. Frame 150 still burns, 151 ends it.
    const Case cases[] = {
        {10.0f, 10.0f, 0, false}, {9.1f, 10.0f, 0, true},   {9.2f, 10.0f, 0, false}, {-3.0f, -5.0f, 0, true},
        {-6.0f, -5.0f, 0, false}, {0.5f, 0.0f, 0, true},    {10.0f, 10.0f, 150, false},
        {10.0f, 10.0f, 151, true},
    };
    for (const Case& c : cases) {
        Zinko z;
        z.hero.state = 125;
        z.hero.state_kind = 20;
        z.hero.position.z = f(c.z);
        z.hero.burn_floor_height = f(c.floor);
        z.hero.state_frames = c.frames;
        z.step();
        EXPECT_EQ(z.died(), c.dies) << c.z << " " << c.floor << " " << c.frames;
    }
}

TEST(ZinkoStep, ThePitFallAndTheDeath) {
    struct Case {
        int32_t frames;
        uint8_t pit;
        int32_t airborne;
        uint32_t after;
        bool dies;
    };
    // On the pit floor only time ends the state, after more than 300 frames, and he dies without
    // leaving 82. Once off the pit floor he goes to the fall if airborne, else to the idle.
    for (const Case& c : {Case{301, 1, 1, 82, true}, Case{300, 1, 1, 82, false}, Case{10, 0, 1, 69, false},
                          Case{10, 0, 0, 67, false}}) {
        Zinko z;
        z.hero.state = 82;
        z.hero.state_kind = 2;
        z.hero.state_frames = c.frames;
        z.hero.pit_floor = c.pit;
        z.hero.airborne_frames = c.airborne;
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << c.frames;
        EXPECT_EQ(z.died(), c.dies) << c.frames;
    }
    for (const bool ended : {false, true}) {
        Zinko z;
        z.hero.state = 71;
        z.hero.state_kind = 20;
        // Death is reported only when the animation raises its ended flag; no frame count is set
        // here that could stand in for it.
        z.anim.state.flags = ended ? anim_flag::kEnded : 0;
        z.step();
        EXPECT_EQ(z.died(), ended);
    }
}

TEST(ZinkoStep, TheKickChainsAndEnds) {
    struct Case {
        const char* what;
        float time;
        uint32_t pressed;
        int age;
        uint32_t after;
    };
    // The Cross window grows with the animation and uses the whole part of its time: at 9.5 it is
    // 2 x 9 - 6 = 12, so a press 11 frames back counts and one 12 back does not. At time 8 even a
    // press of this very frame is ignored.
    const Case cases[] = {
        {"past time 10 it hands over to the idle", 10.5f, 0, 0, 67},
        {"settled at 9.5 with nothing pressed", 9.5f, 0, 0, 81},
        {"Cross within 2 x 9 - 6 frames", 9.5f, pad::kCross, 11, 73},
        {"Cross 12 frames back is too old", 9.5f, pad::kCross, 12, 81},
        {"Cross at time 8 is too early", 8.0f, pad::kCross, 0, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zinko z;
        z.hero.state = 81;
        z.hero.state_kind = 6;
        z.hero.wrench_combo_step = 7;
        z.anim.state.target_seq = z.anim.state.active_seq = 15;
        z.anim.state.time = f(c.time);
        if (c.pressed != 0) press_in_history(z.pad, c.pressed, c.age);
        z.step();
        EXPECT_EQ(z.hero.state, c.after);
    }
    // Unsettled, nothing is decided; on a pit floor the pit fall.
    Zinko z;
    z.hero.state = 81;
    // Target and active sequence differ, so the kick is unsettled. Time 11 would otherwise hand
    // over to the idle, but that test waits for the blend.
    z.anim.state.target_seq = 16;
    z.anim.state.active_seq = 15;
    z.anim.state.time = f(11.0f);
    z.step();
    EXPECT_EQ(z.hero.state, 81u);
    // The same unsettled kick is stepped again: the pit floor is tested regardless of the blend.
    z.hero.pit_floor = 1;
    z.step();
    EXPECT_EQ(z.hero.state, 82u);
}

TEST(ZinkoStep, TheGlideLastsWhileCrossIsHeld) {
    struct Case {
        int32_t frames;
        bool held;
        int32_t airborne;
        float stick;
        uint32_t after;
    };
    // The glide cannot be cut short before frame 31, even with Cross released. On landing a stick
    // of 0.5 walks, whereas the landing from the fall turns the same 0.5 into the idle.
    for (const Case& c : {Case{31, false, 3, 0.5f, 69}, Case{30, false, 3, 0.5f, 79}, Case{31, true, 3, 0.5f, 79},
                          Case{31, true, 0, 0.2f, 67}, Case{31, true, 0, 0.5f, 68}}) {
        Zinko z;
        z.hero.state = 79;
        z.hero.state_kind = 5;
        z.hero.state_frames = c.frames;
        z.pad.buttons = c.held ? pad::kCross : 0;
        z.hero.airborne_frames = c.airborne;
        // The hero stays 2 above the ground height even in the landing rows, so it is the airborne
        // count of 0 that makes him land, not this distance.
        z.hero.position.z = f(12.0f);
        z.hero.ground_height = f(10.0f);
        z.hero.stick_magnitude = f(c.stick);
        z.step();
        EXPECT_EQ(z.hero.state, c.after) << c.frames << " " << c.held << " " << c.airborne;
    }
}

// Zinko's idle and death stand still without the push the Giant's and the
// Zuvovuzaz's stands add.
TEST(BodyStandMotion, OnlyTheGiantAndTheZuvovuzazTakeThePush) {
    struct Case {
        uint8_t body;
        uint32_t state;
        bool pushed;
    };
    for (const Case& c : {Case{1, 67, false}, Case{1, 71, false}, Case{2, 90, true}, Case{2, 98, true},
                          Case{3, 83, true}, Case{3, 87, true}, Case{3, 89, true}}) {
        Zinko z;
        // The fixture is reused for the other bodies by swapping the body number, state and kind,
        // which must belong together.
        z.hero.active_body = c.body;
        z.hero.state = c.state;
        z.hero.state_kind = HERO_STATES[c.state].kind;
        z.hero.push_velocity = {f(0.1f), f(0.0f), f(0.0f), {}};
        EXPECT_TRUE(hero_body_motion(z.hero, z.args())) << c.state;
        // The push decays by 0.0035 and is added to the still velocity.
        const float decayed = 0.1f - 0.0035f;
        EXPECT_FLOAT_EQ(z.hero.velocity.x.to_host(), c.pushed ? decayed : 0.0f) << c.state;
        // For Zinko the push stays at 0.1, so it is neither added nor worn down. The others end
        // with 0.1 - 0.0035 = 0.0965 in both fields, which shows that the decay comes before the
        // adding.
        EXPECT_FLOAT_EQ(z.hero.push_velocity.x.to_host(), c.pushed ? decayed : 0.1f) << c.state;
    }
}

TEST(ZinkoMotion, TheFiguresOfTheMotions) {
    // The fall: gravity 0.0033333334 with the vertical speed held at -0.16666667.
    for (const auto& [vz, want] : {std::pair{0.0f, -0.0033333334f}, {-0.165f, -0.16666667f}}) {
        Zinko z;
        z.hero.state = 69;
        z.hero.velocity.z = f(vz);
        z.hero.ground_input_lock = 1;
        EXPECT_TRUE(z.motion());
        EXPECT_EQ(z.hero.velocity.z, vz == 0.0f ? f(0.0f) - f(0.0033333334f) : f(want)) << vz;
    }
    // The glide sinks at 0.72 x 0.033333335.
    {
        Zinko z;
        z.hero.state = 79;
        EXPECT_TRUE(z.motion());
        EXPECT_EQ(z.hero.velocity.z, -(f(0.72f) * (f(1.0f / 60.0f) + f(1.0f / 60.0f))));
    }
    // The pit fall: down the slope at 0.09166667, sinking 0.005 more.
    {
        Zinko z;
        z.hero.state = 82;
        z.hero.ground_slope_heading = f(1.25f);
        // The sinking starts from the effective velocity, not from velocity: -0.02 - 0.005 =
        // -0.025.
        z.hero.effective_velocity_z = {f(0.0f), f(0.0f), f(-0.02f), {}};
        EXPECT_TRUE(z.motion());
        EXPECT_EQ(z.hero.target_speed, f(0.09166667f));
        EXPECT_EQ(z.hero.target_heading, f(1.25f));
        EXPECT_EQ(z.hero.velocity.z, f(-0.02f) - f(0.005f));
    }
    // The burn sinks straight down.
    {
        Zinko z;
        z.hero.state = 125;
        // Filled with ones so that a component left unwritten would show, the fourth included.
        z.hero.velocity = {f(1.0f), f(1.0f), f(1.0f), f(1.0f)};
        EXPECT_TRUE(z.motion());
        EXPECT_EQ(z.hero.velocity, (Ps2Vec{f(0.0f), f(0.0f), f(-0.0058333334f), f(0.0f)}));
    }
    // The hurt loses 1% of its speed in the air, 8% on the ground.
    for (const int32_t airborne : {1, 0}) {
        Zinko z;
        z.hero.state = 70;
        z.hero.airborne_frames = airborne;
        // The upward 0.3 must have no influence. In the air the vertical speed comes from the
        // effective velocity (-0.05 - 0.0066666668), on the ground it is a fixed -0.004. The
        // horizontal 0.1 becomes 0.099 or 0.092.
        z.hero.velocity = {f(0.1f), f(0.0f), f(0.3f), {}};
        z.hero.effective_velocity = {f(0.0f), f(0.0f), f(-0.05f), {}};
        EXPECT_TRUE(z.motion());
        const Ps2Float h = f(0.1f);
        EXPECT_FLOAT_EQ(z.hero.velocity.x.to_host(), (h - (airborne ? f(0.01f) : f(0.08f)) * h).to_host());
        EXPECT_EQ(z.hero.velocity.z, airborne ? f(-0.05f) - f(0.0066666668f) : f(-0.004f));
    }
    // A state Zinko does not know ends the step.
    Zinko z;
    // 90 is a state of body 2. The false result tells the caller that no motion was made, while 72
    // is accepted.
    z.hero.state = 90;
    EXPECT_FALSE(z.motion());
    z.hero.state = 72;
    EXPECT_TRUE(z.motion());
}

// The walk turns by 0.008 s (limit 0.16580628 s) once faster than 0.025,
// else by 0.035 s (limit 0.1599884 s), with s = the stick + 0.35.
TEST(ZinkoMotion, TheWalksTurnRates) {
    for (const float frame_speed : {0.03f, 0.02f}) {
        Zinko z;
        z.hero.state = 68;
        z.hero.rotation.z = f(0.0f);
        z.hero.target_heading = f(2.0f);
        z.hero.yaw_speed = f(0.01f);
        z.hero.frame_speed = f(frame_speed);
        EXPECT_TRUE(z.motion());
        const Ps2Float s = z.hero.stick_magnitude + f(0.35f);
        const bool fast = frame_speed > 0.025f;
        // The expected turn starts from the hero's own figures, heading 0 and yaw speed 0.01, and
        // runs the same turning function. What is tested is therefore which rate and limit the
        // walk passes in, not the turning arithmetic.
        Ps2Float yaw = f(0.0f), speed = f(0.01f);
        formats::ps2_turn_toward(z.hero.target_heading, (fast ? f(0.008f) : f(0.035f)) * s, f(0.15f),
                                 (fast ? f(0.16580628f) : f(0.1599884f)) * s, yaw, speed, 0);
        EXPECT_EQ(z.hero.rotation.z, yaw) << frame_speed;
        EXPECT_EQ(z.hero.yaw_speed, speed) << frame_speed;
    }
}

// The kick strikes once a frame while settled between times 3 and 6, and
// runs forward before time 5.5.
TEST(ZinkoMotion, TheKicksStrikeWindow) {
    struct Case {
        float time;
        bool settled;
        size_t strikes;
        float target_speed;
    };
    // Both ends of the strike window count, 3.0 and 6.0, while the run stops at exactly 5.5. The
    // two are independent: at 2.9 he runs without striking, at 6.0 he strikes standing, and an
    // unsettled kick at 4.0 runs but does not strike.
    for (const Case& c : {Case{2.9f, true, 0, 0.058333334f}, Case{3.0f, true, 1, 0.058333334f},
                          Case{5.5f, true, 1, 0.0f}, Case{6.0f, true, 1, 0.0f}, Case{6.1f, true, 0, 0.0f},
                          Case{4.0f, false, 0, 0.058333334f}}) {
        Zinko z;
        z.hero.state = 81;
        z.hero.wrench_combo_step = 7;
        z.hero.aim_heading_valid = 1;
        z.anim.state.target_seq = 15;
        z.anim.state.active_seq = c.settled ? 15 : 14;
        z.anim.state.time = f(c.time);
        EXPECT_TRUE(z.motion());
        EXPECT_EQ(z.hero.body_hits.size(), c.strikes) << c.time;
        EXPECT_EQ(z.hero.target_speed, f(c.target_speed)) << c.time;
        if (c.strikes == 1) {
            // The hit list can hold more than one kind of entry, so the cast may give null; the
            // assertion has to come before the fields are read.
            const BodyStrike* s = z.hero.body_hits[0].as<BodyStrike>();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->radius, f(0.25f));
            EXPECT_EQ(s->amount, f(1.0f));
            EXPECT_EQ(s->damage_word, 0x10000u);
        }
    }
}

}  // namespace
}  // namespace qz::game::test
