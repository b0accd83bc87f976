// The board's own step: the boost and its stance spring (a one-tick press
// lasts 21 ticks, the free ticks before the meter, no boost without
// energy), the slewed stick, the wall turn the short way round and the
// straightening, the drift dying away in the water, the board's gravity on
// the ground, the grab spin about its pivot, the riding animation's
// restart, the engine requests, the loop sounds, the body lean, the bumps,
// the boost's after-image and the race run from the ride.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hoverboard/board_ride.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct BoostRun {
    int boost_ticks = 0;
    int32_t meter = 0, timer = 0;
    float top_speed = 0;
};

// `ticks` ticks of the boost with square held on the ticks below `press`.
BoostRun boost_run(int32_t meter, int32_t timer, int press, int ticks) {
    HeroRecord hero;
    hero.board_tilt = f(1.2217305f);
    hero.board_ride.boost_meter = meter;
    hero.board_ride.boost_timer = timer;
    BoostRun out;
    for (int t = 0; t < ticks; ++t) {
        board_boost_step(hero, t < press ? kBoardBoostButton : 0u);
        out.boost_ticks += hero.board_ride.boosting;
        out.top_speed = std::max(out.top_speed, hero.board_ride.boost_speed.to_host());
    }
    out.meter = hero.board_ride.boost_meter;
    out.timer = hero.board_ride.boost_timer;
    return out;
}

TEST(BoardBoost, PressesTimerAndMeterDecideTheBoostTicks) {
    struct Case {
        const char* what;
        int32_t meter, timer;
        int press, ticks;
        int boost_ticks;
        int32_t meter_after, timer_after;
    };
    const Case cases[] = {
        {"one-tick press, full meter", kBoardMeterMax, 0, 1, 60, 21, kBoardMeterMax - 21, 0},
        {"held 40 ticks: the hold has run out by then", kBoardMeterMax, 0, 40, 60, 40, kBoardMeterMax - 40, 0},
        {"empty meter", 0, 0, 30, 30, 0, 0, 0},
        {"the meter runs dry", 5, 0, 30, 30, 5, 0, 0},
        {"free ticks, no button: the meter is kept", 300, 30, 0, 30, 30, 300, 0},
        {"the hold runs on from the meter after the free ticks", 300, 12, 0, 40, 21, 300 - 9, 0},
        {"free ticks first, then the meter", 300, 4, 1, 60, 21, 300 - 17, 0},
    };
    for (const Case& c : cases) {
        const BoostRun r = boost_run(c.meter, c.timer, c.press, c.ticks);
        EXPECT_EQ(r.boost_ticks, c.boost_ticks) << c.what;
        EXPECT_EQ(r.meter, c.meter_after) << c.what;
        EXPECT_EQ(r.timer, c.timer_after) << c.what;
    }
    // The speed climbs to its top and stays there.
    EXPECT_EQ(boost_run(kBoardMeterMax, 0, 100, 100).top_speed, 0.18333334f);
}

TEST(BoardBoost, SpeedStepsAndStanceSpringFollowTheBoost) {
    HeroRecord hero;
    hero.board_tilt = f(1.0f);
    hero.board_ride.boost_speed = f(0.1f);
    // No energy: the speed falls by 0.002777778 a tick and the stance spring
    // runs its cruise row (first speed = 0.007 × the stance's distance).
    board_boost_step(hero, kBoardBoostButton);
    EXPECT_EQ(hero.board_ride.boosting, 0);
    EXPECT_EQ(hero.board_ride.boost_speed, formats::ps2_sub(f(0.1f), f(0.002777778f)));
    EXPECT_NEAR(hero.board_tilt_speed.to_host(), 0.007 * 0.2217305, 1e-7);
    HeroRecord boosted = hero;
    boosted.board_tilt_speed = {};
    boosted.board_tilt = f(1.0f);
    boosted.board_ride.boost_meter = 10;
    board_boost_step(boosted, kBoardBoostButton);
    EXPECT_EQ(boosted.board_ride.boost_speed, formats::ps2_add(hero.board_ride.boost_speed, f(0.005555556f)));
    EXPECT_NEAR(boosted.board_tilt_speed.to_host(), 0.01 * 0.2217305, 1e-7);
    EXPECT_EQ(boosted.board_ride.boost_hold, kBoardBoostHold);
    // The stance settles exactly on 70 degrees with no speed left.
    for (int t = 0; t < 600; ++t) board_boost_step(hero, 0);
    EXPECT_EQ(hero.board_tilt, f(1.2217305f));
    EXPECT_EQ(hero.board_tilt_speed.bits, 0u);
    EXPECT_EQ(hero.board_ride.boost_speed.bits, 0u);
}

