/*
 * Drives kep2_hero_physics on a small test world and checks the speeds, turns, slides and jump
 * heights it leaves in the hero. Kep2PhysicsRig holds the world, the pad, the scripted animation
 * and the hero. A test either calls kep2_hero_physics directly, to look at one tick's numbers
 * without the move, or calls the rig's tick(), which goes on to the capsule, the move and the
 * facing rows. States are set by hand, with the jump tuning from kep2ph_enter_jump where a jump
 * needs it. Two long runs are also pinned by digests, so that a small change in the arithmetic
 * shows even where the tolerances would let it through.
 */
#include "qz-game2/src/hero/physics/physics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game2/src/hero/physics/capsule.hpp"
#include "qz-game2/src/hero/physics/movement.hpp"
#include "qz-game2/tests/support/kep2_hero_world.hpp"

namespace qz::game2 {
namespace {

using test::kHeroFloorZ;
using ::testing::ElementsAre;

// A hero on the test world's floor with the camera looking along +x, the
// animation a scripted recording fake.
struct Kep2PhysicsRig {
    // Members are built in the order they are declared, so world and pad have to stand before in,
    // and log before anim, which records into it.
    game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    // The step has to read the pad in place: kep2ph_jump changes pad.buttons between ticks and
    // counts on the next physics call seeing it.
    Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    game::test::CallLog log;
    game::test::RecordingHeroAnim anim{log};
    Kep2Hero hero;
    Kep2PhysicsRig(const Kep2Vec3& at, uint32_t state, float yaw = 0.0f) : hero(kep2_hero_new(at, yaw)) {
        hero.state = state;
        // The row is dereferenced here, so state must be a code that the table holds. A test of an
        // unknown code builds the rig with a known one and overwrites hero.state afterwards.
        hero.group = kep2_state_row(state)->group;
    }
    // The stick, as the step would set it: y -1 is away from the camera.
    void stick(float x, float y) {
        hero.stick_x = x;
        hero.stick_y = y;
        // A diagonal push such as (1, 1) has length 1.414 and is held to 1, while stick_x and
        // stick_y keep their values.
        hero.stick_magnitude = std::min(1.0f, std::hypot(x, y));
    }
    // Runs one tick in the order the results depend on: the physics sets the velocity, the capsule
    // is refreshed, then the move changes the position. The result is what the physics returned;
    // on 0 the other steps are skipped and the tick is not counted.
    int tick() {
        const int handled = kep2_hero_physics(hero, in, anim);
        if (handled != 0) {
            kep2_hero_capsule_update(hero);
            kep2_hero_move(hero, in);
            const float c = game::host::cos_f32(hero.yaw), s = game::host::sin_f32(hero.yaw);
            // Rebuilt from the yaw after the move, so the next tick starts with the facing this
            // one turned to. Yaw 0 gives +x and +y, a quarter turn gives +y and -x.
            hero.rows[0] = {c, s, 0.0f};
            hero.rows[1] = {-s, c, 0.0f};
            // Counted last, so the first physics call after a state is entered sees 0. The hold
            // check in kep2ph_jump relies on this.
            ++hero.ticks_in_state;
        }
        return handled;
    }
};

// Folds the hero into one number, so that two heroes can be compared, or a whole run pinned,
// without naming fields.
uint64_t kep2ph_digest(const Kep2Hero& h) {
    game::Digest d;
    d.add(h);
    return d.finish();
}

TEST(Kep2HeroPhysics, HandledKinds) {
    struct Case {
        uint32_t state;
        int handled;
    };
    // State 0x93 has a row, since the rig reads its group from it, and is still not handled: being
    // in the table is not enough.
    const Case cases[] = {{0, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {9, 1}, {11, 1}, {14, 1}, {1, 0}, {0x93, 0}};
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, c.state);
        // Taken before the call, so an unhandled state has to leave the hero as he was and not
        // merely return 0.
        const uint64_t before = kep2ph_digest(rig.hero);
        EXPECT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), c.handled) << c.state;
        if (c.handled == 0) {
            EXPECT_EQ(kep2ph_digest(rig.hero), before) << c.state << ": nothing changes";
        }
    }
    // A code outside the table is not handled either.
    Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 0);
    rig.hero.state = 0x99;
    EXPECT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), 0);
}

