// The ravazi train's motion: the car list (a loop, a short block, an
// unusable link), a step against a plain model of the engine's travel and
// turn, the rate kept at speed 0, the runner on the engine, the cars pulled
// and a car at its target, the platform records and skip flags, the standing
// tick, the placing of the whole train against a plain model, an engine
// without cars, an unusable runner and the car header.
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace tmf = ravazi_train_field;
namespace tmh = creature_host;

constexpr uint64_t kTmEngine = 1, kTmRunner = 2, kTmCarA = 3, kTmCarB = 4;
constexpr float kTmPi = 3.1415927f;

// An engine at (100, 100, 8) travelling along +x (heading pi) at 0.5 a tick
// (its cruise speed), lead gap 20, coupling reach 2; a runner with no path
// (336-byte block) at (120, 103, 8); cars A at (80, 100, 8) and B at
// (60, 100, 8), couplings 4 and 6. The classes have no joints: every joint
// lies at its moby's origin.
struct TrainMotionRig : test::UnitArena {
    // The rig's base state is read by exact numbers in the tests below, so moving a moby or
    // changing a coupling here changes their expected values.
    TrainMotionRig() : UnitArena(6) {
        engine_at(100, 100, 8);
        MobyRecord& r = moby(kTmRunner);
        r.class_id = 845;
        r.state = 1;
        r.pvars.assign(336, 0);
        // The field at byte 116 is the runner's path link; -1 leaves it without one.
        set_i(kTmRunner, 116, -1);
        place(kTmRunner, 120, 103, 8);
        car(kTmCarA, kRavaziTrainClass, 80, 4.0f, int32_t(kTmCarB));
        car(kTmCarB, kRavaziTrainCarClass, 60, 6.0f, -1);
    }
    void engine_at(float x, float y, float z) {
        MobyRecord& e = moby(kTmEngine);
        e.class_id = kRavaziTrainClass;
        e.state = 1;
        e.pvars.assign(272, 0);
        place(kTmEngine, x, y, z);
        // An engine's rotation points against its travel: with heading pi it moves along heading +
        // pi, which wraps to 0, so +x.
        e.rotation.z = tmh::w(kTmPi);
        set_i(kTmEngine, tmf::kFirstCar, int32_t(kTmCarA));
        set_i(kTmEngine, tmf::kRunner, int32_t(kTmRunner));
        set_f(kTmEngine, tmf::kSpeed, 0.5f);
        set_f(kTmEngine, tmf::kCruise, 0.5f);
        set_f(kTmEngine, tmf::kLeadGap, 20.0f);
        set_f(kTmEngine, tmf::kReach, 2.0f);
    }
    void car(uint64_t r, uint16_t cls, float x, float coupling, int32_t next) {
        MobyRecord& c = moby(r);
        c.class_id = cls;
        c.state = 1;
        c.pvars.assign(tmf::kCarBlock, 0);
        place(r, x, 100, 8);
        // Must follow place(): the last position starts equal to the car's own, so its first
        // record holds only what the tested step moves it.
        pvar_write_vec4(ctx.table, r, tmf::kLastPosition, c.position);
        set_i(r, tmf::kNextCar, next);
        set_f(r, tmf::kCoupling, coupling);
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    void set_f(uint64_t r, uint64_t at, float v) { tmh::set_pvar_f32(ctx.table, r, at, v); }
    float f(uint64_t r, uint64_t at) { return tmh::pvar_f32(ctx.table, r, at); }
    tmh::Vec4 pos(uint64_t r) { return tmh::vec(moby(r).position); }
    tmh::Vec4 vec_at(uint64_t r, uint64_t at) { return tmh::pvar_vec(ctx.table, r, at); }
};

// Brings an angle into the range from -pi up to but not including pi, so pi itself becomes -pi;
// 3.5 becomes about -2.78. It takes off one turn at most, and subtracts pi twice, not 2 pi once,
// because the results are compared exactly.
float tm_wrap(float a) {
    if (!(a < kTmPi)) return a - kTmPi - kTmPi;
    if (a < -kTmPi) return a + kTmPi + kTmPi;
    return a;
}

TEST(RavaziTrainMotion, TheCarListFollowsTheLinksUntilOneFails) {
    struct Case {
        const char* name;
        int32_t b_next;
        size_t b_block;
        std::vector<uint64_t> cars;
    };
    // The list ends at the first link that can't be used. The loop must not add A a second time, a
    // block one byte short drops B itself, and a bad link after B leaves B in the list.
    const Case cases[] = {
        {"a chain of two", -1, tmf::kCarBlock, {kTmCarA, kTmCarB}},
        {"a loop back to A", int32_t(kTmCarA), tmf::kCarBlock, {kTmCarA, kTmCarB}},
        {"B's block too short", -1, tmf::kCarBlock - 1, {kTmCarA}},
        {"a link past the table", 9999, tmf::kCarBlock, {kTmCarA, kTmCarB}},
    };
    for (const Case& c : cases) {
        TrainMotionRig r;
        r.set_i(kTmCarB, tmf::kNextCar, c.b_next);
        r.moby(kTmCarB).pvars.resize(c.b_block);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ravazi_train_cars(r.ctx.table, kTmEngine), c.cars);
    }
    TrainMotionRig r;
    r.set_i(kTmEngine, tmf::kFirstCar, 9999);
    EXPECT_TRUE(ravazi_train_cars(r.ctx.table, kTmEngine).empty());
}