TEST(BoardStickSlew, FollowsTheStickByAStepWithXNegated) {
    struct Case {
        float stick_x, stick_y;
        float pair_y, pair_x;
        float step;
        float x, y;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 0.0f, 0.17f, -0.17f, 0.17f},
        {-0.1f, 0.05f, 0.0f, 0.0f, 0.17f, 0.1f, 0.05f},
        {-1.0f, -1.0f, -0.9f, 0.9f, 0.2f, 1.0f, -1.0f},  // a step, then kept in [-1, 1]
        {0.0f, 0.0f, 1.5f, -1.5f, 0.2f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.stick = {f(c.stick_x), f(c.stick_y)};
        std::array<Ps2Float, 2> pair{f(c.pair_y), f(c.pair_x)};
        const std::array<Ps2Float, 2> xy = stick_slew(pair, hero, f(c.step));
        EXPECT_FLOAT_EQ(xy[0].to_host(), c.x) << c.stick_x << " " << c.stick_y;
        EXPECT_FLOAT_EQ(xy[1].to_host(), c.y) << c.stick_x << " " << c.stick_y;
        EXPECT_EQ(pair[0], xy[1]);
        EXPECT_EQ(pair[1], xy[0]);
    }
}

TEST(BoardStates, WallTurnGoesTheShortWayAndTheRiderStraightens) {
    struct Case {
        float yaw, wall;
        float after;  // the yaw after one tick
    };
    const Case cases[] = {
        {-3.0f, 3.0f, 3.137727f},   // -0.2831853 the short way, past -pi
        {3.0f, -3.0f, -3.137727f},
        {0.0f, 1.0f, 0.14545825f},  // at most 0.14545825 a tick
        {0.5f, 0.6f, 0.6f},
    };
    HeroRig rig;
    for (const Case& c : cases) {
        HeroRecord& hero = rig.hero;
        hero.state = 111;
        hero.velocity = {f(0.2f), f(0.1f), f(-0.3f), f(0)};
        hero.rotation = {f(-0.05f), f(0.5f), f(c.yaw), f(0)};
        hero.board_ride.wall_heading = f(c.wall);
        EXPECT_TRUE(board_state_step(hero, rig.args()));
        EXPECT_NEAR(hero.rotation.z.to_host(), c.after, 2e-6) << c.yaw << " " << c.wall;
        EXPECT_EQ(hero.velocity, Ps2Vec{});
        EXPECT_NEAR(hero.rotation.y.to_host(), 0.5f - 0.10181332f, 1e-6);
        EXPECT_EQ(hero.rotation.x.to_host(), 0.0f);
    }
    // From -3.0 toward 3.0 the yaw arrives in two ticks and stays.
    HeroRecord& hero = rig.hero;
    hero.rotation = {f(0), f(0), f(-3.0f), f(0)};
    hero.board_ride.wall_heading = f(3.0f);
    for (int t = 0; t < 4; ++t) board_state_step(hero, rig.args());
    EXPECT_NEAR(hero.rotation.z.to_host(), 3.0f, 2e-6);
}

TEST(BoardStates, WaterStopsTheRiderAndLetsTheDriftDieAway) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 110;
    hero.push_velocity = {f(0.03f), f(-0.04f), f(0.2f), f(0)};
    hero.velocity = {f(1), f(1), f(1), f(1)};
    int moving = 0;
    for (int t = 0; t < 60; ++t) {
        board_state_step(hero, rig.args());
        const float speed = std::hypot(hero.velocity.x.to_host(), hero.velocity.y.to_host());
        if (speed > 0) ++moving;
        if (t == 0) {
            EXPECT_NEAR(speed, 0.05f - 0.00125f, 1e-6);  // the drift less one step, z dropped
            EXPECT_EQ(hero.push_velocity.z.bits, 0u);
            EXPECT_NEAR(hero.velocity.x.to_host() / speed, 0.6f, 1e-5);
        }
    }
    // 0.05 shrinks by 0.00125 a tick: 39 ticks of drift, the 40th leaves
    // none, then the drift is gone.
    EXPECT_EQ(moving, 39);
    EXPECT_EQ(hero.push_velocity, Ps2Vec{});
}

TEST(BoardStates, TheCrashBrakesAndTimesItsAnimationByTheFall) {
    // The crash animation (16 frames, just started) is fitted to the ticks
    // of the fall to the floor 10 below: half of 16 over the whole ticks,
    // kept in [0.33, 1.2], and at least 1.0 near the ground.
    struct Case {
        float z, ground_distance;
        float speed;
    };
    const Case cases[] = {
        {11.0f, 2.0f, 8.0f / 15.0f},  // 15 ticks of fall
        {14.0f, 2.0f, 0.33f},         // 32 ticks: held at the slowest
        {10.3f, 2.0f, 1.0f},          // 8 ticks
        {10.02f, 2.0f, 1.2f},         // 1 tick: held at the fastest
        {11.0f, 0.3f, 1.0f},          // near the ground: no slower than 1.0
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.position.z = f(c.z);
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 109, true));
        hero.velocity = {f(0.3f), f(0.4f), f(0.1f), f(0)};
        hero.effective_velocity_z = {f(0), f(0), f(0.0f), f(0)};
        hero.ground_distance = f(c.ground_distance);
        board_state_step(hero, rig.args());
        EXPECT_NEAR(hero.anim_speed.to_host(), c.speed, 1e-5) << c.z << " " << c.ground_distance;
        EXPECT_NEAR(std::hypot(hero.velocity.x.to_host(), hero.velocity.y.to_host()), 0.5f - 0.004166667f, 1e-6);
        EXPECT_EQ(hero.velocity.z, f(-0.0075f));
    }
}

