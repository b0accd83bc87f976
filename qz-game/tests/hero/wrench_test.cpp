// The wrench attacks: combo chaining by the swing table, the jump cancel,
// the lunge toward a target, the jump attack's vertical profile and slam,
// the comet strike's pushes on a slippery floor, the held-model requests,
// the rebound, the glove throw's cancel and the Dodovovi's after-image trail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Puts class 71 with tag 2 into the hero's hand, which the swings need before they ask for the
// held model's animation. The item is created first, because the next line writes through it.
void hold_wrench_model(HeroRecord& h) {
    h.held_item = HeldItem{};
    h.held_item->held_item_class = 71;
    h.held_item_tag = 2;
}

TEST(WrenchCombo, ChainsWhileThePreviousSwingIsBelowItsChainEnd) {
    struct Case {
        const char* what;
        int32_t step;
        uint32_t prev_kind;
        float frame;
        int32_t next;
    };
    // The first swing still chains at frame 24 but not at 33, and the second not even at 25, so
    // each swing has its own limit. The last row shows that a state kind other than 6 starts over
    // even at an early frame.
    const Case cases[] = {
        {"first swing at frame 24: the second", 0, 6, 24.0f, 1},
        {"first swing at frame 33: starts over", 0, 6, 33.0f, 0},
        {"second swing at frame 24: the third", 1, 6, 24.0f, 2},
        {"second swing at frame 25: starts over", 1, 6, 25.0f, 0},
        {"after the third swing always the first", 2, 6, 0.0f, 0},
        {"after a comet strike", 3, 6, 1.0f, 0},
        {"after a jump attack", 4, 6, 1.0f, 0},
        {"not from an attack", 0, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = 19;
        h.state_kind = c.prev_kind;
        h.wrench_combo_step = c.step;
        rig.anim.state.time = f(c.frame);
        hold_wrench_model(h);
        // Taken before the state change, which raises the counter.
        const uint16_t swings = h.wrench_swing_count;
        // The hero is in state 19 already and enters it again. The next combo step is worked out
        // from the old kind, step and animation frame, so these are set before the call.
        hero_set_state(h, rig.args(), 19, true);
        EXPECT_EQ(h.wrench_combo_step, c.next);
        // The three combo swings use sequences 23, 24 and 25 in step order, and the held model
        // runs along with its own 3, 4 and 5.
        EXPECT_EQ(rig.anim.state.target_seq, 23 + c.next);
        EXPECT_EQ(h.state_kind, 6u);
        EXPECT_EQ(h.wrench_lunge_scale, ps2::kOne);
        EXPECT_EQ(h.wrench_swing_count, swings + 1);
        EXPECT_EQ(h.held_model_anim_request, 1u);
        EXPECT_EQ(h.held_model_anim_seq, c.next + 3);
        // A swing that starts the combo blends in over 5, a chained one over 7.
        EXPECT_EQ(h.held_model_anim_blend, c.next == 0 ? 5u : 7u);
    }
}

TEST(WrenchCombo, OnlyTheWrenchModelGetsTheHeldModelRequest) {
    for (const uint16_t model : {uint16_t{71}, uint16_t{72}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hold_wrench_model(h);
        h.held_item->held_item_class = model;
        hero_set_state(h, rig.args(), 19, true);
        EXPECT_EQ(h.held_model_anim_request, model == 71 ? 1u : 0u);
        // Cleared between the two changes of state, or the request left by the swing would let the
        // rebound's check pass by itself.
        h.held_model_anim_request = 0;
        hero_set_state(h, rig.args(), 33, true);  // the rebound asks for the wrench model too
        EXPECT_EQ(h.held_model_anim_request, model == 71 ? 1u : 0u);
    }
}

// Each swing (a combo swing, the jump attack, the comet strike) starts
// without a registered hit, so that it can register its own.
TEST(WrenchCombo, ASwingStartsWithoutAHit) {
    for (const uint32_t state : {19u, 20u, 21u}) {
        HeroRig rig;
        hold_wrench_model(rig.hero);
        // A leftover hit from the swing before; if it stayed set, the new swing would look as if
        // it had already struck.
        rig.hero.equipment.swing_hit = 1;
        hero_set_state(rig.hero, rig.args(), state, true);
        EXPECT_EQ(rig.hero.state, state);
        EXPECT_EQ(rig.hero.equipment.swing_hit, 0u) << state;
    }
}

TEST(WrenchCombo, CounterStopsAt65535) {
    HeroRig rig;
    // 65535 is the largest value of the 16-bit counter. One more swing has to leave it there,
    // since wrapping would bring it back to 0.
    rig.hero.wrench_swing_count = 65535;
    hero_set_state(rig.hero, rig.args(), 19, true);
    EXPECT_EQ(rig.hero.wrench_swing_count, 65535);
}

TEST(WrenchCombo, LungeScaleTowardAFarTarget) {
    struct Case {
        float distance;
        float scale;
    };
    // Only the middle distance stretches the lunge. At 3.0 the scale is 1.9444444 and the target
    // speed about 0.1426, while at 2.0 and at 9.0 the scale stays 1 and the speed 0.0733.
    for (const Case c : {Case{3.0f, 1.9444444f}, Case{2.0f, 1.0f}, Case{9.0f, 1.0f}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 19, true);
        TargetRecord t;
        t.row = 1;
        t.position = {h.position.x + f(c.distance), h.position.y, h.position.z};
        rig.tick.targets = {t};
        // The aim names its target by number, so the value in the moby field has to match the row
        // given to the target record above.
        h.aim_target_kind = 1;
        h.aim_target_moby = 1;
        h.state_frames = 0;
        EXPECT_TRUE(hero_attack_motion(h, rig.args()));
        EXPECT_NEAR(h.wrench_lunge_scale.to_host(), c.scale, 1e-6f) << c.distance;
        EXPECT_EQ(h.target_speed, h.wrench_lunge_scale * f(0.0733333379f));
    }
}

// Pad history: `mask` pressed `age` frames ago (age 0 is this frame).
void press_in_history(PadState& pad, uint32_t mask, int32_t age) {
    // Thirty frames seen make the whole ring valid, so old presses are not dropped as never
    // recorded.
    pad.frames_seen = 30;
    // The second remainder keeps the slot within 0 to 29, because a remainder of a negative number
    // is negative in C++. With position 7 and age 11 the sum is -5, and the slot becomes 25.
    const int32_t slot = ((pad.ring_pos - 1 - age) % 30 + 30) % 30;
    // The mask is added to the slot, so two buttons can be pressed in the same frame without one
    // wiping out the other.
    pad.pressed_history[static_cast<size_t>(slot)] |= mask;
}

TEST(AttackStep, JumpCancelByTheSwingTable) {
    // The first swing: presses count from frame 19 (two pad entries a frame
    // back from the current frame), the cancel comes only past frame 24.
    struct Case {
        const char* what;
        float frame;
        int32_t cross_age;
        uint32_t buttons;
        uint32_t pack;  // Rozu-Rore (2) ready to glide, or none
        uint8_t jump_block;
        uint32_t want;
        int32_t direction_age = -1;  // a direction press, -1: none
        float stick_y = 0.0f;        // +1: back against the facing
    };
    // The reach of the Cross press follows from the frame: at 25 there are 6 frames since 19, so
    // 12 entries, ages 0 to 11, count. At 27 there are 16, so a press of age 12 still gives a
    // jump, but it is too old for the crouch's own window and R1 yields the plain one.
    const Case cases[] = {
        {"at frame 24: not yet", 24.0f, 0, 0, 0, 0, 19},
        {"first frame past 24: the jump", 24.5f, 5, 0, 0, 0, 7},
        {"frame 25: Cross 11 entries back counts", 25.0f, 11, 0, 0, 0, 7},
        {"frame 25: Cross 12 entries back came before frame 19", 25.0f, 12, 0, 0, 0, 19},
        {"jump block: no jump", 25.0f, 0, 0, 0, 1, 19},
        {"R1 with the glide pack: the pack jump", 25.0f, 0, pad::kR1, 2, 0, 15},
        {"R1 without a pack: the plain jump", 25.0f, 0, pad::kR1, 0, 0, 7},
        {"R1, Cross older than the crouch's 9 entries: the plain jump", 27.0f, 12, pad::kR1, 2, 0, 7},
        {"past the end frame without Cross: idle", 31.5f, -1, 0, 0, 0, 0},
        {"R1, stick back, a direction 3 entries before Cross: the flip", 25.0f, 0, pad::kR1, 2, 0, 11, 3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        // The swing is entered first and the frame, pack and pad are set afterwards, so nothing
        // that entering the state writes can replace them.
        hero_set_state(h, rig.args(), 19, true);
        // The frames in the rows belong to the first swing's line of the table, so the test stops
        // here if another step was chosen.
        ASSERT_EQ(h.wrench_combo_step, 0);
        h.state_frames = 20;
        h.jump_block = c.jump_block;
        // The jump block is the one field here that forbids the jump; the pack fields below it are
        // set ready in each row, and only the item number decides whether there is a pack to use.
        h.pack_channel_state = 2;
        h.pack_item = c.pack;
        h.glide_enabled = 1;
        rig.anim.state.time = f(c.frame);
        // The active sequence is made equal to the wanted one, so the animation time counts as a
        // frame of this swing and not of the one blending out.
        rig.anim.state.active_seq = rig.anim.state.target_seq;
        // A position of 7 makes the older presses wrap below slot 0, so the window is also tried
        // across the end of the ring.
        rig.pad.ring_pos = 7;
        rig.pad.frames_seen = 30;
        if (c.cross_age >= 0) press_in_history(rig.pad, pad::kCross, c.cross_age);
        if (c.direction_age >= 0) press_in_history(rig.pad, pad::kDown, c.direction_age);
        rig.pad.buttons = c.buttons;
        h.stick = {f(0.0f), f(c.stick_y)};
        hero_state_step(h, rig.args());
        EXPECT_EQ(h.state, c.want);
    }
}

TEST(GloveThrow, CrossCancelsIntoTheCrouchJumpWithR1Held) {
    struct Case {
        const char* what;
        float frame;
        uint32_t buttons;
        uint32_t pack;
        uint32_t want;
    };
    // The limit is past 19, so frame 19.0 itself is too early. R1 alone does not change the
    // outcome: only together with the pack does it lead to state 15.
    const Case cases[] = {
        {"frame 19: not yet", 19.0f, 0, 0, 35},
        {"past frame 19: the jump", 20.0f, 0, 0, 7},
        {"R1 held: the crouch jump check, a plain jump", 20.0f, pad::kR1, 0, 7},
        {"R1 held with the glide pack: the pack jump", 20.0f, pad::kR1, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 35, true);
        h.state_frames = 13;
        h.pack_channel_state = 2;
        h.pack_item = c.pack;
        h.glide_enabled = 1;
        rig.anim.state.time = f(c.frame);
        rig.pad.ring_pos = 7;
        press_in_history(rig.pad, pad::kCross, 1);
        rig.pad.buttons = c.buttons;
        hero_glove_throw_logic(h, rig.args());
        EXPECT_EQ(h.state, c.want);
    }
    // Without a pad nothing is pressed: no jump past frame 19.
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 35, true);
    rig.anim.state.time = f(20.0f);
    // A copy of the rig's context loses the pad, so everything else stays as in the rows above.
    HeroTickContext no_pad = rig.context();
    no_pad.pad = nullptr;
    hero_glove_throw_logic(h, HeroFrameArgs{&no_pad, &rig.anim, &rig.seed, nullptr});
    // Frame 20 lies past the cancel's limit and before the throw's own end on 21, so staying in
    // state 35 can only come from the missing press.
    EXPECT_EQ(h.state, 35u);
}

// Without a Cross press the throw ends on its sequence's frame 21: the hero
// stands again (state 0); before it he is still throwing.
TEST(GloveThrow, WithoutACancelItEndsOnFrame21) {
    struct Case {
        float frame;
        uint32_t want;
    };
    // 20.99 and 21.0 stand close on either side of the end, which includes frame 21 itself.
    for (const Case c : {Case{7.0f, 35}, Case{20.0f, 35}, Case{20.99f, 35}, Case{21.0f, 0}, Case{26.5f, 0}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 35, true);
        h.state_frames = 14;
        rig.anim.state.time = f(c.frame);
        rig.pad.ring_pos = 7;
        hero_glove_throw_logic(h, rig.args());
        EXPECT_EQ(h.state, c.want) << c.frame;
    }
}

// The glove throw's motion: a valid aim turns toward it at the throw's own
// first rate (0.04); otherwise a stick of at least 0.50000006 becomes the aim
// and a weaker one keeps the facing; the fall on the ground and in the air.
TEST(GloveThrow, TheMotionTurnsToTheAimOrTakesTheStick) {
    {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 35, true);
        h.rotation.z = f(0.0f);
        h.yaw_speed = f(0.0f);
        h.aim_heading_valid = 1;
        h.aim_heading = f(1.0f);
        // The turn routine changes its angle and speed arguments in place, so it works on copies
        // here. The hero's own fields stay untouched until the motion runs, and its result then
        // has to match exactly.
        Ps2Float angle = h.rotation.z, speed = h.yaw_speed;
        formats::ps2_turn_toward(f(1.0f), f(0.04f), f(0.2f), f(0.250163853f), angle, speed, 0);
        EXPECT_TRUE(hero_glove_throw_motion(h, rig.args()));
        EXPECT_EQ(h.rotation.z, angle);
        EXPECT_EQ(h.yaw_speed, speed);
    }
    // 0.50000006 is the next float above 0.5, so the two values are neighbours on either side of
    // the limit.
    for (const float magnitude : {0.50000006f, 0.5f}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 35, true);
        h.rotation.z = f(0.25f);
        h.aim_heading_valid = 0;
        // A target from before. Taking the stick as the aim has to drop it to 0, while a weak
        // stick leaves it alone.
        h.aim_target_kind = 3;
        h.stick = {f(1.0f), f(0.0f)};
        h.stick_magnitude = f(magnitude);
        hero_glove_throw_motion(h, rig.args());
        const bool taken = magnitude > 0.5f;
        EXPECT_EQ(h.aim_heading_valid, taken ? 1 : 0) << magnitude;
        EXPECT_EQ(h.aim_target_kind, taken ? uint64_t{0} : uint64_t{3}) << magnitude;
        EXPECT_EQ(h.aim_heading, taken ? h.target_heading : f(0.25f)) << magnitude;
        if (taken) {
            // A target heading that happened to equal the facing of 0.25 would make both outcomes
            // look the same, so this shows that the stick really changed the aim.
            EXPECT_NE(h.aim_heading, f(0.25f)) << "the stick points elsewhere";
        }
    }
    for (const int16_t airborne : {int16_t{0}, int16_t{3}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 35, true);
        h.airborne_frames = airborne;
        h.velocity.z = f(0.0f);
        h.effective_velocity_z.z = f(-0.2f);
        hero_glove_throw_motion(h, rig.args());
        // On the ground the fall is the fixed -0.015. In the air it goes on from the effective
        // vertical speed, here from -0.2 to about -0.2069, and not from the velocity, which was
        // set to 0.
        EXPECT_EQ(h.velocity.z, airborne != 0 ? f(-0.2f) - f(0.0069444445f) : f(-0.015f)) << airborne;
    }
}