TEST(RavaziTrainMotion, AStepMovesAndTurnsTheEngineAsThePlainModel) {
    struct Case {
        float speed, yaw_rate, pitch, runner_z;
    };
    // A level run at cruise speed, a climb toward a higher runner, and a descent at half of cruise
    // speed with the rate turning the other way.
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, 8.0f},
        {0.5f, 0.003f, 0.05f, 10.0f},
        {0.25f, -0.002f, -0.1f, 6.0f},
    };
    for (const Case& c : cases) {
        TrainMotionRig r;
        r.set_f(kTmEngine, tmf::kSpeed, c.speed);
        r.set_f(kTmEngine, tmf::kYawRate, c.yaw_rate);
        r.set_f(kTmEngine, tmf::kPitchRate, 0.001f);
        r.moby(kTmEngine).rotation.y = tmh::w(c.pitch);
        r.place(kTmRunner, 120, 103, c.runner_z);
        ravazi_train_step(r.ctx, kTmEngine);
        // The plain model.
        const float s = c.speed, p = c.pitch, t = tm_wrap(kTmPi + kTmPi);
        float vx = host::cos_f32(p) * host::cos_f32(t) * s, vy = host::cos_f32(p) * host::sin_f32(t) * s,
              vz = host::sin_f32(p) * s;
        // Scales the direction back to a length of exactly the speed, since the sines and cosines
        // leave a small rounding error.
        const float k = s / host::sqrt_f32(vx * vx + vy * vy + vz * vz);
        const float ex = 100 + vx * k, ey = 100 + vy * k, ez = 8 + vz * k;
        // The speed as a share of the cruise speed 0.5, times 60: 60 at full cruise and 30 at
        // half, so a slower engine also turns more slowly.
        const float q = s * 60.0f / 0.5f;
        // 0.017453292 is pi / 180 and 0.0002777778 is 1 / 3600. At cruise speed ka is about
        // 0.0000727 and kd twice that.
        const float ka = q * 0.25f * 0.017453292f * 0.0002777778f, kd = q * 0.5f * 0.017453292f * 0.0002777778f;
        const float km = q * 0.016666668f;
        // The new rate is the old one plus a push toward the angle, less a damping share of the
        // old rate. The push grows with the angle up to pi / 20 and stays at ka beyond that.
        const auto rate = [&](float d, float r0) {
            float v = std::clamp(d / 0.15707964f, -1.0f, 1.0f) * ka - kd * r0 + r0;
            v = std::clamp(v, -km, km);
            // This clamp comes last: whatever the rate, a tick may not turn farther than the angle
            // that is left, so the engine can't swing past its aim.
            return std::clamp(v, -std::fabs(d), std::fabs(d));
        };
        // Measured from the new position, after the travel. In the first case that is (100.5,
        // 100), with the runner 19.5 ahead and 3 across: about 0.153, just under the pi / 20 at
        // which the push is full.
        const float dyaw = tm_wrap(tm_wrap(host::atan2_f32(103 - ey, 120 - ex) + kTmPi) - kTmPi);
        const float yaw_rate = rate(dyaw, c.yaw_rate);
        const float flat = host::sqrt_f32((120 - ex) * (120 - ex) + (103 - ey) * (103 - ey));
        // The climb to the runner over the flat distance, less the pitch the engine has; here,
        // too, the new position counts.
        const float dpitch = tm_wrap(host::atan2_f32(c.runner_z - ez, flat) - p);
        const float pitch_rate = rate(dpitch, 0.001f);
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(r.pos(kTmEngine), (tmh::Vec4{ex, ey, ez, 0}));
        EXPECT_EQ(r.f(kTmEngine, tmf::kYawRate), yaw_rate);
        // In the first case the sum lies just above pi and wraps to just above -pi.
        EXPECT_EQ(tmh::f(r.moby(kTmEngine).rotation.z), tm_wrap(kTmPi + yaw_rate));
        EXPECT_EQ(r.f(kTmEngine, tmf::kPitchRate), pitch_rate);
        EXPECT_EQ(tmh::f(r.moby(kTmEngine).rotation.y), tm_wrap(p + pitch_rate));
        // The second vector of the record holds the distance moved in this step, not the new
        // position.
        EXPECT_EQ(r.vec_at(kTmEngine, tmf::kEngineRecord + 16), (tmh::Vec4{ex - 100, ey - 100, ez - 8, 0}));
        // The lead is taken from where the engine stood before the step: 20 ahead and 3 across is
        // about 20.22, above the gap of 20. From the new place it would be only about 19.73.
        EXPECT_EQ(r.f(kTmRunner, tmf::kRunnerSpeed), 0.0f) << "the runner leads by more than the gap";
    }
}