TEST(BoardRideStep, SteeringTurnsNoFasterThanTheStickAllows) {
    // Held over, the yaw's turn speed is held at the stick's share of the
    // limit: 0.049450997 on the ground, 0.029088823 in the air.
    struct Case {
        int16_t air;
        float magnitude;
        float limit;
    };
    for (const Case c : {Case{0, 0.3f, 0.049450997f}, Case{5, 0.3f, 0.029088823f}, Case{0, 0.5f, 0.049450997f},
                         Case{5, 0.5f, 0.029088823f}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.board_tilt = f(1.2217305f);
        hero.contact_frames = c.air;
        hero.stick = {f(1.0f), f(0.0f)};
        hero.stick_magnitude = f(c.magnitude);
        Ps2Float top = f(0.0f);
        for (int t = 0; t < 30; ++t) {
            hero.rotation.z = f(0.0f);  // the target stays a quarter turn away
            board_state_step(hero, rig.args());
            if (top < formats::ps2_abs(hero.yaw_speed)) top = formats::ps2_abs(hero.yaw_speed);
        }
        EXPECT_EQ(top, formats::ps2_mul(f(c.magnitude), f(c.limit))) << c.air << " " << c.magnitude;
    }
    // Exactly 0.2 of stick turns nothing.
    HeroRig rig;
    rig.hero.state = 107;
    rig.hero.stick = {f(0.2f), f(0.0f)};
    rig.hero.stick_magnitude = f(0.2f);
    for (int t = 0; t < 10; ++t) board_state_step(rig.hero, rig.args());
    EXPECT_EQ(rig.hero.yaw_speed.bits, 0u);
}

TEST(BoardRideStep, InTheAirTheYawSpringsBackToTheKeptHeading) {
    // Kept heading 1.0, the yaw at 0, no stick: the spring's speed takes
    // 0.04 of the gap less 0.3 of itself each tick (0.04, then 0.0664).
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 107;
    hero.board_tilt = f(1.2217305f);
    hero.airborne_frames = 5;
    hero.contact_frames = 5;
    hero.board_heading = f(1.0f);
    hero.rotation.z = f(0.0f);
    const float want[] = {0.04f, 0.04f + 0.04f * 0.96f - 0.3f * 0.04f};
    float yaw = 0.0f;
    for (const float speed : want) {
        // The world transform as the frame update leaves it.
        hero.rotation_matrix = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
        board_state_step(hero, rig.args());
        yaw += speed;
        EXPECT_NEAR(hero.board_ride.heading_speed.to_host(), speed, 1e-5f);
        EXPECT_NEAR(hero.rotation.z.to_host(), yaw, 1e-4f);
    }
    EXPECT_EQ(hero.board_heading, f(1.0f));
}

TEST(BoardRideStep, GravityOnTheGroundUsesTheDownwardMotion) {
    struct Case {
        const char* what;
        float motion_z, vertical_speed;
        uint8_t pushed;
        float ground_distance;
        int16_t airborne;
        float velocity_z;
    };
    const float g = 0.0061111115f;
    const float pull = 0.005555556f;
    const Case cases[] = {
        {"falling on the ground: the motion, no gravity", -0.2f, 0.0f, 0, 0.7f, 0, -0.2f},
        {"falling on the ground, low: the motion less the pull", -0.2f, 0.0f, 0, 0.2f, 0, -0.2f - pull},
        {"level: gravity, less the pull near the ground", 0.0f, 0.0f, 0, 0.2f, 0, -g - pull},
        {"pushed, falling fast: held at -1.5 g", 0.0f, -0.5f, 1, 0.7f, 0, -0.009166667f},
        {"pushed, moving down: the motion", -0.3f, -0.5f, 1, 0.7f, 0, -0.3f},
        {"in the air: gravity, pulled down while low", 0.1f, 0.0f, 0, 0.3f, 3, 0.1f - g - pull},
        {"long in the air: gravity alone", 0.1f, 0.0f, 0, 0.3f, 5, 0.1f - g},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.board_gravity = f(g);
        hero.board_tilt = f(1.2217305f);
        hero.effective_velocity = {f(0), f(0), f(c.motion_z), f(0)};
        hero.effective_velocity_z = {f(0), f(0), f(c.vertical_speed), f(0)};
        hero.collided = c.pushed;
        hero.ground_distance = f(c.ground_distance);
        hero.airborne_frames = c.airborne;
        hero.position.z = f(10.0f);
        hero.ground_height = f(10.5f);  // the ground above him: put back on it
        board_state_step(hero, rig.args());
        EXPECT_NEAR(hero.velocity.z.to_host(), c.velocity_z, 1e-6) << c.what;
        EXPECT_EQ(hero.position.z.to_host(), 10.5f) << c.what;
        EXPECT_EQ(hero.board_ride.ride_ticks, 1) << c.what;
    }
}

TEST(BoardRideStep, AGrabInTheAirSpinsTheRiderAboutThePivot) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 108;
    hero.board_gravity = f(0.0061111115f);
    hero.board_tilt = f(1.2217305f);
    hero.board_jump_frames = 6;
    hero.board_in_air = 1;
    hero.airborne_frames = 6;
    hero.contact_frames = 6;
    hero.board_trick = 2;
    hero.position = {f(100), f(100), f(14), f(1)};
    hero.rotation = {f(0), f(0), f(0.7f), f(0)};
    hero.stick = {f(-1.0f), f(1.0f)};
    hero.stick_magnitude = f(1.0f);
    rig.pad.buttons = pad::kL2;
    const auto pivot_world = [&]() {
        const Ps2Mat4 m = euler_to_mat4(hero.rotation.x, hero.rotation.y, hero.rotation.z);
        const std::array<float, 3>& p = kBoardGrabPivots[2];
        std::array<double, 3> w{};
        for (int c = 0; c < 3; ++c)
            w[c] = hero.position[c].to_host() + p[0] * m[0][c].to_host() + p[1] * m[1][c].to_host() +
                   p[2] * m[2][c].to_host();
        return w;
    };
    const std::array<double, 3> before = pivot_world();
    for (int t = 0; t < 10; ++t) board_state_step(hero, rig.args());
    EXPECT_EQ(hero.board_ride.grab_held, 1);
    // The slewed stick reaches full tilt after five ticks of 0.2: 0.2 .. 1.0
    // then 1.0 five times, at 0.20362173 rad a tick at full tilt.
    const double full = 0.016666668 * 12.217304;
    EXPECT_NEAR(full, 0.20362173, 1e-7);
    EXPECT_NEAR(hero.board_spin_angles[0].to_host(), -full * (0.2 + 0.4 + 0.6 + 0.8 + 6.0), 1e-4);
    EXPECT_NEAR(hero.board_spin_angles[1].to_host(), -full * (0.2 + 0.4 + 0.6 + 0.8 + 6.0), 1e-4);
    const std::array<double, 3> after = pivot_world();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[c], 2e-4) << c;
    EXPECT_EQ(hero.yaw_speed.bits, 0u);
}

