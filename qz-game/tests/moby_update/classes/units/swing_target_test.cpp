// The swing target of kind 11 and the wrapped angle seek it turns with: the
// wrap against a plain model (including the values whose steps of 2 pi stop
// changing them), the seek against a plain model over random cases and the
// edge table (the short way round, the snap, the limits that stop the
// program), the target's three states (grey and available, dormant, woken
// by its group or by the loss of its link), its scene requests, class 803's
// turn and glow puffs; a headless run, pinned.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/units/swing_target.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace swing_target_pv = swing_target_pvar;

// Checks the swing target's update and the angle routines it depends on against small plain models
// and hand-worked cases. The seek model calls the wrap model, and the turning class is in turn
// checked by running the real seek beside it, so a failure in the wrap tends to show in the later
// tests too. A rig owns the level, the group records and a frame counter whose parity matters for
// the puffs. The target keeps its state in its record and pvar block and reports through the
// level's scene requests, which the tests clear or count between updates.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// ---- The plain models --------------------------------------------------------

constexpr float kModelPi = 3.14159265f, kModelTwoPi = 6.2831855f;

// Steps of 2 pi while they change the value; a value they cannot move is
// reduced in double precision (exact for float inputs) and moved once.
float model_wrap(float x) {
    // The result lies in [-pi, pi): pi itself is stepped down to -pi, while -pi is left alone. A
    // NaN fails both loop tests and is returned unchanged.
    while (x >= kModelPi) {
        // Floats near 1.4e8 are 16 apart, so taking 6.28 away rounds back to the same value and
        // the loop would not end. An infinity is caught here as well, and fmod turns it into a
        // NaN.
        if (x - kModelTwoPi == x) {
            float r = static_cast<float>(std::fmod(double(x), double(kModelTwoPi)));
            // fmod keeps the sign of x and stays within 2 pi of 0, so one move is enough to bring
            // the remainder into range.
            if (r >= kModelPi) r -= kModelTwoPi;
            if (r < -kModelPi) r += kModelTwoPi;
            return r;
        }
        x -= kModelTwoPi;
    }
    // The same steps upward. After the first loop has stepped a value down, it is already at or
    // above -pi up to rounding, so as a rule only one of the two loops has work to do.
    while (x < -kModelPi) {
        if (x + kModelTwoPi == x) {
            float r = static_cast<float>(std::fmod(double(x), double(kModelTwoPi)));
            if (r >= kModelPi) r -= kModelTwoPi;
            if (r < -kModelPi) r += kModelTwoPi;
            return r;
        }
        x += kModelTwoPi;
    }
    return x;
}

// Accepts limits in the wrong order and lets a NaN x through, where the real seek stops the
// program on such limits. The random cases therefore keep a and b above 0.
float model_clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The seek as written: d, e; the reverse-or-rest case; the brake or the
// accelerate case; the snap.
void model_seek(float target, float a, float b, float c, float& angle, float& speed) {
    // The signed short way from the angle to the target. For 6.28 toward 0.005 the plain
    // difference is -6.275, which wraps to about 0.008.
    float d = model_wrap(target - angle);
    float e = speed;
    // Taken when the angle is on the target or the speed points away from it. The speed is first
    // brought toward 0, and the turn toward the target begins on a later call.
    if (d == 0.0f || d * e < 0.0f) {
        // The change is the whole speed or b, whichever is smaller, so it ends on 0 without
        // crossing it: 0.05 with b = 0.02 becomes 0.03, and 0.01 becomes 0.
        e = model_wrap(e + model_clamp(model_wrap(-e), -b, b));
        angle = model_wrap(angle + e);
        speed = e;
        // Leaves before the snap, so a speed that is still not 0 carries the angle off a target it
        // was on.
        return;
    }
    // The distance covered while braking from e to rest at b a tick: for 0.1 and 0.01 it is 0.01 /
    // 0.01 x 0.5 = 0.5.
    float stop = ((e * e) / b) * 0.5f;
    if (stop > std::fabs(d)) {
        // Braking is a tenth stronger once the stop lies beyond the remaining way by at least the
        // present speed.
        float brake = stop < std::fabs(e) + std::fabs(d) ? b : b * 1.1f;
        e = e + model_clamp(model_wrap(-e), -brake, brake);
    } else {
        // The highest speed from which braking at b can still stop within d: for b = 0.01 and d =
        // 0.02 it is sqrt(0.0004) = 0.02.
        float m = std::sqrt(std::fabs((b * 2.0f) * d));
        // c is the top speed, and a NaN there means no top speed. The sign is put on afterwards,
        // so c is compared as a magnitude.
        float want = std::isnan(c) || !(c < m) ? m : c;
        if (d < 0.0f) want = -want;
        e = model_wrap(e + model_clamp(model_wrap(want - e), -a, a));
    }
    // A step that would reach or pass the target lands on it, with the target's own bits and
    // without a wrap. The speed is kept, so the next call finds d = 0 and brakes what is left.
    if (std::fabs(e) >= std::fabs(d))
        angle = target;
    else
        angle = model_wrap(angle + e);
    speed = e;
}

