// The level-2 turner: hidden while a level-flow request holds the flow mode
// at 2 and it is not released; started turned when its group was released
// on an earlier visit; once released, turning from its placed orientation to
// its target along the console slerp with an accelerated, braked progress;
// the console slerp against a plain double-precision model; a headless run,
// pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vazera_turner_pv = vazera_turner_pvar;

// Drives the turner tick by tick through a rig that owns its level, its group records and a frame
// counter, and reads the results from the moby record and its pvars block. The first update
// decides the path: state 3 with the target rotation at once, or state 1 with both orientations
// stored as quaternions. From state 1 a scene state of 1 leads to state 2, where a progress kept
// in the block moves the matrix. The later tests check the slerp alone against double arithmetic
// and digest two rigs over 600 ticks.
constexpr uint64_t kTurner = 1;
constexpr uint8_t kTurnerGroup = 6;

// A turner placed at rotation (0.1, -0.2, 0.3) with the target (30, 0, 90)
// degrees, respawn group 6.
struct TurnerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    LevelGroupRecords groups;  // the level's: no group released
    uint64_t frame = 1;
    TurnerRig() {
        groups.level = level.game.current_level;
        MobyRecord& m = level.table.records[kTurner];
        m.class_id = kVazeraTurnerClass;
        m.state = 0;
        m.respawn_group = kTurnerGroup;
        m.rotation = {f(0.1f), f(-0.2f), f(0.3f), f(0)};
        m.pvars.assign(vazera_turner_pv::kBlock, 0);
        // The target goes in as degrees. An update that takes the turner to state 1 overwrites
        // this same field with a quaternion, so what a test reads here depends on whether that
        // update has run.
        pvar_write_vec4(level.table, kTurner, vazera_turner_pv::kTarget, {f(30), f(0), f(90), f(0)});
    }
    MobyRecord& turner() { return level.table.records[kTurner]; }
    float progress() { return pvar_read_word(level.table, kTurner, vazera_turner_pv::kProgress).to_host(); }
    void update() {
        // The context is built anew each tick, so the group records have to be attached to it
        // before every update.
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        vazera_turner_update(ctx, kTurner);
    }
};

// Multiplies the rotations about axes 0, 1 and 2 in that order. Quaternion products do not
// commute, so another order would give another orientation for the rig's three nonzero angles.
Ps2Vec quat_of(Ps2Float x, Ps2Float y, Ps2Float z) {
    return quat_mul_ps2(quat_mul_ps2(quat_from_axis_angle_ps2(x, 0), quat_from_axis_angle_ps2(y, 1)),
                        quat_from_axis_angle_ps2(z, 2));
}