TEST(BoardAnimStart, RestartsTheRidingAnimationUnlessItRuns) {
    struct Case {
        uint8_t current, charges;
        uint8_t want;  // 255: nothing started
    };
    const Case cases[] = {{82, 0, 85}, {82, 3, 127}, {104, 1, 127}, {127, 0, 255}, {85, 2, 255}};
    for (const Case& c : cases) {
        HeroRig rig;
        rig.anim.state.target_seq = c.current;
        rig.anim.state.to_frame = 3;
        rig.hero.board_weapon_charges = c.charges;
        board_anim_start(rig.hero, rig.args(), c.current);
        EXPECT_EQ(rig.anim.state.target_seq, c.want == 255 ? c.current : c.want) << int{c.current};
        EXPECT_EQ(rig.anim.state.to_frame, c.want == 255 ? 3 : 14) << int{c.current};
        if (c.want != 255) {
            EXPECT_EQ(rig.anim.state.rate, ps2::kOne / f(7.0f));
        }
    }
}

// A rider on the board (its moby at row 7) in a state of the board.
struct BoardRider {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    explicit BoardRider(uint32_t state = 107, uint8_t board = 1) {
        hero.state = state;
        hero.board_tilt = f(1.2217305f);
        hero.board_gravity = f(0.0061111115f);
        hero.board_active = board;
        hero.board_moby = 7;
        hero.board_ride.boost_meter = 100;
    }
    void step(uint32_t buttons = 0) {
        rig.pad.buttons = buttons;
        board_state_step(hero, rig.args());
    }
    std::vector<EngineRequest>& requests() { return hero.equipment.engine_requests; }
};

