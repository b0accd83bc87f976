// The small units of levels 1 and 2: the conveyor (its constant run, its
// back-and-forth ramp against a plain model, its movement record and
// animation speed), the floating object (its spring home, its cap of 1/6 a
// tick, the hero's push, its bob toward the pool), the turning platforms
// (their step, wrap and movement record); their registry rows; and a
// headless run of all of them with the hero walking through, pinned.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/float.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/turntable.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pose_prop.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pulse_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/talker.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/turntable.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pose_prop.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pulse_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/talker.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace cp = vazera_conveyor_pvar;
namespace float_pv = rozozuz_float_pvar;

// Drives small-unit update routines on hand-built levels and compares the records they leave with
// values worked out separately in the test. Each rig owns a level and a frame counter; an update
// builds a fresh context from both, calls the routine, and leaves its results in the moby's record
// and pvar block, where the checks read them. Many floats are compared as bit patterns, so the
// plain models must do their operations in the order that gives the routines' rounding. The last
// fixture puts five mobys in one level, runs them through the routine registry and holds digests
// of their records to stored values.
uint32_t small_bits(float x) { return std::bit_cast<uint32_t>(x); }
// Copies four raw bytes out of the pvar block, so the offset needs no alignment. There is no range
// check: the block must hold at least four bytes from that offset.
float word_at(const MobyRecord& m, uint64_t at) {
    float v = 0;
    std::memcpy(&v, m.pvars.data() + at, 4);
    return v;
}

// Compares function pointers row by row. Rows 83 and 84 share one routine, so the seven rows name
// six routines, and the headless run below relies on five of these indexes.
TEST(SmallUnitRows, TheSevenUnitsLeaveTheStandIn) {
    const auto routines = unit_routines();
    struct Row {
        size_t index;
        UnitRoutine routine;
    };
    for (const Row& r : {Row{17, &vuduza_pulse_light_update}, Row{19, &vazera_conveyor_update},
                         Row{83, &vazera_turntable_update}, Row{84, &vazera_turntable_update},
                         Row{180, &rozozuz_float_update}, Row{256, &vuduza_pose_prop_update},
                         Row{338, &vuduza_talker_update}})
        EXPECT_EQ(routines[r.index], r.routine) << r.index;
}

// ---- The conveyor ----------------------------------------------------------------

constexpr uint64_t kBelt = 1;

// A level whose record 1 is the belt. The constructor leaves it in state 0, so the first update is
// the start tick, not a moving one; tests that need another state overwrite it before updating.
struct ConveyorRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    uint64_t frame = 1;
    explicit ConveyorRig(float heading = 0.5f, int32_t constant = 0) {
        MobyRecord& m = belt();
        m.class_id = 652;
        m.state = 0;
        m.rotation = {f(0.0f), f(0.0f), f(heading), f(0.0f)};
        m.pvars.assign(cp::kBlock, 0);
        pvar_write_u32(level.table, kBelt, cp::kConstant, static_cast<uint32_t>(constant));
        // A nonzero w shows which updates touch that lane: the start tick clears it to 0, while
        // the ramp carries over whatever it finds.
        pvar_write_f32(level.table, kBelt, cp::kVelocity + 12, f(7.0f));  // w, kept throughout
    }
    MobyRecord& belt() { return level.table.records[kBelt]; }
    void update() {
        // The frame number rises by one with each update, and the context is built anew so that it
        // sees changes a test made to the level in between.
        ServicesContext ctx = level.context(frame++);
        vazera_conveyor_update(ctx, kBelt);
    }
    std::array<float, 4> velocity() {
        const Ps2Vec v = pvar_read_vec4(level.table, kBelt, cp::kVelocity);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
};