// Calls the physics without the move, so the hero stays high above the floor and the velocity
// alone is followed. Reaching 0.8333334 in 136 or 137 ticks means a gain of about 0.0061 a tick.
TEST(Kep2HeroPhysics, AFallFromRestReachesTheLimit) {
    Kep2PhysicsRig rig({60, 50, 900}, 6);
    int reached = -1;
    float vz = 0.0f;
    for (int tick = 0; tick < 200 && reached < 0; ++tick) {
        ASSERT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), 1);
        ASSERT_LE(rig.hero.velocity[2], vz);
        vz = rig.hero.velocity[2];
        // The exact compare works because the fall is held at this very value. If it settled one
        // rounding step away, reached would stay -1 and the range check after the loop would fail.
        if (vz == -0.8333334f) reached = tick + 1;
    }
    EXPECT_GE(reached, 136);
    EXPECT_LE(reached, 137);
    for (int tick = 0; tick < 20; ++tick) kep2_hero_physics(rig.hero, rig.in, rig.anim);
    EXPECT_EQ(rig.hero.velocity[2], -0.8333334f) << "held at the limit";
}

TEST(Kep2HeroPhysics, RunSpeedsByStick) {
    struct Case {
        const char* what;
        float stick_y;
        float speed;
    };
    const Case cases[] = {
        {"full stick", -1.0f, 5.95f / 60.0f},
        {"half stick", -0.5f, 5.95f * 0.5f / 60.0f},
        {"below 0.2: stops", -0.15f, 0.0f},
    };
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 2);
        rig.stick(0.0f, c.stick_y);
        // From rest the ground speed gains 0.005 a tick up to the wanted speed.
        float travelled = 0.0f, speed = 0.0f;
        for (int tick = 0; tick < 40; ++tick) {
            ASSERT_EQ(rig.tick(), 1);
            // The same ramp worked out by hand. At full stick the wanted 0.0991667 is met on the
            // 20th tick, so 40 ticks travel 0.95 + 21 x 0.0991667 = 3.0325.
            speed = std::min(speed + 0.005f, c.speed);
            travelled += speed;
        }
        EXPECT_NEAR(rig.hero.ground_speed, c.speed, 1e-6) << c.what;
        EXPECT_NEAR(rig.hero.velocity[0], c.speed, 1e-6) << c.what;
        // A hero on the ground keeps a small downward speed; the exact check of z below shows that
        // the move lets none of it carry him into the floor.
        EXPECT_NEAR(rig.hero.velocity[2], -0.015f, 1e-7) << c.what << ": on the ground";
        EXPECT_NEAR(rig.hero.position[0], 60.0f + travelled, 1e-3) << c.what;
        EXPECT_EQ(rig.hero.position[2], kHeroFloorZ) << c.what;
    }
    // Speeding up by 0.005 a tick.
    Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 2);
    rig.stick(0.0f, -1.0f);
    rig.tick();
    EXPECT_FLOAT_EQ(rig.hero.ground_speed, 0.005f);
    rig.tick();
    EXPECT_FLOAT_EQ(rig.hero.ground_speed, 0.01f);
}

// The hero faces +x and the stick is pulled toward the camera, half a turn away. The skid is
// followed tick by tick until the turn is nearly done, then two more rigs show a sharp turn and a
// reversal that do not skid.
TEST(Kep2HeroPhysics, FullStickReversalSkids) {
    Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 2);
    rig.hero.horizontal_speed = 0.02f;
    rig.hero.turn_remainder = 3.0f;  // the last turn, the stick just reversed
    rig.stick(0.0f, 1.0f);
    ASSERT_EQ(rig.tick(), 1);
    EXPECT_EQ(rig.hero.skid, 1);
    EXPECT_EQ(rig.hero.turn_in_place, 1);
    int ticks = 1;
    // Both wanted_speed and turn_remainder were left by the tick before, so they are compared
    // first and the next tick runs after. The bound of 120 ends the loop if the skid does not
    // clear, and the check of skid below then fails.
    for (; ticks < 120 && rig.hero.skid != 0; ++ticks) {
        // Capped by the remainder, then scaled down while it is large.
        const float r = rig.hero.turn_remainder;
        // With 3.0 left the cap is 0.0991667 - 0.0875352 = 0.0116315 and the factor is at its
        // least, 0.2, which gives about 0.0023. With 1.0 left the factor is 1 and the cap of
        // 0.0699883 decides.
        const float cap = std::max(0.0f, 0.09916667f - 0.029178405f * std::fabs(r));
        const float wanted = std::min(5.95f / 60.0f, cap) * std::min(1.0f, std::max(0.2f, 2.617994f - r));
        EXPECT_NEAR(rig.hero.wanted_speed, wanted, 1e-7f) << ticks;
        rig.tick();
    }
    EXPECT_EQ(rig.hero.skid, 0);
    // 0.06981318 is 4 degrees: the skid ends short of the exact heading, not on it.
    EXPECT_LT(std::fabs(rig.hero.turn_remainder), 0.06981318f);
    EXPECT_GT(ticks, 3);
    // A sharp turn at a small stick slows the wanted speed by 0.4 a radian.
    Kep2PhysicsRig sharp({60, 50, kHeroFloorZ}, 2);
    sharp.hero.horizontal_speed = 0.05f;
    sharp.stick(-0.5f, 0.3f);
    kep2_hero_physics(sharp.hero, sharp.in, sharp.anim);
    const float r = std::fabs(sharp.hero.turn_remainder);
    // 35 degrees. The slowing checked next is for turns sharper than this, so the chosen stick has
    // to be shown to reach it. A remainder of 1 would leave 0.6 of the stick's speed, and 2.5 or
    // more would leave none.
    ASSERT_GT(r, 0.6108653f);
    EXPECT_NEAR(sharp.hero.wanted_speed, 5.95f * sharp.hero.stick_magnitude / 60.0f * std::max(0.0f, 1.0f - 0.4f * r),
                1e-7f);
    // Without a full stick there is no skid.
    Kep2PhysicsRig half({60, 50, kHeroFloorZ}, 2);
    half.hero.horizontal_speed = 0.02f;
    half.hero.turn_remainder = 3.0f;
    // Speed and remainder are those of the skidding rig; the stick at 0.9 instead of 1 is what
    // keeps the skid from starting, while the turn in place still does.
    half.stick(0.0f, 0.9f);
    half.tick();
    EXPECT_EQ(half.hero.skid, 0);
    EXPECT_EQ(half.hero.turn_in_place, 1);
}