TEST(BoardRideStep, BoostTicksAndTheCrashAndWaterStatesAskTheEngine) {
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t board;
        size_t requests;
        uint8_t code;
    };
    const Case cases[] = {
        {"a one-tick boost: one request a boost tick", 107, 1, 21, 1},
        {"the ramp jump alike", 108, 1, 21, 1},
        {"no board moby: none", 107, 0, 0, 0},
        {"crash: one a tick", 109, 1, 30, 2},
        {"into the water: one a tick", 110, 1, 30, 2},
        {"into a wall: none", 111, 1, 0, 0},
        {"crash without the board moby", 109, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BoardRider r(c.state, c.board);
        for (int t = 0; t < 30; ++t) r.step(t == 0 ? kBoardBoostButton : 0u);
        ASSERT_EQ(r.requests().size(), c.requests) << c.what;
        for (const EngineRequest& q : r.requests()) EXPECT_EQ(q, (EngineRequest{0, 7, c.code})) << c.what;
    }
}

TEST(BoardRideStep, LoopSoundsFollowTheBoostAndTheGround) {
    BoardRider r;
    const auto starts = [&](uint64_t slot) {
        size_t n = 0;
        for (const HeroSoundCommand& c : r.hero.sound_commands) n += c.kind == 3 && c.slot == slot ? 1 : 0;
        return n;
    };
    // On the ground the hum starts once at the hero, in the board's name.
    r.hero.position = {f(101.0f), f(102.0f), f(10.0f), f(1.0f)};
    r.step();
    ASSERT_EQ(r.hero.sound_commands.size(), 1u);
    const HeroSoundCommand hum = r.hero.sound_commands[0];
    EXPECT_EQ(hum.kind, 3);
    EXPECT_EQ(hum.slot, 6u);
    EXPECT_EQ(hum.sound, 439u);
    EXPECT_EQ(hum.class_id, 0);
    EXPECT_EQ(hum.owner, 7u);
    EXPECT_EQ(hum.position[0], f(101.0f));
    r.step();
    EXPECT_EQ(starts(6), 1u);  // already queued
    r.hero.sound_commands.clear();
    r.hero.loop_voices[6] = 55;
    // The race's own sound id; the boost loop (variant 2) while boosting.
    r.rig.tick.race = RaceInfo{};
    r.rig.tick.race->sound_id = 501;
    r.step(kBoardBoostButton);
    ASSERT_EQ(r.hero.sound_commands.size(), 0u);  // the boost starts after the sounds of its tick
    r.step();
    ASSERT_EQ(r.hero.sound_commands.size(), 1u);
    EXPECT_EQ(r.hero.sound_commands[0].slot, 7u);
    EXPECT_EQ(r.hero.sound_commands[0].sound, 501u);
    EXPECT_EQ(r.hero.sound_commands[0].class_id, 2);
    r.hero.sound_commands.clear();
    r.hero.loop_voices[7] = 66;
    // 21 boost ticks from the press; the tick after the last stops the loop.
    for (int t = 0; t < 21; ++t) r.step();
    // The boost over: its voice stopped in the board's name, once.
    ASSERT_EQ(r.hero.sound_commands.size(), 1u);
    EXPECT_EQ(r.hero.sound_commands[0], (HeroSoundCommand{.kind = 4, .voice = 66, .owner = 7}));
    EXPECT_EQ(r.hero.loop_voices[7], -1);
    // Off the ground the hum stops.
    r.hero.sound_commands.clear();
    r.hero.board_in_air = 1;
    r.hero.board_jump_frames = 3;
    r.step();
    ASSERT_EQ(r.hero.sound_commands.size(), 1u);
    EXPECT_EQ(r.hero.sound_commands[0], (HeroSoundCommand{.kind = 4, .voice = 55, .owner = 7}));
    // A voice the board never started is stopped plainly.
    r.hero.sound_commands.clear();
    r.hero.loop_voices[6] = 9;
    r.hero.loop_sound_slots[6] = {};
    r.step();
    ASSERT_EQ(r.hero.sound_commands.size(), 1u);
    EXPECT_EQ(r.hero.sound_commands[0], (HeroSoundCommand{.kind = 2, .voice = 9}));
    // Without the board moby nothing is queued.
    BoardRider none(107, 0);
    for (int t = 0; t < 5; ++t) none.step(kBoardBoostButton);
    EXPECT_TRUE(none.hero.sound_commands.empty());
}