TEST(RavaziTrainMotion, AtSpeedZeroTheRateKeepsItsValueWithinTheAngleLeft) {
    struct Case {
        float rate, runner_y, want;
    };
    // The runner 20 ahead along +x: the yaw difference is 0, so any rate is cut to 0.
    // 20 ahead and 20 across: the difference is pi/4 and the rate 0.1 is kept.
    const Case cases[] = {{0.1f, 100, 0.0f}, {0.1f, 120, 0.1f}, {-0.05f, 120, -0.05f}};
    for (const Case& c : cases) {
        TrainMotionRig r;
        // In the moving model a speed of 0 makes the limit km 0 and would wipe out the rate. A
        // standing engine skips that limit, and only the clamp to the angle left remains.
        r.set_f(kTmEngine, tmf::kSpeed, 0.0f);
        r.set_f(kTmEngine, tmf::kYawRate, c.rate);
        r.place(kTmRunner, 120, c.runner_y, 8);
        ravazi_train_step(r.ctx, kTmEngine);
        SCOPED_TRACE(c.runner_y);
        EXPECT_EQ(r.pos(kTmEngine), (tmh::Vec4{100, 100, 8, 0})) << "no travel";
        EXPECT_EQ(r.f(kTmEngine, tmf::kYawRate), c.want);
    }
}