// ---- The wrap -------------------------------------------------------------------

TEST(WrapAngleRepeated, FollowsTheStepsAndFinishesWhereTheyStopChangingTheValue) {
    struct Case {
        float x;
        float want;  // NaN: NaN
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The expected values are written as the same float steps the wrap makes. 13 takes two of
    // them, to 6.717 and then 0.434; a single subtraction of 4 pi could round differently.
    const Case cases[] = {
        {0.0f, 0.0f},
        {kModelPi, kModelPi - kModelTwoPi},  // pi itself steps down to -pi
        {-kModelPi, -kModelPi},
        {3.0f, 3.0f},
        {7.0f, 7.0f - kModelTwoPi},
        {-7.0f, -7.0f + kModelTwoPi},
        {13.0f, (13.0f - kModelTwoPi) - kModelTwoPi},
        {inf, nan},
        {-inf, nan},
        {nan, nan},
    };
    for (const Case& c : cases) {
        const float got = wrap_angle_repeated(c.x);
        // A NaN does not equal itself and its bits may vary, so those cases ask only whether the
        // result is one.
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.x;
        else
            EXPECT_EQ(bits(got), bits(c.want)) << c.x;
    }
    // Values the steps end on keep the steps' bits, even after a great many.
    for (float x : {100.0f, -100.0f, 12345.678f, -98765.43f, 4194304.0f, -8388607.0f, 3.0e7f}) {
        // Each step rounds, and the wrap must keep that rounding, not the true remainder. 3.0e7
        // needs roughly five million steps, some of which really move it by 6.
        float stepped = x;
        while (stepped >= kModelPi) stepped -= kModelTwoPi;
        while (stepped < -kModelPi) stepped += kModelTwoPi;
        EXPECT_EQ(bits(wrap_angle_repeated(x)), bits(stepped)) << x;
    }
    // Where a step leaves the value as it is, the loop would never end: the
    // wrap ends in [-pi, pi) with the true remainder.
    for (float x : {1.4e8f, -1.4e8f, 1.0e20f, -3.0e30f, std::numeric_limits<float>::max(),
                    -std::numeric_limits<float>::max()}) {
        // Confirms for each value that it belongs in this list; one that a step could still move
        // would be testing the other path.
        ASSERT_EQ(x - kModelTwoPi, x) << "a value the steps cannot move";
        const float got = wrap_angle_repeated(x);
        EXPECT_GE(got, -kModelPi) << x;
        EXPECT_LT(got, kModelPi) << x;
        EXPECT_EQ(bits(got), bits(model_wrap(x))) << x;
        // Rounds to the nearest multiple of 2 pi, so it yields the same representative near 0 as
        // the wrap. The tolerance covers the narrowing to float.
        const double rem = std::remainder(double(x), double(kModelTwoPi));
        EXPECT_NEAR(std::fabs(double(got) - rem), 0.0, 1e-6) << x;
    }
}

TEST(WrapAngleRepeated, MatchesThePlainModelOverManyMagnitudes) {
    // A fixed seed makes the cases the same on each run. It must not be 0, because these shifts
    // would then give 0 for ever.
    uint32_t s = 0x9E3779B9u;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int i = 0; i < 4000; ++i) {
        const float unit = static_cast<float>(next()) / 4294967296.0f * 2.0f - 1.0f;
        // The four scales take turns: about one step at most, a few steps, hundreds of steps, and
        // sizes where nearly all values are beyond what a step can move.
        const float scale = i % 4 == 0 ? 4.0f : (i % 4 == 1 ? 40.0f : (i % 4 == 2 ? 4000.0f : 1.0e12f));
        const float x = unit * scale;
        ASSERT_EQ(bits(wrap_angle_repeated(x)), bits(model_wrap(x))) << x;
    }
}

// ---- The seek -----------------------------------------------------------------

