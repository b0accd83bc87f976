// The hoverboard: the ride's entry (fresh, taken up again, the crash
// states), the rider's jumps, tricks, score, gates and pickups, the water
// test of the crash, the respawn point, and a headless ride on a synthetic
// track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float board_value(Ps2Float v) { return v.to_host(); }

Ps2Vec board_point(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// A moby along the track with its axes the world's.
TrackMoby track_moby(uint16_t class_id, float x, float y, float z, uint64_t handle, int32_t points,
                     uint8_t state = 0) {
    TrackMoby m;
    m.position = {f(x), f(y), f(z)};
    m.axes = {{{f(1.0f), f(0.0f), f(0.0f)}, {f(0.0f), f(1.0f), f(0.0f)}, {f(0.0f), f(0.0f), f(1.0f)}}};
    m.handle = handle;
    m.points = points;
    m.class_id = class_id;
    m.state = state;
    return m;
}

// A track along +x through the room: five course points, respawn points
// (an odd count), a gate, a ring and a pickup; scoring on.
TrackRecord room_track() {
    TrackRecord t;
    for (int i = 0; i < 5; ++i) t.points.push_back(board_point(98.0f + 2.0f * i, 102.0f, 10.0f));
    t.number = 3;
    t.respawn_points = {board_point(99.0f, 102.0f, 10.0f), board_point(100.0f, 102.0f, 10.0f),
                        board_point(103.0f, 102.0f, 10.0f), board_point(104.0f, 102.0f, 10.0f),
                        board_point(105.0f, 103.0f, 10.0f)};
    t.mobys[0] = std::vector<TrackMoby>{track_moby(1139, 101.0f, 102.0f, 11.0f, 21, 10)};
    t.mobys[1] = std::vector<TrackMoby>{track_moby(1140, 101.0f, 102.0f, 10.5f, 22, 5)};
    t.mobys[2] = std::vector<TrackMoby>{track_moby(470, 101.0f, 102.0f, 11.0f, 23, 0)};
    t.scoring = 1;
    return t;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kBoardRunGoldens[] = {
    {"BoardRideRun.StartLineGateCrash", 200, 0x5af516013eb9d221,
     {0xbe00cf65ffab4c02, 0x33c430c1fbaba95e, 0xdc7c9e635b6a2271, 0x04da095baf2325b9, 0x99e88ddd38ac9731}},
};

TEST(BoardEnter, AFreshRideOnTheLevelFiveStartLineStartsTheRace) {
    for (const bool race : {false, true}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        TrackRecord track = room_track();
        track.race_start = race ? 1 : 0;
        rig.tick.track = track;
        hero.level = 5;
        hero.board_tricks_count = 3;
        hero.board_race_flag = 1;
        hero.board_fx_count = 3;
        hero.board_off_course = 1;
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 107, true));
        EXPECT_EQ(hero.board_fx_count, 0);
        EXPECT_EQ(hero.board_off_course, 0);
        EXPECT_EQ(hero.position.x, f(247.0f));
        EXPECT_EQ(hero.position.y, f(287.0f));
        EXPECT_EQ(hero.position.z, f(76.0f));
        EXPECT_EQ(hero.rotation.z, f(-2.1f));
        EXPECT_EQ(hero.board_heading, f(-2.1f));
        EXPECT_EQ(hero.board_tricks_count, 0);
        EXPECT_EQ(hero.board_race_flag, 1);  // kept
        EXPECT_EQ(hero.board_gravity, f(0.0061111115f));
        EXPECT_EQ(hero.board_tilt, f(1.2217305f));
        EXPECT_EQ(hero.board_track_id, std::optional<int32_t>{3});
        EXPECT_EQ(hero.state_kind, 22u);
        EXPECT_EQ(hero.hoverboard_flag, 1);
        EXPECT_EQ(rig.anim.state.target_seq, 82);
        std::vector<uint8_t> kinds;
        for (const BoardCommand& c : hero.board_commands) kinds.push_back(c.kind);
        if (!race) {
            EXPECT_EQ(kinds, (std::vector<uint8_t>{9}));
            EXPECT_EQ(hero.board_race_mark, -1);
            continue;
        }
        EXPECT_EQ(kinds, (std::vector<uint8_t>{11, 10, 9}));
        EXPECT_EQ(hero.board_commands[0].routine, "0x264298");
        EXPECT_EQ(hero.board_commands[1].flag, 1);
        EXPECT_EQ(hero.board_race_mark, 1);
        EXPECT_EQ(hero.board_race_timer.board_race_running, 1);
    }
}

