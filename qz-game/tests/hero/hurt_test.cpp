// The hurt and death states: the entry (damage, halved motion, burn bounce
// rules), the logic (back to control or the death event, every frame its
// condition holds), the motion, and the fire effects with their draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The hero in the room in a state of the hurt group, as if he had been in it
// for `frames` frames.
void put_in(HeroRig& rig, uint32_t state, int32_t frames = 0) {
    // Goes through the real entry, so its side effects (health loss, countdowns, new velocity,
    // animation) have happened before a test starts. Tests that need a given health, velocity or
    // gravity must set it after this call, or the entry may overwrite it. The frame count is
    // forced last for the same reason. The result is dropped, so a refused entry would not show up
    // here.
    hero_set_state(rig.hero, rig.args(), state, true);
    rig.hero.state_frames = frames;
}

// The entry turns a hit's damage into a loss between zero and one point. A damage of 5.0 takes
// health from 4 to 3, and 0.0 leaves it at 4.
TEST(HeroHurtEnter, DamageTakesAtMostOnePoint) {
    struct Case {
        const char* what;
        bool pending;
        uint64_t tag;
        uint32_t flag;
        float damage;
        int32_t health, after;
    };
    // The damage value counts only when the flag is 1 and the tag is one the entry accepts as a
    // hit. Otherwise the default loss of one applies, which is why 0.0 costs a point in the rows
    // with flag 0 and tag 2 but not in the rows with flag 1 and tags 0 and 1. In the last row
    // health is already 0 and must not go negative.
    const Case cases[] = {
        {"no pending hit: one", false, 0, 0, 0.0f, 4, 3},
        {"damage 5.0: still one", true, 0, 1, 5.0f, 4, 3},
        {"damage 0.0: none", true, 0, 1, 0.0f, 4, 4},
        {"damage 0.0 from a source: none", true, 1, 1, 0.0f, 4, 4},
        {"no damage value: one", true, 0, 0, 0.0f, 4, 3},
        {"tag 2 is no hit: its damage 0.0 still takes one", true, 2, 1, 0.0f, 4, 3},
        {"NaN damage counts as 0", true, 0, 1, std::numeric_limits<float>::quiet_NaN(), 4, 4},
        {"never below zero", true, 0, 1, 3.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        rig.hero.health = c.health;
        // Without a pending hit the rig's own pending_hit stays as it was built, and the row's
        // tag, flag and damage are not used.
        if (c.pending) {
            PendingHit hit;
            hit.tag = c.tag;
            hit.explicit_flag = c.flag;
            hit.damage = f(c.damage);
            rig.hero.pending_hit = hit;
        }
        hero_set_state(rig.hero, rig.args(), 22, true);
        EXPECT_EQ(rig.hero.health, c.after);
        // The countdown starts at 77 in every row, including those that lose no health, so it does
        // not depend on the damage.
        EXPECT_EQ(rig.hero.hurt_countdown, 77);
    }
}

// State 22 halves the speed first and then limits the length to 0.11666667: 0.4 becomes 0.2 and is
// cut to the cap, while 0.1 becomes 0.05 and stays. State 118 halves as well but has no cap at
// this speed, so 0.4 gives 0.2.
TEST(HeroHurtEnter, KnockbackHalvesThenCapsWhileWaterHurtsDoNot) {
    struct Case {
        uint32_t state;
        float vx;
        float expected_length;  // of the new velocity
    };
    for (const Case c :
         {Case{22, 0.4f, 0.11666667f}, Case{22, 0.5f, 0.11666667f}, Case{22, 0.1f, 0.05f}, Case{118, 0.4f, 0.2f}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        // Both possible sources of motion get the same value, so the test holds whichever of the
        // two the entry reads.
        h.effective_velocity = {f(c.vx), {}, {}, {}};
        h.frame_displacement = {f(c.vx), {}, {}, {}};
        h.ground_speed = f(0.3f);
        hero_set_state(h, rig.args(), c.state, true);
        EXPECT_EQ(h.state_kind, 7u);
        EXPECT_EQ(h.ground_speed, f(0.15f));
        EXPECT_FLOAT_EQ(formats::vec3_length(h.velocity).to_host(), c.expected_length) << c.state << " " << c.vx;
        // Only this row is compared exactly. The other rows check the length within float
        // tolerance.
        if (c.vx == 0.5f) {
            EXPECT_EQ(h.velocity.x, f(c.expected_length)) << "0.25 scales to the cap exactly";
        }
        if (c.state == 22) {
            EXPECT_EQ(h.hurt_flash_countdown, 45);
        } else {
            EXPECT_EQ(h.item_stowed, 1);
        }
    }
}

// A burn bounce either stays a bounce (60) or turns into the burn death (124) inside the same
// hero_set_state call, so the state after the call can differ from the one asked for.
TEST(HeroHurtEnter, BurnBounceRules) {
    struct Case {
        const char* what;
        uint32_t level;
        int32_t health;
        uint32_t before;  // the state before the one the bounce comes from
        uint32_t count;
        uint32_t state_after;
        uint32_t count_after;
    };
    // The count goes up only when the bounce is judged as a burn. In the second row the earlier
    // state is 60, so the count goes from 1 to 2 and the hero dies with health left. In the third
    // the single health point is lost, and the count goes from 0 to 1. Level 10 decides on death
    // without touching the count, and level 6 leaves the count at 1 and keeps the bounce even at
    // health 1.
    const Case cases[] = {
        {"a first bounce", 2, 4, 0, 0, 60, 0},
        {"a second in a row burns", 2, 4, 60, 1, 124, 2},
        {"one that empties the health burns", 2, 1, 0, 0, 124, 1},
        {"level 10: every burn is deadly", 10, 4, 0, 0, 124, 0},
        {"level 6: never a burn death", 6, 1, 60, 1, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.level = c.level;
        h.health = c.health;
        h.burn_bounce_count = c.count;
        // The entry shifts the history before the rules look at it: state 3 becomes the previous
        // state, and the value set as previous here becomes the one before that. Two bounces
        // therefore count as in a row with another state between them, as in 60, 3, 60.
        h.state = 3;
        h.prev_state = c.before;
        hero_set_state(h, rig.args(), 60, true);
        EXPECT_EQ(h.state, c.state_after);
        EXPECT_EQ(h.burn_bounce_count, c.count_after);
        if (c.state_after == 60) {
            EXPECT_EQ(h.jump_height, f(5.5f));
            EXPECT_EQ(h.jump_max_height, f(5.55f));
            EXPECT_EQ(h.burn_smoke_countdown, 4);
            EXPECT_EQ(h.burn_flame_countdown, 5);
            EXPECT_EQ(h.jump_fall_check_frame, 150);
        } else {
            // The burn death empties the health whatever was left, as in the level 10 row, which
            // starts with 4 points.
            EXPECT_EQ(h.health, 0);
            EXPECT_EQ(h.no_collide_frames, 10000);
        }
    }
}

TEST(HeroHurtEnter, BurnDeathOnLevel6BecomesThePlainDeath) {
    HeroRig rig;
    rig.hero.level = 6;
    // False means that the requested state was not entered, not that nothing changed: the hero is
    // now in state 61. A caller must read the state to learn where he ended up.
    EXPECT_FALSE(hero_set_state(rig.hero, rig.args(), 124, true));
    EXPECT_EQ(rig.hero.state, 61u);
    EXPECT_EQ(rig.hero.state_kind, 20u);
}

TEST(HeroHurtEnter, BlockedBurnBounceRestoresStateButKeepsTheShiftedHistory) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    // These two entries build a known history, so that before the bounce the state is 3 and the
    // previous state is 2.
    hero_set_state(h, rig.args(), 2, false);
    hero_set_state(h, rig.args(), 3, false);
    h.state_frames = 17;
    h.state_phase = 5;
    // With the jump blocked the bounce is refused and the state, its frame count and its phase
    // come back as they were. No health is lost.
    h.jump_block = 1;
    const uint32_t health = static_cast<uint32_t>(h.health);
    EXPECT_FALSE(hero_set_state(h, rig.args(), 60, true));
    EXPECT_EQ(h.state, 3u);
    EXPECT_EQ(h.state_frames, 17);
    EXPECT_EQ(h.state_phase, 5u);
    // State and previous state are now both 3, although state 3 was entered once. Code that reads
    // the history must expect such a repeat after a refused entry.
    EXPECT_EQ(h.prev_state, 3u) << "the history moved on";
    EXPECT_EQ(h.prev_prev_state, 2u);
    EXPECT_EQ(static_cast<uint32_t>(h.health), health);
}

TEST(HeroHurtEnter, SinkingDeathStartsNoFasterThanItsCap) {
    struct Case {
        float dz;
        float speed;
    };
    for (const Case c : {Case{-0.1f, 0.2f * -0.1f}, Case{-1.0f, -0.11666667f}, Case{0.5f, 0.2f * 0.5f}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.water_level = f(11.0f);
        h.frame_displacement.z = f(c.dz);
        hero_set_state(h, rig.args(), 127, true);
        EXPECT_EQ(h.tread_bob_speed, f(c.speed)) << c.dz;
        // The reference level lies 0.37 under the water surface, here 10.63, and the depth is
        // measured from it to the hero, so the depth must be set after the level.
        EXPECT_EQ(h.tread_water_level, f(11.0f) - f(0.37f));
        EXPECT_EQ(h.tread_bob_depth, h.position.z - h.tread_water_level);
        EXPECT_EQ(h.health, 0);
    }
}

TEST(HeroHurtEnter, EachStateStartsItsOwnAnimation) {
    struct Case {
        const char* what;
        uint32_t state;
        float ground_distance;
        uint8_t sequence;
        // One column holds two kinds of blend. A positive value is checked as a rate of one over
        // the length, so 4.0 means 0.25 a frame. A negative value names a curve shifted by one, so
        // -3.0 means curve 2.
        float blend;  // positive: a length in frames; negative: a curve
        uint8_t start_frame;
        uint32_t phase;
    };
    // The death fall picks its animation by ground distance: 1.75 still counts as near and gets
    // sequence 10 in phase 0, while 1.8 gets sequence 11 in phase 1.
    const Case cases[] = {
        {"knockback", 22, 0.0f, 16, -3.0f, 3, 0},
        {"hurt on the water surface", 117, 0.0f, 112, -3.0f, 3, 0},
        {"hurt under water", 118, 0.0f, 111, -3.0f, 3, 0},
        {"burn bounce", 60, 0.0f, 67, 4.0f, 0, 0},
        {"death", 61, 0.0f, 69, 12.0f, 0, 0},
        {"death fall, high above the ground", 119, 1.8f, 11, 12.0f, 0, 1},
        {"death fall, near the ground", 119, 1.75f, 10, 10.0f, 0, 0},
        {"pit fall", 121, 0.0f, 11, 12.0f, 0, 0},
        {"burn death", 124, 0.0f, 113, 8.0f, 0, 0},
        {"sinking death", 127, 0.0f, 116, 11.0f, 0, 0},
        {"death by a hazard", 128, 0.0f, 124, 12.0f, 0, 0},
        {"eaten in the water", 130, 0.0f, 128, 10.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        // Level 2 keeps the burn death as it is. On level 6 state 124 would become 61 and the row
        // would fail.
        h.level = 2;
        h.pit_floor = 1;
        h.ground_distance = f(c.ground_distance);
        ASSERT_TRUE(hero_set_state(h, rig.args(), c.state, true));
        EXPECT_EQ(h.state, c.state);
        EXPECT_EQ(rig.anim.state.target_seq, c.sequence);
        EXPECT_EQ(rig.anim.state.to_frame, c.start_frame);
        if (c.blend > 0.0f) {
            EXPECT_EQ(rig.anim.state.rate, ps2::kOne / f(c.blend));
        } else {
            EXPECT_EQ(rig.anim.state.curve, static_cast<int32_t>(-c.blend) - 1);
        }
        EXPECT_EQ(h.state_phase, c.phase);
    }
}

TEST(HeroHurtEnter, TheDeathFallSetsItsFallAndAsksForTheScream) {
    // The active body changes the voice request and nothing else that is checked here: the fall
    // values, the state kind and the effect code are the same for both.
    for (const uint8_t body : {uint8_t{0}, uint8_t{1}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.active_body = body;
        h.effective_velocity = {f(0.1f), f(0.2f), f(-0.3f), {}};
        ASSERT_TRUE(hero_set_state(h, rig.args(), 119, true));
        EXPECT_EQ(h.reroll_look_angles, 1);
        EXPECT_EQ(h.fall_gravity, f(0.006666667f));
        EXPECT_EQ(h.air_brake, f(0.0019444445f));
        EXPECT_EQ(h.state_kind, 2u);
        EXPECT_EQ(h.state_fx_code, 104u);
        // The fall goes on with the full effective velocity, neither halved nor capped as in a
        // knockback.
        EXPECT_EQ(h.velocity, h.effective_velocity);
        if (body == 0) {
            EXPECT_EQ(h.voice_requests, (std::vector<VoiceRequest>{{23, 32}}));
        } else {
            EXPECT_TRUE(h.voice_requests.empty()) << "a body has no scream";
        }
    }
}

// The frame count decides when a knockback ends, and the health and the earlier state decide where
// it goes. Health 0 is not acted on at frame 27, only at 28. The early fall is a separate way out
// that needs airborne frames, enough ground distance and enough animation time.
TEST(HeroHurtLogic, KnockbackEndsAtFrame28OrFallsEarly) {
    struct Case {
        const char* what;
        int32_t frames;
        int32_t health;
        float anim_time;
        int16_t airborne;
        float ground;
        uint32_t prev;
        uint32_t state_after;
    };
    const Case cases[] = {
        {"waits up to frame 27", 27, 0, 0.0f, 0, 0.0f, 0, 22},
        {"no health: death at frame 28", 28, 0, 0.0f, 0, 0.0f, 0, 61},
        {"back to idle", 28, 2, 0.0f, 0, 0.0f, 0, 0},
        {"back to the hover", 28, 2, 0.0f, 0, 0.0f, 129, 129},
        {"high in the air after 12.5 frames: a fall", 3, 2, 13.0f, 1, 1.5f, 0, 6},
        {"not high enough: waits", 3, 2, 13.0f, 1, 1.0f, 0, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        // Entering the earlier state first puts it into the history, which the logic reads to
        // choose between the hover (129) and idle (0).
        hero_set_state(h, rig.args(), c.prev, false);
        put_in(rig, 22, c.frames);
        // Set after the entry, which takes a point of its own.
        h.health = c.health;
        h.airborne_frames = c.airborne;
        h.ground_distance = f(c.ground);
        rig.anim.state.time = f(c.anim_time);
        hero_hurt_logic(h, rig.args());
        EXPECT_EQ(h.state, c.state_after);
    }
}

TEST(HeroHurtLogic, WaterHurtsWithoutHealth) {
    struct Case {
        uint32_t state;
        uint32_t level;
        uint32_t after;
    };
    // Empty health ends a water hurt at once, here at frame 3, without the wait that a hero with
    // health has. State 118 leads to 130 on levels 15 and 17 and to 106 on level 2. State 117
    // leads to 106 even on level 15.
    for (const Case c : {Case{118, 15, 130}, Case{118, 17, 130}, Case{118, 2, 106}, Case{117, 15, 106}}) {
        HeroRig rig;
        rig.hero.level = c.level;
        put_in(rig, c.state, 3);
        rig.hero.health = 0;
        hero_hurt_logic(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, c.after) << c.state << " on level " << c.level;
    }
}

TEST(HeroHurtLogic, DeathsPostAnEventEveryFrameTheirConditionHolds) {
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t level;
        int32_t frames;
        float z;
        uint8_t collided;
        float dz;
        size_t events;  // after three frames
    };
    // Each row runs three frames, so the event count shows the first frame on which the condition
    // holds. Starting at 219, the sinking death sees frames 219, 220 and 221 and posts once, so it
    // begins at 221. The burn death sees 100, 101 and 102 and posts twice, so it begins at 101.
    // The level 16 rows differ only in the vertical displacement: a collision does not count while
    // the hero still descends.
    const Case cases[] = {
        {"sinking death waits 220 frames", 127, 2, 219, 10.0f, 0, 0.0f, 1},
        {"burn death after 100 frames", 124, 2, 100, 10.0f, 0, 0.0f, 2},
        {"death fall on level 6 below 50: at once", 119, 6, 0, 20.0f, 0, 0.0f, 3},
        {"death fall on level 3 above 5: waits", 119, 3, 0, 20.0f, 0, 0.0f, 0},
        {"death fall on level 16 landing after 21 frames", 119, 16, 21, 90.0f, 1, 0.0f, 3},
        {"death fall on level 16 still descending", 119, 16, 21, 90.0f, 1, -0.1f, 0},
        {"any death fall from frame 121", 119, 2, 120, 90.0f, 0, 0.0f, 2},
        {"pit fall from frame 301", 121, 2, 300, 10.0f, 0, 0.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.level = c.level;
        put_in(rig, c.state, c.frames);
        // Without a pit floor the logic would leave state 121 instead of waiting for its event.
        h.pit_floor = 1;
        h.position.z = f(c.z);
        h.burn_floor_height = f(0.0f);
        h.collided = c.collided;
        h.frame_displacement.z = f(c.dz);
        // The test advances the frame count itself, after the logic, so the first pass sees
        // exactly the row's value.
        for (int tick = 0; tick < 3; ++tick) {
            hero_hurt_logic(h, rig.args());
            h.state_frames += 1;
        }
        EXPECT_EQ(h.hero_events.size(), c.events);
        EXPECT_EQ(h.position_invalid, c.events > 0 ? 1 : 0);
        // Posting an event does not leave the state, so whatever reads hero_events can find
        // several for a single death.
        EXPECT_EQ(h.state, c.state) << "the state waits for the bridge";
    }
}

TEST(HeroHurtLogic, DeathEventCarriesTheLastHitsSource) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    put_in(rig, 61);
    HitRecord hit;
    hit.tag = 1;
    hit.source_class = 1259;
    hit.source_byte = 3;
    h.last_hit = hit;
    // The flag stays set for both calls, so each of them posts an event.
    rig.anim.state.flags = anim_flag::kEnded;
    hero_hurt_logic(h, rig.args());
    // Changing the hit between the calls shows that each event is filled from last_hit at the
    // moment it is posted. The first event keeps source 1259 and the second carries 655.
    hit.tag = 0;
    hit.source_class = 655;
    hit.source_byte = 255;
    h.last_hit = hit;
    hero_hurt_logic(h, rig.args());
    ASSERT_EQ(h.hero_events.size(), 2u);
    EXPECT_EQ(h.hero_events[0], (HeroEvent{1, 1259, 1, 3}));
    EXPECT_EQ(h.hero_events[1], (HeroEvent{0, 655, 0, 255}));
}

TEST(HeroHurtLogic, PitFallLeftBeforeFrame301EndsWithoutAnEvent) {
    for (const int16_t airborne : {int16_t{0}, int16_t{4}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.pit_floor = 1;
        put_in(rig, 121, 40);
        // Cleared after the entry, as if the hero had left the pit during the fall. The logic then
        // goes to the fall (6) when he is airborne and to idle (0) when he is not.
        h.pit_floor = 0;
        h.airborne_frames = airborne;
        hero_hurt_logic(h, rig.args());
        EXPECT_EQ(h.state, airborne != 0 ? 6u : 0u);
        EXPECT_TRUE(h.hero_events.empty());
    }
}

TEST(HeroHurtLogic, WaterHurtsWithHealthLeaveAfterFrame50) {
    struct Case {
        uint32_t state;
        int32_t frames;
        bool ended;
        uint32_t after;
        uint8_t sequence;  // the animation then playing
    };
    // With health left, both hurts wait through frame 50 and leave at 51, 117 to state 55 and 118
    // to state 52. An ended animation releases only 118 early, at frame 3 here, while 117 keeps
    // waiting.
    const Case cases[] = {
        {117, 50, false, 117, 112}, {117, 51, false, 55, 112},  {118, 50, false, 118, 111},
        {118, 51, false, 52, 111},  {118, 3, true, 52, 0},      {117, 3, true, 117, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << " at frame " << c.frames << (c.ended ? ", ended" : ""));
        HeroRig rig;
        put_in(rig, c.state, c.frames);
        rig.hero.health = 2;
        if (c.ended) rig.anim.state.flags = anim_flag::kEnded;
        hero_hurt_logic(rig.hero, rig.args());
        EXPECT_EQ(rig.hero.state, c.after);
        // Leaving by the frame count keeps the hurt animation playing into the next state, but
        // leaving because it ended must start a new one. The row's sequence 0 is only a filler and
        // is not compared.
        if (c.after == 52 && c.ended) {
            EXPECT_NE(rig.anim.state.target_seq, 111) << "the swim starts its own animation";
        } else {
            EXPECT_EQ(rig.anim.state.target_seq, c.sequence);
        }
    }
}

TEST(HeroHurtLogic, KnockbackFallsOnlyPastAnimationTime12AndAHalf) {
    // The second value is the next float above 12.5, so the pair pins the comparison as strictly
    // greater.
    for (const float time : {12.5f, 12.500001f}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        put_in(rig, 22, 3);
        h.airborne_frames = 1;
        h.ground_distance = f(1.5f);
        rig.anim.state.time = f(time);
        hero_hurt_logic(h, rig.args());
        EXPECT_EQ(h.state, time > 12.5f ? 6u : 22u) << time;
    }
}

TEST(HeroHurtLogic, TheAnimatedDeathsPostTheirEventWhenTheAnimationEnds) {
    for (const uint32_t state : {61u, 128u, 130u}) {
        for (const bool ended : {false, true}) {
            HeroRig rig;
            HeroRecord& h = rig.hero;
            // A high frame count shows that time alone does not trigger these deaths. Only the
            // ended flag does.
            put_in(rig, state, 500);
            rig.anim.state.flags = ended ? anim_flag::kEnded : 0;
            hero_hurt_logic(h, rig.args());
            EXPECT_EQ(h.hero_events.size(), ended ? 1u : 0u) << state;
            EXPECT_EQ(h.state, state);
        }
    }
}

TEST(HeroHurtMotion, KnockbackDecaysAndFalls) {
    struct Case {
        int32_t frames;
        int16_t airborne;
        float loss;
    };
    // The horizontal loss per frame grows from 0.0011111111 at frame 5 to 0.0027777778 at frame
    // 11, but an airborne hero keeps the small loss at frame 11 too.
    for (const Case c : {Case{5, 0, 0.0011111111f}, Case{11, 0, 0.0027777778f}, Case{11, 2, 0.0011111111f}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        put_in(rig, 22, c.frames);
        h.airborne_frames = c.airborne;
        // The horizontal speed is 0.05, from 0.03 and 0.04. At frame 11 on the ground it drops to
        // about 0.0472. The vertical speed loses 0.004 in every row, from 0.01 to 0.006, even with
        // no airborne frames.
        h.velocity = {f(0.03f), f(0.04f), f(0.01f), {}};
        EXPECT_TRUE(hero_hurt_motion(h, rig.args()));
        const Ps2Float expected = f(0.05f) - f(c.loss);
        EXPECT_NEAR(formats::vec2_length(h.velocity.x, h.velocity.y).to_host(), expected.to_host(), 3e-8);
        EXPECT_EQ(h.velocity.z, f(0.01f) - f(0.004f));
    }
}

TEST(HeroHurtMotion, DeathFallCapsTheDescentAndTurnsTowardTheLookAngles) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    put_in(rig, 119, 3);
    // One angle is far away and one is close. The roll rate moves by a limited step of
    // 0.0024240685 toward 0.5, while the pitch target of -0.001 lies within a step and is reached
    // at once without overshooting.
    h.look_angle_a = f(0.5f);
    h.look_angle_b = f(-0.001f);
    h.tumble_roll_rate = {};
    h.tumble_pitch_rate = {};
    h.fall_gravity = f(0.01f);
    h.velocity = {f(0.1f), {}, f(-0.83f), {}};
    hero_hurt_motion(h, rig.args());
    EXPECT_EQ(h.tumble_roll_rate, f(0.0024240685f));
    EXPECT_EQ(h.tumble_pitch_rate, f(-0.001f));
    // Gravity is applied before the cap: -0.83 less 0.01 is -0.84, which is then limited to
    // -0.8333333.
    EXPECT_EQ(h.velocity.z, f(-0.8333333f));
    // Air braking takes a tenth of the horizontal speed, so 0.1 becomes about 0.09. The expected
    // value is built with the same order of operations because the comparison is exact.
    EXPECT_EQ(h.velocity.x, f(0.1f) + f(-0.10000002f) * f(0.1f));
    EXPECT_EQ(h.attack_block, 1);
    EXPECT_NE(h.rotation.x, Ps2Float{}) << "the hero rolls about the pivot";
}

TEST(HeroHurtMotion, OnlyTheUnderwaterHurtBubblesAndFewerAsItGoesOn) {
    // Bubbles a frame by the state's frame count: 8 for frames 0 to 8, one
    // fewer every 3 frames from 9, none from 30.
    struct Case {
        int32_t frames;
        size_t under_water;
    };
    // Every row fits 10 minus a third of the frame count in whole numbers, held between 0 and 8:
    // frame 11 gives 10 - 3 = 7 and frame 29 gives 10 - 9 = 1. At 45 the result must stop at 0 and
    // not go below.
    const Case cases[] = {{0, 8}, {8, 8}, {9, 7}, {11, 7}, {12, 6}, {27, 1}, {29, 1}, {30, 0}, {45, 0}};
    for (const uint32_t state : {117u, 118u, 127u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "state " << state << " frame " << c.frames);
            HeroRig rig;
            HeroRecord& h = rig.hero;
            put_in(rig, state, c.frames);
            // Drops whatever the entry may have queued, so that only requests from the motion are
            // counted.
            h.effect_requests.clear();
            EXPECT_TRUE(hero_hurt_motion(h, rig.args()));
            size_t bubbles = 0;
            for (const EffectRequest& r : h.effect_requests) bubbles += r.as<BubbleRequest>() != nullptr ? 1 : 0;
            EXPECT_EQ(bubbles, state == 118 ? c.under_water : 0u);
        }
    }
}

TEST(HeroHurtMotion, TheDeathFallCapsOnlyAFastDescent) {
    struct Case {
        float vz, gravity, after;
    };
    const Case cases[] = {
        {-0.8333334f, 0.0f, -0.8333333f},  // the cap itself
        {-0.8333333f, 0.0f, -0.8333333f},
        {-0.8f, 0.01f, -0.81f},
        {0.9f, 0.0f, 0.9f},                // rising fast: no cap
        {-0.5f, 0.4f, -0.8333333f},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        put_in(rig, 119, 3);
        // Replaces the gravity that the entry has set, so each row controls its own step: -0.5
        // less 0.4 is -0.9 and is capped, while -0.8 less 0.01 is -0.81 and is not.
        h.fall_gravity = f(c.gravity);
        h.velocity = {{}, {}, f(c.vz), {}};
        hero_hurt_motion(h, rig.args());
        EXPECT_EQ(h.velocity.z, f(c.after)) << c.vz;
    }
}

TEST(HeroHurtMotion, ThePitFallPullsTowardTheSlopeAndFalls) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.pit_floor = 1;
    put_in(rig, 121, 4);
    h.ground_slope_heading = f(1.25f);
    // The vertical speed continues from this vector and not from the velocity: -0.2 less 0.005
    // gives -0.205.
    h.effective_velocity_z.z = f(-0.2f);
    EXPECT_TRUE(hero_hurt_motion(h, rig.args()));
    EXPECT_EQ(h.target_speed, f(0.09166667f));
    EXPECT_EQ(h.target_heading, f(1.25f));
    EXPECT_EQ(h.velocity.z, f(-0.2f) - f(0.005f));
}

TEST(HeroHurtMotion, AKnockbackOnMagnetGroundStopsShortOfALedge) {
    // On the plateau, half a unit before its edge: the ledge check looks 3.7
    // frames of motion ahead.
    struct Case {
        float vx;
        bool stops;
    };
    // The two speeds lie on either side of the limit: 0.133 times 3.7 is about 0.492, short of the
    // half unit to the edge, and 0.136 times 3.7 is about 0.503, past it.
    for (const Case c : {Case{0.133f, false}, Case{0.136f, true}}) {
        HeroRig rig(Ps2Vec{f(109.5f), f(102.0f), f(static_cast<float>(room::kPlateau)), {}});
        HeroRecord& h = rig.hero;
        put_in(rig, 22, 4);
        h.magnet_ground = 1;
        h.airborne_frames = 0;
        h.velocity = {f(c.vx), {}, {}, {}};
        hero_hurt_motion(h, rig.args());
        if (c.stops) {
            EXPECT_EQ(h.effective_velocity, Ps2Vec{}) << c.vx;
            // Accepts zero or a backward speed; what matters is that nothing still carries the
            // hero toward the edge.
            EXPECT_FALSE(ps2::kZero < h.velocity.x) << c.vx;
        } else {
            EXPECT_NEAR(h.velocity.x.to_host(), c.vx - 0.0011111111f, 1e-6) << c.vx;
        }
    }
}

TEST(HeroHurtMotion, OtherStatesAreNotHandled) {
    HeroRig rig;
    rig.hero.state = 0;
    // False tells the caller that this motion did not take the frame.
    EXPECT_FALSE(hero_hurt_motion(rig.hero, rig.args()));
}

TEST(HeroBurnFx, DrawCountsAndFlameAlpha) {
    struct Case {
        const char* what;
        uint16_t smoke, flame;
        int32_t frames;
        uint32_t steps;
        size_t requests;
        uint32_t alpha;
    };
    // A countdown of 0 or 1 is due in this frame and one of 2 or more is not; a 0 must not wrap
    // around in the unsigned field. A puff costs 3 draws and one request. A burst costs 6 draws
    // for each of its 57 flames and one more at the end, 343 in all, so both together make 346
    // draws and 58 requests. The alpha falls with the state's frames, from 160 at frame 0 to 120
    // at 20 and 32 at 35.
    const Case cases[] = {
        {"smoke and 57 flames", 0, 0, 0, 3 + 57 * 6 + 1, 58, 160},
        {"smoke only", 1, 3, 0, 3, 1, 0},
        {"flames only, late in the bounce", 2, 1, 35, 57 * 6 + 1, 57, 32},
        {"neither", 3, 3, 0, 0, 0, 0},
        {"frame 20: alpha 120", 2, 0, 20, 57 * 6 + 1, 57, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.position = {f(100.0f), f(100.0f), f(10.0f), {}};
        h.burn_smoke_countdown = c.smoke;
        h.burn_flame_countdown = c.flame;
        h.state_frames = c.frames;
        uint32_t seed = 99;
        hero_burn_bounce_fx(h, seed);
        // The number of draws is part of the behaviour: one too many or too few would shift every
        // later number taken from the same seed.
        EXPECT_EQ(lcg_steps(99, seed), c.steps);
        ASSERT_EQ(h.effect_requests.size(), c.requests);
        if (c.alpha != 0) {
            EXPECT_EQ(h.effect_requests.back().kind, effect_kind::kFlame);
            const FlameRequest* flame = h.effect_requests.back().as<FlameRequest>();
            ASSERT_TRUE(flame);
            EXPECT_EQ(flame->colour, 240u | 192u << 8 | c.alpha << 24);
            EXPECT_EQ(flame->word_a, 0x70F0u);
            EXPECT_EQ(flame->word_b, 40u);
            EXPECT_EQ(flame->last, 1u);
            EXPECT_GE(h.burn_flame_countdown, 3);
            EXPECT_LE(h.burn_flame_countdown, 7);
        }
        // The smoke is queued before the flames, so it is the first request even when both are
        // due.
        if (c.smoke <= 1) {
            EXPECT_EQ(h.effect_requests.front().kind, effect_kind::kSmokePuff);
            EXPECT_TRUE(h.burn_smoke_countdown == 2 || h.burn_smoke_countdown == 3);
        }
    }
}

TEST(HeroBurnFx, SmokePuffDrawsInOrder) {
    HeroRecord h;
    h.position = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};
    h.rotation.z = {};
    // Keeps the flames out of this frame, so that the seed moves only by the puff's own draws.
    h.burn_flame_countdown = 9;
    uint32_t seed = 7;
    hero_burn_bounce_fx(h, seed);
    // A second generator with the same seed replays the draws in the expected order: speed, life,
    // then the bit for the next countdown. Swapping two of them would change the values even
    // though the final seed still matched.
    uint32_t model = 7;
    const Ps2Float s = ps2_rand_float(model, f(0.0033333336f), f(0.011666667f));
    const Ps2Float life = ps2_rand_float(model, f(5000.0f), f(30000.0f));
    const uint32_t last = rand_next(model);
    ASSERT_EQ(h.effect_requests.size(), 1u);
    EXPECT_EQ(h.effect_requests[0].kind, effect_kind::kSmokePuff);
    const SmokePuffRequest* r = h.effect_requests[0].as<SmokePuffRequest>();
    ASSERT_TRUE(r);
    // With the rotation at zero the puff heads a quarter turn from it, so nearly all its speed
    // goes into vy. The expected values use the same sine and cosine routine because the results
    // are compared bit for bit.
    const formats::Ps2SinCos a = formats::ps2_sincos(f(3.14159265f / 2.0f));
    EXPECT_EQ(r->position.x.bits, f(1.0f).bits);
    EXPECT_EQ(r->position.w.bits, f(4.0f).bits);
    EXPECT_EQ(r->vx.bits, (s * a.cos).bits);
    EXPECT_EQ(r->vy.bits, (s * a.sin).bits);
    EXPECT_EQ(r->zero.bits, 0u);
    EXPECT_EQ(r->rise.bits, f(-0.0022222223f).bits);
    EXPECT_EQ(r->life.bits, life.bits);
    EXPECT_EQ(h.burn_smoke_countdown, rand_bit16(last) ? 3 : 2);
    EXPECT_EQ(seed, model);
}

TEST(HeroBurnFx, TenFlamesAtTheHeight) {
    for (const uint32_t level : {2u, 6u}) {
        HeroRecord h;
        h.level = level;
        h.position = {f(100.0f), f(100.0f), f(12.0f), {}};
        h.collision_radius = f(0.45f);
        uint32_t seed = 5;
        hero_burn_flames(h, seed, f(9.5f));
        // Ten flames take 70 draws, seven for each, against six for each in the bounce's burst.
        EXPECT_EQ(lcg_steps(5, seed), 70u);
        ASSERT_EQ(h.effect_requests.size(), 10u);
        for (const EffectRequest& e : h.effect_requests) {
            EXPECT_EQ(e.kind, effect_kind::kFlame);
            const FlameRequest* r = e.as<FlameRequest>();
            ASSERT_TRUE(r);
            // Level 6 ignores the height passed in and uses the hero's own z of 12.0; level 2 uses
            // the given 9.5.
            EXPECT_EQ(r->position.z.bits, (level == 6 ? f(12.0f) : f(9.5f)).bits);
            EXPECT_EQ(r->colour, 240u | 192u << 8 | 112u << 24);
            const float dx = r->position.x.to_host() - 100.0f;
            const float dy = r->position.y.to_host() - 100.0f;
            // The limit is 0.45 plus 0.2, compared as squares to avoid a root, with a small
            // allowance for float rounding at coordinates near 100.
            EXPECT_LE(dx * dx + dy * dy, 0.65f * 0.65f + 1e-4f) << "within the radius plus 0.2";
        }
    }
}

}  // namespace
}  // namespace qz::game::test