TEST(Kep2HeroPhysics, RunningIntoTheWallSlidesAlongIt) {
    // Full stick 45 degrees into the wall.
    Kep2PhysicsRig rig({60, 57, kHeroFloorZ}, 2, 0.785398f);
    rig.stick(-0.70710677f, -0.70710677f);
    for (int tick = 0; tick < 120; ++tick) {
        ASSERT_EQ(rig.tick(), 1);
        // Checked on each tick, since a hero who dips into the wall and is pushed out again would
        // pass a check at the end. He should keep 0.45 away; 0.449 leaves 0.001 for rounding.
        ASSERT_LE(rig.hero.position[1], test::kHeroWallY - 0.449f) << tick;
    }
    // At full run the x part of a 45 degree heading is 0.0991667 x 0.7071 = 0.0701 a tick. Getting
    // 3 units along in 120 ticks is therefore a loose bound, but a hero stuck on the wall fails
    // it.
    EXPECT_GT(rig.hero.position[0], 63.0f) << "along the wall";
    EXPECT_NEAR(rig.hero.position[1], test::kHeroWallY - 0.45f, 0.01f);
}

TEST(Kep2HeroPhysics, StopStateAtTheLedge) {
    struct Case {
        const char* what;
        float stick;
        bool over;
    };
    const Case cases[] = {{"stick released: stops at the edge", 0.0f, false}, {"stick pushed: walks off", 0.8f, true}};
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({123.6f, 50, kHeroFloorZ}, 3);
        // The velocity, the slide and the horizontal speed are set to agree, as for a hero who has
        // just stopped running along +x.
        rig.hero.velocity = {0.09f, 0, 0};
        rig.hero.slide_velocity = {0.09f, 0, 0};
        rig.hero.horizontal_speed = 0.09f;
        rig.stick(0.0f, -c.stick);
        // On flat ground a speed of 0.09 is used up in 12 ticks at 0.0075 a tick, so 30 ticks
        // leave time to come to rest.
        for (int tick = 0; tick < 30; ++tick) rig.tick();
        EXPECT_EQ(rig.hero.position[0] > test::kHeroLedgeX, c.over) << c.what << " " << rig.hero.position[0];
    }
}