TEST(BoardEnter, TheRaceTimerIsResetOnlyByARaceStart) {
    struct Case {
        const char* what;
        uint32_t from;
        uint32_t from_kind;
        uint8_t race_start;
        bool reset;
    };
    const Case cases[] = {
        {"a fresh ride that starts a race", 0, 0, 1, true},
        {"a fresh ride on a track without a race", 0, 0, 0, false},
        {"taken up again after the water, on a race track", 110, 22, 1, false},
        {"after the ramp jump", 108, 22, 1, false},
    };
    const BoardRaceTimer before{{5, 6, 7, 8}, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        TrackRecord track = room_track();
        track.race_start = c.race_start;
        rig.tick.track = track;
        hero.state = c.from;
        hero.state_kind = c.from_kind;
        hero.board_race_timer = before;
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 107, true));
        if (c.reset) {
            EXPECT_EQ(hero.board_race_timer, (BoardRaceTimer{{0, 0, ~uint64_t{0}, ~uint64_t{0}}, 1}));
        } else {
            EXPECT_EQ(hero.board_race_timer, before);
        }
    }
}

TEST(BoardRideDeathTest, AHeightHistoryIndexPastTheRingStops) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 107, true));
    hero.board_height_index = 31;
    hero_board_logic(hero, rig.args());
    EXPECT_EQ(hero.board_height_index, 0) << "the ring wraps";
    hero.board_height_index = 32;
    EXPECT_DEATH(hero_board_logic(hero, rig.args()), "index out of bounds: the len is 32 but the index is 32");
}

TEST(BoardEnter, TakenUpAgainAfterACrash) {
    struct Case {
        const char* what;
        uint32_t from;
        int16_t index_before;
        int16_t index_after;
        size_t commands;
    };
    // The hero stands at x 100.5: nearest to course point 1 (x 100).
    const Case cases[] = {
        {"from the water, put back behind the point reached", 110, 3, 1, 0},
        {"from a crash, ahead of the point reached", 109, 0, 0, 0},
        {"from the ramp jump: the ride goes on", 108, 3, 3, 0},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        rig.tick.track = room_track();
        hero.state = c.from;
        hero.state_kind = 22;
        hero.board_on_course = 1;
        hero.board_course_index = c.index_before;
        hero.board_weapon_charges = 2;
        hero.board_combo_points = 40;
        hero.board_tricks_count = 2;
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 107, true)) << c.what;
        EXPECT_EQ(hero.board_course_index, c.index_after) << c.what;
        EXPECT_EQ(hero.board_commands.size(), c.commands) << c.what;
        EXPECT_EQ(hero.board_tricks_count, 2) << c.what;
        const bool crash = c.from != 108;
        EXPECT_EQ(hero.board_weapon_charges, crash ? 0 : 2) << c.what;
        EXPECT_EQ(hero.board_combo_points, crash ? 0 : 40) << c.what;
        EXPECT_EQ(rig.anim.state.target_seq, crash ? 82 : 125) << c.what;
    }
}

TEST(BoardEnter, TheCrashStates) {
    // The crash starts its sequence even without the animation flag.
    HeroRig crash;
    crash.hero.state_kind = 22;
    crash.hero.effective_velocity = {f(0.1f), f(0.2f), f(-0.3f), f(0.0f)};
    ASSERT_TRUE(hero_set_state(crash.hero, crash.args(), 109, false));
    EXPECT_EQ(crash.anim.state.target_seq, 97);
    EXPECT_EQ(crash.hero.velocity, (Ps2Vec{f(0.1f) * f(0.7f), f(0.2f) * f(0.7f), f(0.16666667f), f(0.0f)}));
    // Into the water: the splash's drops by the dive's speed, capped at 40.
    struct Case {
        float dz;
        size_t drops;
    };
    for (const Case& c : {Case{-0.2f, 40}, Case{-0.1f, 30}, Case{0.0f, 0}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state_kind = 22;
        hero.frame_displacement.z = f(c.dz);
        hero.board_water_level = f(61.4f);
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 110, true));
        EXPECT_EQ(hero.effect_requests.size(), 3 + c.drops) << c.dz;
        EXPECT_EQ(hero.water_level, f(61.4f));
        EXPECT_EQ(hero.board_water_frames, 70);
        EXPECT_EQ(hero.splash_cooldown, 75);
        ASSERT_EQ(hero.sound_commands.size(), 1u);
        EXPECT_EQ(hero.sound_commands[0].sound, 3u);
    }
}

TEST(BoardEnter, TheRampJumpAndTheFallOffStartTheirSequences) {
    struct Case {
        uint32_t state;
        uint8_t charges;
        uint8_t sequence, start_frame;
        float blend;
    };
    const Case cases[] = {{108, 0, 85, 5, 8.0f}, {108, 2, 127, 5, 8.0f}, {111, 0, 98, 4, 4.0f}};
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state_kind = 22;
        hero.board_weapon_charges = c.charges;
        hero.board_combo_points = 40;
        ASSERT_TRUE(hero_set_state(hero, rig.args(), c.state, true));
        EXPECT_EQ(rig.anim.state.target_seq, c.sequence) << c.state << " " << int{c.charges};
        EXPECT_EQ(rig.anim.state.to_frame, c.start_frame) << c.state;
        EXPECT_EQ(rig.anim.state.rate, formats::ps2::kOne / f(c.blend)) << c.state;
        EXPECT_EQ(hero.item_stowed, 1) << c.state;
        if (c.state == 111) {
            EXPECT_EQ(hero.activity_code, 0u);
            EXPECT_EQ(hero.board_combo_points, 0);
            EXPECT_EQ(hero.state_fx_code, 104u);
        } else {
            EXPECT_EQ(hero.board_combo_points, 40) << "the ramp jump keeps the combo";
        }
    }
}