// The belt as written: state, timer, velocity and animation speed.
struct BeltModel {
    uint8_t state = 0;
    // Ticks left of the run. It reaches 0 while the belt is still slowing down and is set back to
    // 180 only by the stop.
    int32_t timer = 0;
    std::array<float, 4> v{0, 0, 0, 7.0f};
    float anim = 0;
    float heading = 0;
    // One tick of a moving belt: x is the direction along the heading, -1 or +1, and next is the
    // state taken when the belt comes to a stop.
    void run(float x, uint8_t next) {
        anim = -x;
        bool running = false;
        if (timer != 0) {
            // Tested before the countdown, so a timer of 180 gives 179 running ticks (180 down to
            // 2); the tick that begins with 1 left already slows down.
            running = timer > 1;
            timer = std::max(timer - 1, 0);
        }
        // The speed is not stored anywhere: it is recovered as the length of the last velocity.
        // That drops the sign, so after a turn the small speed left over carries into the new
        // direction.
        float s = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const float c = host::cos_f32(heading), sn = host::sin_f32(heading);
        if (running) {
            // The limit is tested before the step is added, so the speed can end above 1/24 by
            // less than one step and is then held there.
            if (s < 1.0f / 24.0f) s += 0.0006944445f;
            v = {c * s * x, sn * s * x, 0.0f, v[3]};
        } else {
            s -= 0.0006944445f;
            // Strictly above 0: a speed of exactly 0 takes the stopping branch. With 0.001 left,
            // one tick gives about 0.0003 and still moves; the next goes below 0 and stops.
            if (s > 0)
                v = {c * s * x, sn * s * x, 0.0f, v[3]};
            else {
                // The stopping tick leaves v as it was, so the last small velocity stays in the
                // block and is the speed the next leg starts from.
                timer = 180;
                state = next;
            }
        }
        // Scaled so that full speed plays at rate 1: (1/24) / (2.5 / 60) = 1, with the sign of the
        // direction. On the stopping tick s is 0 or slightly negative, and that value is used as
        // it is.
        anim = s / (x * 2.5f * 0.016666668f);
    }
    void tick() {
        // The start takes a whole tick: it clears all four lanes and loads the timer, and the belt
        // first moves on the tick after. State 1 runs against the heading and hands over to state
        // 2, which runs along it and hands back.
        if (state == 0) {
            v = {0, 0, 0, 0};
            timer = 180;
            state = 1;
        } else if (state == 1) {
            run(-1.0f, 2);
        } else if (state == 2) {
            run(1.0f, 1);
        }
    }
};

TEST(VazeraConveyor, ABackAndForthBeltFollowsThePlainModelBitForBit) {
    ConveyorRig rig(0.5f);
    BeltModel model;
    model.heading = 0.5f;
    int reversals = 0;
    uint8_t last_state = 0;
    // One leg takes about 240 ticks, 179 running and some 60 slowing down, so 1200 ticks cover
    // both directions more than once.
    for (int t = 0; t < 1200; ++t) {
        rig.update();
        model.tick();
        ASSERT_EQ(rig.belt().state, model.state) << t;
        ASSERT_EQ(int32_t(pvar_read_u32(rig.level.table, kBelt, cp::kTimer)), model.timer) << t;
        const auto v = rig.velocity();
        for (size_t i = 0; i < 4; ++i) ASSERT_EQ(small_bits(v[i]), small_bits(model.v[i])) << t << " lane " << i;
        // The model's start tick sets no animation speed, so the comparison begins with the first
        // moving tick.
        if (t > 0) {
            ASSERT_EQ(rig.belt().anim.speed.bits, small_bits(model.anim)) << t;
        }
        // Its movement record hands the velocity on, with no turn.
        for (size_t i = 0; i < 4; ++i) ASSERT_EQ(small_bits(word_at(rig.belt(), cp::kRide + 16 + 4 * i)), small_bits(v[i])) << t;
        for (size_t i = 0; i < 3; ++i) ASSERT_EQ(word_at(rig.belt(), cp::kRide + 4 * i), 0.0f) << t;
        // Counts changes of state after the start; the t > 1 condition keeps the step from state 0
        // to 1 out of the count.
        reversals += rig.belt().state != last_state && t > 1;
        last_state = rig.belt().state;
    }
    EXPECT_GE(reversals, 2) << "it goes back and forth";
    EXPECT_EQ(pvar_read_u32(rig.level.table, kBelt, cp::kFlags), 4u) << "flag 4 set at its start";
}