TEST(AngleSeekWrapped, MatchesThePlainModelBitForBit) {
    uint32_t s = 0x12345678u;
    const auto next = [&s] {
        // Drops the low 8 bits and keeps 24, which a float holds exactly, so the result is in [0,
        // 1).
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 20000; ++i) {
        // The wide ranges are dealt out by different remainders of i, so they meet in many
        // combinations: targets up to 20, angles up to 12, fast and slow speeds, and a seventh of
        // the cases without a top speed.
        const float target = (next() * 2.0f - 1.0f) * (i % 3 == 0 ? 20.0f : 3.2f);
        float angle = (next() * 2.0f - 1.0f) * (i % 5 == 0 ? 12.0f : 3.2f);
        float speed = (next() * 2.0f - 1.0f) * (i % 2 == 0 ? 0.3f : 0.02f);
        const float a = next() * 0.01f + 1e-5f, b = next() * 0.01f + 1e-5f;
        const float c = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : next() * 0.3f;
        if (i % 11 == 0) angle = target;  // d = 0: the speed rests
        // The seek changes angle and speed in place, so the model needs its own copies taken
        // beforehand.
        float ma = angle, ms = speed;
        model_seek(target, a, b, c, ma, ms);
        angle_seek_wrapped(target, a, b, c, angle, speed);
        ASSERT_EQ(bits(angle), bits(ma)) << i;
        ASSERT_EQ(bits(speed), bits(ms)) << i;
    }
}

// From 6.2800 toward 0.005 (and back) the short way: every angle on the way
// stays within a degree of the target, and the seek ends on it; across pi
// (from -3.1 to 3.1) it never goes farther than it started.
TEST(AngleSeekWrapped, TurnsTheShortWayRoundAndSnapsOntoTheTarget) {
    struct Case {
        float from, to;
        float within;
        int ticks;
    };
    // The two gaps across 0 are about 0.008, inside the one degree allowed. From -3.1 to 3.1 the
    // short way is 2 pi - 6.2 = 0.0832, whereas the long way would break the limit at once.
    for (const Case& c : {Case{6.2800f, 0.005f, 0.017453292f, 10}, Case{0.005f, 6.2800f, 0.017453292f, 10},
                          Case{-3.1f, 3.1f, 0.0832f, 20}, Case{3.1f, -3.1f, 0.0832f, 20}}) {
        float angle = c.from, speed = 0.0f;
        int ticks = 0;
        // Exact equality can end the loop because the snap copies the target; the bound of 200
        // stops a seek that does not arrive.
        for (; ticks < 200 && angle != c.to; ++ticks) {
            angle_seek_wrapped(c.to, 0.0017453294f, 0.0017453294f, 0.20943953f, angle, speed);
            EXPECT_LT(std::fabs(model_wrap(angle - c.to)), c.within) << c.from << " -> " << c.to << " " << ticks;
        }
        EXPECT_EQ(angle, c.to) << c.from << " snapped onto the target, unwrapped";
        EXPECT_LT(ticks, c.ticks) << "the short way is soon turned";
    }
    // The snap takes the target as given, outside [-pi, pi) too: 0.3
    // braked by 1.1 x 0.1 is still past the 0.1 left.
    float angle = 3.9f, speed = 0.3f;
    // The stop is 0.09 / 0.1 x 0.5 = 0.45, not less than 0.3 + 0.1, so the stronger brake of 0.11
    // applies. The speed left is 0.19, more than the way of 0.1, and the angle snaps.
    angle_seek_wrapped(4.0f, 0.1f, 0.1f, 1.0f, angle, speed);
    EXPECT_EQ(angle, 4.0f);
    EXPECT_EQ(bits(speed), bits(0.3f + -(0.1f * 1.1f)));
    // Overshooting brake: 1.1 times the braking when the stop lies beyond.
    angle = 0.0f;
    speed = 0.1f;
    // The speed left is 0.1 - 0.011 = 0.089, short of the 0.2 to go, so the angle moves by that
    // much without a snap.
    angle_seek_wrapped(0.2f, 0.01f, 0.01f, 1.0f, angle, speed);
    EXPECT_EQ(bits(speed), bits(0.1f + (-0.01f * 1.1f))) << "h = 0.5 > 0.2 and 0.1 + 0.2 <= 0.5";
    EXPECT_EQ(bits(angle), bits(0.0f + speed));
    // At rest on the target the speed decays by the braking.
    angle = 1.0f;
    speed = 0.05f;
    // With d = 0 the rest branch is taken: the speed drops to 0.03, and the angle still moves by
    // it, off the target to 1.03.
    angle_seek_wrapped(1.0f, 0.01f, 0.02f, 1.0f, angle, speed);
    EXPECT_EQ(bits(speed), bits(0.05f - 0.02f));
    EXPECT_EQ(bits(angle), bits(1.0f + (0.05f - 0.02f)));
}