TEST(BoardEnter, TheWaterBobStartsWithinAFifthOfTheSurface) {
    // The depth is the hero's height over the water plus 0.12, held to -0.2..0.2.
    struct Case {
        float above, depth;
    };
    for (const Case c :
         {Case{0.05f, 0.17f}, Case{0.13f, 0.2f}, Case{0.3f, 0.2f}, Case{-0.37f, -0.2f}, Case{-0.5f, -0.2f}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state_kind = 22;
        hero.board_water_level = f(61.4f);
        hero.position.z = f(61.4f) + f(c.above);
        ASSERT_TRUE(hero_set_state(hero, rig.args(), 110, true));
        EXPECT_NEAR(hero.tread_bob_depth.to_host(), c.depth, 2e-6f) << c.above;
    }
}

TEST(BoardEnter, BackFromTheWaterOnACoursePointTakesThatPoint) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    rig.tick.track = room_track();
    hero.state = 110;
    hero.state_kind = 22;
    hero.board_on_course = 1;
    hero.board_course_index = 3;
    hero.position.x = f(100.0f);  // on course point 1, two from its neighbours
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 107, true));
    EXPECT_EQ(hero.board_course_index, 1);
}

// The score of a jump: 100, 250, 450 for one, two, three spins; tricks by
// 25 each and their held frames, times 1.5 for two.
TEST(BoardScore, SpinsAndTricks) {
    struct Case {
        float spin;  // about the first axis, before the score step
        int32_t counted;
        std::array<int32_t, 4> held;
        int32_t frames;
        int32_t spin_score, trick_score;
    };
    const Case cases[] = {
        {3.4f, 0, {}, 0, 100, 0},       {3.4f, 1, {}, 0, 250, 0},          {3.4f, 2, {}, 0, 450, 0},
        {3.3f, 0, {}, 0, 0, 0},         {0.0f, 4, {}, 0, 700, 0},          {0.0f, 0, {1, 0, 0, 0}, 30, 0, 75},
        {0.0f, 0, {1, 0, 1, 0}, 60, 0, 225}, {0.0f, 0, {1, 1, 1, 0}, 0, 0, 168},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        rig.tick.track = room_track();
        hero.board_spin_angles[0] = f(c.spin);
        hero.board_spin_counts[0] = c.counted;
        hero.board_trick_held = c.held;
        hero.board_trick_frames = c.frames;
        hero_board_score(hero, rig.context());
        EXPECT_EQ(hero.board_spin_score, c.spin_score) << c.spin << " " << c.counted;
        EXPECT_EQ(hero.board_trick_score, c.trick_score) << c.frames;
        EXPECT_EQ(hero.board_jump_score, c.spin_score + c.trick_score);
        if (c.spin > 3.3161256f) {
            EXPECT_NEAR(board_value(hero.board_spin_angles[0]), c.spin - 6.2831853f, 1e-5f);
        }
    }
    // No scoring without the track record's flag.
    HeroRig off;
    TrackRecord t = room_track();
    t.scoring = 0;
    off.tick.track = t;
    off.hero.board_spin_angles[0] = f(3.4f);
    hero_board_score(off.hero, off.context());
    EXPECT_EQ(off.hero.board_spin_score, 0);
}

// While the board counts effects, one command a score step (never a loop
// that waits for the count to fall).
TEST(BoardScore, OneEffectCommandAStep) {
    HeroRig rig;
    rig.tick.track = room_track();
    rig.hero.board_fx_count = 3;
    hero_board_score(rig.hero, rig.context());
    hero_board_score(rig.hero, rig.context());
    ASSERT_EQ(rig.hero.board_commands.size(), 2u);
    EXPECT_EQ(rig.hero.board_commands[0].kind, 8);
    EXPECT_EQ(rig.hero.board_commands[0].handle, 30u);
}