TEST(BoardLean, TheBodyLeansWithTheTurnSpeed) {
    struct Case {
        const char* what;
        float turn, magnitude, a_before;
        float a, b0, b1, c0, c1, c2;
    };
    const float k = 0.6632251f;
    const float t = 0.01f;
    const Case cases[] = {
        {"turning one way", t, 0.5f, 0.0f, -11.0f * t, -10.0f * t, 25.0f * t, -22.0f * t, -22.0f * t, 37.0f * t},
        {"the other way: C's first target kept", -t, 0.5f, 0.0f, 11.0f * t, 10.0f * t, -25.0f * t, 0.5f, 22.0f * t,
         -37.0f * t},
        {"a stick of exactly 0.2 leans", t, 0.2f, 0.0f, -11.0f * t, -10.0f * t, 25.0f * t, -22.0f * t, -22.0f * t,
         37.0f * t},
        // A turn of 0 still leaves the negative factors' signs: -0.0.
        {"below 0.2: upright, A kept", t, 0.19f, 0.3f, 0.3f, -0.0f, 0.0f, 0.5f, -0.0f, 0.0f},
        {"A accumulates up to its clamp", -t, 0.5f, 0.6f, k, 10.0f * t, -25.0f * t, 0.5f, 22.0f * t, -37.0f * t},
        {"and down to it", t, 0.5f, -0.6f, -k, -10.0f * t, 25.0f * t, -22.0f * t, -22.0f * t, 37.0f * t},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.yaw_speed = f(c.turn);
        hero.stick_magnitude = f(c.magnitude);
        std::array<BoardLean, 3>& l = hero.board_ride.leans;
        l[0].target[0] = f(c.a_before);
        l[1].target = {f(1), f(1), f(1), f(1)};
        l[2].target[0] = f(0.5f);
        board_lean_step(hero);
        EXPECT_EQ(l[0].target[0], f(c.a)) << c.what;
        EXPECT_EQ(l[1].target, (std::array<Ps2Float, 4>{f(c.b0), f(c.b1), f(0), f(0)})) << c.what;
        EXPECT_EQ(l[2].target[0], f(c.c0)) << c.what;
        EXPECT_EQ(l[2].target[1], f(c.c1)) << c.what;
        EXPECT_EQ(l[2].target[2], f(c.c2)) << c.what;
        EXPECT_EQ(l[0].target[1].bits, 0u) << c.what;
        EXPECT_EQ(l[2].target[3].bits, 0u) << c.what;
        const auto pair = [](const BoardLean& x) { return std::pair{x.stiffness.to_host(), x.damping.to_host()}; };
        EXPECT_EQ(pair(l[0]), std::pair(0.002f, 0.1f));
        EXPECT_EQ(pair(l[1]), std::pair(0.012f, 0.22f));
        EXPECT_EQ(pair(l[2]), std::pair(0.02f, 0.2f));
    }
    // The ride step leans every tick.
    BoardRider r;
    r.step();
    EXPECT_EQ(r.hero.board_ride.leans[1].stiffness, f(0.012f));
}

TEST(BoardRideStep, BumpsTellBoostPadsAndBoardMobysOfThePush) {
    // The lift's plate (moby 1, its top at the upper floor) lies under a probe
    // 3 motions ahead of the body: 0.6 above the plate is within the 0.7
    // reach, 0.75 above is not.
    struct Case {
        uint16_t class_id;
        float above;
        size_t bumps;
    };
    const Case cases[] = {{133, 0.6f, 1}, {500, 0.6f, 1}, {540, 0.6f, 1}, {132, 0.6f, 0},
                          {499, 0.6f, 0}, {541, 0.6f, 0}, {520, 0.75f, 0}};
    for (const Case& c : cases) {
        BoardRider r;
        r.rig.mobys.records[1].class_id = c.class_id;
        r.hero.effective_velocity = {f(0.1f), f(0.0f), f(0.0f), f(1.0f)};
        r.hero.head_point = {f(118.7f), f(107.5f), f(static_cast<float>(room::kUpper) + c.above), {}};
        r.step();
        ASSERT_EQ(r.hero.moby_requests.size(), c.bumps) << c.class_id << " " << c.above;
        if (c.bumps == 0) continue;
        const MobyRequest& q = r.hero.moby_requests[0];
        EXPECT_EQ(q.kind, 2u);
        EXPECT_EQ(q.word_a, 1u);
        EXPECT_EQ(q.word_b, 1u);
        ASSERT_TRUE(q.knock.has_value());
        EXPECT_EQ(q.knock->world, r.rig.context().world);
        EXPECT_EQ(q.knock->mobys, r.rig.context().mobys);
        EXPECT_EQ(q.knock->push, (Ps2Vec{formats::ps2_mul(f(0.1f), f(7.0f)), f(0), f(0), f(1.0f)}));
        EXPECT_EQ(q.knock->value, 0x10000u);
        EXPECT_EQ(q.knock->scale, f(1.0f));
    }
    // A freed slot answers no moby.
    BoardRider r;
    r.rig.mobys.records[1].class_id = 133;
    r.rig.mobys.records[1].state = moby_state::kFree;
    r.hero.effective_velocity = {f(0.1f), f(0.0f), f(0.0f), f(1.0f)};
    r.hero.head_point = {f(118.7f), f(107.5f), f(static_cast<float>(room::kUpper) + 0.6f), {}};
    r.step();
    EXPECT_TRUE(r.hero.moby_requests.empty());
}