TEST(AngleSeekWrapped, AHugeAngleEndsWhereTheStepsWouldNot) {
    float angle = 1.0e20f, speed = 0.0f;
    // The difference between target and angle is itself about -1e20, so the first wrap already
    // needs the remainder. Either way out of the seek leaves an angle in range: the target 0.5, or
    // a wrapped sum.
    angle_seek_wrapped(0.5f, 0.01f, 0.01f, 0.2f, angle, speed);
    float ma = 1.0e20f, ms = 0.0f;
    model_seek(0.5f, 0.01f, 0.01f, 0.2f, ma, ms);
    EXPECT_EQ(bits(angle), bits(ma));
    EXPECT_EQ(bits(speed), bits(ms));
    EXPECT_GE(angle, -kModelPi);
    EXPECT_LT(angle, kModelPi);
}

TEST(AngleSeekWrappedDeathTest, ANegativeOrNanLimitStopsTheProgram) {
    struct Case {
        float target, a, b, angle, speed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case reaches the clamp it names. Negating a negative limit puts the lower bound above
    // the upper one. In the last case the stop, 0.0005, is far below the way of 1, so the
    // accelerating limit is the one in use.
    for (const Case& c : {Case{1.0f, 0.1f, -0.1f, 1.0f, 0.0f},  // at the target: the braking
                          Case{1.0f, -0.1f, 0.1f, 0.0f, 0.0f},  // accelerating
                          Case{1.0f, 0.1f, nan, 0.0f, -0.5f},   // reversing
                          Case{1.0f, -0.1f, 0.1f, 0.0f, 0.01f}}) {  // accelerating on
        float angle = c.angle, speed = c.speed;
        // The call runs in a child process, so the test goes on to the next case after the program
        // has stopped there, and the angle and speed here are not changed.
        EXPECT_DEATH(angle_seek_wrapped(c.target, c.a, c.b, 0.2f, angle, speed), "min > max, or either was NaN");
    }
}

// ---- The target -----------------------------------------------------------------

constexpr uint64_t kTarget = 1, kLink = 2;

// Record 1 is the target and record 2 the moby it may be linked to, alive to begin with. The
// target starts in state 0, so the first update decides between available and dormant.
struct SwingRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    LevelGroupRecords groups;
    uint64_t frame = 2;
    explicit SwingRig(uint16_t class_id = 758, int32_t group = -1, int32_t link = -1) {
        // The group records name the level they belong to, and they are given the one this level
        // is running.
        groups.level = level.game.current_level;
        MobyRecord& m = target();
        m.class_id = class_id;
        m.state = 0;
        m.position = {f(10.0f), f(20.0f), f(5.0f), f(1.0f)};
        // The second matrix row is (0, 2, 0), deliberately not of length 1, so a puff placed one
        // unit out shows that the row is scaled to unit length first.
        m.matrix[4] = f(0.0f);
        m.matrix[5] = f(2.0f);
        m.matrix[6] = f(0.0f);
        m.pvars.assign(128, 0);
        // -1 stands for no group or no link. It is stored as a full word, and 0 is a real group
        // and a real moby.
        pvar_write_u32(level.table, kTarget, swing_target_pv::kGroup, static_cast<uint32_t>(group));
        pvar_write_u32(level.table, kTarget, swing_target_pv::kLinked, static_cast<uint32_t>(link));
        level.table.records[kLink].state = 1;
        // 4 ahead and 4 to the side of the target, which makes the heading toward him a quarter of
        // pi.
        level.hero.position = {f(14.0f), f(24.0f), f(3.0f), f(1.0f)};
    }
    MobyRecord& target() { return level.table.records[kTarget]; }
    void update() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        swing_target_update(ctx, kTarget);
    }
};

// Offsets are counted from the start of the request, and the payload's bytes begin at 4, so byte 8
// is found at index 4. Offsets below 4 are not valid, and a body of another type makes std::get
// throw.
template <class T>
T payload_at(const SceneRequest& r, size_t request_byte) {
    T v{};
    const auto& p = std::get<ScenePayload>(r.body);
    std::memcpy(&v, p.bytes.data() + (request_byte - 4), sizeof(T));
    return v;
}