TEST(BoardGates, GatesRingsAndPickups) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    rig.tick.track = room_track();
    hero.board_active = 1;
    hero.board_moby = 99;
    hero.position = board_point(101.0f, 102.0f, 10.0f);
    hero.head_point = board_point(101.2f, 102.0f, 11.0f);
    for (int i = 0; i < 4; ++i) hero_board_gates(hero, rig.context());
    EXPECT_EQ(hero.board_combo_points, 4 * 15);  // the gate and the ring, each step
    EXPECT_EQ(hero.board_weapon_charges, 3);      // at most 3
    EXPECT_EQ(hero.board_pickup_count, 4u);
    EXPECT_EQ(hero.requested_item, 36u);
    EXPECT_EQ(hero.requested_item_flag, 1);
    // One step's commands: gate, ring (colour first), pickup.
    std::vector<std::pair<uint8_t, uint64_t>> first;
    for (size_t i = 0; i < 10; ++i) first.emplace_back(hero.board_commands[i].kind, hero.board_commands[i].handle);
    EXPECT_EQ(first, (std::vector<std::pair<uint8_t, uint64_t>>{
                         {0, 21}, {0, 21}, {4, 99}, {2, 22}, {0, 22}, {0, 22}, {4, 99}, {0, 23}, {0, 23}, {0, 21}}));
    EXPECT_EQ(hero.board_commands[1].value, 60u);
    EXPECT_EQ(hero.board_commands[8].value, 44u);
    // Just outside the gate's depth: no points.
    HeroRig miss;
    miss.tick.track = room_track();
    miss.hero.board_active = 1;
    miss.hero.board_in_air = 1;  // no rings either
    miss.hero.head_point = board_point(101.5f, 102.0f, 11.0f);
    hero_board_gates(miss.hero, miss.context());
    EXPECT_EQ(miss.hero.board_combo_points, 0);
}

// A crash on level 5 at 61.35 or below goes into the water; at 61.36 the
// rider waits for the crash to end and is put back.
TEST(BoardCrash, TheLevelFiveWaterTest) {
    struct Case {
        uint32_t level;
        float z;
        uint32_t state;
    };
    for (const Case& c : {Case{5, 61.35f, 110}, Case{5, 61.36f, 109}, Case{16, 75.9f, 110}, Case{16, 76.0f, 109}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.level = c.level;
        hero.state = 109;
        hero.state_kind = 22;
        hero.state_frames = 50;
        hero.position.z = f(c.z);
        rig.anim.anim_start(f(4.0f), 97, 3);
        hero_board_logic(hero, rig.args());
        EXPECT_EQ(hero.state, c.state) << c.level << " " << c.z;
        if (c.state == 110) {
            EXPECT_EQ(hero.board_water_level, c.level == 5 ? f(61.4f) : f(76.0f));
            EXPECT_EQ(hero.board_water_frames, 30);  // max(70 - 50, 30)
        }
    }
}

TEST(BoardRespawn, PointsAheadAndTheMendedEnds) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.board_active = 1;
    hero.position = board_point(98.0f, 102.0f, 12.0f);
    hero.rotation = {f(0.0f), f(0.0f), f(1.0f), f(0.0f)};
    // No track record, or no respawn points: the hero's own place.
    EXPECT_EQ(hero_board_respawn_point(hero, rig.context()), (BoardRespawn{hero.position, hero.rotation}));
    TrackRecord none = room_track();
    none.respawn_points.clear();
    rig.tick.track = none;
    EXPECT_EQ(hero_board_respawn_point(hero, rig.context()), (BoardRespawn{hero.position, hero.rotation}));
    // The nearest even point ahead; z from the floor under it.
    rig.tick.track = room_track();
    BoardRespawn r = hero_board_respawn_point(hero, rig.context());
    EXPECT_EQ(r.position.x, f(99.0f));
    EXPECT_FLOAT_EQ(board_value(r.position.z), static_cast<float>(room::kFloor));
    EXPECT_NEAR(board_value(r.rotation.z), 0.0f, 1e-6f);  // toward the next point (100, 102)
    // Past the others, the last point (of an odd count) is chosen: its yaw
    // reads the first point, not one past the end.
    hero.position = board_point(110.0f, 104.0f, 12.0f);
    r = hero_board_respawn_point(hero, rig.context());
    EXPECT_EQ(r.position.x, f(105.0f));
    EXPECT_NEAR(board_value(r.rotation.z), std::atan2(-1.0f, -6.0f), 1e-5f);
}

TEST(BoardRespawn, OnLevel16OnTheCourseOnlyPointsWithin4OfTheCoursesHeightCount) {
    // The nearer pair at x 99 lies `dz` above the course (z 10 at the
    // hero's course point); the next pair at x 103 on it.
    struct Case {
        uint32_t level;
        uint8_t on_course;
        float dz;
        float chosen;
    };
    const Case cases[] = {
        {16, 1, 4.0f, 99.0f}, {16, 1, 4.5f, 103.0f}, {16, 1, -4.5f, 103.0f},
        {16, 0, 4.5f, 99.0f}, {5, 1, 4.5f, 99.0f},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.board_active = 1;
        hero.level = c.level;
        hero.board_on_course = c.on_course;
        hero.board_course_index = 0;
        hero.board_nearest_index = 1;
        hero.position = board_point(98.0f, 102.0f, 12.0f);
        TrackRecord t = room_track();
        const float high = 10.0f + c.dz;
        t.respawn_points = {board_point(99.0f, 102.0f, high),   board_point(100.0f, 102.0f, high),
                            board_point(103.0f, 102.0f, 10.0f), board_point(104.0f, 102.0f, 10.0f),
                            board_point(107.0f, 102.0f, 10.0f), board_point(108.0f, 102.0f, 10.0f)};
        rig.tick.track = t;
        EXPECT_EQ(hero_board_respawn_point(hero, rig.context()).position.x, f(c.chosen))
            << c.level << " " << int{c.on_course} << " " << c.dz;
    }
}

