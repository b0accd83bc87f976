// Standing, looking, fidgeting, the scripted walk, walking, stopping and
// crouching, in the synthetic room.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/idle.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// A seed whose next 15-bit field is `field`.
uint32_t seed_for_field(uint32_t field) {
    // Seeds are tried upward from 0, and each is stepped once before its field is read, so the
    // returned seed is the one before the draw. The field must fit 15 bits, below 32768, or no
    // seed can match and the loop never returns.
    for (uint32_t s = 0;; ++s)
        if (rand_field15(rand_step(s)) == field) return s;
}

// Entering state 0 from state 2 clears only part of the idle record. The sway pair and the first
// look value go to zero, while the sway timer (5) and the third look value (0.007) stay as they
// were, so the test fills them all with non-zero values first.
TEST(HeroIdleEnter, DrawsTheLookTimerAndStartsTheIdleSequence) {
    struct Case {
        int32_t health;
        uint8_t sequence;
    };
    // Health alone picks the idle sequence here: 0 at health 4, and 84 at health 1.
    for (const Case& c : {Case{4, 0}, Case{1, 84}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = 2;
        h.health = c.health;
        h.idle_sway.pairs[2] = {f(1), f(2)};
        h.idle_sway.timers[2] = 5;
        h.idle_look = {f(3), f(4), f(0.007f), f(0.3f)};
        h.effective_velocity = {f(0.002f), {}, {}, {}};
        // The seed is copied before the call, because entering the state advances it, and both the
        // final seed and the drawn timer are worked out from the old value.
        const uint32_t seed = rig.seed;
        ASSERT_TRUE(hero_set_state(h, rig.args(), 0, true));
        EXPECT_EQ(rig.seed, rand_step(seed));
        // The remainder runs from 0 to 50, so the timer lies between 50 and 100 inclusive. A field
        // of 50 gives 100, and a field of 51 wraps round to 50.
        EXPECT_EQ(h.look_timer, 50 + static_cast<int32_t>(rand_field15(rand_step(seed)) % 51));
        EXPECT_EQ(h.idle_sway.pairs[2], (std::array<Ps2Float, 2>{}));
        EXPECT_EQ(h.idle_sway.timers[2], 5u);
        EXPECT_EQ(h.idle_look[0], Ps2Float{});
        EXPECT_EQ(h.idle_look[2], f(0.007f));
        // The push takes over the velocity the hero had on entry, so a hero who was walking does
        // not lose his motion at once.
        EXPECT_EQ(h.push_velocity, h.effective_velocity);
        EXPECT_EQ(h.state_fx_code, 104u);
        EXPECT_EQ(rig.anim.state.target_seq, c.sequence);
    }
}

// One number r is set against the summed chances of the entries that are not cooling down. With
// both free, S is 0.00333: entry 1 owns r below 0.00167 and entry 0 the part from there to S, so
// field 66 (0.00201) picks 0 and field 16 (0.00049) picks 1. Field 200 (0.0061) lies above S and
// picks nothing.
TEST(HeroIdleFidgets, TheWeightedDraw) {
    struct Case {
        const char* what;
        uint32_t field;  // r = field / 32768
        int32_t picked;  // -1: none
        // With one entry cooling, S shrinks to 0.00167 and the other entry owns the whole range,
        // which is why field 16 picks entry 1 in one row and entry 0 in the other.
        int32_t cooling = -1;  // an entry whose cooldown runs
    };
    // Entries 0 and 1 (period 10 s each) are the candidates: S = 1/600 + 1/600.
    const Case cases[] = {
        {"r = 0.0020 picks entry 0", 66, 0},
        {"r = 0.0005 picks entry 1", 16, 1},
        {"r above S: no fidget", 200, -1},
        {"entry 0 cooling down: entry 1 alone", 16, 1, 0},
        {"entry 1 cooling down: entry 0 alone", 16, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        // Both the active and the target sequence must be the idle's own, since no fidget is drawn
        // while something else plays.
        rig.anim.state.active_seq = rig.anim.state.target_seq = 0;
        // The seed is set after the state is entered, because entering draws the look timer and
        // would use up the prepared number.
        rig.seed = seed_for_field(c.field);
        if (c.cooling >= 0) h.fidget_cooldown[static_cast<size_t>(c.cooling)] = 50;
        hero_idle_logic(h, rig.args());
        if (c.picked < 0) {
            // A draw that picks nothing leaves the pause at 0, so the next frame may draw again.
            EXPECT_EQ(h.fidget_pause, 0);
            EXPECT_EQ(rig.anim.state.target_seq, 0);
            continue;
        }
        EXPECT_EQ(h.last_fidget, static_cast<uint32_t>(c.picked));
        // A started fidget sets two waits: a pause of 120 that holds back all fidgets, and a
        // cooldown of 330 for the picked entry alone.
        EXPECT_EQ(h.fidget_pause, 120);
        EXPECT_EQ(h.fidget_cooldown[static_cast<size_t>(c.picked)], 330u);
        EXPECT_EQ(rig.anim.state.target_seq, IDLE_FIDGETS[static_cast<size_t>(c.picked)].sequence);
    }
    // At health 1 only the weary fidget (entry 4) plays, a third of the times
    // its sequence ends.
    for (const auto& [field, picked] : {std::pair{3000u, true}, std::pair{20000u, false}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        h.health = 1;
        // The sequence is asked for after health is set, because a hero at health 1 idles in
        // another sequence and the fidget needs that one to be playing.
        rig.anim.state.active_seq = rig.anim.state.target_seq = hero_idle_sequence(h);
        // The weary fidget is drawn only when the idle sequence has ended, so the flag is raised
        // by hand.
        rig.anim.state.flags = anim_flag::kEnded;
        // Field 3000 is 0.092, below one third, and starts the fidget. Field 20000 is 0.61 and
        // does not.
        rig.seed = seed_for_field(field);
        hero_idle_logic(h, rig.args());
        EXPECT_EQ(h.fidget_pause, picked ? 120 : 0) << field;
        if (picked) {
            EXPECT_EQ(h.last_fidget, 4u);
        }
    }
    // No fidget while the pause runs, nor while another sequence plays.
    HeroRig paused;
    hero_set_state(paused.hero, paused.args(), 0, true);
    paused.anim.state.active_seq = paused.anim.state.target_seq = 0;
    paused.hero.fidget_pause = 5;
    // Field 16 would pick entry 1 if the draw took place, so the running pause is the only thing
    // that stops it.
    paused.seed = seed_for_field(16);
    const uint32_t before = paused.seed;
    hero_idle_logic(paused.hero, paused.args());
    // An unchanged seed shows that no number was drawn at all, which is stronger than a draw that
    // picked nothing. Other users of the seed would otherwise see a shifted sequence.
    EXPECT_EQ(paused.seed, before);
}

// A flip (state 11) needs three things together: R1 held, the stick back, and a direction press
// shortly before Cross. When one is lacking, the same Cross press gives the jump (state 7), or
// nothing if only flips are allowed.
TEST(HeroTryJump, FlipsJumpsAndTheWindow) {
    struct Case {
        const char* what;
        int32_t cross_age;   // -1: no Cross
        int32_t dir_age;     // -1: no direction press
        uint32_t buttons;
        float stick_y;       // +1: back against the facing (+x)
        bool flips_only;
        uint32_t want;       // 0: nothing
    };
    // The rows fix the windows from both sides: Cross counts at 2 frames old and no longer at 8,
    // and the direction press counts at 3 frames and no longer at 15.
    const Case cases[] = {
        {"no Cross in the window", -1, -1, 0, 0, false, 0},
        {"Cross: a jump", 2, -1, 0, 0, false, 7},
        {"R1, stick back, Cross 3 frames after the direction: a flip", 0, 3, pad::kR1, 1, false, 11},
        {"R1, stick back, Cross 15 frames after: a jump", 0, 15, pad::kR1, 1, false, 7},
        {"the same, flips only: nothing", 0, 15, pad::kR1, 1, true, 0},
        {"stick back without R1: a jump", 0, 3, 0, 1, false, 7},
        {"Cross older than the window", 8, -1, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        rig.pad.ring_pos = 10;
        // More frames have been seen than the oldest press placed below, 15 frames back, so the
        // whole stretch of history in use counts as real input.
        rig.pad.frames_seen = 30;
        if (c.cross_age >= 0) press_in_history(rig.pad, pad::kCross, c.cross_age);
        if (c.dir_age >= 0) press_in_history(rig.pad, pad::kDown, c.dir_age);
        rig.pad.buttons = c.buttons;
        h.stick = {f(0.0f), f(c.stick_y)};
        const bool jumped = hero_try_jump(h, rig.args(), 7, c.flips_only);
        // The return value must agree with the state: true goes with a state change, and false
        // means the caller may go on with its own logic.
        EXPECT_EQ(jumped, c.want != 0);
        if (c.want != 0) {
            EXPECT_EQ(h.state, c.want);
        }
    }
}

// The item pose's refresh in the idle: the hand item (-1 for an empty hand)
// unchanged plays its hold sequence from the table (item max(id, 0)); a
// changed hand ends the pose.
TEST(HeroIdle, TheItemPoseRefreshPlaysTheHandsHoldSequence) {
    // The tag decides whether the hand holds anything. With tag 0 the hand compares as item -1,
    // whatever the id field says, and so matches a pose of item -1.
    struct Case {
        const char* what;
        uint8_t tag;
        uint32_t held;
        int32_t pose_item;
        int32_t seq;  // item_pose_seq after; 99: unchanged
        uint8_t active;
    };
    // Item 7 lies past the two table entries, so its sequence becomes -1 but the pose stays
    // active. In the last row item 1 replaces an empty hand, and the pose ends without touching
    // the stored sequence.
    const Case cases[] = {
        {"an empty hand takes item 0's sequence", 0, 0, -1, 30, 1},
        {"item 1 in hand", 2, 1, 1, 31, 1},
        {"item 7, past the table", 2, 7, 7, -1, 1},
        {"the hand changed", 2, 1, -1, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        h.item_pose_active = 1;
        h.item_pose_release = 1;
        h.item_pose_blocked = 0;
        // 99 is in neither table entry, so finding it afterwards proves that the field was not
        // written.
        h.item_pose_seq = 99;
        h.held_item_tag = c.tag;
        h.held_item_id = c.held;
        h.item_pose_item = c.pose_item;
        h.item_pose_table.resize(2);
        h.item_pose_table[0].hold_seq = 30;
        h.item_pose_table[1].hold_seq = 31;
        rig.anim.state.active_seq = rig.anim.state.target_seq = 0;
        hero_item_pose_refresh(h, rig.args());
        EXPECT_EQ(h.item_pose_seq, c.seq);
        EXPECT_EQ(h.item_pose_active, c.active);
        // Only a real sequence reaches the animation. -1 stands for no entry and 99 for no write,
        // so neither is compared with the target sequence.
        if (c.seq >= 0 && c.seq != 99) {
            EXPECT_EQ(rig.anim.state.target_seq, c.seq);
        }
    }
}

// The back item's fidget timer in the idle counts down from the 11th frame;
// when it runs out the next wait is drawn from 110 to 270 frames.
TEST(HeroIdle, TheBackItemFidgetWaitsADrawnTime) {
    // The three starting values cover a timer that still runs (2), one that runs out on this frame
    // (1) and one already at zero (0).
    for (const uint32_t timer : {2u, 1u, 0u}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        h.state_frames = 11;
        BackItem item;
        item.back_item_kind = 2;
        item.part_b.anim.target_sequence = 1;
        h.back_item = item;
        h.back_fidget_timer = timer;
        rig.anim.state.active_seq = rig.anim.state.target_seq = 200;  // not the idle: no fidget draws
        // The old seed serves both branches: it must be unchanged while the timer runs, and it
        // yields the new wait once the timer is out.
        const uint32_t seed = rig.seed;
        hero_idle_logic(h, rig.args());
        if (timer == 2) {
            EXPECT_EQ(h.back_fidget_timer, 1u);
            EXPECT_EQ(rig.seed, seed);
        } else {
            // Timers 1 and 0 both lead to a fresh draw, so the unsigned timer never wraps below
            // zero. A field of 160 gives the longest wait, 270, and a field of 161 the shortest,
            // 110.
            EXPECT_EQ(h.back_fidget_timer, rand_field15(rand_step(seed)) % 161 + 110) << timer;
        }
    }
}

// The walk and the run have different switching speeds, 2.35 / 60 (0.03917) upward and 1.9 / 60
// (0.03167) downward. Between them the gait stays what it was, so a speed that wavers near one
// limit does not flip the animation each frame.
TEST(HeroWalk, TheGaitSwitchKeepsTheStride) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 2, true);
    rig.anim.state.active_seq = rig.anim.state.target_seq = 3;
    rig.anim.state.to_frame = 12;
    h.phase_frames = 5;
    h.ground_speed = f(0.039f);  // below 2.35 / 60: still walking
    hero_walk_gait(h, rig.args());
    EXPECT_EQ(h.state_phase, 0u);
    EXPECT_EQ(rig.anim.state.target_seq, 3);
    EXPECT_EQ(h.anim_speed, f(4.0f));  // 0.039 x 157 is above the walk's limit
    // 0.0392 is 2.352 / 60, just over the upper limit, so the same call that kept the walk above
    // now changes to the run.
    h.ground_speed = f(0.0392f);
    hero_walk_gait(h, rig.args());
    EXPECT_EQ(h.state_phase, 1u);
    EXPECT_EQ(rig.anim.state.target_seq, 4);
    // Walk frame 12 of 24 into the run's 18: (12 x 18 / 24 + 1) mod 18.
    EXPECT_EQ(rig.anim.state.to_frame, 10);
    // Back to the walk only below 1.9 / 60; the run's speed limit is 2.2.
    h.phase_frames = 5;
    rig.anim.state.active_seq = 4;
    // 0.032 is 1.92 / 60, which lies between the two limits. A walking hero would stay walking
    // here, and the running one stays running.
    h.ground_speed = f(0.032f);
    hero_walk_gait(h, rig.args());
    EXPECT_EQ(h.state_phase, 1u);
    // 0.0316 is 1.896 / 60, just below the lower limit, so this call drops back to the walk.
    h.ground_speed = f(0.0316f);
    rig.anim.state.to_frame = 9;
    hero_walk_gait(h, rig.args());
    EXPECT_EQ(h.state_phase, 0u);
    // Run frame 9 of 18 is half the stride, which is frame 12 of the walk's 24. The fixed step of
    // 5 then gives frame 17.
    EXPECT_EQ(rig.anim.state.to_frame, (9 * 24 / 18 + 5) % 24);
    h.ground_speed = f(0.5f);
    // The last switch left the gait at the walk, so the run phase is put back by hand before its
    // speed limit is checked.
    h.state_phase = 1;
    h.phase_frames = 0;
    hero_walk_gait(h, rig.args());
    // At a ground speed of 0.5 the animation rate is far over the limit and is held at the run's
    // 2.2.
    EXPECT_EQ(h.anim_speed, f(2.2f));
}

TEST(HeroWalk, CrossJumpsOrRunJumps) {
    // A running jump (9) needs the run phase, a target speed above 0.82, the
    // stick within 60 degrees of the facing and 0.08075 along; else a jump (7).
    struct Case {
        const char* what;
        uint32_t phase;
        float stick_x, along;
        uint32_t after;
    };
    // Each row after the first breaks one condition of the running jump and leaves the others met,
    // so every fall back to state 7 has a single cause.
    const Case cases[] = {
        {"running", 1, 0.0f, 0.09f, 9},
        {"walking", 0, 0.0f, 0.09f, 7},
        {"running too slowly", 1, 0.0f, 0.08f, 7},
        {"the stick 90 degrees off", 1, -1.0f, 0.09f, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 2, true);
        h.state_phase = c.phase;
        // The heading is fixed at 0, so the angle between the stick and the facing depends on the
        // stick alone.
        h.rotation.z = f(0);
        // Up on the stick is along +x, the facing.
        h.stick = {f(c.stick_x), f(c.stick_x == 0.0f ? -1.0f : 0.0f)};
        h.stick_magnitude = f(1);
        // 0.09 lies above the 0.08075 that the running jump needs, and 0.08 just below it.
        h.along_speed_xy = f(c.along);
        press_in_history(rig.pad, pad::kCross, 0);
        hero_walk_state(h, rig.args());
        EXPECT_EQ(h.state, c.after);
    }
}

// Three conditions act together: magnet ground, the boots and a hit of kind 1. The second and
// third rows each remove one of them, and the hero then keeps his height and his count of airborne
// frames.
TEST(HeroWalk, MagnetBootsHoldTheHeroOnAMobysMagnetGround) {
    // Standing on magnet ground of a moby within 0.2, with the boots: put onto
    // the ground point; without them, or on level ground, nothing is snapped.
    struct Case {
        const char* what;
        uint8_t boots;
        uint32_t hit_kind;
        bool snapped;
    };
    const Case cases[] = {
        {"the boots on a moby", 1, 1, true},
        {"no boots", 0, 1, false},
        {"the boots on the level", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        h.magnet_ground = 1;
        h.has_reradazozi = c.boots;
        h.ground_hit_kind = c.hit_kind;
        h.ground_distance = f(0.1f);
        // The count starts at 2, so that a zero afterwards can only come from the snap.
        h.airborne_frames = 2;
        const Ps2Vec p0 = h.position;
        // The ground point lies 0.1 straight below the hero, within the reach of 0.2 and far
        // enough away that a snapped position differs from the old one.
        h.ground_point = {p0.x, p0.y, p0.z - f(0.1f), {}};
        ASSERT_TRUE(hero_ground_move_step(h, rig.args()));
        EXPECT_EQ(h.position == h.ground_point, c.snapped);
        EXPECT_EQ(h.airborne_frames == 0, c.snapped);
    }
}

// Five frames off the ground and more than 1.35 above it, the walk falls
// (state 6) unless the hero still moves along his facing, within 30 degrees,
// at least a twentieth of his radius a frame, onto ground 0.75 radius ahead.
TEST(HeroWalk, OffTheGroundTheWalkFallsUnlessItCarriesOn) {
    struct Case {
        const char* what;
        int16_t airborne;
        float ground_distance;
        // The speed is given in steps of the smallest float difference, so that the limit itself
        // and the value just below it can both be tested.
        int32_t along_ulps;  // from radius / 20
        float heading;       // of the frame's displacement
        uint32_t after;
    };
    // The first two rows use a speed that is slightly too low to carry on. Only the frame count of
    // 4, or the distance of exactly 1.35, keeps the hero from falling there.
    const Case cases[] = {
        {"four frames off the ground", 4, 2.0f, -100, 0.0f, 2},
        {"within 1.35 of the ground", 5, 1.35f, -100, 0.0f, 2},
        {"carrying on at exactly a twentieth", 5, 2.0f, 0, 0.0f, 2},
        {"one step slower", 5, 2.0f, -1, 0.0f, 6},
        {"moving 40 degrees off the facing", 5, 2.0f, 0, 0.6981317f, 6},
        {"moving 20 degrees off the facing", 5, 2.0f, 0, 0.34906584f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 2, true);
        h.rotation.z = f(0.0f);
        // The stick is held fully up, so the hero does not leave state 2 by stopping and a change
        // of state can only be the fall.
        h.stick = {f(0.0f), f(-1.0f)};
        h.stick_magnitude = f(1.0f);
        h.airborne_frames = c.airborne;
        h.ground_distance = f(c.ground_distance);
        // The limit is worked out in the console's float type, because a division in host floats
        // could differ in the last bit and miss the exact tie.
        const Ps2Float tie = h.collision_radius / f(20.0f);
        // For positive floats, neighbouring bit patterns are neighbouring values, so adding -1 to
        // the bits gives the next smaller speed. That one step turns state 2 into state 6.
        h.along_speed_xy = Ps2Float::from_bits(static_cast<uint32_t>(static_cast<int32_t>(tie.bits) + c.along_ulps));
        // The displacement always has length 0.1 and only its direction changes: 0.698 radians is
        // 40 degrees, beyond the limit of 30, and 0.349 is 20 degrees, within it.
        h.frame_displacement = {f(0.1f * std::cos(c.heading)), f(0.1f * std::sin(c.heading)), f(0.0f), f(0.0f)};
        hero_walk_state(h, rig.args());
        EXPECT_EQ(h.state, c.after);
    }
}

// Both fast releases go to state 3 and differ only in the sequence. An earlier stick sample
// decides it: a full 1.0 gives the skid (6), and 0.5 gives the gentle stop (20).
TEST(HeroWalk, StoppingSkidsOrEasesOff) {
    struct Case {
        const char* what;
        float speed;
        float stick_four_ago;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"a fast release after a full stick skids", 0.08f, 1.0f, 6},
        {"a gentle release eases off", 0.08f, 0.5f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 2, true);
        h.frame_speed = f(c.speed);
        h.stick_magnitude = f(0.0f);
        rig.pad.ring_pos = 10;
        // The current stick is already zero, so the release is judged by this older sample in the
        // pad's ring.
        rig.pad.magnitude_history[5] = f(c.stick_four_ago);
        hero_walk_state(h, rig.args());
        EXPECT_EQ(h.state, 3u);
        EXPECT_EQ(rig.anim.state.target_seq, c.sequence);
    }
    // At walking pace the stop waits 25 frames, then idles.
    HeroRig slow;
    hero_set_state(slow.hero, slow.args(), 2, true);
    // 0.03 is too slow for the stop state, so the hero stays in state 2 until enough frames have
    // passed and then goes straight to idle.
    slow.hero.frame_speed = f(0.03f);
    hero_walk_state(slow.hero, slow.args());
    EXPECT_EQ(slow.hero.state, 2u);
    slow.hero.state_frames = 26;
    hero_walk_state(slow.hero, slow.args());
    EXPECT_EQ(slow.hero.state, 0u);
}

// The buttons are asked for in two ways: L1 and R1 act while held, but Cross must be newly
// pressed. The stick's effect depends on its strength and, for a light push, on whether the hero
// still moves.
TEST(HeroStop, TheExitsOfTheStop) {
    struct Case {
        const char* what;
        uint32_t held, pressed;
        float stick, ground_speed;
        uint32_t after;
    };
    // Read together, the stick rows show the limits: 0.2 is ignored, 0.3 counts as input at rest,
    // 0.4 is too light to walk while moving, and 0.6 walks.
    const Case cases[] = {
        {"L1 looks", pad::kL1, 0, 0, 0.05f, 1},
        {"cross jumps", 0, pad::kCross, 0, 0.05f, 7},
        {"R1 crouches", pad::kR1, 0, 0, 0.05f, 4},
        {"the stick at 0.2 is no input, even at rest", 0, 0, 0.2f, 0, 3},
        {"a light stick while still moving: the stop goes on", 0, 0, 0.4f, 0.05f, 3},
        {"a firm stick walks again", 0, 0, 0.6f, 0.05f, 2},
        {"a light stick at rest stands", 0, 0, 0.3f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 3, true);
        // Two rows expect state 3 afterwards, which would mean nothing if the stop had not been
        // entered first.
        ASSERT_EQ(h.state, 3u);
        rig.pad.buttons = c.held;
        rig.pad.pressed = c.pressed;
        h.stick_magnitude = f(c.stick);
        h.ground_speed = f(c.ground_speed);
        hero_stop_logic(h, rig.args());
        EXPECT_EQ(h.state, c.after);
    }
}

TEST(HeroCrouch, OnASlipperyFloorThePushDecaysSlowly) {
    // Crouched on a slippery floor the push loses only 0.000472 a frame: a
    // push of 0.0015 still moves the hero.
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 4, true);
    h.on_slippery_floor = 1;
    h.push_velocity = {f(0.0015f), {}, {}, {}};
    ASSERT_TRUE(hero_ground_move_step(h, rig.args()));
    EXPECT_NEAR(h.push_velocity.x.to_host(), 0.0015f - 0.000472222222f, 1e-7f);
    // The hero moves by the push after its decay (about 0.00103), not by the 0.0015 it started
    // with, so the decay has to come before the velocity is built.
    EXPECT_NEAR(h.velocity.x.to_host(), 0.0015f - 0.000472222222f, 1e-7f);
}

TEST(HeroCrouch, EnterLoopJumpsAndExits) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.effective_velocity = {f(0.3f), {}, {}, {}};
    ASSERT_TRUE(hero_set_state(h, rig.args(), 4, true));
    EXPECT_EQ(h.state_kind, 12u);
    // The entry speed of 0.3 is cut to 7 / 60, about 0.117, and the push is shortened to the same
    // length so that the two agree.
    EXPECT_EQ(h.ground_speed, f(7.0f / 60.0f));
    EXPECT_NEAR(formats::vec3_length(h.push_velocity).to_host(), 7.0f / 60.0f, 1e-6f);
    EXPECT_EQ(rig.anim.state.target_seq, 13);
    // The sequence starts at frame 2, just before its loop from 3 to 18, so the loop is entered
    // from its start.
    EXPECT_EQ(rig.anim.state.to_frame, 2);
    EXPECT_EQ(rig.anim.state.loop_active, 1);
    EXPECT_EQ(rig.anim.state.loop_start, 3u);
    EXPECT_EQ(rig.anim.state.loop_end, 18);
    // With the wrench a Square press gives the comet strike.
    h.held_item_id = 8;
    // A press 4 frames back from ring position 3 lies beyond the start of the ring, so the search
    // must wrap round to find it.
    rig.pad.ring_pos = 3;
    press_in_history(rig.pad, pad::kSquare, 4);
    // R1 stays held, so the crouch itself does not end and the Square press alone decides the
    // change to state 21.
    rig.pad.buttons = pad::kR1;
    hero_crouch_logic(h, rig.args());
    EXPECT_EQ(h.state, 21u);
    // Released R1 and R2 end the crouch after 12 frames.
    HeroRig out;
    hero_set_state(out.hero, out.args(), 4, true);
    out.hero.state_frames = 11;
    hero_crouch_logic(out.hero, out.args());
    EXPECT_EQ(out.hero.state, 4u);
    out.hero.state_frames = 12;
    hero_crouch_logic(out.hero, out.args());
    EXPECT_EQ(out.hero.state, 0u);
}

// The pack, the hero's motion and the wall ahead choose the jump together. Pack 3 looks for room
// and drops to its standing jump (13) near a wall, while pack 2 changes its jump (15) only when
// the near wall is also steep.
TEST(HeroCrouch, PackJumps) {
    struct Case {
        const char* what;
        uint32_t pack;
        bool running;
        float wall;
        float wall_slope;
        uint32_t want;
    };
    const Case cases[] = {
        {"Radiveza-Vava running into open space", 3, true, 4.0f, 1.5f, 16},
        {"Radiveza-Vava running at a wall", 3, true, 2.0f, 1.5f, 13},
        {"Radiveza-Vava standing", 3, false, 4.0f, 1.5f, 13},
        {"Rozu-Rore running in the open", 2, true, 4.0f, 1.5f, 10},
        {"Rozu-Rore running at a steep wall", 2, true, 2.0f, 1.5f, 15},
        {"Rozu-Rore running at a gentle slope", 2, true, 2.0f, 0.5f, 10},
        {"no pack: a plain jump", 0, true, 4.0f, 1.5f, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 4, true);
        h.state_frames = 7;
        h.pack_channel_state = 2;
        h.pack_item = c.pack;
        h.glide_enabled = 1;
        // Running means both a full stick and forward speed; both are zero for the standing row.
        h.stick_magnitude = f(c.running ? 1.0f : 0.0f);
        h.forward_speed = f(c.running ? 0.05f : 0.0f);
        h.wall_ahead_distance = f(c.wall);
        h.wall_ahead_slope = f(c.wall_slope);
        rig.pad.ring_pos = 3;
        press_in_history(rig.pad, pad::kCross, 0);
        rig.pad.buttons = pad::kR1;
        EXPECT_TRUE(hero_crouch_jump(h, rig.args()));
        EXPECT_EQ(h.state, c.want);
    }
}

TEST(HeroLook, StancesAndTheirExits) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 30, true);
    rig.pad.buttons = pad::kL1;
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 30u);
    // With L1 let go, the stance has nothing to hold it and returns to idle.
    rig.pad.buttons = 0;
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 0u);
    // The first-person stance leaves into the crouch with R1 held.
    hero_set_state(h, rig.args(), 1, true);
    EXPECT_EQ(h.look_stance_timer, 60);
    // This replaces the whole button state, so L1 is up as well. The stance ends either way, and
    // R1 sends it to the crouch instead of idle.
    rig.pad.buttons = pad::kR1;
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 4u);
}