// The fake reports the sequence in target_seq, and the whole list of calls is compared. Between
// the two queries a sequence is started if it is not the one already playing: 14 for a left turn,
// 15 for a right turn, 13 at rest. A turn that is too slow starts nothing.
TEST(Kep2HeroPhysics, CrouchTurnPicksItsSequence) {
    struct Case {
        const char* what;
        float turn_rate;
        float stick_x;
        uint8_t target_seq;
        std::vector<std::string> calls;
        float anim_speed;
    };
    // The plain turns come to 0.0031436 + 0.93 x 0.01 = 0.0124 a tick, which is 0.225 after the
    // factor 18.0934, and are raised to the least speed, 0.55. With no turn rate 0.0031 is left,
    // too little to count as turning.
    const Case cases[] = {
        {"turning left", 0.01f, -1.0f, 13, {"anim.query()", "anim.start(5.0(0x40a00000), 14, 0)", "anim.query()"}, 0.55f},
        {"turning right", -0.01f, 1.0f, 13, {"anim.query()", "anim.start(5.0(0x40a00000), 15, 0)", "anim.query()"}, 0.55f},
        {"already turning left", 0.01f, -1.0f, 14, {"anim.query()", "anim.query()"}, 0.55f},
        // 0.002 x 90 degrees + 0.93 x 0.1: 0.0962 a tick, x 18.0934.
        {"turning fast", 0.1f, -1.0f, 14, {"anim.query()", "anim.query()"}, (0.002f * 1.5717963f + 0.093f) * 18.0934f},
        {"turning too slowly: untouched", 0.0f, -1.0f, 13, {"anim.query()", "anim.query()"}, 0.7f},
        {"at rest", 0.0f, 0.0f, 14, {"anim.query()", "anim.start(7.0(0x40e00000), 13, 0)", "anim.query()"}, 1.0f},
        {"at rest, already", 0.0f, 0.0f, 13, {"anim.query()", "anim.query()"}, 1.0f},
    };
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 4);
        // No rule in the table yields 0.7, so a case that expects it shows that the speed was left
        // alone.
        rig.hero.anim_speed = 0.7f;
        rig.hero.turn_rate = c.turn_rate;
        rig.anim.answer.target_seq = c.target_seq;
        // The small y puts the wanted heading just past a quarter turn, 1.5717963 instead of
        // 1.5707963, which is the angle in the turning fast case.
        rig.stick(c.stick_x, c.stick_x == 0.0f ? 0.0f : 0.001f);
        ASSERT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), 1);
        EXPECT_EQ(rig.log.calls(), c.calls) << c.what;
        EXPECT_NEAR(rig.hero.anim_speed, c.anim_speed, 2e-4) << c.what;
    }
}

TEST(Kep2HeroPhysics, StopStateAnimationSpeed) {
    struct Case {
        const char* what;
        float horizontal_speed, slope_ratio;
        float frame;
        uint8_t source, target, to_frame, frame_count;
        float anim_speed;
    };
    // The speed spreads the frames left until frame 13 over the ticks the slide has left. From
    // frame 20 of 24 that is 4 frames to the end and 13 more, 17. At 0.038 the slide lasts 5.07
    // ticks, 13 x 0.5 / 5.07 is 1.28, and the limit of 1.1 holds.
    const Case cases[] = {
        // 0.09 / 0.0075 = 12 ticks left; (13 - 4) x 0.5 / 12.
        {"frames left over ticks left", 0.09f, 0.0f, 4.0f, 6, 6, 4, 24, 9.0f * 0.5f / 12.0f},
        {"past frame 13: round the loop", 0.09f, 0.0f, 20.0f, 6, 6, 4, 24, 17.0f * 0.5f / 12.0f},
        {"downhill stops sooner", 0.09f, -0.5f, 4.0f, 6, 6, 4, 24, 9.0f * 0.5f / 24.0f},
        {"at most 1.1", 0.038f, 0.0f, 0.0f, 6, 6, 4, 24, 1.1f},
        {"nearly stopped: untouched", 0.03f, 0.0f, 4.0f, 6, 6, 4, 24, 0.7f},
        {"a late target frame: 1.0", 0.03f, 0.0f, 4.0f, 6, 6, 7, 24, 1.0f},
        {"while blending: untouched", 0.09f, 0.0f, 4.0f, 5, 6, 4, 24, 0.7f},
    };
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 3);
        rig.hero.anim_speed = 0.7f;
        rig.hero.horizontal_speed = c.horizontal_speed;
        rig.hero.slope_ratio = c.slope_ratio;
        rig.anim.answer.time = formats::Ps2Float::from_host(c.frame);
        rig.anim.answer.rate = formats::Ps2Float::from_host(1.0f);
        // Source and target differ while one sequence blends into the next; the frame then says
        // nothing firm about the target, and the speed stays at 0.7.
        rig.anim.answer.active_seq = c.source;
        rig.anim.answer.target_seq = c.target;
        rig.anim.answer.to_frame = c.to_frame;
        rig.anim.answer.frame_count = c.frame_count;
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        EXPECT_NEAR(rig.hero.anim_speed, c.anim_speed, 1e-6) << c.what;
        // A ratio of -0.5 halves the deceleration to 0.00375, which turns 12 ticks into 24; the
        // min keeps a positive ratio from raising it above 0.0075. It is checked in the cases that
        // leave the animation speed alone too.
        EXPECT_FLOAT_EQ(rig.hero.stop_deceleration, std::min(1.0f, c.slope_ratio + 1.0f) * 0.0075f) << c.what;
    }
}