TEST(RavaziTrainMotion, ARunnerOnTheEngineAimsTheYawAtMinusPi) {
    TrainMotionRig r;
    // At speed 0 the engine doesn't travel off the runner's spot before the angle is taken.
    r.set_f(kTmEngine, tmf::kSpeed, 0.0f);
    // Not 0 at the start, so that the cut to 0 can be seen.
    r.set_f(kTmEngine, tmf::kYawRate, 0.2f);
    r.place(kTmRunner, 100, 100, 8);
    ravazi_train_step(r.ctx, kTmEngine);
    // From pi to -pi the wrapped difference is 0 (-2pi + 2pi): the rate is cut to 0.
    EXPECT_EQ(r.f(kTmEngine, tmf::kYawRate), 0.0f);
}

TEST(RavaziTrainMotion, TheCarsArePulledBehindTheirCouplingsAndPublishTheirMotion) {
    TrainMotionRig r;
    // The standing engine keeps its joint at (100, 100, 8), which gives the cars round numbers;
    // they are pulled all the same.
    r.set_f(kTmEngine, tmf::kSpeed, 0.0f);
    r.place(kTmRunner, 120, 100, 8);
    r.place(kTmCarB, 60, 100, 5);  // lower than A: B pitches up toward A's joint
    ravazi_train_step(r.ctx, kTmEngine);
    // A: 10 behind the engine's joint, then its coupling 4 further.
    EXPECT_EQ(r.pos(kTmCarA), (tmh::Vec4{86, 100, 8, 0}));
    // A car's heading is its direction of travel, unlike the engine's, which points the other way.
    EXPECT_EQ(tmh::f(r.moby(kTmCarA).rotation.z), 0.0f) << "facing its travel, +x";
    // From x = 80 to 86: the record holds the car's own move of 6.
    EXPECT_EQ(r.vec_at(kTmCarA, tmf::kCarRecord + 16), (tmh::Vec4{6, 0, 0, 0}));
    EXPECT_EQ(r.vec_at(kTmCarA, tmf::kLastPosition), (tmh::Vec4{86, 100, 8, 0}));
    // B: pulled toward (76, 100, 8), its coupling 6 short of it.
    const tmh::Vec4 b = r.pos(kTmCarB);
    // The distance to the target is about 16.28, and B covers it up to its coupling of 6, a share
    // of about 0.63. It ends near (70.10, 100, 6.89).
    const float d = host::sqrt_f32(16.0f * 16.0f + 3.0f * 3.0f), k = (d - 6.0f) / d;
    EXPECT_EQ(b, (tmh::Vec4{60 + 16 * k, 100, 5 + 3 * k, 0}));
    // The pitch aims at A's joint at (86, 100, 8), not at the target 10 behind it: about -0.07, so
    // a negative pitch points up.
    EXPECT_EQ(tmh::f(r.moby(kTmCarB).rotation.y), -host::atan2_f32(8 - b[2], 86 - b[0]));
    // The mobies that the engine moves itself get both skip bits. B depends on A's new place, so
    // the cars are handled in the order of the list.
    for (uint64_t m : {kTmCarA, kTmCarB, kTmRunner}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(r.moby(m).flags & 0x6, 0x6);
    }
    for (uint64_t m : {kTmEngine, kTmCarA, kTmCarB}) EXPECT_EQ(r.moby(m).template_byte, kTrainMovingTemplate);
    // A car exactly at its target keeps its place; its heading becomes 0.
    TrainMotionRig q;
    q.set_f(kTmEngine, tmf::kSpeed, 0.0f);
    // 90 is exactly 10 behind the engine's joint, and with a coupling of 0 nothing is left to
    // pull.
    q.place(kTmCarA, 90, 100, 8);
    q.set_f(kTmCarA, tmf::kCoupling, 0.0f);
    // Starts at 1.0, so that the 0 from a direction without length can be told from a heading left
    // alone.
    q.moby(kTmCarA).rotation.z = tmh::w(1.0f);
    ravazi_train_step(q.ctx, kTmEngine);
    EXPECT_EQ(q.pos(kTmCarA), (tmh::Vec4{90, 100, 8, 0}));
    EXPECT_EQ(tmh::f(q.moby(kTmCarA).rotation.z), 0.0f);    // A car on the engine's own joint: no direction to pull along, it stays.
    TrainMotionRig o;
    o.set_f(kTmEngine, tmf::kSpeed, 0.0f);
    // The car lies on the joint, so the direction between them has length 0; dividing by it would
    // put values that are not numbers into the position.
    o.place(kTmCarA, 100, 100, 8);
    o.set_f(kTmCarA, tmf::kCoupling, 0.0f);
    ravazi_train_step(o.ctx, kTmEngine);
    EXPECT_EQ(o.pos(kTmCarA), (tmh::Vec4{100, 100, 8, 0}));
    EXPECT_EQ(tmh::f(o.moby(kTmCarA).rotation.z), 0.0f);
}