// The ramp: 1/1440 a tick up to 1/24, held while the timer runs, down to a
// stop; only then the timer restarts and the direction turns.
TEST(VazeraConveyor, RampsUpRunsOneHundredEightyTicksAndStopsBeforeTurning) {
    // With heading 0 the cosine is 1 and the sine 0, so the whole speed lies in the x lane and its
    // magnitude can be read straight from there.
    ConveyorRig rig(0.0f);
    rig.update();  // state 0: timer 180
    ASSERT_EQ(rig.belt().state, 1);
    std::vector<float> speeds;
    // The bound of 260 ends the loop if the belt does not turn, and the state check after it then
    // fails. The stopping tick is recorded too, because the state is tested before the update.
    for (int t = 0; t < 260 && rig.belt().state == 1; ++t) {
        rig.update();
        speeds.push_back(std::fabs(rig.velocity()[0]));
        EXPECT_LE(rig.velocity()[0], 0.0f) << "direction -1 along the heading: " << t;
    }
    ASSERT_EQ(rig.belt().state, 2);
    EXPECT_NEAR(speeds[0], 1.0f / 1440.0f, 1e-9f);
    // 60 steps of 1/1440 make 1/24. Index 59 is the 60th moving tick, since the start tick was run
    // before the recording began.
    EXPECT_NEAR(speeds[59], 1.0f / 24.0f, 1e-6f) << "60 steps to full speed";
    EXPECT_EQ(*std::max_element(speeds.begin(), speeds.end()), speeds[100]) << "held at full speed";
    // Index 178 is the tick that began with 2 on the timer, the last running one; index 179 began
    // with 1 and is the first to lose speed.
    EXPECT_GT(speeds[178], 0.0416f) << "running while the timer lasts";
    EXPECT_LT(speeds[179], speeds[178]) << "the 180th tick starts the slow-down";
    EXPECT_EQ(int32_t(pvar_read_u32(rig.level.table, kBelt, cp::kTimer)), 180) << "restarted only once stopped";
    // 179 running ticks and about 60 of slowing down come to nearly 240 entries, so a belt that
    // stopped early would fall short.
    EXPECT_GT(speeds.size(), 230u);
    // The last velocity is kept, and the belt now runs the other way.
    const float kept = rig.velocity()[0];
    // The velocity still points the old way on the tick the state changes; the next update, in
    // state 2, is the first to give a positive animation speed.
    EXPECT_LT(kept, 0.0f);
    rig.update();
    EXPECT_EQ(rig.belt().anim.speed.to_host() > 0.0f, true) << "+1 now";
}

TEST(VazeraConveyor, AConstantBeltRunsForwardFromItsFirstTickAndNeverTurns) {
    // A nonzero constant word sends the start tick to state 3 in place of state 1.
    ConveyorRig rig(1.2f, 1);
    rig.update();
    EXPECT_EQ(rig.belt().state, 3);
    const Ps2Float speed = rig.belt().anim.speed;
    // 900 ticks are five times the 180 of the other belts' timer, long enough for a turn to show.
    // The velocity is at the full 1/24 from the first tick checked, with no ramp.
    for (int t = 0; t < 900; ++t) {
        rig.update();
        const auto v = rig.velocity();
        ASSERT_EQ(small_bits(v[0]), small_bits(host::cos_f32(1.2f) / 24.0f)) << t;
        ASSERT_EQ(small_bits(v[1]), small_bits(host::sin_f32(1.2f) / 24.0f)) << t;
        ASSERT_EQ(v[2], 0.0f);
        ASSERT_EQ(v[3], 0.0f) << "cleared at the start, then kept";
        ASSERT_EQ(rig.belt().state, 3);
    }
    EXPECT_EQ(rig.belt().anim.speed, speed) << "its animation speed is left alone";
}