// The long jump's tuning as the state logic sets it on entering state 9.
void kep2ph_enter_jump(Kep2Hero& h) {
    // Tests of states 7, 11 and 14 call this first and then write their own state and
    // ticks_in_state. In the other order their values would be lost.
    h.state = 9;
    h.group = 4;
    h.ticks_in_state = 0;
    h.jump_hold_ticks = 5;
    h.rise_lift = 0.6f;
    h.jump_min_height = 1.0f;
    h.jump_max_height = 2.7f;
    h.jump_height = 1.0f;
    h.jump_cross_ticks = 15;
    // Gravity for the rise. Past the apex the physics puts apex_gravity in its place, which
    // kep2ph_jump checks at its end.
    h.jump_gravity = 0.00825f;
    h.apex_gravity = 0.00965262f;
    h.air_speed = 0.09916667f;
    h.speed_up_limit = 0.005555556f;
    h.slow_down_limit = 0.0030555557f;
    // Read from the position at this moment, so the hero must already stand where the jump begins.
    h.jump_start_height = h.position[2];
    h.rise_given = 0.0f;
    h.rise_pending = 0.0f;
    h.past_apex = 0;
}

// What one simulated jump leaves behind. Ticks count from the start of the jump, and -1 means that
// the event did not come.
struct Kep2JumpRun {
    float apex = 0.0f;
    int apex_tick = -1;
    int back_tick = -1;
    std::vector<uint64_t> digests;
};

// Runs for 30 ticks first, since full speed takes 20, then plays 120 ticks of state 9 with cross
// held during the first cross_ticks of them. The stick stays fully forward throughout.
Kep2JumpRun kep2ph_jump(int cross_ticks) {
    Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 2);
    rig.stick(0.0f, -1.0f);
    for (int tick = 0; tick < 30; ++tick) rig.tick();
    kep2ph_enter_jump(rig.hero);
    Kep2JumpRun run;
    for (int tick = 0; tick < 120; ++tick) {
        // Set before the tick that is to see it. With cross_ticks 1 the button is let go again
        // inside the hold.
        rig.pad.buttons = tick < cross_ticks ? game::pad::kCross : 0;
        const float z = rig.hero.position[2];
        rig.tick();
        if (tick < 5) {
            // The loop's count equals ticks_in_state, which was just set to 0, so these are ticks
            // 0 to 4 of the 5 tick hold.
            EXPECT_EQ(rig.hero.velocity[2], -0.013333334f) << "the hold, tick " << tick;
        }
        if (rig.hero.position[2] > run.apex) run.apex = rig.hero.position[2];
        if (run.apex_tick < 0 && rig.hero.past_apex != 0) run.apex_tick = tick;
        // The early ticks are passed over because the hero is still on the ground in the hold,
        // where he would count as back already.
        if (tick > 5 && run.back_tick < 0 && rig.hero.position[2] <= z && rig.hero.airborne_ticks == 0)
            run.back_tick = tick;
        run.digests.push_back(kep2ph_digest(rig.hero));
    }
    EXPECT_EQ(rig.hero.jump_gravity, 0.00965262f) << "past the apex";
    return run;
}

TEST(Kep2HeroPhysics, JumpRisesWhileCrossIsHeld) {
    const Kep2JumpRun tap = kep2ph_jump(1);
    const Kep2JumpRun held = kep2ph_jump(40);
    // The hold's sink takes a little off each height.
    EXPECT_GT(tap.apex, kHeroFloorZ + 0.7f);
    EXPECT_LT(tap.apex, kHeroFloorZ + 1.0f) << "the least height, 1.0";
    EXPECT_GT(held.apex, kHeroFloorZ + 1.9f) << "toward the greatest, 2.7";
    EXPECT_LT(held.apex, kHeroFloorZ + 2.7f);
    EXPECT_GT(held.apex - tap.apex, 1.0f);
    EXPECT_GT(held.apex_tick, tap.apex_tick);
    EXPECT_GT(tap.back_tick, 0) << "lands again";
    EXPECT_GT(held.back_tick, tap.back_tick);
    // Comparing two runs first tells a result that varies from run to run apart from one that is
    // steady but no longer matches the pinned numbers.
    EXPECT_EQ(held.digests, kep2ph_jump(40).digests) << "two runs";
    EXPECT_EQ(held.digests.back(), 0x75246e64becd8921ull) << std::hex << held.digests.back();
    // A tick halfway as well as the last one, which helps to see where a run began to differ.
    EXPECT_EQ(held.digests[59], 0xaac9fb851d2775baull) << std::hex << held.digests[59];
}

// Hashes the digest of each tick into one, so a difference on the way shows even if the hero ends
// up in the same place.
uint64_t kep2ph_run_digest() {
    // A run toward the wall, a turn along it, a release and a fall off the ledge.
    Kep2PhysicsRig rig({108, 55, kHeroFloorZ}, 2);
    game::Digest all;
    for (int tick = 0; tick < 240; ++tick) {
        if (tick < 80) rig.stick(-0.5f, -0.8f);
        else if (tick < 200) rig.stick(0.0f, -1.0f);
        else rig.stick(0.0f, 0.0f);
        // The change from run to fall is made here by hand: after more than 2 ticks in the air,
        // state and group are switched together, before the tick that is to use them.
        if (rig.hero.airborne_ticks > 2 && rig.hero.state == 2) {
            rig.hero.state = 6;
            rig.hero.group = 2;
        }
        rig.tick();
        all.add(kep2ph_digest(rig.hero));
    }
    // Guards the digest, since a run that stayed on the floor would yield a steady number too and
    // leave the fall untested.
    EXPECT_EQ(rig.hero.state, 6u) << "ran off the ledge";
    EXPECT_LT(rig.hero.position[2], kHeroFloorZ);
    return all.finish();
}