TEST(BoardRespawn, TheFloorProbeEndsAHundredthAboveZero) {
    // A floor at 1/64 under the points is still found; with none under them
    // the height is 0.
    struct Case {
        bool floor;
        float z;
    };
    for (const Case c : {Case{true, 0.015625f}, Case{false, 0.0f}}) {
        LevelBuilder b;
        if (c.floor) room_face(b, {WorldPoint{90, 95, 0.015625}, {90, 110, 0.015625}, {110, 110, 0.015625},
                                   {110, 95, 0.015625}}, room::kPlain);
        HeroRig rig(b.build(), board_point(98.0f, 102.0f, 12.0f), 5);
        rig.hero.board_active = 1;
        rig.hero.position = board_point(98.0f, 102.0f, 12.0f);
        rig.tick.track = room_track();
        const BoardRespawn r = hero_board_respawn_point(rig.hero, rig.context());
        EXPECT_EQ(r.position.x, f(99.0f)) << c.floor;
        EXPECT_EQ(r.position.z, f(c.z)) << c.floor;
    }
}

// A Cross press within 4 frames of leaving the ground still jumps; the
// first three frames rise whatever the button; on the ramp (or within 5
// frames after it) the jump is the ramp jump.
TEST(BoardRide, JumpsAndRampJumps) {
    struct Case {
        const char* what;
        int32_t airborne;
        uint16_t in_air;
        uint16_t ramp_frames;
        bool on_ramp;
        uint32_t state;
        float vz;
    };
    const Case cases[] = {
        {"on the ground", 0, 0, 0, false, 107, 0.09166667f},
        {"3 frames off the ground, still in the air", 3, 1, 0, false, 107, 0.09166667f},
        {"4 frames off the ground", 4, 1, 0, false, 107, -1.0f},
        {"on the ramp", 0, 0, 0, true, 108, 0.245f},
        {"5 frames after the ramp", 0, 0, 2, false, 108, 0.245f},
        {"6 frames after the ramp", 0, 0, 1, false, 107, 0.09166667f},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.state_kind = 22;
        hero.airborne_frames = c.airborne;
        hero.board_in_air = c.in_air;
        hero.board_ramp_frames = c.ramp_frames;
        hero.surface_flags[surface_flag::kSurface5] = c.on_ramp ? 1 : 0;
        hero.effective_velocity.z = f(-0.1f);
        press_in_history(rig.pad, pad::kCross, 3);
        hero_board_logic(hero, rig.args());
        EXPECT_EQ(hero.state, c.state) << c.what;
        if (c.vz < 0.0f) {
            EXPECT_EQ(hero.board_jump_frames, 0) << c.what;
            continue;
        }
        EXPECT_EQ(hero.board_jump_frames, 1) << c.what;
        EXPECT_FLOAT_EQ(board_value(hero.frame_displacement.z), c.vz) << c.what;
        EXPECT_EQ(hero.effective_velocity_z.z, hero.frame_displacement.z) << c.what;
    }
    // With the board out, a jump away from the ramp starts the board's
    // sequence 6 as well: from frame 5, over 10 ticks.
    {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.state_kind = 22;
        hero.board_active = 1;
        hero.board_moby = 99;
        hero.effective_velocity.z = f(-0.1f);
        press_in_history(rig.pad, pad::kCross, 3);
        hero_board_logic(hero, rig.args());
        ASSERT_EQ(hero.board_jump_frames, 1);
        BoardCommand want;
        want.sequence_present = 1;
        want.board_sequence = 6;
        want.start_frame = 5;
        want.blend = 10;
        want.board_moby = 99;
        EXPECT_EQ(std::count(hero.board_commands.begin(), hero.board_commands.end(), want), 1);
    }
    // Holding Cross lengthens the rise up to frame 16; frames 1 to 3 rise
    // without it.
    for (const uint16_t frames : {2, 3, 4, 16, 17}) {
        for (const bool cross : {false, true}) {
            HeroRig rig;
            HeroRecord& hero = rig.hero;
            hero.state = 107;
            hero.state_kind = 22;
            hero.airborne_frames = 5;
            hero.board_jump_frames = frames;
            hero.board_jump_lock = 0;
            rig.pad.buttons = cross ? pad::kCross : 0;
            hero.effective_velocity.z = f(0.05f);
            hero_board_logic(hero, rig.args());
            const bool rises = frames < 16 && (frames < 3 || cross);  // counted up first
            EXPECT_EQ(hero.effective_velocity.z, rises ? f(0.05f) + f(0.0098333331f) : f(0.05f))
                << frames << " " << cross;
        }
    }
}