TEST(VazeraTurner, ReleasedGroupsStartTurnedOthersPrepareTheirQuaternions) {
    struct Case {
        const char* what;
        bool request;     // a level-flow request of kind 2 for its group
        uint32_t kind;    // that request's kind
        int32_t group;    // that request's group
        uint8_t table;    // the level table's state for its group
        bool turned;
    };
    // A request counts only when both its kind and its group match, and of the two table states
    // tried 255 counts as released while 254 does not.
    const Case cases[] = {{"no request", false, 2, kTurnerGroup, 0, false},
                          {"its group released", true, 2, kTurnerGroup, 0, true},
                          {"another group", true, 2, kTurnerGroup + 1, 0, false},
                          {"another kind", true, 0, kTurnerGroup, 0, false},
                          {"released on an earlier visit", false, 2, kTurnerGroup, 255, true},
                          {"a group state of 254", false, 2, kTurnerGroup, 254, false}};
    for (const Case& c : cases) {
        TurnerRig rig;
        rig.groups.states[kTurnerGroup] = c.table;
        // Without a request the queue stays empty, and the kind and group of the case go unused.
        if (c.request) rig.level.game.flow_requests.push_back({c.kind, c.group, 0});
        // Copied before the first update, because a turner that starts turned gets a new rotation
        // but must keep its matrix through all the updates below.
        const auto matrix = rig.turner().matrix;
        rig.update();
        EXPECT_EQ(rig.turner().state, c.turned ? 3 : 1) << c.what;
        if (c.turned) {
            // The factor turns degrees into radians, 30 into about 0.5236. The product is taken in
            // console floats so that the comparison can be exact.
            EXPECT_EQ(rig.turner().rotation.x, f(30.0f) * f(0.017453292f)) << c.what;
            EXPECT_EQ(rig.turner().rotation.z, f(90.0f) * f(0.017453292f));
            EXPECT_EQ(rig.turner().flags & 0x100u, 0u);
            // This would release a waiting turner; in state 3 it must have no effect.
            rig.turner().scene_state = 1;
            for (int i = 0; i < 30; ++i) rig.update();
            EXPECT_EQ(rig.turner().state, 3) << "it never interpolates";
            EXPECT_EQ(rig.turner().matrix, matrix);
        } else {
            EXPECT_EQ(rig.turner().flags & 0x100u, 0x100u) << c.what;
            EXPECT_EQ(pvar_read_vec4(rig.level.table, kTurner, vazera_turner_pv::kStart), quat_of(f(0.1f), f(-0.2f), f(0.3f)));
            // The target is converted to radians first, while the placed rotation above already is
            // in radians.
            EXPECT_EQ(pvar_read_vec4(rig.level.table, kTurner, vazera_turner_pv::kTarget),
                      quat_of(f(30) * f(0.017453292f), f(0) * f(0.017453292f), f(90) * f(0.017453292f)));
            EXPECT_EQ(rig.turner().rotation.x, f(0.1f)) << "its rotation stays";
        }
    }
    TurnerRig short_block;
    short_block.turner().pvars.resize(vazera_turner_pv::kBlock - 1);
    // Showing or hiding would write 1 or 0 here, so a 7 that survives proves the update left
    // before that step.
    short_block.turner().always_active = 7;
    short_block.update();
    EXPECT_EQ(short_block.turner().state, 0) << "a block of 39 bytes: nothing";
    EXPECT_EQ(short_block.turner().always_active, 7);
}

TEST(VazeraTurner, HiddenOnlyWhileTheFlowModeIsTwoAndItIsNotReleased) {
    struct Case {
        uint32_t flow_mode;
        uint8_t release;
        bool hidden;
    };
    for (const Case& c : {Case{2, 0, true}, Case{2, 1, false}, Case{0, 0, false}, Case{1, 0, false},
                          Case{3, 0, false}}) {
        // Visibility is expected to be the same in each of the four states, so it cannot depend on
        // how far the turn has come.
        for (uint8_t state : {0, 1, 2, 3}) {
            TurnerRig rig;
            rig.turner().state = state;
            // The rig starts with the opposite of the expected visibility, in the flags and in the
            // active byte, so an update that writes neither fails. The check masks the flags to
            // the low byte because a start from state 0 also sets 0x100.
            rig.turner().flags = c.hidden ? 0x20 : 0x21;
            rig.turner().always_active = c.hidden ? 1 : 0;
            rig.turner().scene_state = c.release;
            rig.level.game.flow_mode = c.flow_mode;
            rig.update();
            EXPECT_EQ(rig.turner().always_active, c.hidden ? 0 : 1) << c.flow_mode << " " << int(c.release);
            EXPECT_EQ(rig.turner().flags & 0xFFu, c.hidden ? 0x21u : 0x20u) << int(state);
        }
    }
}

