// The level-5 hover racer: its start (place, heading, speeds and the
// slow-down), the wait for the ride and the rider, odd racers mirrored, the
// leave-and-return restart, the boost at the start, the lift to a high
// point, the obstacles pushed, the landing estimate against a plain model,
// the trick window, and a headless race on a path network, pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;
namespace rrp = rorive_racer_pvar;

// Drives the racer's update on a small hand-made level and checks its variables, animation and
// damage records after chosen ticks. RaceRig builds the level, and its readers look into the
// racer's variable block. A single-racer test first ticks once for the start and once with the
// hero riding, then overwrites the variables it wants to probe and ticks again; writing them
// earlier would let those two ticks undo them. RaceRun scripts a longer race over the same rig,
// which the headless tests hash tick by tick and count events in.
constexpr uint64_t kFirstRacer = 1;
constexpr uint64_t kPadOwner = 5;
constexpr uint64_t kObstacle = 9;
constexpr uint64_t kNotObstacle = 10;
constexpr float kRacerNetFloor = 10.0f;

// The race network: a main loop of 16 points (radius 25 round (140, 140)),
// point 3 branching to path 1 (a wide arc with a jump from its point 1 to
// its point 4), point 10 to path 2 (a chord with a jump from 1 to 3), and
// three start lanes that end beside the loop.
std::vector<PathPoints> race_network() {
    // Path 0 is the loop, 1 and 2 the branches, 3 to 5 the start lanes. RaceRig::add relies on
    // this order.
    std::vector<PathPoints> paths(6);
    const auto on_loop = [](float k, float r) {
        const float a = 2.0f * std::numbers::pi_v<float> * k / 16.0f;
        return std::array<float, 2>{140.0f + r * std::cos(a), 140.0f + r * std::sin(a)};
    };
    for (int k = 0; k < 16; ++k) {
        const auto p = on_loop(static_cast<float>(k), 25.0f);
        // On the loop, w names the branch that leaves at the point, with 0 for none. On a branch,
        // w means something else: 1 marks where a jump starts and 2 where it lands.
        const float w = k == 3 ? 1.0f : k == 10 ? 2.0f : 0.0f;
        paths[0].push_back(v4(p[0], p[1], kRacerNetFloor, w));
    }
    // Pairs of a place along the loop, counted in loop points, and a radius. {5.0, 36} is 5/16 of
    // a turn, or 112.5 degrees, which gives about (126.2, 173.3).
    const float arc[6][2] = {{3.5f, 30}, {4.2f, 34}, {5.0f, 36}, {5.8f, 35}, {6.5f, 31}, {7.0f, 27}};
    for (int k = 0; k < 6; ++k) {
        const auto p = on_loop(arc[k][0], arc[k][1]);
        paths[1].push_back(v4(p[0], p[1], kRacerNetFloor, k == 1 ? 1.0f : k == 4 ? 2.0f : 0.0f));
    }
    const float chord[5][2] = {{10.5f, 21}, {11.3f, 16}, {12.2f, 14}, {13.1f, 17}, {13.8f, 23}};
    for (int k = 0; k < 5; ++k) {
        const auto p = on_loop(chord[k][0], chord[k][1]);
        paths[2].push_back(v4(p[0], p[1], kRacerNetFloor, k == 1 ? 1.0f : k == 3 ? 2.0f : 0.0f));
    }
    // Fills paths 3, 4 and 5 at x = 173, 176 and 179, with y running 128, 134, 140.
    for (int r = 1; r <= 3; ++r) {
        const float x = 170.0f + 3.0f * static_cast<float>(r);
        for (int k = 0; k < 3; ++k)
            paths[static_cast<size_t>(2 + r)].push_back(v4(x, 128.0f + 6.0f * static_cast<float>(k), kRacerNetFloor, 0));
    }
    return paths;
}