TEST(RavaziTrainMotion, TheRunnerIsSlowedToKeepItsLead) {
    TrainMotionRig r;
    r.moby(kTmRunner).pvars.resize(336);
    r.place(kTmRunner, 112, 100, 8);
    ravazi_train_step(r.ctx, kTmEngine);
    // The lead is again taken before the engine's travel of 0.5: from the new place it would be
    // 11.5 and the result 8.5.
    EXPECT_EQ(r.f(kTmRunner, tmf::kRunnerSpeed), 8.0f) << "the gap 20 less the lead 12";
}

TEST(RavaziTrainMotion, AStandingTrainWritesItsRecordsAndMovesNothing) {
    for (const bool runner : {true, false}) {
        TrainMotionRig r;
        // The index lies past the table. Standing still needs no runner, so the cars must still
        // get their records.
        if (!runner) r.set_i(kTmEngine, tmf::kRunner, 9999);
        // Turned after the rig was built, while the last rotation still holds 0, so the record
        // shows the whole 0.5.
        r.moby(kTmCarA).rotation.z = tmh::w(0.5f);
        ravazi_train_hold(r.ctx, kTmEngine);
        SCOPED_TRACE(runner);
        EXPECT_EQ(r.pos(kTmEngine), (tmh::Vec4{100, 100, 8, 0}));
        for (uint64_t m : {kTmEngine, kTmCarA, kTmCarB}) EXPECT_EQ(r.moby(m).template_byte, kTrainStandingTemplate);
        EXPECT_EQ(r.vec_at(kTmCarA, tmf::kCarRecord)[2], 0.5f) << "the turn since its last record";
        EXPECT_EQ(r.vec_at(kTmCarA, tmf::kLastRotation)[2], 0.5f);
        EXPECT_EQ(r.moby(kTmRunner).flags & 0x6, runner ? 0x6 : 0);
    }
}