TEST(Kep2HeroPhysics, RunAlongTheWallAndOffTheLedgeDigest) {
    const uint64_t first = kep2ph_run_digest();
    EXPECT_EQ(first, kep2ph_run_digest());
    EXPECT_EQ(first, 0x41df497a3ed78932ull) << std::hex << first;
}


TEST(Kep2HeroPhysics, JumpTicksTable) {
    struct Case {
        const char* what;
        uint32_t state;
        int32_t ticks;
        uint8_t landing;
        float ground_speed, wanted_stick;
        Kep2Vec3 slide;
        Kep2Vec3 velocity;  // after
        float ground_speed_after;
    };
    // The long jump's hold gives 0.05 + 0.0133333 = 0.0633333. At touchdown the slide of 0.02
    // shortens to 0.0169444, for 0.0669444 in all. One tick later 0.05 x 0.4 = 0.02 is left, and
    // the slide of 0.0005 is less than one shortening, so it ends at zero instead of turning
    // negative.
    const Case cases[] = {
        // In the hold: the ground speed toward the wanted air speed, at most
        // 0.005555556 up; the velocity from the speed before, z -0.013333334.
        {"hold, speeding up", 7, 2, 0, 0.05f, -1.0f, {}, {0.05f, 0, -0.013333334f}, 0.05f + 0.005555556f},
        {"hold, slowing", 7, 2, 0, 0.05f, 0.0f, {}, {0.05f, 0, -0.013333334f}, 0.05f - 0.0030555557f},
        // State 9's push in the hold: ticks x 0.0044444446 along the yaw.
        {"long jump hold", 9, 3, 0, 0.05f, -1.0f, {}, {0.05f + 3 * 0.0044444446f, 0, -0.013333334f}, 0.0555556f},
        {"long jump past the hold + 4", 9, 9, 0, 0.05f, -1.0f, {}, {}, 0.0f},
        // Touchdown tick: the speed is kept; the slide, less 0.0030555557, is added.
        {"touchdown", 7, 30, 1, 0.05f, -1.0f, {0.02f, 0, 0}, {0.05f + 0.02f - 0.0030555557f, 0, -0.015f}, 0.05f},
        {"after touchdown: 0.4", 7, 31, 2, 0.05f, -1.0f, {0.0005f, 0, 0}, {0.02f, 0, -0.015f}, 0.0555556f},
    };
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, c.state);
        kep2ph_enter_jump(rig.hero);
        rig.hero.state = c.state;
        rig.hero.ticks_in_state = c.ticks;
        rig.hero.landing_ticks = c.landing;
        rig.hero.past_apex = c.landing != 0;
        rig.hero.ground_speed = c.ground_speed;
        rig.hero.slide_velocity = c.slide;
        rig.stick(0.0f, c.wanted_stick);
        ASSERT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), 1);
        // Just the row with tick 9 comes here, the first past the hold of 5 plus 4. It shows that
        // the ground speed moved; its last two columns are not read.
        if (c.landing == 0 && c.ticks >= 9) {
            // Air steering: toward the wanted velocity.
            EXPECT_NE(rig.hero.ground_speed, c.ground_speed) << c.what;
            continue;
        }
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(rig.hero.velocity[k], c.velocity[k], 1e-6) << c.what << " " << k;
        EXPECT_NEAR(rig.hero.ground_speed, c.ground_speed_after, 1e-6) << c.what;
    }
}