struct RaceRig {
    // Eleven records reach up to kNotObstacle, index 10.
    test::MobyRunLevel level = test::MobyRunLevel::plain(11, 8);
    // The frame number handed to the contexts. tick_all moves it on; tick leaves it as it is.
    uint64_t frame = 1;
    explicit RaceRig(int racers = 1) {
        level.game.path_table = race_network();
        test::LevelBuilder b;
        b.floor(26, 48, 26, 48, kRacerNetFloor);
        level.world->level = b.build();
        level.classes->data[kRoriveRacerClass] = test::creature_class_data(6, 30);
        level.classes->data[kRoriveRacerRiderClass] = test::creature_class_data(7, 30);
        for (int r = 0; r < racers; ++r) add(kFirstRacer + static_cast<uint64_t>(r), r);
        // The pads: the hero's referenced moby names group 0 (two front pads
        // on the loop's points 6 and 13) and group 1 (a side pad on point 1).
        level.hero.reference = {1, kPadOwner};
        level.table[kPadOwner].pvars.assign(0x50, 0);
        // These two words of the owner hold the indices of the pad groups, so they must match the
        // order of the groups list below.
        pvar_write_u32(level.table, kPadOwner, 0x44, 0);
        pvar_write_u32(level.table, kPadOwner, 0x48, 1);
        level.game.groups.groups = {std::vector<uint16_t>{6, 7}, std::vector<uint16_t>{8}};
        const PathPoints& main = level.game.path_table[0];
        pad(6, kRoriveRacerFrontPad, main[6], 0.8f);
        pad(7, kRoriveRacerFrontPad, main[13], 0.8f);
        pad(8, kRoriveRacerSidePad, main[1], 0.0f);
        // 520 lies inside the pushed range of 500 to 540, and 541 is the first class past it.
        level.table[kObstacle].class_id = 520;
        level.table[kNotObstacle].class_id = 541;
        level.view_position = v4(140, 140, 14, 1);
    }
    // Leaves the racer in state 0, so its next update runs the start. The number must be 0 to 3
    // here, because the network has start lanes for no more.
    void add(uint64_t s, int number) {
        MobyRecord& m = level.table[s];
        m.class_id = kRoriveRacerClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(rrp::kBlock, 0);
        pvar_write_u32(level.table, s, rrp::kMainPath, 0);
        pvar_write_u32(level.table, s, rrp::kBranches, 1);
        pvar_write_u32(level.table, s, rrp::kBranches + 4, 2);
        // Number 0 starts on the loop itself; 1, 2 and 3 start on lanes 3, 4 and 5.
        pvar_write_u32(level.table, s, rrp::kStartPath, static_cast<uint32_t>(number == 0 ? 0 : 2 + number));
        pvar_write_u32(level.table, s, rrp::kNumber, static_cast<uint32_t>(number));
    }
    // The value below is added to the height: the front pads, given 0.8, stand at z = 10.8 over
    // the floor at 10.
    void pad(uint64_t s, uint16_t cls, const Ps2Vec& at, float below) {
        MobyRecord& m = level.table[s];
        m.class_id = cls;
        m.position = v4(at.x.to_host(), at.y.to_host(), at.z.to_host() + below, 0);
        // An identity matrix, so the pad is unturned and its axes are the world's.
        m.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
    }
    MobyRecord& m(uint64_t s = kFirstRacer) { return level.table[s]; }
    float f32(uint64_t at, uint64_t s = kFirstRacer) { return pvar_read_word(level.table, s, at).to_host(); }
    uint32_t u32(uint64_t at, uint64_t s = kFirstRacer) { return pvar_read_u32(level.table, s, at); }
    uint16_t u16(uint64_t at, uint64_t s = kFirstRacer) { return pvar_read_u16(level.table, s, at); }
    // Updates one racer and does not advance animations, so a test can read the animation state
    // just as the update left it.
    void tick(uint64_t s = kFirstRacer) {
        ServicesContext ctx = level.context(frame);
        rorive_racer_update(ctx, s);
    }
    // Every racer, then the animations of every moby in use.
    void tick_all(int racers) {
        // One context serves the whole frame. The racers update in order of their number before
        // animations advance, so an animation started in this frame also advances in it.
        ServicesContext ctx = level.context(frame++);
        for (int r = 0; r < racers; ++r) rorive_racer_update(ctx, kFirstRacer + static_cast<uint64_t>(r));
        for (uint64_t s = 0; s < level.table.size(); ++s) {
            const uint16_t c = level.table[s].class_id;
            if (level.table[s].state < 128 && (c == kRoriveRacerClass || c == kRoriveRacerRiderClass))
                moby_anim_advance(ctx, s);
        }
    }
    // The racer keeps its rider's index plus one, with 0 for no rider: a stored 6 means record 5.
    // The row is written even when there is no rider, and then holds 0xffffffff, so use it only
    // after a true result.
    bool rider(uint64_t& row, uint64_t s = kFirstRacer) {
        const uint32_t kept = u32(rrp::kRider, s);
        row = kept - 1u;
        return kept != 0;
    }
};

// Takes one percent off for each count above 4 and stops at 0.77, which is reached at 27. A
// counter of 10 gives 0.94, 100 gives 0.77, and -50 gives 1.0 because the excess is held at zero.
float racer_model_factor(int32_t counter) {
    const double over = std::max(double(counter) - 4.0, 0.0);
    return static_cast<float>(std::max(1.0 - 0.01 * over, 0.77));
}

// Checks the first tick alone. The options cases show that a list holding just 1 lifts the
// slow-down, while an empty list, or one that holds 0, keeps it.
TEST(RoriveRacer, StartPlacesHidesAndSetsItsSpeeds) {
    struct Case {
        int32_t number, counter;
        std::vector<uint8_t> options;
        bool slowed;
    };
    const Case cases[] = {
        {0, 0, {}, true},   {3, 10, {}, true},  {2, 100, {}, true},  {5, 10, {1}, false},
        {5, 10, {0}, true}, {1, -50, {}, true}, {7, 30, {0, 1}, true},
    };
    for (const Case& c : cases) {
        RaceRig r;
        // Only the number changes here. The start path stays 0 from the rig, which is why the
        // start point below is main[0] even for number 7.
        pvar_write_u32(r.level.table, kFirstRacer, rrp::kNumber, static_cast<uint32_t>(c.number));
        r.level.game.slow_down_counter = c.counter;
        r.level.game.race_options = c.options;
        const uint32_t seed = r.level.seed;
        r.tick();
        EXPECT_EQ(r.m().state, 1);
        EXPECT_EQ(r.m().flags & 0x41, 0x41);
        EXPECT_EQ(r.m().activation_distance, 24);
        const PathPoints& main = r.level.game.path_table[0];
        EXPECT_EQ(r.m().position, main[0]);
        EXPECT_EQ(pvar_read_vec4(r.level.table, kFirstRacer, rrp::kTrack), main[0]);
        const float dy = main[1].y.to_host() - main[0].y.to_host(), dx = main[1].x.to_host() - main[0].x.to_host();
        EXPECT_NEAR(r.m().rotation.z.to_host(), std::atan2(dy, dx), 1e-6);
        // For number 3 and counter 10, v is 0.0775 and k is 0.94, so the cruise speed is 0.3608 *
        // 0.94, about 0.3392, and the boost speed 0.4775 * 0.94, about 0.4489.
        const double v = c.number / 60.0 * 1.55;
        const double k = c.slowed ? racer_model_factor(c.counter) : 1.0;
        EXPECT_NEAR(r.f32(rrp::kCruise), (v + 0.28333336) * k, 2e-6) << c.number << " " << c.counter;
        EXPECT_NEAR(r.f32(rrp::kBoost), (v + 0.40000004) * k, 2e-6) << c.number << " " << c.counter;
        // The bob phase: one draw, an angle in [-pi, pi).
        const uint32_t next = rand_step(seed);
        // Comparing the whole seed proves that exactly one number was drawn. A further draw would
        // shift what every later user of the seed gets.
        EXPECT_EQ(r.level.seed, next);
        // A field of 0 gives -pi, 2048 gives 0 and 4095 falls just short of pi.
        const double angle = (double(rand_field12(next)) - 2048.0) * std::numbers::pi / 2048.0;
        EXPECT_NEAR(r.f32(rrp::kBobPhase), angle, 1e-5);
    }
}