TEST(CometStrike, SlipperyPushAtTheReleaseAndRecoilAtFrame84) {
    // On a slippery floor the strike pushes the hero forward (+x) as frame 33
    // is crossed, only when he is nearly still, and back as frame 84 is
    // crossed: amount / 15 along the heading.
    struct Case {
        const char* what;
        float frame, advance, frame_speed;
        uint32_t buttons;
        float push;  // the change of the x velocity
    };
    // A mark counts as crossed when it lies within the frame's advance. Time 33.5 after an advance
    // of 1 came from 32.5 and crosses 33, while 34.5 came from 33.5 and does not. Standing exactly
    // on 84.0 is not yet a crossing.
    const Case cases[] = {
        {"crossing 33, nearly still", 33.5f, 1.0f, 0.01f, 0, 1.3f / 15.0f},
        {"crossing 33, moving", 33.5f, 1.0f, 0.04f, 0, 0.0f},
        {"past 33 already", 34.5f, 1.0f, 0.01f, 0, 0.0f},
        {"crossing 84", 84.5f, 1.0f, 0.04f, 0, -2.5f / 15.0f},
        {"crossing 84 with R1 held", 84.5f, 1.0f, 0.04f, pad::kR1, -3.0f / 15.0f},
        {"at 84: not crossed yet", 84.0f, 0.5f, 0.04f, 0, 0.0f},
        {"past 84 already", 85.5f, 1.0f, 0.04f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 21, true);
        ASSERT_EQ(h.wrench_combo_step, 3);
        h.on_slippery_floor = 1;
        // A heading of 0 sends the push along x alone, so y has to stay at 0.
        h.rotation.z = {};
        h.aim_heading_valid = 0;
        h.aim_target_kind = 0;
        // The speed matters only for the forward push: 0.01 lets it happen and 0.04 prevents it.
        // The recoil at frame 84 comes at 0.04 as well.
        h.frame_speed = f(c.frame_speed);
        h.velocity = {f(0.02f), f(0.0f), f(-0.01f), {}};
        // Sliding at that velocity already: with the stick at rest and no
        // speed wished, the slippery motion after the strike keeps it as it
        // is, so what changes is the strike's push alone.
        h.effective_velocity_xy = h.velocity;
        rig.anim.state.time = f(c.frame);
        rig.anim.state.time_delta = f(c.advance);
        rig.anim.state.active_seq = rig.anim.state.target_seq;
        rig.pad.buttons = c.buttons;
        EXPECT_TRUE(hero_attack_motion(h, rig.args()));
        // The starting x velocity of 0.02 is taken off, which leaves the push: about 0.0867
        // forward, then -0.1667 back, or -0.2 with R1 held.
        EXPECT_NEAR(h.velocity.x.to_host() - 0.02f, c.push, 2e-6f);
        EXPECT_NEAR(h.velocity.y.to_host(), 0.0f, 2e-6f);
        EXPECT_EQ(h.velocity.z, f(-0.01f));
        if (c.push != 0.0f) {
            // The push goes into the effective velocity too, so the sliding carries on from the
            // changed speed.
            EXPECT_EQ(h.effective_velocity_xy, h.velocity);
        }
    }
}