TEST(VazeraConveyor, EdgeCases) {
    ConveyorRig short_block;
    // One byte below the size the routine asks for; it must leave the record alone, so the state
    // stays 0 and the start does not happen.
    short_block.belt().pvars.resize(cp::kBlock - 1);
    short_block.update();
    EXPECT_EQ(short_block.belt().state, 0) << "under 168 bytes: nothing";
    // The most negative timer word: no overflow, it counts as expired.
    ConveyorRig lowest;
    lowest.belt().state = 2;
    // Read as a signed word this is the lowest 32-bit value, where a plain subtraction of 1 would
    // overflow. The rig's x, y and z velocity is 0, so the first slowing step is already below 0
    // and the belt turns from state 2 to 1.
    pvar_write_u32(lowest.level.table, kBelt, cp::kTimer, 0x80000000u);
    lowest.update();
    EXPECT_EQ(lowest.belt().state, 1) << "stopped at once and turned";
    EXPECT_EQ(int32_t(pvar_read_u32(lowest.level.table, kBelt, cp::kTimer)), 180);
    // States past 3 only publish the record.
    ConveyorRig other;
    other.belt().state = 9;
    // The record's velocity starts 16 bytes in, so byte 24 is its z lane and must show the 3
    // written here.
    pvar_write_vec4(other.level.table, kBelt, cp::kVelocity, {f(1), f(2), f(3), f(4)});
    other.update();
    EXPECT_EQ(word_at(other.belt(), cp::kRide + 24), 3.0f);
    // A frame factor of 2 doubles its run.
    ConveyorRig twice;
    // The factor is applied when the timer is loaded: 180 x 2 = 360.
    twice.level.game.frame_time_factor = f(2.0f);
    twice.update();
    EXPECT_EQ(int32_t(pvar_read_u32(twice.level.table, kBelt, cp::kTimer)), 360);
}

// A belt slowing at exactly one ramp step a tick stops on the tick its
// speed reaches 0 exactly: it is not held for one tick more at speed 0.
TEST(VazeraConveyor, ASpeedThatReachesZeroExactlyStopsAndTurnsThatTick) {
    for (const uint8_t state : {uint8_t{1}, uint8_t{2}}) {
        ConveyorRig rig(0.0f);
        rig.belt().state = state;
        pvar_write_u32(rig.level.table, kBelt, cp::kTimer, 1);  // runs out this tick
        // The speed read back is exactly one ramp step, and taking the step away leaves 0. The
        // strict test for a speed above 0 then fails, so the belt stops with this velocity still
        // in place.
        pvar_write_vec4(rig.level.table, kBelt, cp::kVelocity, {f(kConveyorRamp), f(0.0f), f(0.0f), f(7.0f)});
        rig.update();
        EXPECT_EQ(rig.belt().state, state == 1 ? 2 : 1) << int(state);
        EXPECT_EQ(int32_t(pvar_read_u32(rig.level.table, kBelt, cp::kTimer)), 180) << int(state);
        EXPECT_EQ(rig.velocity()[0], kConveyorRamp) << "the velocity keeps its last value";
        // Compared as a float, not as bits: 0 divided by the negative direction gives -0, which
        // still equals 0.
        EXPECT_EQ(rig.belt().anim.speed.to_host(), 0.0f);
    }
}

// ---- The float ---------------------------------------------------------------------

constexpr uint64_t kFloat = 1;

// The constructor's own update runs state 0, which stores the home position. A test that moves the
// float afterwards therefore displaces it from (30, 40), and the hero is put far away so that he
// does not push it.
struct SmallUnitFloatRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    uint64_t frame = 1;
    SmallUnitFloatRig() {
        MobyRecord& m = bob();
        m.class_id = 695;
        m.state = 0;
        m.position = {f(30.0f), f(40.0f), f(10.0f), f(1.0f)};
        m.pvars.assign(128, 0);
        level.hero.position = {f(-500.0f), f(-500.0f), f(0.0f), f(1.0f)};
        update();  // home taken
    }
    MobyRecord& bob() { return level.table.records[kFloat]; }
    void update() {
        ServicesContext ctx = level.context(frame++);
        rozozuz_float_update(ctx, kFloat);
    }
};