TEST(RoriveRacer, WaitsHiddenUntilTheRideThenSpawnsItsRider) {
    // One even and one odd number, since odd racers and their riders are mirrored through flag
    // 0x8000.
    for (int number : {2, 3}) {
        RaceRig r;
        pvar_write_u32(r.level.table, kFirstRacer, rrp::kNumber, static_cast<uint32_t>(number));
        r.tick();
        // None of these hero states may start the race, so the racer has to stay hidden in state 1
        // through all three ticks.
        for (uint32_t kind : {0u, 21u, 23u}) {
            r.level.hero.state_kind = kind;
            r.tick();
            EXPECT_EQ(r.m().state, 1) << kind;
            EXPECT_EQ(r.m().flags & 0x41, 0x41) << kind;
        }
        r.level.hero.state_kind = kRoriveRacerRideKind;
        // A leftover speed is planted so that the zero read after the next tick shows that
        // entering the ride clears it.
        pvar_write_f32(r.level.table, kFirstRacer, rrp::kSpeed, f(0.7f));
        r.tick();
        EXPECT_EQ(r.m().state, 2);
        EXPECT_EQ(r.m().flags & 0x41, 0);
        EXPECT_EQ(r.m().activation_distance, 255);
        // The full 180 is still there, so the tick that enters the ride does not count the boost
        // down.
        EXPECT_EQ(r.u16(rrp::kBoostFrames), 180);
        EXPECT_EQ(r.f32(rrp::kSpeed), 0.0f);
        uint64_t rider = 0;
        ASSERT_TRUE(r.rider(rider));
        const MobyRecord& c = r.level.table[rider];
        EXPECT_EQ(c.class_id, kRoriveRacerRiderClass);
        EXPECT_EQ(c.state, 2);
        EXPECT_EQ(c.position, r.m().position);
        ASSERT_GE(c.pvars.size(), kRoriveRacerRiderBlock);
        EXPECT_EQ(pvar_read_u32(r.level.table, rider, kRoriveRacerRiderMark), 1u);
        const bool odd = number % 2 == 1;
        EXPECT_EQ((r.m().flags & 0x8000) != 0, odd) << number;
        EXPECT_EQ((c.flags & 0x8000) != 0, odd) << number;
    }
}

TEST(RoriveRacer, LeavingTheRideRestartsFromTheStartWithTheSameRider) {
    RaceRig r;
    r.level.hero.state_kind = kRoriveRacerRideKind;
    // The first tick runs the start and the second enters the ride, which leaves 88 ticks of
    // racing to gain speed and move off the start point.
    for (int k = 0; k < 90; ++k) r.tick();
    ASSERT_EQ(r.m().state, 2);
    EXPECT_GT(r.f32(rrp::kSpeed), 0.1f);
    EXPECT_NE(r.m().position, r.level.game.path_table[0][0]);
    uint64_t rider = 0;
    ASSERT_TRUE(r.rider(rider));
    r.level.hero.state_kind = 0;
    // Leaving takes two ticks: this one just drops the racer to state 0, and the next runs the
    // start again. With the hero still off the ride, the racer then waits in state 1.
    r.tick();
    EXPECT_EQ(r.m().state, 0);
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.m().position, r.level.game.path_table[0][0]);
    r.level.hero.state_kind = kRoriveRacerRideKind;
    r.tick();
    EXPECT_EQ(r.m().state, 2);
    EXPECT_EQ(r.f32(rrp::kSpeed), 0.0f);
    EXPECT_EQ(r.u16(rrp::kPoint), 0);
    // The word that names the rider has to survive the restart, or a second rider would be
    // spawned.
    uint64_t again = 0;
    ASSERT_TRUE(r.rider(again));
    EXPECT_EQ(again, rider) << "the rider is spawned once";
    int riders = 0;
    // Counts over the whole table, so a stray second rider would be found even if the racer's own
    // word still named the first.
    for (const MobyRecord& m : r.level.table.records) riders += m.class_id == kRoriveRacerRiderClass ? 1 : 0;
    EXPECT_EQ(riders, 1);
}