TEST(JumpAttack, ClimbsHangsAndFallsToItsTerminalSpeed) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 20, true);
    EXPECT_EQ(h.wrench_combo_step, 4);
    EXPECT_EQ(h.item_switch_lockout, 10);
    // A floor 1.0 below keeps the hero in the air, so the whole climb and fall can run through the
    // 40 frames.
    h.ground_distance = f(1.0f);
    h.velocity = {};
    std::vector<float> vz;
    for (int32_t frame = 0; frame < 40; ++frame) {
        h.state_frames = frame;
        hero_attack_motion(h, rig.args());
        vz.push_back(h.velocity.z.to_host());
    }
    EXPECT_FLOAT_EQ(vz[0], 0.0416666642f);
    EXPECT_FLOAT_EQ(vz[3], 0.12833333f) << "the rise is reached";
    // While he hangs, the speed is left as it is, so these frames are compared exactly, unlike the
    // computed speeds around them.
    EXPECT_EQ(vz[9], vz[8]);
    EXPECT_EQ(vz[14], vz[8]) << "hangs from frame 9 to 14";
    EXPECT_LT(vz[15], vz[14]);
    // By the last of the 40 frames the fall has reached its limit and grows no further.
    EXPECT_FLOAT_EQ(vz.back(), -0.616666675f);
    EXPECT_EQ(h.jump_attack_falling, ps2::kOne);
}