TEST(RozozuzFloat, SpringsHomeWithItsPullCappedAndItsVelocityDamped) {
    struct Case {
        float push;
    };
    // The pushes cover both sides of home, a weak pull at 0.5, and a distance of 5 whose square,
    // 25, is held to 9.
    for (const Case& c : {Case{2.0f}, Case{-2.0f}, Case{5.0f}, Case{0.5f}}) {
        SmallUnitFloatRig rig;
        EXPECT_EQ(pvar_read_vec4(rig.level.table, kFloat, float_pv::kHome).x, f(30.0f));
        rig.bob().position.x = f(30.0f + c.push);
        float x = 30.0f + c.push, v = 0.0f;
        for (int t = 0; t < 400; ++t) {
            rig.update();
            const float d = x - 30.0f;
            // The pull grows with the square of the distance up to 3 units, where it is 1/360. At
            // 2 units it is 4/9 of that, about 0.00123.
            const float a = std::min(d * d, 9.0f) * 0.0027777778f / 9.0f;
            // The old velocity keeps 0.9 of itself before the pull is added, so the speed cannot
            // build up past ten times the pull, about 0.028, well under the cap of 1/6.
            v = (30.0f < x ? -a : a) + 0.9f * v;
            const float moved = x + v;
            // The cap of 1/6 a tick never bites here: the pull is tiny.
            x = moved;
            ASSERT_EQ(rig.bob().position.x.bits, small_bits(x)) << c.push << " " << t;
            ASSERT_EQ(pvar_read_word(rig.level.table, kFloat, float_pv::kVelocityX).bits, small_bits(v)) << t;
            ASSERT_EQ(rig.bob().position.y, f(40.0f)) << "y at home stays";
        }
        EXPECT_LT(std::fabs(x - 30.0f), std::fabs(c.push)) << "drifts back";
    }
}

TEST(RozozuzFloat, MovesAtMostASixthOfAUnitATick) {
    SmallUnitFloatRig rig;
    // The float sits at home, so there is no pull. The velocity (3, -4) damps to (2.7, -3.6),
    // length 4.5, and the move is scaled to 1/6: about (0.1, -0.133).
    pvar_write_f32(rig.level.table, kFloat, float_pv::kVelocityX, f(3.0f));
    pvar_write_f32(rig.level.table, kFloat, float_pv::kVelocityY, f(-4.0f));
    rig.update();
    const float dx = rig.bob().position.x.to_host() - 30.0f, dy = rig.bob().position.y.to_host() - 40.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), kFloatMaxStep, 1e-5f);
    EXPECT_NEAR(dy / dx, -4.0f / 3.0f, 1e-4f) << "along its direction";
    // The cap applies to the move alone: 2.7 stays stored and is damped again on the next tick.
    EXPECT_EQ(pvar_read_word(rig.level.table, kFloat, float_pv::kVelocityX), f(0.9f * 3.0f)) << "the velocity is not cut";
}