// Released, the progress accelerates at 1/7200 a tick squared and brakes
// onto 1.0 (over that distance it peaks near sqrt(1/7200), under its top
// speed of 1/60); the matrix rows are the slerp's between the two
// quaternions; at the end they are the target's orientation.
TEST(VazeraTurner, TurnsAlongTheSlerpOnceReleasedAndStaysTurned) {
    TurnerRig rig;
    rig.update();
    rig.update();
    EXPECT_EQ(rig.turner().state, 1) << "waits for its release";
    rig.turner().scene_state = 1;
    rig.update();
    ASSERT_EQ(rig.turner().state, 2);
    // The tick that enters state 2 does not advance the progress yet; the first step comes with
    // the next update.
    EXPECT_EQ(rig.progress(), 0.0f);
    // Read only after the first update, when both fields hold quaternions; before it the target
    // would still be degrees.
    const Ps2Vec start = pvar_read_vec4(rig.level.table, kTurner, vazera_turner_pv::kStart);
    const Ps2Vec target = pvar_read_vec4(rig.level.table, kTurner, vazera_turner_pv::kTarget);
    float last = 0.0f, top = 0.0f;
    int ticks = 0;
    // The limit of 400 ends the loop if the progress never reaches 1.0; the tick count is then
    // caught by the checks after it.
    for (; ticks < 400 && rig.progress() < 1.0f; ++ticks) {
        rig.update();
        const float p = rig.progress();
        if (ticks == 0) {
            EXPECT_EQ(p, 0.00013888889f) << "one acceleration";
        }
        EXPECT_GE(p, last);
        // The gain in one tick is the speed, so this keeps the highest speed reached.
        top = std::max(top, p - last);
        last = p;
        // Built from the progress after the update, so the matrix has to use this tick's progress
        // and not the one before. Each row takes four matrix elements, of which the fourth is not
        // compared.
        const Ps2Mat34 rows = matrix_from_quat_ps2(quat_slerp_ps2(f(p), start, target));
        for (size_t r = 0; r < 3; ++r)
            for (size_t lane = 0; lane < 3; ++lane)
                ASSERT_EQ(rig.turner().matrix[4 * r + lane], formats::ps2_flush_zero(rows[r][int(lane)]))
                    << ticks << " row " << r;
    }
    EXPECT_EQ(rig.progress(), 1.0f);
    // Speeding up over half the distance gives a peak of sqrt(2 * 0.5 / 7200) = 0.011785. Reaching
    // it takes about 85 ticks and braking as many, near 170 in all, which lies inside the bounds
    // below.
    EXPECT_NEAR(top, 0.011785f, 2e-4f) << "the peak of an accelerated and braked unit distance";
    EXPECT_GT(ticks, 160);
    EXPECT_LT(ticks, 200);
    // This matrix comes straight from the target quaternion without passing through the slerp,
    // hence a tolerance where the loop asked for equality.
    const Ps2Mat34 end = matrix_from_quat_ps2(target);
    for (size_t r = 0; r < 3; ++r)
        for (size_t lane = 0; lane < 3; ++lane)
            EXPECT_NEAR(rig.turner().matrix[4 * r + lane].to_host(), end[r][int(lane)].to_host(), 1e-5f);
    const auto done = rig.turner().matrix;
    for (int i = 0; i < 20; ++i) rig.update();
    EXPECT_EQ(rig.turner().state, 2) << "it stays in state 2";
    EXPECT_EQ(rig.turner().matrix, done);
}

// ---- The console slerp ------------------------------------------------------

std::array<double, 4> slerp_model(double t, std::array<double, 4> a, std::array<double, 4> b) {
    double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (c < 0) {
        c = -c;
        for (double& v : b) v = -v;
    }
    double w0 = 1 - t, w1 = t;
    // Near a dot product of 1 the sine in the divisor goes to zero, so the linear weights stay.
    // This also keeps a product rounded to just above 1 away from acos, which has no result there.
    if (1 - c > 0.001) {
        const double angle = std::acos(c), s = std::sin(angle);
        w0 = std::sin((1 - t) * angle) / s;
        w1 = std::sin(t * angle) / s;
    }
    return {a[0] * w0 + b[0] * w1, a[1] * w0 + b[1] * w1, a[2] * w0 + b[2] * w1, a[3] * w0 + b[3] * w1};
}