TEST(SwingTarget, KindElevenRunsIt) { EXPECT_EQ(default_dispatch_table().kinds[11], &swing_target_update); }

TEST(SwingTarget, StartsGreyAndAvailableOrDormantByItsGroupAndLink) {
    struct Case {
        const char* what;
        int32_t group, link;
        uint8_t link_state;
        bool available;
    };
    // A link outside the table counts as none, and 253 and 254 both count as a lost one. 255 does
    // not, so that target stays dormant.
    const Case cases[] = {{"no group, no link", -1, -1, 1, true},
                          {"no group, a link past the table", -1, 40, 1, true},
                          {"no group, a negative link", -1, -7, 1, true},
                          {"no group, its link despawned (254)", -1, int32_t(kLink), 254, true},
                          {"no group, its link despawned (253)", -1, int32_t(kLink), 253, true},
                          {"no group, its link alive", -1, int32_t(kLink), 1, false},
                          {"no group, its link free (255)", -1, int32_t(kLink), 255, false},
                          {"no group, its link moby 0 alive", -1, 0, 1, false},
                          {"a group, no link", 3, -1, 1, false}};
    for (const Case& c : cases) {
        SwingRig rig(758, c.group, c.link);
        // Links outside the table have no record to write, so the state goes to record 2 instead,
        // which those cases do not refer to.
        const uint64_t linked = c.link >= 0 && uint64_t(c.link) < rig.level.table.size() ? uint64_t(c.link) : kLink;
        rig.level.table.records[linked].state = c.link_state;
        // A bit set beforehand shows that the other flags survive: going dormant adds 0x41 to
        // 0x0100 and gives 0x0141, while an available target leaves the word alone.
        rig.target().flags = 0x0100;
        rig.update();
        const MobyRecord& m = rig.target();
        if (c.available) {
            EXPECT_EQ(m.state, 1) << c.what;
            EXPECT_EQ(m.colour[0], 192) << c.what;
            EXPECT_EQ(m.colour[1], 192);
            EXPECT_EQ(m.colour[2], 192);
            EXPECT_EQ(m.flags, 0x0100) << c.what;
            // The request goes out on the starting tick itself. Its payload is all zeros, in
            // contrast to the later ones, which carry 1 at byte 8.
            ASSERT_EQ(rig.level.game.scene_requests.size(), 1u) << c.what;
            const SceneRequest& r = rig.level.game.scene_requests[0];
            EXPECT_EQ(r.code, kSwingSceneKind);
            EXPECT_EQ(std::get<ScenePayload>(r.body), ScenePayload{}) << "zero at byte 8";
        } else {
            EXPECT_EQ(m.state, 2) << c.what;
            EXPECT_EQ(m.flags, 0x0141) << c.what << ": not drawn, not animated";
            EXPECT_EQ(m.activation_distance, 255) << c.what;
            EXPECT_EQ(m.colour[0], 64) << c.what;
            EXPECT_TRUE(rig.level.game.scene_requests.empty()) << c.what;
        }
    }
}