TEST(Kep2HeroPhysics, LongJumpFollowsTheRecordedYaw) {
    Kep2PhysicsRig rig({60, 50, 70}, 11);
    kep2ph_enter_jump(rig.hero);
    rig.hero.state = 11;
    // Past the 5 tick hold, so the boost and the launch speed make up the horizontal velocity on
    // their own.
    rig.hero.ticks_in_state = 8;
    rig.hero.yaw_before_jump = 0.0f;
    rig.hero.jump_saved_target_yaw = 1.5707964f;
    rig.hero.jump_saved_facing = {0, 1, 0};
    rig.hero.launch_speed = 0.2f;
    rig.hero.forward_boost = 0.069f;
    rig.hero.velocity[2] = 0.1f;
    ASSERT_EQ(kep2_hero_physics(rig.hero, rig.in, rig.anim), 1);
    // The boost is 0.001 short and a step may be 0.0022222223, so the goal is met exactly and not
    // passed.
    EXPECT_EQ(rig.hero.forward_boost, 0.07f) << "toward 0.07, at most 0.0022222223";
    EXPECT_NEAR(rig.hero.velocity[0], 0.2f, 1e-6) << "launch speed x sin 90 along the recorded yaw";
    EXPECT_NEAR(rig.hero.velocity[1], 0.07f, 1e-6) << "the boost along the saved target";
    EXPECT_EQ(rig.hero.target_yaw, 0.0f);
    EXPECT_EQ(rig.hero.wanted_direction, (Kep2Vec3{0, 1, 0}));
    EXPECT_EQ(rig.hero.ground_speed, 0.2f);
    // Recorded along +y, the target along +x: the boost along x.
    Kep2PhysicsRig across({60, 50, 70}, 11);
    kep2ph_enter_jump(across.hero);
    across.hero.state = 11;
    across.hero.ticks_in_state = 8;
    across.hero.yaw_before_jump = 1.5707964f;
    across.hero.yaw = 1.5707964f;
    across.hero.forward_boost = 0.07f;
    kep2_hero_physics(across.hero, across.in, across.anim);
    EXPECT_NEAR(across.hero.velocity[0], 0.07f, 1e-6);
    EXPECT_NEAR(across.hero.velocity[1], 0.0f, 1e-6) << "no launch speed";
    // Direction 3 keeps no ground speed; past the apex, short of touchdown, the boost fades.
    rig.hero.long_jump_direction = 3;
    rig.hero.past_apex = 1;
    rig.hero.anim_count = 5;
    kep2_hero_physics(rig.hero, rig.in, rig.anim);
    EXPECT_EQ(rig.hero.ground_speed, 0.0f);
    // The first call left the boost at 0.07, so one step down gives 0.0677778.
    EXPECT_NEAR(rig.hero.forward_boost, 0.07f - 0.0022222223f, 1e-7);
}

TEST(Kep2HeroPhysics, HighJumpRiseGoals) {
    struct Case {
        const char* what;
        float above, vz;
        int32_t ticks;
        float after;
    };
    // Gravity comes off first, then the speed closes on its goal by at most 0.041666668. In the
    // low case 0.1 becomes 0.09175, the goal is 0.0249 away and is met. Above 1.7 from rest,
    // -0.00825 + 0.041666668 = 0.0334167 stays short of 0.08166667.
    const Case cases[] = {
        {"low: toward 0.116666675", 0.5f, 0.1f, 6, 0.116666675f},
        {"above 1.7: toward 0.08166667", 1.8f, 0.0f, 6, 0.041666668f - 0.00825f},
        {"above 2.1: toward 0.0525", 2.2f, 0.04f, 6, 0.0525f},
        {"after 7 ticks: only gravity", 0.5f, 0.1f, 7, 0.1f - 0.00825f},
    };
    for (const Case& c : cases) {
        Kep2PhysicsRig rig({60, 50, 70}, 14);
        kep2ph_enter_jump(rig.hero);
        rig.hero.state = 14;
        rig.hero.jump_hold_ticks = 0;
        // Putting the start below the hero makes him count as risen by that height, with no rise
        // to simulate.
        rig.hero.jump_start_point = {60, 50, 70 - c.above};
        rig.hero.ticks_in_state = c.ticks;
        rig.hero.velocity[2] = c.vz;
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        EXPECT_NEAR(rig.hero.velocity[2], c.after, 1e-6) << c.what;
        EXPECT_EQ(rig.hero.rise_pending, 0.0f) << c.what << ": no variable height";
    }
}

TEST(Kep2HeroPhysics, AirControlProbeAndJumpStartHeight) {
    // Facing the wall 0.8 away in the first ticks of a jump.
    Kep2PhysicsRig near({60, 59.2f, kHeroFloorZ}, 7, 1.5707964f);
    kep2ph_enter_jump(near.hero);
    near.hero.state = 7;
    near.stick(-0.001f, -1.0f);
    near.in.camera_yaw = 1.5707964f;
    kep2_hero_physics(near.hero, near.in, near.anim);
    EXPECT_EQ(near.hero.air_control, 1);
    Kep2PhysicsRig open({60, 50, kHeroFloorZ}, 7, 1.5707964f);
    kep2ph_enter_jump(open.hero);
    open.hero.state = 7;
    open.stick(0.0f, -1.0f);
    kep2_hero_physics(open.hero, open.in, open.anim);
    EXPECT_EQ(open.hero.air_control, 0);
    // The start height climbs a rising ground by 0.1 a tick, never above z.
    open.hero.jump_start_height = 57.0f;
    open.hero.ground_height = 57.5f;
    kep2_hero_physics(open.hero, open.in, open.anim);
    // The ground is 0.5 above the start height, so one whole step is taken.
    EXPECT_FLOAT_EQ(open.hero.jump_start_height, 57.1f);
    // Now above the hero's z: brought down to it at once, not by steps. The physics is called
    // without the move, so z is still the floor.
    open.hero.jump_start_height = 59.0f;
    kep2_hero_physics(open.hero, open.in, open.anim);
    EXPECT_EQ(open.hero.jump_start_height, kHeroFloorZ);
}