TEST(RoriveRacer, BoostAtTheStartThenCruise) {
    // The settings that follow take away whatever else would change the speed, leaving the boost
    // and the +1/60 goal for a hero who is not behind.
    RaceRig r;
    r.level.hero.state_kind = kRoriveRacerRideKind;
    r.level.hero.board_race_timer.values[0] = 1000;  // no early bonus
    r.level.hero.board_race_mark = 5;                 // not behind: +1/60
    r.level.hero.reference = {};                      // no pads
    for (Ps2Vec& p : r.level.game.path_table[0]) p.w = f(0.0f);  // no branches: no jumps
    // Start, entry into the ride, then the first tick that moves. The speed has therefore climbed
    // by a single step of 1/180.
    r.tick();
    r.tick();
    r.tick();
    const float boost = r.f32(rrp::kBoost);
    // During the boost the speed climbs by 1/180 a tick toward the boost speed.
    EXPECT_NEAR(r.f32(rrp::kSpeed), 0.0055555557f, 1e-7);
    // With the tick before it this makes 201 moving ticks, enough to use up the 180 boost frames.
    for (int k = 0; k < 200; ++k) r.tick();
    EXPECT_EQ(r.u16(rrp::kBoostFrames), 0);
    const float cruise = r.f32(rrp::kCruise);
    // After the boost the speed falls toward cruise + 1/60 by at most 0.0019444445 a tick.
    const float after = r.f32(rrp::kSpeed);
    EXPECT_LE(after, boost + 1e-6f);
    // Without a slow-down, racer 0 falls from about 0.4 to about 0.3. At 0.0019444445 a tick that
    // takes some 52 ticks, so 300 leave it settled at the goal.
    for (int k = 0; k < 300; ++k) r.tick();
    EXPECT_NEAR(r.f32(rrp::kSpeed), cruise + 0.016666668f, 1e-5) << "on the ground";
    // Behind the hero's word: the goal drops by 0.041666668.
    r.level.hero.board_race_flag = 9;
    const float before = r.f32(rrp::kSpeed);
    r.tick();
    EXPECT_NEAR(r.f32(rrp::kSpeed), before - 0.0019444445f, 1e-6);
}

TEST(RoriveRacer, ARacerFarBelowItsNextPointIsLiftedToIt) {
    struct Case {
        float below;
        bool lifted;
    };
    // The two cases lie half a unit either side of a gap of 5, so they bracket the height at which
    // the lift sets in.
    for (const Case& c : {Case{5.5f, true}, Case{4.5f, false}}) {
        RaceRig r;
        // Without ground nothing can hold the racer up, and the height after the tick shows just
        // the lift, if there was one, and gravity.
        r.level.world->level = test::LevelBuilder().build();  // no ground
        r.level.hero.state_kind = kRoriveRacerRideKind;
        r.tick();
        r.tick();
        PathPoints& main = r.level.game.path_table[0];
        const float high = main[1].z.to_host();
        Ps2Vec t = pvar_read_vec4(r.level.table, kFirstRacer, rrp::kTrack);
        // Only the height of the track place changes. With the next point at 10, the lifted racer
        // starts at 4.5 and ends at about 9.9942; the other starts at 5.5 and ends at about
        // 5.4942.
        t.z = f(high - c.below);
        pvar_write_vec4(r.level.table, kFirstRacer, rrp::kTrack, t);
        pvar_write_u16(r.level.table, kFirstRacer, rrp::kPoint, 1);
        r.tick();
        const float z = pvar_read_vec4(r.level.table, kFirstRacer, rrp::kTrack).z.to_host();
        // One tick of gravity from the height it moves at.
        const float from = c.lifted ? high : high - c.below;
        EXPECT_NEAR(z, from - 0.0058333334f, 1e-5) << c.below;
    }
}

TEST(RoriveRacer, PushesOnlyObstaclesOf500To540OnceATick) {
    struct Case {
        uint16_t cls;
        bool pushed;
    };
    // Both ends of the range and the classes just outside it. The obstacle's flags are the same in
    // each case, so the class alone decides.
    for (const Case& c : {Case{500, true}, Case{540, true}, Case{520, true}, Case{499, false}, Case{541, false}}) {
        RaceRig r;
        r.level.table[kObstacle].class_id = c.cls;
        r.level.table[kObstacle].flags = 0x4000;
        r.level.hero.state_kind = kRoriveRacerRideKind;
        r.tick();
        r.tick();
        // Lets the racer gain speed first, so that the push has a length above zero to check.
        for (int k = 0; k < 30; ++k) r.tick();
        // The obstacle is listed twice on purpose: one damage record must come out, not two. The
        // third entry, of class 541, must add none.
        r.level.rig->neighbours.sphere_answer = {kObstacle, kObstacle, kNotObstacle};
        const uint8_t head = r.level.game.damage_table.head;
        r.tick();
        // The damage table is a ring of 64, so the count is taken modulo 64. If the head went from
        // 63 to 0, then (0 + 64 - 63) % 64 is still 1.
        const uint8_t written = static_cast<uint8_t>((r.level.game.damage_table.head + 64 - head) % 64);
        EXPECT_EQ(written, c.pushed ? 1 : 0) << c.cls;
        if (!c.pushed) continue;
        // A record is written at the old head before the head moves on, so the head saved before
        // the tick finds it.
        const DamageRecord& d = r.level.game.damage_table.records[head];
        EXPECT_EQ(d.target, kObstacle);
        EXPECT_EQ(d.source, kFirstRacer);
        EXPECT_EQ(d.hit_kind, 0x30000);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        const float s = r.f32(rrp::kSpeed);
        const float push = std::hypot(d.direction.x.to_host(), d.direction.y.to_host());
        EXPECT_GT(push, 0.0f);
        EXPECT_LE(push, 7.0f * 0.5f);
        (void)s;
    }
    // The sphere lies 4 steps ahead of the racer's new place on the track.
    RaceRig r;
    r.level.hero.state_kind = kRoriveRacerRideKind;
    for (int k = 0; k < 40; ++k) r.tick();
    // The speed is read before the tick, while place and heading are read after it. The racer is
    // still speeding up, and the new speed would move the expected centre by up to 4/180, about
    // 0.022, far outside the tolerance.
    const float s = r.f32(rrp::kSpeed);
    r.tick();
    ASSERT_FALSE(r.level.rig->neighbours.sphere_asked.empty());
    const auto& q = r.level.rig->neighbours.sphere_asked.back();
    EXPECT_EQ(q.radius.to_host(), 1.0f);
    EXPECT_EQ(q.ignore_index, kFirstRacer);
    const Ps2Vec t = pvar_read_vec4(r.level.table, kFirstRacer, rrp::kTrack);
    const float heading = r.m().rotation.z.to_host();
    EXPECT_NEAR(q.centre.x.to_host(), t.x.to_host() + 4.0f * std::cos(heading) * s, 1e-4);
    EXPECT_NEAR(q.centre.y.to_host(), t.y.to_host() + 4.0f * std::sin(heading) * s, 1e-4);
}