TEST(QuatSlerpPs2, FollowsThePlainModelOverRandomUnitQuaternions) {
    // A fixed nonzero seed gives the same 2,000 cases in each run. The shifts never reach zero
    // from a nonzero value, and the result is scaled to lie between -1 and 1.
    uint32_t x = 0x2545F491u;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0;
    };
    const auto unit = [&] {
        std::array<double, 4> q{next(), next(), next(), next()};
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (double& v : q) v /= n;
        return q;
    };
    const auto ps2 = [](const std::array<double, 4>& q) {
        return Ps2Vec{f(float(q[0])), f(float(q[1])), f(float(q[2])), f(float(q[3]))};
    };
    for (int i = 0; i < 2000; ++i) {
        std::array<double, 4> a = unit(), b = unit();
        // Adding 0.0004 to one lane of a unit quaternion changes its dot product with the original
        // by at most 0.0004, well under the 0.001 that separates the two ways of weighting.
        if (i % 10 == 0) {  // nearly equal: the linear blend
            b = a;
            b[0] += 0.0004;
        }
        const double t = (next() + 1.0) / 2.0;
        const Ps2Vec a32 = ps2(a), b32 = ps2(b);
        // The model gets the values as the console floats hold them, and t as a float too, so
        // rounding the inputs does not count as an error of the slerp.
        const std::array<double, 4> a_in{a32.x.to_host(), a32.y.to_host(), a32.z.to_host(), a32.w.to_host()};
        const std::array<double, 4> b_in{b32.x.to_host(), b32.y.to_host(), b32.z.to_host(), b32.w.to_host()};
        const float t32 = float(t);
        const std::array<double, 4> want = slerp_model(t32, a_in, b_in);
        const Ps2Vec got = quat_slerp_ps2(f(t32), a32, b32);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_NEAR(got[lane].to_host(), want[size_t(lane)], 2e-5) << i << " lane " << lane << " t " << t32;
    }
    // The ends and the shorter arc.
    const Ps2Vec q0{f(0), f(0), f(0), f(1)}, q1{f(0), f(0), f(0.70710677f), f(0.70710677f)};
    const Ps2Vec from = quat_slerp_ps2(f(0), q0, q1);
    EXPECT_NEAR(from.w.to_host(), 1.0f, 2e-7f);
    EXPECT_EQ(from.z.to_host(), 0.0f);
    const Ps2Vec far = quat_slerp_ps2(f(1), q0, {f(0), f(0), f(-0.70710677f), f(-0.70710677f)});
    EXPECT_NEAR(far.z.to_host(), 0.70710677f, 1e-6f) << "the other hemisphere's q1 is taken negated";
    EXPECT_NEAR(far.w.to_host(), 0.70710677f, 1e-6f);
}

// ---- Headless ----------------------------------------------------------------

// Two turners: one released at tick 50, one whose group was released on an
// earlier visit; the flow mode is 2 over ticks 20 to 80.
struct TurnerRun {
    // The second one's request is matched on its first update, so it goes straight to state 3 and
    // its progress never starts.
    TurnerRig a, b;
    TurnerRun() { b.level.game.flow_requests.push_back({2, kTurnerGroup, 0}); }
    void tick(uint64_t t) {
        // The release is set before the update of the same tick, so the first turner shows again
        // from tick 50 although the flow mode stays 2 until tick 79. The second is never released
        // and stays hidden for that whole span.
        if (t == 50) a.turner().scene_state = 1;
        for (TurnerRig* r : {&a, &b}) {
            r->level.game.flow_mode = t >= 20 && t < 80 ? 2 : 0;
            r->update();
        }
    }
};

// The fields go in by a fixed order, so adding, dropping or moving one changes the pinned values
// below even when the turner behaves the same.
void turner_digest(Digest& d, const std::unique_ptr<TurnerRun>& r) {
    for (const TurnerRig* s : {&r->a, &r->b}) {
        const MobyRecord& m = s->level.table.records[kTurner];
        d.add(m.matrix, m.rotation, m.state, m.flags, m.always_active, m.pvars);
    }
}

const test::GoldenDigests kTurnerGoldens[] = {
    {"VazeraTurner", 600, 0x1fa3c604fc2f8f24,
     {0x61c5bc181079c6b9, 0x7720b913f187179e, 0x9ddc6d16b29aea06, 0x3fa3f74d078650c8, 0x1434f209a897f695,
      0x1434f209a897f695, 0x1434f209a897f695, 0x1434f209a897f695, 0x1434f209a897f695, 0x1434f209a897f695,
      0x1434f209a897f695}},
};

TEST(VazeraTurnerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TurnerRun>(); };
    const auto tick = [](std::unique_ptr<TurnerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, turner_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, turner_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTurnerGoldens, "VazeraTurner", digests));
    // A turn of about 170 ticks changes the matrix and the progress as it goes, so far fewer
    // distinct digests would mean that the turner stood still.
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