TEST(Kep2HeroPhysics, EdgesOfTheThresholds) {
    // A carrier faster than 0.033333335 gives half its velocity as the push.
    struct Carrier {
        Kep2Vec3 velocity;
        Kep2Vec3 push;
    };
    // The length of the whole vector counts, z included. 0.03 on one axis stays under the limit,
    // while 0.03 on two axes has length 0.0424 and gives 0.015 on each.
    const Carrier carriers[] = {{{0.03f, 0, 0}, {0, 0, 0}}, {{0.03f, 0, 0.03f}, {0.015f, 0, 0.015f}},
                                {{0, 0.03f, 0.03f}, {0, 0.015f, 0.015f}}};
    for (const Carrier& c : carriers) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 0);
        rig.hero.carrier_velocity = c.velocity;
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.push, c.push) << c.velocity[2];
    }
    // The run's turn flag: below 0.028333336, not at it.
    for (const float speed : {0.028333336f, 0.028f}) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 2);
        rig.hero.horizontal_speed = speed;
        rig.hero.turn_remainder = 1.0f;
        rig.stick(0.0f, 1.0f);
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.turn_in_place, speed < 0.028333336f ? 1 : 0) << speed;
    }
    // The air-control probe runs in the first 9 ticks only.
    for (const int32_t ticks : {8, 9}) {
        Kep2PhysicsRig rig({60, 59.2f, kHeroFloorZ}, 7, 1.5707964f);
        kep2ph_enter_jump(rig.hero);
        rig.hero.state = 7;
        rig.hero.ticks_in_state = ticks;
        rig.hero.landing_ticks = 2;
        rig.stick(-0.001f, -1.0f);
        rig.in.camera_yaw = 1.5707964f;
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        EXPECT_EQ(rig.hero.air_control, ticks < 9 ? 1 : 0) << ticks;
    }
    // A stand's slide, across or along, shortens by the deceleration.
    Kep2PhysicsRig slide({60, 50, kHeroFloorZ}, 0);
    slide.hero.slide_velocity = {0.0f, 0.05f, 0.0f};
    kep2_hero_physics(slide.hero, slide.in, slide.anim);
    // 0.05 - 0.004916667 = 0.0450833. With yaw 0 a slide along y is across the facing, and none of
    // it may turn up in x.
    EXPECT_FLOAT_EQ(slide.hero.slide_velocity[1], 0.05f - 0.004916667f);
    EXPECT_EQ(slide.hero.velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(slide.hero.velocity[1], 0.05f - 0.004916667f);
    // The crouch turns with the stick above 0.2, not at it.
    for (const float stick : {0.2f, 0.25f}) {
        Kep2PhysicsRig rig({60, 50, kHeroFloorZ}, 4);
        rig.anim.answer.target_seq = 13;
        rig.stick(-stick, 0.0f);
        kep2_hero_physics(rig.hero, rig.in, rig.anim);
        // The yaw starts at 0, so another value means that this one call turned the hero.
        EXPECT_EQ(rig.hero.yaw != 0.0f, stick > 0.2f) << stick;
    }
}

TEST(Kep2HeroPhysics, LongJumpHoldIsTheLongJumpsOwn) {
    // State 11 in its hold follows the recorded yaw, not the hold's run-up.
    Kep2PhysicsRig rig({60, 50, 70}, 11);
    kep2ph_enter_jump(rig.hero);
    rig.hero.state = 11;
    rig.hero.ticks_in_state = 2;
    rig.hero.launch_speed = 0.2f;
    rig.hero.ground_speed = 0.05f;
    rig.hero.jump_saved_target_yaw = 1.5707964f;
    kep2_hero_physics(rig.hero, rig.in, rig.anim);
    // At tick 2 the hold's run-up would give 0.05 + 0.005555556; the launch speed is taken whole
    // instead.
    EXPECT_EQ(rig.hero.ground_speed, 0.2f);
    EXPECT_NEAR(rig.hero.velocity[0], 0.2f, 1e-6);
    EXPECT_EQ(rig.hero.velocity[2], -0.013333334f) << "still the hold's sink";
}

}  // namespace
}  // namespace qz::game2