// The plain model of the landing estimate: the frames until the height over
// the landing point is used up under gravity g with the starting speed d.
int32_t racer_landing_model(float v, float z, float landing) {
    // Half a tick of gravity is added to the speed, so that the closed formula matches gravity
    // applied in steps. The constant 0.011666667 below is twice the gravity.
    const double d = double(v) + 0.0029166667;
    const double k = (double(z) - double(landing)) * 0.011666667 + d * d;
    if (k > 0) {
        // The smaller root: the moment the racer passes the landing height while rising. With the
        // landing level with the racer or under it, the root is zero or negative and the answer is
        // 30; a landing too high to reach makes k negative and also gives 30.
        const double e = (std::sqrt(k) - d) / -0.0058333334;
        return e > 0 ? static_cast<int32_t>(e) : 30;
    }
    // The landing height is just the top of the arc, so the time is simply the speed over gravity.
    if (k == 0) {
        const double e = d / 0.0058333334;
        return e > 0 ? static_cast<int32_t>(e) : 30;
    }
    return 30;
}

TEST(RoriveRacer, LandingEstimateAgainstAPlainModel) {
    struct Case {
        float v, z, landing;
    };
    // Two cases have a landing within reach above: {0.3, 10, 14} gives 15 frames and {0.5, 8, 10}
    // gives 4. The other six come out as 30.
    const Case cases[] = {
        {0.2f, 10.0f, 10.0f},  {0.1f, 12.0f, 10.0f}, {0.0f, 10.0f, 10.0f}, {-0.1f, 10.0f, 10.0f},
        {0.3f, 10.0f, 14.0f},  {0.05f, 10.0f, 20.0f}, {-0.3f, 12.0f, 10.0f}, {0.5f, 8.0f, 10.0f},
    };
    for (const Case& c : cases) {
        const int32_t got = racer_landing_frames(c.v, c.z, c.landing);
        const int32_t want = racer_landing_model(c.v, c.z, c.landing);
        // One frame of slack, since both sides cut to whole frames and rounding can tip a value
        // over the edge.
        EXPECT_NEAR(got, want, 1) << c.v << " " << c.z << " " << c.landing;
    }
    // Far below the landing point: no landing ahead.
    EXPECT_EQ(racer_landing_frames(0.05f, 10.0f, 20.0f), 30);
}

TEST(RoriveRacer, TricksStartOnlyInTheirWindowWithTheLandingFarAway) {
    struct Case {
        uint32_t timer;
        float vertical, landing_above;
        bool trick;
    };
    // Timer 8 or 10 (between 7 and 11) with no landing ahead (the estimate's
    // 30 frames): a trick; too early, too late, or a landing 3 frames away
    // (rising toward a point 1 above): none.
    // Rising 0.2970833 a tick toward a landing 6.181 above: 28 frames away
    // (a trick); 6.0442 above: 27 (none).
    const Case cases[] = {{8, 0.3f, -20.0f, true},  {10, 0.3f, -20.0f, true},       {7, 0.3f, -20.0f, false},
                          {11, 0.3f, -20.0f, false}, {8, 0.3f, 1.0f, false},         {8, 0.2970833f, 6.181f, true},
                          {8, 0.2970833f, 6.0442f, false}};
    // Guards the two borderline cases. With half a tick of gravity the speed is 0.3; 6.181 above
    // gives about 28.5 frames, cut to 28, and 6.0442 gives just under 27.5, cut to 27. If the
    // estimate shifts, these fail first and show why.
    ASSERT_EQ(racer_landing_frames(0.2970833f, 30.0f, 36.181f), 28);
    ASSERT_EQ(racer_landing_frames(0.2970833f, 30.0f, 36.0442f), 27);
    for (const Case& c : cases) {
        RaceRig r;
        r.level.hero.state_kind = kRoriveRacerRideKind;
        r.tick();
        r.tick();
        // Airborne high above the ground, on a branch so no jump starts again.
        pvar_write_u32(r.level.table, kFirstRacer, rrp::kPath, 1);
        pvar_write_u16(r.level.table, kFirstRacer, rrp::kPoint, 2);
        Ps2Vec t = r.level.game.path_table[1][2];
        t.z = f(30.0f);
        pvar_write_vec4(r.level.table, kFirstRacer, rrp::kTrack, t);
        Ps2Vec landing = r.level.game.path_table[1][4];
        landing.z = f(30.0f + c.landing_above);
        pvar_write_vec4(r.level.table, kFirstRacer, rrp::kLanding, landing);
        r.m().position = t;
        // The tick steps the timer before testing it, so one less is written: 7 for the case of 8.
        pvar_write_u32(r.level.table, kFirstRacer, rrp::kJumpTimer, c.timer - 1);
        pvar_write_f32(r.level.table, kFirstRacer, rrp::kVertical, f(c.vertical));
        pvar_write_u32(r.level.table, kFirstRacer, rrp::kLandingIndex, 0);  // no arc steering
        ServicesContext ctx = r.level.context(1);
        // Starts the jump sequence 5, so that a trick shows up as a change of the requested
        // sequence. The trick word is then set to 0xffff, the mark for no trick.
        racer_play_anim(ctx, kFirstRacer, 5, 1, 0);
        pvar_write_u16(r.level.table, kFirstRacer, rrp::kTrick, 0xffff);
        r.tick();
        const uint16_t trick = r.u16(rrp::kTrick);
        if (c.trick) {
            // Which of the four tricks is picked is left open. The number is also the sequence
            // played, and the racer and its rider must get the same one.
            EXPECT_GE(trick, 1) << c.timer;
            EXPECT_LE(trick, 4) << c.timer;
            EXPECT_EQ(r.m().anim.target_sequence, trick) << c.timer;
            uint64_t rider = 0;
            ASSERT_TRUE(r.rider(rider));
            EXPECT_EQ(r.level.table[rider].anim.target_sequence, trick);
        } else {
            EXPECT_EQ(trick, 0xffff) << c.timer << " " << c.vertical;
            EXPECT_EQ(r.m().anim.target_sequence, 5);
        }
    }
}