TEST(JumpAttack, SlamOnTheFramesOfTheLandingSwing) {
    struct Case {
        const char* what;
        float frame;
        float dz;
        int16_t airborne;
        bool slam;
    };
    // The first row meets all three conditions, and each of the others breaks one: the frame has
    // to be past 23.5, the last displacement downward, and the hero off the ground.
    const Case cases[] = {
        {"descending past frame 23.5", 24.0f, -0.1f, 3, true},
        {"at frame 23.5", 23.5f, -0.1f, 3, false},
        {"rising", 24.0f, 0.1f, 3, false},
        {"on the ground", 24.0f, -0.1f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        hero_set_state(h, rig.args(), 20, true);
        rig.anim.state.time = f(c.frame);
        rig.anim.state.active_seq = rig.anim.state.target_seq;
        h.frame_displacement.z = f(c.dz);
        h.airborne_frames = c.airborne;
        h.rotation.z = {};
        // Cleared after entering the state, so a request seen below was raised by this one motion
        // step.
        h.wrench_slam_request = 0;
        hero_attack_motion(h, rig.args());
        EXPECT_EQ(h.wrench_slam_request, c.slam ? 1u : 0u);
        if (c.slam) {
            EXPECT_EQ(h.wrench_slam.values[2], h.position.z - ps2::kHalf);
            EXPECT_EQ(h.wrench_slam.values[4], f(2.0f));
            // Compared by its bits, because the value has to be exact and a printed decimal could
            // hide a difference in the last place.
            EXPECT_EQ(h.wrench_slam.values[7].bits, 0x45AFDF66u) << "5627.9248";
        }
    }
}

TEST(AfterImages, DodovoviTrailOfThreeFadesFromFrame19) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.held_item = HeldItem{};
    hero_set_state(h, rig.args(), 32, true);
    std::vector<size_t> visible;
    std::vector<size_t> sizes;
    for (int32_t t = 0; t < 40; ++t) {
        h.state_frames = t;
        // Moves the hero a little each frame, so the poses kept for the trail lie apart from each
        // other.
        h.position.x = h.position.x + f(0.1f);
        hero_attack_motion(h, rig.args());
        size_t shown = 0;
        // The visible mark is 0 or 1 here, so the sum is the number of images shown.
        for (const AfterImageRecord& r : h.afterimages) shown += r.visible;
        visible.push_back(shown);
        sizes.push_back(h.afterimages.size());
    }
    EXPECT_EQ(sizes[8], 3u);
    EXPECT_EQ(visible[8], 0u) << "the first frame fills one ring entry";
    EXPECT_EQ(visible[9], 1u) << "delay 2";
    EXPECT_EQ(visible[13], 3u);
    // Alphas 48, 23 and 12 fall by 5 a frame from frame 19: all spent after ten frames.
    EXPECT_EQ(sizes[27], 3u);
    // The records leave together: the image that started at 12 is spent after three frames, yet
    // the list still holds three on frame 27. It empties on frame 28, when 48 less ten times 5 has
    // gone below 0.
    EXPECT_EQ(sizes[28], 0u);
    EXPECT_EQ(h.afterimages_active, 0);
    EXPECT_FALSE(h.dodovovi_strike_points.empty());
}