// Its ground step looks ahead from 0.1 above it: a wall whose foot is 1/8
// above the float is passed under, one whose foot is 1/16 above it stops the
// drift toward it.
TEST(RozozuzFloat, ItsGroundStepLooksAheadFromATenthAboveIt) {
    struct Case {
        double foot;
        bool moves;
    };
    for (const Case& c : {Case{10.125, true}, Case{10.0625, false}}) {
        SmallUnitFloatRig rig;
        test::LevelBuilder b;
        // A floor at the float's own height and a wall at x = 31, one unit ahead. The look-ahead
        // line runs at 10.1, so a foot at 10.125 is above it and one at 10.0625 is below it.
        b.floor(6, 8, 9, 11, 10.0, 1);
        b.quad({7, 10, 2}, {31, 38, c.foot}, {31, 42, c.foot}, {31, 42, 12}, {31, 38, 12}, 2);
        rig.level.world->level = b.build();
        pvar_write_f32(rig.level.table, kFloat, float_pv::kVelocityX, f(0.1f));
        rig.update();
        // The expected move is formed by the same addition and subtraction around 30, because 0.09
        // added to 30 is rounded and does not come back as 0.09.
        const float moved = rig.bob().position.x.to_host() - 30.0f;
        if (c.moves)
            EXPECT_EQ(moved, (30.0f + 0.9f * 0.1f) - 30.0f) << c.foot;
        else
            EXPECT_EQ(moved, 0.0f) << c.foot;
    }
}

TEST(RozozuzFloat, TheHeroStandingOnItPushesItOutToOneUnit) {
    struct Case {
        float hx, hy, hz;
        bool pushed;
    };
    // In turn: the hero 0.5 away and 0.2 above, pushed to 0.5 + 1/6 = 0.667; the hero exactly on
    // the centre, where there is no direction between them but the float still moves 1/6; 0.8
    // above, too high; and 1.2 away, beyond one unit.
    for (const Case& c : {Case{30.3f, 40.4f, 10.2f, true}, Case{30.0f, 40.0f, 10.0f, true},
                          Case{30.3f, 40.4f, 10.8f, false}, Case{31.2f, 40.0f, 10.0f, false}}) {
        SmallUnitFloatRig rig;
        rig.level.hero.position = {f(c.hx), f(c.hy), f(c.hz), f(1.0f)};
        rig.update();
        const float dx = rig.bob().position.x.to_host() - c.hx, dy = rig.bob().position.y.to_host() - c.hy;
        const float away = std::sqrt(dx * dx + dy * dy);
        if (c.pushed)
            EXPECT_NEAR(away, std::min(1.0f, std::sqrt((30 - c.hx) * (30 - c.hx) + (40 - c.hy) * (40 - c.hy)) +
                                                 kFloatMaxStep),
                        1e-4f)
                << c.hx << " " << c.hy;
        else
            EXPECT_EQ(rig.bob().position.x, f(30.0f)) << c.hx << " " << c.hz;
    }
}