TEST(BoardGates, OnlyGatesRingsAndPickupsInStateOneOrBelowCount) {
    struct Case {
        uint8_t state;
        int32_t points;
        uint32_t pickups;
    };
    for (const Case c : {Case{0, 15, 1}, Case{1, 15, 1}, Case{2, 0, 0}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        TrackRecord t = room_track();
        t.mobys[0] = std::vector<TrackMoby>{track_moby(1139, 101.0f, 102.0f, 11.0f, 21, 10, c.state)};
        t.mobys[1] = std::vector<TrackMoby>{track_moby(1140, 101.0f, 102.0f, 10.5f, 22, 5, c.state)};
        t.mobys[2] = std::vector<TrackMoby>{track_moby(470, 101.0f, 102.0f, 11.0f, 23, 0, c.state)};
        rig.tick.track = t;
        hero.board_active = 1;
        hero.position = board_point(101.0f, 102.0f, 10.0f);
        hero.head_point = board_point(101.2f, 102.0f, 11.0f);
        hero_board_gates(hero, rig.context());
        EXPECT_EQ(hero.board_combo_points, c.points) << int{c.state};
        EXPECT_EQ(hero.board_pickup_count, c.pickups) << int{c.state};
    }
}

TEST(BoardGates, TheRingsColourPulsesWithTheStep) {
    // A plain model: the sine of the step's place in a 50-step cycle from -pi,
    // each channel truncated, green at most 255.
    for (const int32_t step : {0, 12, 25, 37, 62}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        rig.tick.track = room_track();
        hero.board_active = 1;
        hero.step_count = step;
        hero.head_point = board_point(90.0f, 90.0f, 11.0f);  // no gate passed
        hero_board_gates(hero, rig.context());
        const double s = std::sin((step % 50) / 50.0 * 2.0 * 3.14159265 - 3.14159265);
        const uint32_t r = static_cast<uint32_t>(104 + static_cast<int32_t>(48.0 * s));
        const uint32_t g = static_cast<uint32_t>(std::min(208 + static_cast<int32_t>(64.0 * s), 255));
        const uint32_t b = static_cast<uint32_t>(60 + static_cast<int32_t>(24.0 * s));
        ASSERT_GE(hero.board_commands.size(), 2u);
        EXPECT_EQ(hero.board_commands[1].kind, 2) << "the ring's colour after the gate's state";
        EXPECT_EQ(hero.board_commands[1].value, r | g << 8 | b << 16 | 128u << 24) << step;
    }
}

TEST(BoardGates, ATurnedGateMeasuresAlongItsOwnAxes) {
    // The gate turned an eighth about z: its depth axis is (1, 1) / sqrt 2.
    struct Case {
        float dx, dy;  // the head from the gate
        int32_t points;
    };
    for (const Case c : {Case{0.4f, 0.4f, 0}, Case{0.4f, -0.4f, 10}, Case{-0.4f, 0.4f, 10}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        TrackRecord t = room_track();
        const float k = 0.70710678f;
        TrackMoby& gate = (*t.mobys[0])[0];
        gate.axes = {{{f(k), f(k), f(0.0f)}, {f(-k), f(k), f(0.0f)}, {f(0.0f), f(0.0f), f(1.0f)}}};
        t.mobys[1].reset();
        t.mobys[2].reset();
        rig.tick.track = t;
        hero.board_active = 1;
        hero.head_point = board_point(101.0f + c.dx, 102.0f + c.dy, 11.0f);
        hero_board_gates(hero, rig.context());
        EXPECT_EQ(hero.board_combo_points, c.points) << c.dx << " " << c.dy;
    }
}

TEST(BoardRespawn, OnlyAPointWhoseNextPairRunsAwayFromTheHeroIsAhead) {
    // Three pairs along +x; the last pair's next is the first (behind it).
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.board_active = 1;
    TrackRecord t = room_track();
    t.respawn_points = {board_point(99.0f, 102.0f, 10.0f),  board_point(100.0f, 102.0f, 10.0f),
                        board_point(103.0f, 102.0f, 10.0f), board_point(104.0f, 102.0f, 10.0f),
                        board_point(107.0f, 102.0f, 10.0f), board_point(108.0f, 102.0f, 10.0f)};
    rig.tick.track = t;
    struct Case {
        float x;
        float chosen;
    };
    for (const Case c : {Case{102.0f, 103.0f}, Case{98.0f, 99.0f}}) {
        hero.position = board_point(c.x, 102.0f, 12.0f);
        EXPECT_EQ(hero_board_respawn_point(hero, rig.context()).position.x, f(c.chosen)) << c.x;
    }
}

TEST(BoardRide, AHeldTrickCountsFromTwoFramesBeforeItsLoop) {
    // R1 held in the air: the first step starts trick 1 (sequence 106, its
    // loop from frame 6 to 21); the next counts it once the time is past 4.
    HeroSequenceSet set = hero_sequence_set();
    HeroSequence& trick = *set.sequences[106];
    for (int16_t k = 20; k < 30; ++k) trick.frames.push_back({ps2::kOne, static_cast<int16_t>(16 * k)});
    trick.end_count = 30;
    struct Case {
        float time;
        bool counted;
    };
    for (const Case c : {Case{4.0f, false}, Case{4.5f, true}, Case{7.0f, true}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        rig.anim = live_hero_anim(nullptr, set);
        hero.board_tricks_enabled = 1;
        hero.airborne_frames = 5;
        rig.pad.buttons = pad::kR1;
        hero_board_tricks(hero, rig.args());
        EXPECT_EQ(rig.anim.state.target_seq, 106);
        EXPECT_EQ(rig.anim.anim_loop_start(), 6);
        EXPECT_EQ(hero.board_trick_held, (std::array<int32_t, 4>{}));
        rig.anim.state.time = f(c.time);
        hero_board_tricks(hero, rig.args());
        EXPECT_EQ(rig.anim.state.target_seq, 106) << "the trick goes on";
        EXPECT_EQ(hero.board_trick, 1);
        EXPECT_EQ(hero.board_trick_held[1], c.counted ? 1 : 0) << c.time;
        EXPECT_EQ(hero.board_trick_frames, c.counted ? 1 : 0) << c.time;
    }
}

TEST(BoardRide, ATrickLetGoInsideItsLoopReturnsToTheJumpByTheLanding) {
    // Trick 1 (sequence 106) in its loop (frames 6 to 21) at frame 10, no
    // button held: far from the ground the jump comes back over 17 ticks at
    // frame 9; near it over the ticks to landing (at least 10) at frame 13.
    struct Case {
        float z;
        int32_t frame;
    };
    for (const Case c : {Case{40.0f, 9}, Case{13.0f, 13}, Case{10.5f, 13}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.airborne_frames = 5;
        hero.board_tricks_enabled = 1;
        hero.position.z = f(c.z);
        hero.board_gravity = f(0.02f);
        HeroAnimState& a = rig.anim.state;
        a.target_seq = 106;
        a.active_seq = 106;
        a.to_frame = 10;
        a.loop_active = 1;
        a.loop_start = 6;
        a.jump_frame = 21;
        hero_board_tricks(hero, rig.args());
        SCOPED_TRACE(testing::Message() << "z " << c.z << " landing in " << hero.board_land_frames);
        EXPECT_EQ(a.to_frame, c.frame);
        const float blend = c.frame == 9 ? 17.0f : static_cast<float>(std::max<int16_t>(hero.board_land_frames, 10));
        EXPECT_EQ(a.rate, formats::ps2::kOne / f(blend));
        EXPECT_EQ(c.frame == 9, hero.board_land_frames > 30);
    }
}

TEST(BoardRide, TheJumpsAnimationIsCappedOnlyBeforeItsFrame12) {
    for (const uint8_t frame : {uint8_t{11}, uint8_t{12}}) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.state = 107;
        hero.state_kind = 22;
        rig.anim.anim_start(f(4.0f), 85, frame);
        hero.anim_speed = f(2.0f);
        hero.contact_frames = 3;  // on the ground the speed stays
        hero_board_logic(hero, rig.args());
        ASSERT_EQ(rig.anim.state.target_seq, 85);
        if (frame < 12) {
            EXPECT_FALSE(f(1.2f) < hero.anim_speed);
        } else {
            EXPECT_EQ(hero.anim_speed, f(2.0f));
        }
    }
}

// The board's trail step takes its pose and animation bytes from the board
// code; without a pose a fade ends the trail at once.
TEST(BoardTrail, PosedStepAndItsEnd) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    afterimage_start(hero);
    ASSERT_EQ(hero.afterimages_active, 1);
    BoardTrailPose pose;
    pose.pose[3] = {f(5.0f), f(6.0f), f(7.0f), f(1.0f)};
    pose.phase = f(0.25f);
    pose.anim = {85, 85, 3, 4};
    for (int t = 0; t < 3; ++t) afterimage_step_posed(hero, pose, 0);
    ASSERT_FALSE(hero.afterimages.empty());
    EXPECT_EQ(hero.afterimages[0].visible, 1u);
    EXPECT_EQ(hero.afterimages[0].pose[3].x, f(5.0f));
    EXPECT_EQ(hero.afterimages[0].anim_a, f(0.25f).bits);
    afterimage_step_posed(hero, std::nullopt, 0);
    EXPECT_EQ(hero.afterimages_active, 1);
    afterimage_step_posed(hero, std::nullopt, 1);
    EXPECT_EQ(hero.afterimages_active, 0);
    EXPECT_TRUE(hero.afterimages.empty());
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// Level 5's start line on a floor at 76 and a low floor at 61 by the water
// (cells of 4 units).
formats::LevelCollision board_ride_level() {
    LevelBuilder b;
    b.floor(60, 63, 70, 73, 76.0, room::kPlain);
    b.floor(50, 53, 70, 73, 61.0, room::kPlain);
    return b.build();
}

// The ride's track: the course from the start line, respawn points beside
// it (an odd count), a gate and a ring at the start and a pickup; a race
// starts here and scoring is on.
TrackRecord board_ride_track() {
    TrackRecord t;
    for (int i = 0; i < 4; ++i) t.points.push_back(board_point(247.0f - 1.0f * i, 287.0f - 1.5f * i, 76.0f));
    t.number = 1;
    t.race_start = 1;
    t.respawn_points = {board_point(246.0f, 285.5f, 76.0f), board_point(245.0f, 284.0f, 76.0f),
                        board_point(244.5f, 283.0f, 76.0f)};
    t.mobys[0] = std::vector<TrackMoby>{track_moby(1139, 247.0f, 287.0f, 77.0f, 31, 10)};
    t.mobys[1] = std::vector<TrackMoby>{track_moby(1140, 247.0f, 287.0f, 76.5f, 32, 5)};
    t.mobys[2] = std::vector<TrackMoby>{track_moby(470, 240.0f, 280.0f, 77.0f, 33, 0)};
    t.scoring = 1;
    return t;
}

struct BoardRideTick {
    uint32_t state;
    float x, y, z;
    int32_t combo;
    size_t commands;
};

struct BoardRideRunOut {
    std::vector<uint64_t> digests;
    std::vector<BoardRideTick> ticks;
    std::vector<uint8_t> first_commands;
    std::vector<EngineRequest> engine_requests;
};

// A fresh ride on level 5 with Cross pressed at tick 10; at tick 40 the
// board goes down by the water (the board's own checks would ask for the
// crash: the test asks for it), then the rider waits and is put back: 200
// ticks, a digest a tick.
BoardRideRunOut board_ride_run() {
    HeroRig rig(board_ride_level(), Ps2Vec{f(230.0f), f(287.0f), f(76.5f), {}}, 55);
    rig.tick.track = board_ride_track();
    HeroRecord& hero = rig.hero;
    hero.level = 5;
    hero.board_active = 1;
    hero.board_moby = 7;
    BoardRideRunOut out;
    EXPECT_TRUE(hero_set_state(hero, rig.args(), 107, true));
    for (const BoardCommand& c : hero.board_commands) out.first_commands.push_back(c.kind);
    for (int t = 0; t < 200; ++t) {
        if (t == 40) {
            hero.position = board_point(206.0f, 287.0f, 61.2f);
            hero.frame_displacement.z = f(-0.15f);
            EXPECT_TRUE(hero_set_state(hero, rig.args(), 109, true));
        }
        rig.step(pad_stick(0.0f, 0.0f, t == 10 ? pad::kCross : 0));
        hero.board_commands.clear();  // the tick hands them on
        Digest d;
        digest_fields(d, rig);
        out.digests.push_back(d.finish());
        out.ticks.push_back({hero.state, board_value(hero.position.x), board_value(hero.position.y),
                             board_value(hero.position.z), hero.board_combo_points, hero.board_commands.size()});
    }
    out.engine_requests = hero.equipment.engine_requests;
    return out;
}

TEST(BoardRideRun, StartLineGateCrashIntoWaterAndRespawn) {
    const BoardRideRunOut first = board_ride_run();
    const BoardRideRunOut second = board_ride_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kBoardRunGoldens, "BoardRideRun.StartLineGateCrash", first.digests));
    EXPECT_EQ(first.first_commands, (std::vector<uint8_t>{11, 10, 9, 3}));  // 3: the board's own animation
    const std::vector<BoardRideTick>& t = first.ticks;
    // From the start line the board sets off along the yaw of -2.1.
    EXPECT_LT(t[0].x, 247.0f);
    EXPECT_GT(t[0].x, 246.99f);
    EXPECT_LT(t[0].y, 287.0f);
    EXPECT_GT(t[0].y, 286.99f);
    // The board speeds up: more way between ticks 20 and 30 than in the first ten.
    const auto way = [&](size_t a, size_t b) { return std::hypot(t[b].x - t[a].x, t[b].y - t[a].y); };
    EXPECT_GT(way(20, 30), 1.5f * way(0, 10));
    EXPECT_GT(t[5].combo, 0);  // the gate and the ring at the start
    EXPECT_EQ(t[39].state, 107u);
    EXPECT_EQ(t[40].state, 110u);  // the crash went into the water
    size_t back = 41;
    while (back < t.size() && t[back].state == 110) ++back;
    ASSERT_LT(back, t.size());
    EXPECT_EQ(back, 40u + 70u);  // 70 frames in the water
    // The crash's tick and each in the water asked the engine for the
    // board's crash (code 2, the board's row).
    size_t crash_requests = 0;
    for (const EngineRequest& r : first.engine_requests) crash_requests += r == EngineRequest{0, 7, 2} ? 1 : 0;
    EXPECT_EQ(crash_requests, 71u);
    EXPECT_EQ(t[back].state, 107u);
    EXPECT_EQ(t[back].combo, 0);
    // Put back at the respawn point ahead (the last of an odd count), on
    // its floor.
    EXPECT_EQ(t[back].x, 244.5f);
    EXPECT_EQ(t[back].y, 283.0f);
    EXPECT_FLOAT_EQ(t[back].z, 76.0f);
    EXPECT_EQ(t.back().state, 107u);
}

}  // namespace
}  // namespace qz::game::test