// Through the hero's own frames: the step tail keeps the body centre 0.7
// up the hero, and the next tick's bump probe leaves from it. Riding along
// +x from (114.5, 107.5) on the upper floor, the probe first reaches the
// plate at (119, 107.5) on tick 29.
TEST(BoardRideStep, TheBumpProbeLeavesFromTheBodyCentreTheHeroStepKeeps) {
    struct Case {
        uint16_t class_id;
        int first_bump;  // -1: none
    };
    const Case cases[] = {{133, 29}, {520, 29}, {room::kLiftClass, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.class_id);
        BoardRider r;
        r.rig.mobys.records[1].class_id = c.class_id;
        r.hero.state_kind = HERO_STATES[107].kind;
        r.hero.position = {f(114.5f), f(107.5f), f(static_cast<float>(room::kUpper)), {}};
        r.rig.mobys.records[0].position = r.hero.position;
        r.rig.step(PadFrame{});
        int first = -1;
        for (int t = 0; t < 34 && first < 0; ++t) {
            const Ps2Vec kept = r.hero.head_point;
            EXPECT_EQ(kept.z, r.hero.position.z + f(0.7f));
            PadFrame p;
            p.left_y = 0;
            r.rig.step(p);
            if (!r.hero.moby_requests.empty()) first = t;
        }
        EXPECT_EQ(first, c.first_bump);
    }
}

TEST(BoardRideStep, TheBoostLeavesAnAfterImageThatFadesOnceItEnds) {
    BoardRider r;
    std::vector<uint8_t> active;
    std::vector<uint8_t> first_alpha;
    for (int t = 0; t < 70; ++t) {
        r.step(t == 0 ? kBoardBoostButton : 0u);
        active.push_back(r.hero.afterimages_active);
        first_alpha.push_back(r.hero.afterimages.empty() ? 0 : r.hero.afterimages[0].alpha);
        if (t == 1) {
            ASSERT_EQ(r.hero.afterimages.size(), 3u);
            const std::array<std::pair<uint32_t, uint8_t>, 3> want = {{{1, 40}, {2, 20}, {3, 10}}};
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(r.hero.afterimages[i].delay, want[i].first);
                EXPECT_EQ(r.hero.afterimages[i].alpha, want[i].second);
                EXPECT_EQ(r.hero.afterimages[i].visible, i == 0 ? 1u : 0u);
            }
        }
    }
    // The boost runs ticks 0 to 20: the trail starts on the tick after the
    // press, holds while the boost climbs, and fades by 1 a tick from the
    // first tick that sees the boost off; 40 ticks later it is gone.
    EXPECT_EQ(active[0], 0);
    EXPECT_EQ(first_alpha[21], 40);
    EXPECT_EQ(first_alpha[22], 39);
    EXPECT_EQ(active[60], 1);
    EXPECT_EQ(active[61], 0);
    EXPECT_EQ(active[69], 0);
    // Held until the boost is at its top speed: the trail fades from then on
    // and is not started again while the speed stays there.
    BoardRider held;
    held.hero.board_ride.boost_meter = 1000;
    int starts = 0;
    uint8_t was = 0;
    for (int t = 0; t < 120; ++t) {
        held.step(kBoardBoostButton);
        starts += held.hero.afterimages_active > was ? 1 : 0;
        was = held.hero.afterimages_active;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(was, 0);
    EXPECT_EQ(held.hero.board_ride.boost_speed, f(0.18333334f));
}

TEST(BoardRideStep, AShoulderButtonHoldsTheGrabFromTheJumpsFirstTick) {
    struct Case {
        uint32_t buttons;
        int16_t jump_ticks;
        uint8_t grab;
    };
    const Case cases[] = {{pad::kL1, 1, 1}, {pad::kR2, 6, 1}, {pad::kL1, 0, 0}, {kBoardBoostButton, 1, 0}};
    for (const Case& c : cases) {
        BoardRider r;
        r.hero.board_jump_frames = c.jump_ticks;
        r.step(c.buttons);
        EXPECT_EQ(r.hero.board_ride.grab_held, c.grab) << c.buttons << " " << c.jump_ticks;
    }
}