TEST(AfterImages, TheDodovoviLungeStrikesAtThreePointsAroundTheHero) {
    // Each lunge frame up to 21: 0.8 out at the yaw and 50 degrees either
    // side, 0.55 up, aimed 2.0 along the yaw; the middle one flagged.
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.held_item = HeldItem{};
    hero_set_state(h, rig.args(), 32, true);
    h.state_frames = 12;
    h.rotation.z = f(0.3f);
    // Earlier points are removed so that the count of three belongs to the single motion step
    // below.
    h.dodovovi_strike_points.clear();
    const Ps2Vec p = h.position;
    hero_attack_motion(h, rig.args());
    ASSERT_EQ(h.dodovovi_strike_points.size(), 3u);
    // The offsets are in list order: straight ahead, then 50 degrees to the negative side, then 50
    // to the positive side.
    const float offsets[] = {0.0f, -0.87266463f, 0.87266463f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const StrikePoint& s = h.dodovovi_strike_points[i];
        const double a = 0.3 + offsets[i];
        EXPECT_NEAR(s.x.to_host(), p.x.to_host() + 0.8 * std::cos(a), 1e-5);
        EXPECT_NEAR(s.y.to_host(), p.y.to_host() + 0.8 * std::sin(a), 1e-5);
        EXPECT_NEAR(s.z.to_host(), p.z.to_host() + 0.55f, 1e-5);
        // All three points share one direction, along the yaw itself and not along their own
        // offset: 2.0 at a yaw of 0.3 gives about 1.911 in x.
        EXPECT_NEAR(s.dir_x.to_host(), 2.0 * std::cos(0.3), 1e-5);
        EXPECT_NEAR(s.dir_y.to_host(), 2.0 * std::sin(0.3), 1e-5);
        // The flag sits on the second entry of the list, the point at minus 50 degrees.
        EXPECT_EQ(s.flag, i == 1 ? 1 : 0);
    }
    // In the air the lunge falls from the effective vertical speed by 1/150.
    h.airborne_frames = 3;
    h.effective_velocity.z = f(0.1f);
    hero_attack_motion(h, rig.args());
    EXPECT_EQ(h.velocity.z, f(0.1f) - f(0.00666666683f));
    // After frame 21 no more points.
    h.dodovovi_strike_points.clear();
    // Frame 21 is the last with strike points, so 22 is the first that must leave the list empty.
    h.state_frames = 22;
    hero_attack_motion(h, rig.args());
    EXPECT_TRUE(h.dodovovi_strike_points.empty());
}