TEST(RavaziTrainMotion, PlacingPutsTheTrainInLineAtTheEnginesHeight) {
    for (const float a : {0.0f, 0.7f, -2.0f}) {
        TrainMotionRig r;
        // The cars start at different heights, 3 and 14, and both must end at the height 9 of the
        // given point.
        r.place(kTmCarA, 80, 100, 3);
        r.place(kTmCarB, 60, 100, 14);
        const Ps2Vec at = tmh::point(120, 100, 9, 1);
        ravazi_train_place(r.ctx, kTmEngine, a, at);
        const float c = host::cos_f32(a), s = host::sin_f32(a);
        // The engine stands its lead gap of 20 behind the runner along the angle: for 0 that is
        // (100, 100).
        const float ex = 120 - 20 * c, ey = 100 - 20 * s;
        // The chain begins at the reach of 2 behind the engine. For angle 0 that is x = 98, so A
        // ends at 98 - 10 - 4 = 84 and B at 84 - 10 - 6 = 68.
        float qx = ex - 2 * c, qy = ey - 2 * s;
        SCOPED_TRACE(a);
        EXPECT_EQ(r.moby(kTmRunner).position, at);
        // The runner was in state 1; placing sends it back to state 0.
        EXPECT_EQ(r.moby(kTmRunner).state, 0);
        // The engine keeps the fourth component 1 of the given point, while the cars below get 0.
        EXPECT_EQ(r.pos(kTmEngine), (tmh::Vec4{ex, ey, 9, 1}));
        EXPECT_EQ(tmh::f(r.moby(kTmEngine).rotation.z), tm_wrap(a + kTmPi));
        for (const auto& [car, k] : {std::pair{kTmCarA, 4.0f}, std::pair{kTmCarB, 6.0f}}) {
            // Subtracted in two steps, as the comparison is exact and one joined step could round
            // differently.
            const tmh::Vec4 want{(qx - 10 * c) - k * c, (qy - 10 * s) - k * s, 9, 0};
            EXPECT_EQ(r.pos(car), want);
            EXPECT_EQ(tmh::f(r.moby(car).rotation.z), host::atan2_f32(k * s, k * c));
            if (car == kTmCarA) {
                EXPECT_EQ(r.vec_at(car, tmf::kCarRecord + 16), (tmh::Vec4{want[0] - 80, want[1] - 100, 6, 0}))
                    << "the record runs from the pose before the placing";
            }
            // The next car hangs on this one, so its chain starts from the place just found.
            qx = want[0];
            qy = want[1];
        }
    }
}

TEST(RavaziTrainMotion, WithoutCarsOrRunnerTheEngineLeavesOrStaysPut) {
    TrainMotionRig r;
    // A train without a single car is given up: the engine removes itself, in a step as well as
    // while standing.
    r.set_i(kTmEngine, tmf::kFirstCar, -1);
    ravazi_train_step(r.ctx, kTmEngine);
    EXPECT_TRUE(r.gone(kTmEngine));
    TrainMotionRig h;
    h.set_i(kTmEngine, tmf::kFirstCar, -1);
    ravazi_train_hold(h.ctx, kTmEngine);
    EXPECT_TRUE(h.gone(kTmEngine));
    for (const bool place : {false, true}) {
        TrainMotionRig q;
        q.set_i(kTmEngine, tmf::kRunner, 9999);
        // A copy of the whole table, taken before the call, so a write to a car or the runner
        // shows up as well as one to the engine.
        const MobyArray before = q.ctx.table;
        if (place) ravazi_train_place(q.ctx, kTmEngine, 1.0f, tmh::point(0, 0, 0));
        else ravazi_train_step(q.ctx, kTmEngine);
        SCOPED_TRACE(place);
        for (uint64_t m = 0; m < before.size(); ++m) {
            EXPECT_EQ(q.moby(m).position, before[m].position);
            EXPECT_EQ(q.moby(m).pvars, before[m].pvars);
            EXPECT_EQ(q.moby(m).template_byte, before[m].template_byte);
        }
    }
}

TEST(RavaziTrainMotion, TheCarHeaderWritesItsFourFields) {
    TrainMotionRig r;
    // A filler that none of the four fields writes, so a byte that was left alone can be told from
    // one set to 0.
    std::fill(r.moby(kTmCarA).pvars.begin(), r.moby(kTmCarA).pvars.end(), uint8_t{0xAA});
    ravazi_train_car_header(r.ctx.table, kTmCarA);
    const std::vector<uint8_t>& b = r.moby(kTmCarA).pvars;
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTmCarA, 32), 0u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTmCarA, 36), 0);
    EXPECT_EQ(b[40], 4);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTmCarA, 62), 13);
    // Bytes 38, 41 and 61 lie right beside the written fields, so a write that is too wide or off
    // by one would show here.
    EXPECT_EQ(b[38], 0xAA);
    EXPECT_EQ(b[41], 0xAA);
    EXPECT_EQ(b[61], 0xAA);
}

}  // namespace
}  // namespace qz::game