TEST(SwingTarget, ADormantTargetWakesWhenItsGroupIsReleasedOrItsLinkIsLost) {
    struct Case {
        const char* what;
        int32_t group, link;
        FlowRequest request;  // kind 99: none
        uint8_t table_state;
        uint8_t link_state_after;
        bool wakes;
    };
    // A release has to match both the kind, 2, and the group number, or the group's table entry
    // must be nonzero. Group 0 is included because it is a real group. The last case waits for
    // both, and losing the link alone is enough.
    const Case cases[] = {
        {"its group's kind-2 request", 3, -1, {2, 3, 0}, 0, 1, true},
        {"group 0's kind-2 request", 0, -1, {2, 0, 0}, 0, 1, true},
        {"another group's request", 3, -1, {2, 4, 0}, 0, 1, false},
        {"a kind-1 request for it", 3, -1, {1, 3, 0}, 0, 1, false},
        {"its group's table entry", 3, -1, {99, 0, 0}, 1, 1, true},
        {"nothing released", 3, -1, {99, 0, 0}, 0, 1, false},
        {"its link destroyed", -1, int32_t(kLink), {99, 0, 0}, 0, 254, true},
        {"its link alive", -1, int32_t(kLink), {99, 0, 0}, 0, 1, false},
        {"a group waiting and its link lost", 3, int32_t(kLink), {99, 0, 0}, 0, 253, true},
    };
    for (const Case& c : cases) {
        SwingRig rig(758, c.group, c.link);
        // The first update must put the target to sleep before anything is released; the release
        // is then applied between the two updates.
        rig.update();
        ASSERT_EQ(rig.target().state, 2) << c.what;
        // 99 is a marker of this test alone and is not put into the list.
        if (c.request.kind != 99) rig.level.game.flow_requests.push_back(c.request);
        rig.groups.states[3] = c.table_state;
        rig.level.table.records[kLink].state = c.link_state_after;
        rig.update();
        if (!c.wakes) {
            EXPECT_EQ(rig.target().state, 2) << c.what;
            EXPECT_EQ(rig.target().flags & 0x41, 0x41) << c.what;
            continue;
        }
        // Waking only resets: state 0, the two flags cleared and the group set to -1, so that the
        // start does not wait for the same group again.
        EXPECT_EQ(rig.target().state, 0) << c.what;
        EXPECT_EQ(rig.target().flags & 0x41, 0) << c.what;
        EXPECT_EQ(int32_t(pvar_read_u32(rig.level.table, kTarget, swing_target_pv::kGroup)), -1) << c.what;
        // The start runs again on this tick and looks at the link afresh, so waking and becoming
        // available take two updates.
        rig.update();
        // Woken with its group cleared it is grey and available unless its
        // link still lives.
        const bool link_lives = c.link_state_after == 1 && c.link != -1;
        EXPECT_EQ(rig.target().state, link_lives ? 2 : 1) << c.what;
        if (!link_lives) {
            EXPECT_EQ(rig.target().colour[0], 192) << c.what;
        }
    }
}

TEST(SwingTarget, AnAvailableTargetPublishesItselfUnlessTheHeroSwings) {
    SwingRig rig;
    rig.update();
    // Drops the request sent by the start, so the count below belongs to the available state
    // alone.
    rig.level.game.scene_requests.clear();
    // Values that are not finite must not reach the request: each is replaced by the largest
    // finite float with the sign bit it had.
    rig.level.hero.position.x = Ps2Float{0x7F800000u};  // an infinity
    rig.level.hero.position.y = Ps2Float{0xFFC00000u};  // a NaN
    rig.update();
    ASSERT_EQ(rig.level.game.scene_requests.size(), 1u);
    const SceneRequest& r = rig.level.game.scene_requests[0];
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(payload_at<int32_t>(r, 8), 1);
    EXPECT_EQ(payload_at<uint32_t>(r, 12), f(10.0f).bits);
    EXPECT_EQ(payload_at<uint32_t>(r, 16), f(20.0f).bits);
    EXPECT_EQ(payload_at<uint32_t>(r, 20), f(5.0f).bits);
    EXPECT_EQ(payload_at<uint32_t>(r, 24), 0x7F7FFFFFu) << "the largest finite value";
    EXPECT_EQ(payload_at<uint32_t>(r, 28), 0xFF7FFFFFu) << "with the NaN's sign";
    EXPECT_EQ(payload_at<uint32_t>(r, 32), f(3.0f).bits);
    // The target's own record number, written as a 64-bit value, tells which moby sent the
    // request.
    EXPECT_EQ(payload_at<uint64_t>(r, 40), kTarget);
    EXPECT_EQ(rig.target().rotation.z, Ps2Float{}) << "only class 803 turns";
    // The count stays at 1 in the swing state and goes up again with state 43, so it is that one
    // state which silences the target, not just a state other than 0.
    rig.level.hero.state = kHeroSwingState;
    rig.update();
    EXPECT_EQ(rig.level.game.scene_requests.size(), 1u) << "none while he swings";
    rig.level.hero.state = 43;
    rig.update();
    EXPECT_EQ(rig.level.game.scene_requests.size(), 2u);
}