TEST(BoardRideStep, TheRaceRunsWithAnOwnerATrackAndTheBoard) {
    // Track points along +x from the rider; just past the first he has passed it.
    struct Case {
        const char* what;
        int64_t owner;
        bool points;
        uint8_t board;
        int16_t checkpoint;
    };
    const Case cases[] = {
        {"a race with a track: the checkpoint advances", 3, true, 1, 1},
        {"no race owner", -1, true, 1, 0},
        {"no track points", 3, false, 1, 0},
        {"no board moby", 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        BoardRider r(107, c.board);
        r.hero.level = 5;
        r.hero.position = {f(101.0f), f(102.0f), f(10.0f), f(1.0f)};
        RaceInfo race;
        race.race_owner = c.owner;
        if (c.points)
            for (int k = 0; k < 4; ++k) race.track_points.push_back({f(100.0f + 10.0f * static_cast<float>(k)), f(102.0f), f(0), f(0)});
        r.rig.tick.race = race;
        r.step();
        EXPECT_EQ(r.hero.board_course_index, c.checkpoint) << c.what;
        EXPECT_EQ(r.hero.board_on_course, c.checkpoint) << c.what;
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// The run below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kBoardOwnStepGoldens[] = {
    {"BoardOwnStepRun.BoostSteerGrabWall", 160, 0xe047b28148dad955,
     {0xe96fdb5e0cb177ae, 0xfed7318418669e7d, 0xde0b3b3c41c16d76, 0x9d3e2a330ed0c27e}},
};

struct BoardOwnStepRun {
    std::vector<uint64_t> digests;
    std::vector<uint16_t> boosting;
    std::vector<float> yaw, spin_roll, speed;
    std::vector<uint32_t> state;
    int32_t meter_left = 0;
};

// A fresh ride over a wide floor: square for one tick at 5, the stick hard
// right from 30 to 60, a jump at 70 with L1 and the stick held from 74 to
// 100, and at 120 the ride ends against a wall (the state a crash check
// would ask for) whose heading is behind the rider: 160 ticks, a digest a
// tick.
BoardOwnStepRun board_own_step_run() {
    LevelBuilder b;
    b.floor(52, 76, 60, 84, 76.0, room::kPlain);
    HeroRig rig(b.build(), Ps2Vec{f(247.0f), f(287.0f), f(76.0f), {}}, 77);
    HeroRecord& hero = rig.hero;
    EXPECT_TRUE(hero_set_state(hero, rig.args(), 107, true));
    hero.board_ride.boost_meter = 200;
    BoardOwnStepRun out;
    for (int t = 0; t < 160; ++t) {
        uint32_t buttons = t == 5 ? kBoardBoostButton : 0u;
        float sx = 0.0f, sy = 0.0f;
        if (t >= 30 && t < 60) sx = 1.0f;
        if (t == 70) buttons |= pad::kCross;
        if (t >= 74 && t < 100) {
            buttons |= pad::kL1;
            sx = 0.7f;
            sy = -0.7f;
        }
        if (t == 120) {
            hero.board_ride.wall_heading = hero_wrap_angle(hero.rotation.z + f(3.0f));
            EXPECT_TRUE(hero_set_state(hero, rig.args(), 111, true));
        }
        rig.step(pad_stick(sx, sy, buttons));
        hero.board_commands.clear();  // the tick hands them on
        Digest d;
        digest_fields(d, rig);
        out.digests.push_back(d.finish());
        out.boosting.push_back(hero.board_ride.boosting);
        out.yaw.push_back(hero.rotation.z.to_host());
        out.spin_roll.push_back(hero.board_spin_angles[0].to_host());
        out.speed.push_back(hero.ground_speed.to_host());
        out.state.push_back(hero.state);
    }
    out.meter_left = hero.board_ride.boost_meter;
    return out;
}

TEST(BoardOwnStepRun, BoostSteerGrabSpinAndWallTurn) {
    const BoardOwnStepRun first = board_own_step_run();
    const BoardOwnStepRun second = board_own_step_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kBoardOwnStepGoldens, "BoardOwnStepRun.BoostSteerGrabWall", first.digests));
    // One press: 21 ticks of boost, paid from the meter.
    int boosted = 0;
    for (uint16_t v : first.boosting) boosted += v;
    EXPECT_EQ(boosted, 21);
    EXPECT_EQ(first.boosting[5], 1);
    EXPECT_EQ(first.boosting[26], 0);
    EXPECT_EQ(first.meter_left, 200 - 21);
    // By the boost's end the cruise alone would give 0.13; the boost adds
    // up to 0.116 more.
    EXPECT_GT(first.speed[26], 0.2f);
    // Steering right turns the yaw down, the stick released keeps it.
    EXPECT_LT(first.yaw[59], first.yaw[29] - 0.3f);
    EXPECT_NEAR(first.yaw[69], first.yaw[62], 1e-3);
    // The grab spins the rider: the roll spin accumulates (the stick to the
    // right rolls him the positive way).
    EXPECT_EQ(first.spin_roll[72], 0.0f);
    EXPECT_GT(first.spin_roll[99], 1.0f);
    // Against the wall the yaw turns by at most 0.14545825 a tick.
    EXPECT_EQ(first.state[120], 111u);
    for (int t = 121; t < 140 && first.state[t] == 111; ++t)
        EXPECT_LE(std::fabs(std::remainder(first.yaw[t] - first.yaw[t - 1], 6.2831853f)), 0.14545826f) << t;
}

}  // namespace
}  // namespace qz::game::test