TEST(AfterImages, ARecordShowsThePoseOfDelayFramesAgo) {
    HeroRecord h;
    afterimage_start(h);
    // One start gives three images. The second adds only what is missing up to four, so repeated
    // starts cannot let the list grow.
    afterimage_start(h);
    ASSERT_EQ(h.afterimages.size(), 4u) << "a second start tops the list up to four";
    HeroAnimQuery q;
    q.phase = f(0.25f);
    q.target_seq = 7;
    for (int i = 0; i < 6; ++i) {
        Ps2Mat4 pose{};
        // Each pose carries its step number in the last row, so the checks can tell which frame a
        // record shows.
        pose[3].x = f(static_cast<float>(i));
        afterimage_step(h, pose, q, 0);
    }
    EXPECT_EQ(h.afterimages[0].pose[3].x, f(4.0f)) << "delay 2: the pose of one frame before";
    // With the newest pose numbered 5, the three records show 4, 2 and 0. Each further image lies
    // two frames deeper in the history, and the third needs all six steps to have a pose at all.
    EXPECT_EQ(h.afterimages[1].pose[3].x, f(2.0f));
    EXPECT_EQ(h.afterimages[2].pose[3].x, f(0.0f));
    EXPECT_EQ(h.afterimages[0].anim_a, f(0.25f).bits);
    // The wanted sequence sits in the second byte of the packed word, while the phase is kept as
    // raw float bits in the other one.
    EXPECT_EQ((h.afterimages[0].anim_b >> 8) & 0xFF, 7u);
    EXPECT_EQ(h.afterimage_history_count, 6);
}

TEST(Rebound, SlowsAlongTheReboundHeading) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 33, true);
    EXPECT_EQ(h.ground_speed, f(0.15f));
    h.rebound_heading = {};
    h.ground_distance = {};
    hero_attack_motion(h, rig.args());
    // One step takes the speed from 0.15 to about 0.1433.
    EXPECT_EQ(h.ground_speed, f(0.15f) - f(0.00666666683f));
    // With a rebound heading of 0 the whole speed lies along x, and with no distance to the ground
    // there is no fall.
    EXPECT_EQ(h.velocity.x, h.ground_speed);
    EXPECT_EQ(h.velocity.z, Ps2Float{});
}

}  // namespace
}  // namespace qz::game::test