// Class 803 turns toward the hero with the wrapped seek (speed in its word
// at 56) and, on odd frames while active, puffs one glow along its second
// row, out and back with bit 2 of the frame.
TEST(SwingTarget, ClassEightHundredThreeTurnsTowardTheHeroAndPuffsGlows) {
    SwingRig rig(kSwingTurningClass);
    // The start uses up frame 8, so the loop covers frames 9 to 16, half of them odd.
    rig.frame = 8;
    rig.update();  // state 0 at frame 8
    rig.target().always_active = 1;
    float angle = 0.0f, speed = 0.0f;
    const float target = host::atan2_f32(24.0f - 20.0f, 14.0f - 10.0f);
    for (uint64_t k = 0; k < 8; ++k) {
        // Frame, seed and puff count are taken before the update, since the update moves all three
        // on.
        const uint64_t frame = rig.frame;
        const uint32_t seed = rig.level.seed;
        const size_t puffs = rig.level.rig->particles.type60.size();
        rig.update();
        angle_seek_wrapped(target, 0.0017453294f, 0.0017453294f, 0.20943953f, angle, speed);
        EXPECT_EQ(rig.target().rotation.z.bits, bits(angle)) << frame;
        EXPECT_EQ(pvar_read_word(rig.level.table, kTarget, swing_target_pv::kTurnSpeed).bits, bits(speed)) << frame;
        // An even frame must not draw a random number either; an extra draw would shift the
        // results of whatever uses the seed next.
        if (frame % 2 == 0) {
            EXPECT_EQ(rig.level.rig->particles.type60.size(), puffs) << frame;
            EXPECT_EQ(rig.level.seed, seed) << frame;
            continue;
        }
        ASSERT_EQ(rig.level.rig->particles.type60.size(), puffs + 1) << frame;
        const auto& p = rig.level.rig->particles.type60.back();
        // Repeats the generator's single step, so the new seed and the number taken from its upper
        // bits can both be checked.
        const uint32_t r = seed * 1103515245u + 12345u;
        EXPECT_EQ(rig.level.seed, r) << "one draw";
        // Bit 2 is clear on frames 9 and 11 and set on 13 and 15, so the puffs come in pairs from
        // either side.
        const float n = (frame & 4) != 0 ? -1.0f : 1.0f;
        EXPECT_EQ(p.size, f(1.25f));
        EXPECT_EQ(p.position.x, f(10.0f));
        EXPECT_EQ(p.position.y, f(20.0f + n)) << frame;
        EXPECT_EQ(p.position.z, f(5.0f));
        // The speed points back through the target: 2/30 a tick takes a glow from +1 to -1 in 30
        // ticks.
        EXPECT_EQ(p.velocity.y, f(n * (-2.0f / 30.0f / 1.0f))) << frame;
        EXPECT_EQ(p.velocity.x.to_host(), 0.0f);
        EXPECT_EQ(p.ints[0], int32_t(0x60408080));
        EXPECT_EQ(p.ints[1], 30);
        EXPECT_EQ(p.ints[2], int32_t(((r >> 16) & 0x7fffu) % 255u));
        EXPECT_EQ(p.ints[3], 0);
        EXPECT_EQ(p.velocity.w, f(0.0f));
        EXPECT_EQ(p.position.w, f(1.0f)) << "the moby's own";
    }
    rig.target().always_active = 0;
    const size_t puffs = rig.level.rig->particles.type60.size();
    // Two updates in a row cover one odd and one even frame, so the missing puff is not due to the
    // frame's parity.
    rig.update();
    rig.update();
    EXPECT_EQ(rig.level.rig->particles.type60.size(), puffs) << "no puffs while inactive";
    // A zero second row puffs a glow that stands still (no 0 x infinity).
    rig.target().always_active = 1;
    rig.target().matrix[5] = f(0.0f);
    // Steps over an even frame if need be, so that the next update falls on an odd one and adds
    // exactly one puff.
    if (rig.frame % 2 == 0) rig.update();
    rig.update();
    ASSERT_EQ(rig.level.rig->particles.type60.size(), puffs + 1);
    const auto& still = rig.level.rig->particles.type60.back();
    EXPECT_EQ(still.velocity.x.to_host(), 0.0f);
    EXPECT_EQ(still.velocity.y.to_host(), 0.0f);
    EXPECT_EQ(still.velocity.z.to_host(), 0.0f);
}

TEST(SwingTarget, AShortBlockIsGrownAndReadsAsZeros) {
    SwingRig rig;
    // 8 bytes are fewer than the routine reads. It enlarges the block itself, and the new bytes
    // are 0, not the -1 that would mean no group and no link.
    rig.target().pvars.assign(8, 0);
    rig.update();
    EXPECT_EQ(rig.target().pvars.size(), swing_target_pv::kBlock);
    EXPECT_EQ(rig.target().state, 2) << "group 0 and link 0 (a living moby): dormant";
}

// ---- Headless -----------------------------------------------------------------