TEST(RozozuzFloat, BobsTowardThePoolLevelAtMostAFiftiethOfAUnitATick) {
    struct Case {
        const char* what;
        uint8_t enabled;
        float level, radius;
        float want_dz;
    };
    // The float is at height 10, one unit from the pool's centre. A gap of 0.3 gives one step of
    // 0.05, a gap of 0.01 is closed exactly, and a gap of 0.6 is out of reach. A radius of 1 does
    // not count as inside.
    const Case cases[] = {{"below the pool's surface", 1, 10.3f, 5.0f, 0.050000004f},
                          {"above it", 1, 9.7f, 5.0f, -0.050000004f},
                          {"nearly there", 1, 10.01f, 5.0f, 10.01f - 10.0f},
                          {"the pool off", 0, 10.3f, 5.0f, 0.0f},
                          {"too far below", 1, 10.6f, 5.0f, 0.0f},
                          {"outside its radius", 1, 10.3f, 0.5f, 0.0f},
                          {"on its radius", 1, 10.3f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SmallUnitFloatRig rig;
        UnitPool& pool = rig.level.game.small_units.pool;
        pool.enabled = c.enabled;
        pool.centre = {f(31.0f), f(40.0f)};
        pool.level = f(c.level);
        pool.radius = f(c.radius);
        rig.update();
        EXPECT_EQ(rig.bob().position.z.bits, small_bits(10.0f + c.want_dz)) << c.what;
    }
}

TEST(RozozuzFloat, ShortBlocksAndOtherStatesDoNothing) {
    SmallUnitFloatRig exact;
    exact.bob().pvars.resize(float_pv::kBlock);
    // Three units off home, so a routine that runs has a pull to apply and must change x; an
    // unchanged x means it did nothing.
    exact.bob().position.x = f(33.0f);
    exact.update();
    EXPECT_NE(exact.bob().position.x, f(33.0f)) << "24 bytes are enough";
    SmallUnitFloatRig rig;
    rig.bob().pvars.resize(float_pv::kBlock - 1);
    rig.bob().position.x = f(33.0f);
    rig.update();
    EXPECT_EQ(rig.bob().position.x, f(33.0f));
    SmallUnitFloatRig other;
    other.bob().state = 2;
    other.bob().position.x = f(33.0f);
    other.update();
    EXPECT_EQ(other.bob().position.x, f(33.0f));
}

// ---- The turning platforms ------------------------------------------------------

TEST(VazeraTurntable, TurnsATwelfthOfADegreeATickWrappedAndCarriesItsRider) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    MobyRecord& m = level.table.records[1];
    m.state = 1;
    m.pvars.assign(vazera_turntable_pvar::kBlock, 0);
    // The steps are about 0.00145 and pi is about 0.00159 away, so the first tick stays below pi,
    // the second crosses it and the third goes on from the far side.
    m.rotation = {f(0.0f), f(0.0f), f(3.14f), f(0.0f)};
    float heading = 3.14f;
    bool wrapped = false;
    for (uint64_t t = 0; t < 3; ++t) {
        // A copy, because the update overwrites the rotation and the record needs both the old and
        // the new one.
        const Ps2Vec before = m.rotation;
        ServicesContext ctx = level.context(t + 1);
        vazera_turntable_update(ctx, 1);
        heading = heading + kTurntableStep;
        if (heading >= 3.14159265f) {
            // Pi is taken away twice, not 2 pi once, to get the same rounding as the routine.
            heading = (heading - 3.14159265f) - 3.14159265f;
            wrapped = true;
        }
        ASSERT_EQ(m.rotation.z.bits, small_bits(heading)) << t;
        // The expected block is all zeros but for the movement record, so a stray write elsewhere
        // in the block fails too.
        std::vector<uint8_t> want(vazera_turntable_pvar::kBlock, 0);
        trigger_record_store(want, vazera_turntable_pvar::kRide, {f(0), f(0), f(0), f(0)},
                             {before.x, before.y, before.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
        EXPECT_EQ(m.pvars, want) << t;
        // The stored turn stays one step long on the wrapping tick as well, where the raw headings
        // differ by almost 2 pi. Its sign is left open.
        EXPECT_NEAR(std::fabs(word_at(m, vazera_turntable_pvar::kRide + 8)), kTurntableStep, 1e-5f) << t;
    }
    EXPECT_TRUE(wrapped) << "past pi it comes round to -pi";
    m.pvars.resize(vazera_turntable_pvar::kBlock - 1);
    const Ps2Float kept = m.rotation.z;
    ServicesContext ctx = level.context(9);
    vazera_turntable_update(ctx, 1);
    EXPECT_EQ(m.rotation.z, kept) << "under 96 bytes: nothing";
}

// ---- Headless: the vazera and rozozuz fixture ------------------------------------

// A back-and-forth conveyor, a constant one, a float in an enabled pool, the
// two turning platforms, run through the registry's routines while the hero
// walks a circle through the float and over the platforms.
struct VazeraSmallRun {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    uint64_t frame = 1;
    VazeraSmallRun() {
        const auto place = [&](uint64_t row, uint16_t cls, std::array<float, 3> at, float heading, uint64_t block) {
            MobyRecord& m = level.table.records[row];
            m.class_id = cls;
            m.state = 0;
            m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
            m.rotation = {f(0.0f), f(0.0f), f(heading), f(0.0f)};
            m.pvars.assign(block, 0);
        };
        place(1, 652, {0, 0, 0}, 0.3f, 168);
        place(2, 653, {6, 0, 0}, -2.0f, 168);
        pvar_write_u32(level.table, 2, cp::kConstant, 1);
        // It starts 0.2 above the pool's level and at the pool's centre, so both the bob and the
        // spring home act on it.
        place(3, 695, {10, 2, 1.2f}, 0.0f, 128);
        place(4, 707, {-6, 4, 0}, 3.0f, 96);
        place(5, 734, {-6, -4, 0}, -1.0f, 128);
        UnitPool& pool = level.game.small_units.pool;
        pool.enabled = 1;
        pool.centre = {f(10.0f), f(2.0f)};
        pool.level = f(1.0f);
        pool.radius = f(6.0f);
    }
    void tick(uint64_t t) {
        const float a = 0.004f * static_cast<float>(t);
        // The path is an ellipse, 10 either way in x and 2 in y, starting at the float's own
        // place. 0.004 x 1800 = 7.2 radians, a little more than one full round.
        level.hero.position = {f(10.0f * std::cos(a)), f(2.0f + 2.0f * std::sin(a)), f(1.3f), f(1.0f)};
        ServicesContext ctx = level.context(frame++);
        const auto routines = unit_routines();
        // Registry rows in the order the mobys were placed: entry 0 belongs to record 1, hence the
        // row - 1 below. The two belts share row 19.
        const size_t rows[] = {19, 19, 180, 83, 84};
        for (uint64_t row = 1; row <= 5; ++row) routines[rows[row - 1]](ctx, row);
    }
};

// Only what the units write about themselves goes in. The pvar blocks carry the timers, velocities
// and movement records, so drift there shows even when the positions agree.
void vazera_small_digest(Digest& d, const std::unique_ptr<VazeraSmallRun>& r) {
    for (uint64_t row = 1; row <= 5; ++row) {
        const MobyRecord& m = r->level.table.records[row];
        d.add(m.state, m.position, m.rotation, m.anim.speed, m.pvars);
    }
}

// Tied to the name and the 1800 ticks used below. A change to the placing, the hero's path, the
// order of updates or the fields in the digest changes these values as well as a change in a
// routine does.
const test::GoldenDigests kVazeraSmallGoldens[] = {
    {"VazeraSmallUnits", 1800, 0x8ad7ad33c7650f4d,
     {0x147a49700a950639, 0xfbf2bd05813308aa, 0xf43049f93ddec29c, 0x525cb8d599fc9b3b, 0x967b8e615781b5c2,
      0xcc2934124311394e, 0x16bf281c3bb4fa23, 0x33d1733332e1efe2, 0xd118bdedfe3631f2, 0xc1d38b6b4e5d8d1a,
      0x01f45138d32ab3b1, 0x4afaaf854fcd27af, 0x5d5d31109d9420a6, 0x67e12a2132a7c31b, 0xcd1aa8d223f34e3e,
      0x7a5ac2c2f63554e0, 0x83bf7905e1f54b6f, 0x24bcf0aa18c7de46, 0x930f5813652af3b7, 0x94eeecc3427eaa10,
      0xe33919994dfed610, 0x6c457c8fa3e3cbeb, 0xe67aaa9873a7ccb9, 0xb4e1ac95fd9d7600, 0x6a21941037303946,
      0xb0e4fb9c6a5013a2, 0x437a4566a05ff47c, 0x65613a02913f05fa, 0x8ec80276d2e96130, 0x0475ade2880ee2c5,
      0x38e075226ed0a4ce}},
};

TEST(VazeraSmallUnitsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VazeraSmallRun>(); };
    const auto tick = [](std::unique_ptr<VazeraSmallRun>& r, uint64_t t) { r->tick(t); };
    // Each run builds its own fixture, so the second comparison fails if a result depends on
    // something left over from the first.
    const auto digests = test::run_headless(build, tick, vazera_small_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vazera_small_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kVazeraSmallGoldens, "VazeraSmallUnits", digests));
    // Most ticks must differ from one another; otherwise a scene that stood still would pass as
    // repeatable.
    EXPECT_GT(test::distinct_digests(digests), 1700u);
}

}  // namespace
}  // namespace qz::game