// A racer mid-jump, high above the ground on branch 1, with the landing
// `above` over it and the given trick word and animation.
void race_mid_jump(RaceRig& r, float above, uint16_t trick, uint8_t sequence, uint8_t frame, uint8_t flags) {
    // The two ticks come first because they run the start and enter the ride, which spawns the
    // rider and resets the speed. The writes below then stand until the caller's own tick.
    r.level.hero.state_kind = kRoriveRacerRideKind;
    r.tick();
    r.tick();
    pvar_write_u32(r.level.table, kFirstRacer, rrp::kPath, 1);
    pvar_write_u16(r.level.table, kFirstRacer, rrp::kPoint, 2);
    Ps2Vec t = r.level.game.path_table[1][2];
    t.z = f(30.0f);
    pvar_write_vec4(r.level.table, kFirstRacer, rrp::kTrack, t);
    // Only the height matters here: landing index 0 turns the arc steering off, so x and y can
    // stay zero.
    pvar_write_vec4(r.level.table, kFirstRacer, rrp::kLanding, v4(0, 0, 30.0f + above, 0));
    r.m().position = t;
    // Becomes 12 in the caller's tick, past the last timer value at which a trick may start, so
    // the trick word given here is not replaced by a new one.
    pvar_write_u32(r.level.table, kFirstRacer, rrp::kJumpTimer, 11);
    pvar_write_f32(r.level.table, kFirstRacer, rrp::kVertical, f(0.2970833f));
    pvar_write_u32(r.level.table, kFirstRacer, rrp::kLandingIndex, 0);
    pvar_write_u16(r.level.table, kFirstRacer, rrp::kTrick, trick);
    formats::MobyAnimState& a = r.m().anim;
    // Equal current and requested sequences mean that no blend is running. A test that wants a
    // blend changes the current one afterwards.
    a.current_sequence = sequence;
    a.target_sequence = sequence;
    a.current_frame = frame;
    a.next_frame = static_cast<uint8_t>(frame + 1);
    a.phase = f(0.0f);
    a.speed = f(0.5f);
    a.advance_flags = flags;
}

TEST(RoriveRacer, ATrickInItsMiddleFramesPlaysAtThirtyOverTheLandingFrames) {
    struct Case {
        uint8_t current, target;
        uint8_t frame;
        float want;  // the animation speed after the tick
    };
    // 28 frames to the landing: 30 / 28. Not while the trick still blends
    // in (current and requested differ), nor outside frames 7..20.
    const Case cases[] = {{2, 2, 10, 30.0f / 28.0f}, {255, 2, 10, 0.5f}, {2, 2, 5, 0.5f}, {2, 2, 22, 0.5f}};
    for (const Case& c : cases) {
        RaceRig r;
        // The jump timer is 12 in the tick: past the trick window.
        race_mid_jump(r, 6.181f, 2, c.target, c.frame, 0);
        r.m().anim.current_sequence = c.current;
        r.tick();
        EXPECT_NEAR(r.m().anim.speed.to_host(), c.want, 1e-6) << int(c.current) << " " << int(c.frame);
        EXPECT_EQ(r.u16(rrp::kTrick), 2) << "no end yet: the landing is far and the cycle runs";
    }
}