// Four targets: a turning 803 with no group, a 758 linked to a moby that is
// destroyed at tick 200, a turning 803 waiting for group 5 (released by a
// request at tick 300), and one whose link is alive throughout; the hero
// walks round them and swings over ticks 400 to 460.
struct SwingRun {
    // Records 1 to 4 are the targets, and 5 and 6 are the mobys that records 2 and 4 are linked
    // to. The targets are placed ten units apart along x.
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    LevelGroupRecords groups;
    uint64_t frame = 1;
    SwingRun() {
        groups.level = level.game.current_level;
        const auto place = [&](uint64_t row, uint16_t cls, int32_t group, int32_t link, float x) {
            MobyRecord& m = level.table.records[row];
            m.class_id = cls;
            m.state = 0;
            m.position = {f(x), f(0.0f), f(6.0f), f(1.0f)};
            // About 0.95 long and tilted, so the puffs need a real scaling to unit length in all
            // three axes.
            m.matrix[4] = f(0.3f);
            m.matrix[5] = f(0.9f);
            m.matrix[6] = f(0.1f);
            m.always_active = 1;
            m.pvars.assign(128, 0);
            pvar_write_u32(level.table, row, swing_target_pv::kGroup, static_cast<uint32_t>(group));
            pvar_write_u32(level.table, row, swing_target_pv::kLinked, static_cast<uint32_t>(link));
        };
        place(1, kSwingTurningClass, -1, -1, 0.0f);
        place(2, 758, -1, 5, 10.0f);
        place(3, kSwingTurningClass, 5, -1, 20.0f);
        place(4, 758, -1, 6, 30.0f);
        level.table.records[5].state = 1;
        level.table.records[6].state = 1;
    }
    void tick(uint64_t t) {
        const float a = 0.01f * static_cast<float>(t);
        // An ellipse around x = 15, 12 by 8. 0.01 x 600 is 6 radians, just short of a full round,
        // so the turning targets have to follow him through most directions.
        level.hero.position = {f(15.0f + 12.0f * std::cos(a)), f(8.0f * std::sin(a)), f(4.0f), f(1.0f)};
        level.hero.state = t >= 400 && t < 460 ? kHeroSwingState : 0;
        // The link is lost and the request is pushed before the updates of the same tick, so the
        // waiting targets can react on ticks 200 and 300 themselves.
        if (t == 200) level.table.records[5].state = 254;
        if (t == 300) level.game.flow_requests.push_back({2, 5, 0});
        // Emptied each tick, so the digest sees the requests of that tick alone and the list does
        // not grow over the run.
        level.game.scene_requests.clear();
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        // The order of the rows matters: the turning targets draw from one shared seed, and the
        // requests are listed in the order the rows ran.
        for (uint64_t row = 1; row <= 4; ++row) default_dispatch_table().kinds[11](ctx, row);
    }
};

// The seed stands for the number of random draws so far, and the puffs enter only by their count.
// Request order is part of the digest too.
void swing_digest(Digest& d, const std::unique_ptr<SwingRun>& r) {
    d.add(r->level.seed);
    for (uint64_t row = 1; row <= 4; ++row) {
        const MobyRecord& m = r->level.table.records[row];
        d.add(m.state, m.flags, m.rotation, m.colour, m.activation_distance, m.pvars);
    }
    for (const SceneRequest& q : r->level.game.scene_requests) {
        d.add(q.code);
        // A request whose body is not a payload adds its code alone.
        if (const auto* p = std::get_if<ScenePayload>(&q.body)) d.add(p->bytes);
    }
    d.add(static_cast<uint64_t>(r->level.rig->particles.type60.size()));
}

// Holds for 600 ticks of the fixture above under this name. Changing its placing, its timed events
// or the digest's fields needs new values even if the routine stays the same.
const test::GoldenDigests kSwingGoldens[] = {
    {"SwingTargets", 600, 0x5e87e17d6c01a253,
     {0xd3624036bafa6e97, 0x5c8d6003b861859b, 0xa9cd8cdace6c30d8, 0x9ccbdd7a14b6d799, 0x6841afbfab98afd4,
      0xb82fd309f509320f, 0x9f8fab2ae179aabf, 0xefdae86c48a49362, 0x3ed96936dadd3360, 0xdd97fe05d01e00c0,
      0xcf758501e4b61153}},
};

TEST(SwingTargetHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SwingRun>(); };
    const auto tick = [](std::unique_ptr<SwingRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, swing_digest, 600);
    // The second run starts from a new fixture, which shows that the result rests on the fixture
    // alone and not on anything the first run left behind.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, swing_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSwingGoldens, "SwingTargets", digests));
    // At least half of the 600 ticks must differ, so a run in which the targets did nothing cannot
    // pass.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