TEST(HeroLook, EachBodyLeavesTheFirstPersonStanceItsOwnWay) {
    struct Case {
        uint8_t body;
        uint32_t after;
    };
    for (const Case c : {Case{1, 67}, Case{2, 90}, Case{3, 83}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        // The state is written directly and no button is held, so the first logic call already
        // leaves the stance, and the active body alone picks the next state.
        h.state = 1;
        h.active_body = c.body;
        hero_look_logic(h, rig.args());
        EXPECT_EQ(h.state, c.after) << int{c.body};
    }
}

TEST(HeroIdle, AHoverRequestTakesTheHoverUnlessTheGravityBootsWantIn) {
    struct Case {
        int16_t gravity_request;
        uint8_t has_boots;
        bool hovers;
    };
    // All four combinations are tried. A gravity request without the boots, or the boots without a
    // request, does not hold back the hover; only both together do.
    for (const Case c : {Case{0, 0, true}, Case{0, 1, true}, Case{1, 0, true}, Case{1, 1, false}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        h.hover_request = 1;
        h.gravity_mode_request = c.gravity_request;
        h.has_reradazozi = c.has_boots;
        hero_idle_logic(h, rig.args());
        EXPECT_EQ(h.state == 129, c.hovers) << c.gravity_request << int{c.has_boots};
    }
}

TEST(HeroIdle, BackFromTheLookTheStickMustPointAlongTheCamera) {
    // For 23 frames after the look (states 1 and 30) a stick pointing away
    // from the camera's heading does not start a walk.
    struct Case {
        uint32_t prev;
        int32_t frames;
        bool walks;
    };
    // The first three rows show the limit: frame 23 still blocks the walk and frame 24 allows it.
    // The last two show that states 0 and 2 bring no such wait, even at frame 5.
    for (const Case c : {Case{1, 5, false}, Case{30, 23, false}, Case{1, 24, true}, Case{0, 5, true}, Case{2, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.prev << " " << c.frames);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 0, true);
        // The previous state and the frame count are written after the state is entered, since
        // entering sets up the state afresh.
        h.prev_state = c.prev;
        h.state_frames = c.frames;
        h.stick = {f(1), f(0)};
        h.stick_magnitude = f(0.5f);
        hero_idle_logic(h, rig.args());
        EXPECT_EQ(h.state == 2, c.walks);
    }
}

TEST(HeroLook, HelpTrackingCountsAUseAfterSixtyFrames) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.help_tracking = 1;
    hero_set_state(h, rig.args(), 1, true);
    // The count is driven by the move step alone; the look logic is not called here.
    for (int t = 0; t < 60; ++t) hero_ground_move_step(h, rig.args());
    ASSERT_EQ(h.help_events.size(), 1u);
    EXPECT_EQ(h.help_events[0], (HelpEvent{1, 18}));
    // The timer rests at -1 once the use has been counted, and this keeps the next 60 frames from
    // adding a second event.
    EXPECT_EQ(h.look_help_timer, -1);
    EXPECT_EQ(h.look_help_count, 1);
    for (int t = 0; t < 60; ++t) hero_ground_move_step(h, rig.args());
    EXPECT_EQ(h.help_events.size(), 1u);
}

TEST(HeroScriptedWalk, TheSpeedByDistanceAndBody) {
    // The target speed toward a target: 0.095 from 0.82 away on, else 0.015 (0.015
    // for Zinko, 0.025 for the Zuvovuzaz always), none within 0.2.
    struct Case {
        uint8_t body;
        float distance, speed;
    };
    // The distances keep clear of the exact limits 0.82 and 0.2, because adding them to 101 rounds
    // them and a tie could fall on either side.
    const Case cases[] = {{0, 1.0f, 0.095f}, {0, 0.83f, 0.095f}, {0, 0.8f, 0.015f}, {0, 0.1f, 0},
                          {1, 1.0f, 0.015f}, {2, 1.0f, 0.095f},  {3, 1.0f, 0.025f}, {3, 0.5f, 0.025f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.body} << " " << c.distance);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = 101;
        h.active_body = c.body;
        h.position = {f(101), f(102), f(10), {}};
        h.walk_target = {f(101 + c.distance), f(102), f(10), {}};
        ASSERT_TRUE(hero_look_motion(h, rig.args()));
        EXPECT_EQ(h.target_speed, f(c.speed));
    }
    // Only the hero's own body is held back by a wall on the way.
    for (const uint8_t body : {uint8_t{0}, uint8_t{3}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = 101;
        h.active_body = body;
        h.position = {f(119.6f), f(102), f(static_cast<float>(room::kUpper)), {}};
        h.walk_target = {f(125), f(102), f(static_cast<float>(room::kUpper)), {}};
        // The hero already has speed toward the wall, so a velocity near zero for body 0 comes
        // from the wall and not from a standing start.
        h.ground_speed = f(0.05f);
        ASSERT_TRUE(hero_look_motion(h, rig.args()));
        if (body == 0) {
            EXPECT_NEAR(h.velocity.x.to_host(), 0.0f, 1e-6f);
        } else {
            EXPECT_GT(h.velocity.x.to_host(), 0.01f);
        }
    }
}

// Arrival needs both nearness and low speed. At 0.19 from the target the hero is within 0.2, yet
// at a frame speed of 0.05 he stays in state 101, and only at 0.04 does he go on to 103.
TEST(HeroScriptedWalk, ArrivesAndTurns) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.walk_target = {h.position.x + f(0.19f), h.position.y, h.position.z, {}};
    h.walk_target_heading = f(0.0f);
    ASSERT_TRUE(hero_set_state(h, rig.args(), 101, true));
    EXPECT_EQ(h.attack_block, 1);
    h.frame_speed = f(0.05f);
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 101u);
    h.frame_speed = f(0.04f);
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 103u);
    // Pushed away again, the hero walks back.
    h.walk_target.x = h.position.x + f(0.5f);
    // State 103 keeps watching the distance, so a target 0.5 away sends the hero back to the walk.
    hero_look_logic(h, rig.args());
    EXPECT_EQ(h.state, 101u);
    // The walk moves him to the target.
    for (int t = 0; t < 200 && h.state == 101; ++t) rig.step(PadFrame{});
    // The loop gives up after 200 frames, and a hero who never arrived would still be in state 101
    // here.
    EXPECT_EQ(h.state, 103u);
    EXPECT_NEAR(h.position.x.to_host(), h.walk_target.x.to_host(), 0.2f);
}

}  // namespace
}  // namespace qz::game::test