TEST(RoriveRacer, ATrickEndsNearTheLandingOrAfterItsCycle) {
    struct Case {
        float above;
        uint8_t flags;
        bool ends;
        uint8_t end_frame;
    };
    // 8 frames to the landing: it ends at frame 3; 9: it runs on, unless
    // its cycle is done (then frame 2).
    ASSERT_EQ(racer_landing_frames(0.2970833f, 30.0f, 32.3392f), 8);
    ASSERT_EQ(racer_landing_frames(0.2970833f, 30.0f, 32.5868f), 9);
    // Flag 2 marks the cycle as done. The last two cases differ in that flag alone, which shows
    // that it ends the trick by itself when the landing is still 9 frames off.
    const Case cases[] = {{2.3392f, 0, true, 3}, {2.5868f, 0, false, 0}, {2.5868f, 2, true, 2}};
    for (const Case& c : cases) {
        RaceRig r;
        race_mid_jump(r, c.above, 3, 3, 10, c.flags);
        r.tick();
        EXPECT_EQ(r.u16(rrp::kTrick), c.ends ? 0xffff : 3) << c.above << " " << int(c.flags);
        if (!c.ends) continue;
        // An ended trick goes back to the jump sequence 5, entered at a frame that tells which of
        // the two reasons ended it.
        EXPECT_EQ(r.m().anim.target_sequence, 5);
        EXPECT_EQ(r.m().anim.next_frame, c.end_frame);
    }
}

TEST(RoriveRacer, TheJumpSequenceWithoutClassDataCountsFromFrameZero) {
    RaceRig r;
    race_mid_jump(r, 6.181f, 0xffff, 5, 10, 0);
    // Taken away after the set-up ticks, so the one tick under test is the one that runs without
    // class data.
    r.level.classes->data.erase(kRoriveRacerClass);
    r.tick();
    // 28 frames to the landing: (25 - 0) / 14.
    EXPECT_NEAR(r.m().anim.speed.to_host(), 25.0f / 14.0f, 1e-6);
}

TEST(RoriveRacer, BobPhaseIsWrappedFromEitherSide) {
    struct Case {
        float phase, want;
    };
    const float pi = 3.14159265f;
    // One tick adds 0.10181087. From 3.1 the sum of about 3.2018 passes pi and becomes about
    // -3.0814; from -4.0 the sum of about -3.8982 is below -pi and becomes about 2.3850.
    const Case cases[] = {{0.0f, 0.10181087f}, {3.1f, 3.1f + 0.10181087f - pi - pi}, {-4.0f, -4.0f + 0.10181087f + pi + pi}};
    for (const Case& c : cases) {
        RaceRig r;
        r.level.hero.state_kind = kRoriveRacerRideKind;
        r.tick();
        r.tick();
        pvar_write_f32(r.level.table, kFirstRacer, rrp::kBobPhase, f(c.phase));
        r.tick();
        EXPECT_NEAR(r.f32(rrp::kBobPhase), c.want, 1e-6) << c.phase;
    }
}

TEST(RoriveRacer, RiderJumpIsSequenceSixWithItsStartFrameScaled) {
    struct Case {
        float racer_speed, rider_speed;
        int32_t start, want;
    };
    // The racer's own start resets its speed to 1.0 first: only the rider's counts.
    const Case cases[] = {{1.0f, 1.0f, 3, 3}, {1.0f, 2.0f, 3, 6}, {2.0f, 1.0f, 3, 3},
                          {1.0f, 0.5f, 3, 1}, {1.0f, 40.0f, 3, 30}, {1.0f, -1.0f, 3, 0}};
    for (const Case& c : cases) {
        RaceRig r;
        r.level.hero.state_kind = kRoriveRacerRideKind;
        r.tick();
        r.tick();
        uint64_t rider = 0;
        ASSERT_TRUE(r.rider(rider));
        // Set directly before the call, because the ticks above may change both speeds.
        r.m().anim.speed = f(c.racer_speed);
        r.level.table[rider].anim.speed = f(c.rider_speed);
        ServicesContext ctx = r.level.context(1);
        racer_play_anim(ctx, kFirstRacer, 5, c.start, 0);
        EXPECT_EQ(r.m().anim.target_sequence, 5);
        EXPECT_EQ(r.level.table[rider].anim.target_sequence, 6);
        // The stored frame goes no higher than 29, so a start frame of 30 reads back as 29.
        EXPECT_EQ(r.level.table[rider].anim.next_frame, std::min(c.want, 29)) << c.rider_speed;
    }
}

TEST(RoriveRacer, TheRegistryRowRunsTheRacer) {
    // Compares the function's address, so the row has to lead to this very routine and not to one
    // that merely behaves like it.
    EXPECT_EQ(test::only_row_routine("U177 717"), &rorive_racer_update);
}

// ---- Headless ------------------------------------------------------------------------------

// Four racers (numbers 0 to 3) on the race network: the ride starts at tick
// 30, the hero falls behind at tick 900, leaves the ride at tick 1400 and
// takes it again at tick 1420; the slow-down counter is 6; an obstacle
// answers every sphere query from tick 600 on.
constexpr int kRaceRacers = 4;

struct RaceRun {
    RaceRig rig{kRaceRacers};
    // Set before the first tick, since the racers read the counter when they work out their speeds
    // at the start. A count of 6 gives a factor of 0.98.
    RaceRun() { rig.level.game.slow_down_counter = 6; }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.level.hero;
        const bool ride = t >= 30 && !(t >= 1400 && t < 1420);
        hero.state_kind = ride ? kRoriveRacerRideKind : 0;
        // Counts the ticks of the current ride and goes back to 0 while the hero is off it, so the
        // second ride is timed afresh.
        hero.board_race_timer.values[0] = ride ? hero.board_race_timer.values[0] + 1 : 0;
        hero.board_race_mark = 1;
        // Flag 2 is past the mark of 1, so from tick 900 on the racers run with the lowered speed
        // goal.
        hero.board_race_flag = t >= 900 ? 2 : 0;
        // Set once and left in place, so the sphere queries of later ticks get the same answer,
        // including those after the restart.
        if (t == 600) {
            rig.level.table[kObstacle].flags = 0x4000;
            rig.level.rig->neighbours.sphere_answer = {kObstacle, kNotObstacle};
        }
        rig.tick_all(kRaceRacers);
    }
};

void race_digest(Digest& d, const std::unique_ptr<RaceRun>& r) {
    // Takes in the whole table, so riders, pads and the obstacle count as well as the racers.
    // Adding, dropping or reordering a field here changes the digests even when the race itself is
    // the same.
    for (const MobyRecord& m : r->rig.level.table.records) {
        d.add(m.state, m.flags, m.position, m.rotation, m.pvars, m.scene_state, m.activation_distance, m.shadow_byte);
        d.add(m.anim.speed, m.anim.current_sequence, m.anim.target_sequence, m.anim.current_frame);
    }
    // The damage head and the seed catch an extra hit or an extra random draw that has not yet
    // shown up in a record.
    d.add(r->rig.level.game.damage_table.head, r->rig.level.seed);
}

// These values hold for one exact setup. The network, the script in RaceRun, the fields in
// race_digest and the number of ticks feed into them as much as the racer's own code does.
const test::GoldenDigests kRaceGoldens[] = {
    {"RoriveRace", 1800, 0x2510d65ff2ae6e0b,
     {0x89860bc34eed0ee4, 0xfec818c181341751, 0xcdbc79efdabe8ccd, 0xfd70bf7adb3cd860, 0x9ba532fb21c8eba8,
      0x68dce9845f9138f0, 0xdf0635240ba5525a, 0x7efcd51022d2b8c2, 0xd9b27750a8b63a5a, 0x182698bb513ede7e,
      0x7231a3076b0210ea, 0xaab1c9d8028733fd, 0xbb0c384138d093f0, 0x420277606cbc6f1a, 0xcd4c0d32a50095f1,
      0x77fa5bffb07f0c61, 0x241ba7deaa8ed8e1, 0xe25a1acd97dcd586, 0x75039cf49693d592, 0x61dedefbeed5d959,
      0x15a3fb0ce6a42d1a, 0xfbcf1f4d62cfb219, 0xf8d7d0dbbd4e7a79, 0x9ddc8314cfdaee49, 0xdd355c3a69433514,
      0x8c30b52eb2acbcf5, 0x529588a3f2c5187f, 0x431d6d81fb81592c, 0x89c7ea76cd27b182, 0x8b291001d92f3757,
      0x93a4679227bbee91}},
};

TEST(RoriveRacerHeadless, FourRacersRaceRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RaceRun>(); };
    const auto tick = [](std::unique_ptr<RaceRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, race_digest, 1800);
    // A second run from a new rig must match the first before the pinned values mean anything; a
    // failure here points to state that leaks between runs or is left unset.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, race_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRaceGoldens, "RoriveRace", digests));
    // Leaves room for up to 99 repeated digests out of 1800, while a race that froze for longer
    // would fail.
    EXPECT_GT(test::distinct_digests(digests), 1700u);
}

// What the race goes through: branches taken, jumps made, pads hit, the
// restart; so the pinned run is a race and not a racer standing still.
TEST(RoriveRacerHeadless, TheRaceTakesBranchesJumpsAndPads) {
    RaceRun run;
    int branched = 0, jumps = 0, boosts = 0, restarts = 0, tricks = 0;
    // Values from the previous tick, one per racer. The counts below look for changes between
    // ticks, so these are updated only after the comparisons are done.
    std::vector<uint32_t> last_jump(kRaceRacers, 0), last_path(kRaceRacers, 0);
    std::vector<uint16_t> last_boost(kRaceRacers, 0);
    std::vector<uint8_t> last_state(kRaceRacers, 0);
    for (uint64_t t = 0; t < 1800; ++t) {
        run.tick(t);
        for (int k = 0; k < kRaceRacers; ++k) {
            const uint64_t s = kFirstRacer + static_cast<uint64_t>(k);
            const uint32_t path = run.rig.u32(rrp::kPath, s);
            // Counts the step from the loop to a branch. Start lanes have paths 3 to 5 and so do
            // not count, nor does staying on a branch.
            if ((path == 1 || path == 2) && last_path[size_t(k)] == 0) ++branched;
            const uint32_t jump = run.rig.u32(rrp::kJumpTimer, s);
            if (jump == 2 && last_jump[size_t(k)] == 0) ++jumps;  // started and stepped once
            const uint16_t boost = run.rig.u16(rrp::kBoostFrames, s);
            if (boost > last_boost[size_t(k)] + 1 && t > 300) ++boosts;
            // A racer falls from state 2 to 0 when the hero leaves the ride, which the script does
            // once, at tick 1400. That is why the total must equal the number of racers exactly.
            if (run.rig.m(s).state == 0 && last_state[size_t(k)] == 2) ++restarts;
            const uint16_t trick = run.rig.u16(rrp::kTrick, s);
            // Adds one for every tick a trick is running, so the total is in racer ticks and not
            // in separate tricks.
            if (trick >= 1 && trick <= 4) ++tricks;
            last_path[size_t(k)] = path;
            last_jump[size_t(k)] = jump;
            last_boost[size_t(k)] = boost;
            last_state[size_t(k)] = run.rig.m(s).state;
        }
    }
    EXPECT_GT(branched, 4);
    EXPECT_GT(jumps, 4);
    EXPECT_GT(boosts, 2);
    EXPECT_EQ(restarts, kRaceRacers);
    EXPECT_GT(tricks, 0);
}

}  // namespace
}  // namespace qz::game
