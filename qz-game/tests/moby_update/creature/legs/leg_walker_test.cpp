// The leg walker over the synthetic biped: gait views and contact windows,
// the nearest key, gait starts, set-up and release, the gait state machine's
// transitions, the tick's named counter and animation speed, a 600-tick walk
// over a step up and a step down, and the tick's turn and pitch against a
// plainly written double-precision model.
#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/biped_walker.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using test::BipedLevel;
using test::kBipedClass;
using test::kBipedGaitBase;
using test::kBipedSlot;
constexpr uint64_t kW = kLegWalkerOffset;

using formats::test::f;

float rd(BipedLevel& b, uint64_t off) {
    return std::bit_cast<float>(pvar_read_u32(b.level.table, kBipedSlot, kW + off));
}
void put(BipedLevel& b, uint64_t off, float v) {
    pvar_write_u32(b.level.table, kBipedSlot, kW + off, std::bit_cast<uint32_t>(v));
}
uint8_t byte(BipedLevel& b, uint64_t off) { return b.moby().pvars.at(kW + off); }
void put_byte(BipedLevel& b, uint64_t off, uint8_t v) { b.moby().pvars.at(kW + off) = v; }
uint8_t mode(BipedLevel& b) { return byte(b, walker::kMode); }

// ---- Tables -------------------------------------------------------------------

TEST(LegWalkerTables, ModeToSlotAndSlotToModeAreKeptAsTheyStand) {
    const std::array<int8_t, 22> to_slot = {-1, 0, 1, 2, 3, 1, 2, 4, 5, 6, 4, 5, 8, 7, 9, 11, -1, 10, 12, 10, 12, 0};
    const std::array<uint8_t, 13> to_mode = {1, 2, 3, 4, 7, 8, 9, 12, 13, 14, 19, 15, 20};
    EXPECT_EQ(kModeGaitSlot, to_slot);
    EXPECT_EQ(kGaitSlotMode, to_mode);
    // They do not mirror each other for slots 7 and 8.
    EXPECT_EQ(kModeGaitSlot[12], 8);
    EXPECT_EQ(kModeGaitSlot[13], 7);
    EXPECT_EQ(kGaitSlotMode[7], 12);
    EXPECT_EQ(kGaitSlotMode[8], 13);
}

TEST(LegWalkerTables, GaitRecordsRoundTripAndShortOnesStop) {
    const GaitFields g = test::biped_gait(3);
    const GaitRecord r = gait_record_make(g);
    EXPECT_EQ(r.bytes.size(), kGaitRecordSize);
    EXPECT_EQ(gait_record_fields(r), g);
    GaitRecord short_record = r;
    short_record.bytes.resize(79);
    EXPECT_DEATH((void)gait_record_fields(short_record), "");
}

struct WindowCase {
    float start, end, frame;
    bool inside;
};

TEST(LegWalkerTables, WindowsIncludeTheirEndsAndWrapWhenTheEndPrecedesTheStart) {
    const WindowCase cases[] = {
        {1, 3, 1, true},    {1, 3, 3, true},    {1, 3, 0.99f, false}, {1, 3, 3.01f, false},
        {6, 2, 7, true},    {6, 2, 0, true},    {6, 2, 2, true},      {6, 2, 6, true},
        {6, 2, 4, false},   {6, 2, 2.01f, false}, {0, 0, 0, true},    {0, 0, 0.5f, false},
    };
    for (const WindowCase& c : cases)
        EXPECT_EQ(walker_window_holds(c.start, c.end, c.frame), c.inside) << c.start << " " << c.end << " " << c.frame;
}

TEST(LegWalkerTables, BodyBitsOnlyWithoutAFootAndOutsideTheirSpan) {
    GaitView g{};
    g[0] = 2.0f, g[1] = 5.0f;
    for (size_t i = 2; i < 10; ++i) g[i] = -10.0f;  // empty foot windows [-10, -10]
    EXPECT_EQ(gait_view_contacts(g, 2.5f), 32) << "inside [2, 3]: bit 4 clear";
    EXPECT_EQ(gait_view_contacts(g, 3.0f), 32) << "the span's end counts as inside";
    EXPECT_EQ(gait_view_contacts(g, 5.5f), 16);
    EXPECT_EQ(gait_view_contacts(g, 4.0f), 48);
    g[6] = 4.0f, g[8] = 4.5f;  // leg 0 foot a
    EXPECT_EQ(gait_view_contacts(g, 4.0f), 1) << "a foot bit: no body bits";
    g[3] = 3.0f, g[5] = 4.2f;  // leg 1 foot b
    g[7] = 3.9f, g[9] = 4.0f;  // leg 1 foot a
    g[2] = 4.0f, g[4] = 4.0f;  // leg 0 foot b
    EXPECT_EQ(gait_view_contacts(g, 4.0f), 15);
}

struct WrapCase {
    float in, out;
};

TEST(LegWalkerTables, WrapFoldsOnceAndNaNTakesTheUpperBranch) {
    constexpr float kPi = 3.1415927f;
    const WrapCase cases[] = {{0.5f, 0.5f}, {kPi, (kPi - kPi) - kPi}, {-kPi, -kPi},
                              {4.0f, (4.0f - kPi) - kPi}, {-4.0f, (-4.0f + kPi) + kPi}};
    for (const WrapCase& c : cases) EXPECT_EQ(walker_wrap(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(walker_wrap(NAN)));
    EXPECT_EQ(walker_folded_error(3.0f, -3.0f), 6.2831855f - 6.0f);
    EXPECT_EQ(walker_folded_error(0.5f, 0.25f), 0.25f);
    EXPECT_EQ(walker_trunc(NAN), 0);
    EXPECT_EQ(walker_trunc(3e9f), 2147483647);
    EXPECT_EQ(walker_trunc(-2.7f), -2);
    EXPECT_EQ(walker_mod(-3, 8), -3);
}

// ---- Views, keys and starts -------------------------------------------------------

TEST(LegWalkerGait, AViewFromTheRecordAndTheSequenceKeys) {
    BipedLevel b;
    // Stored durations that differ from the windows' own: the view computes
    // each from its window once the sequence has keys.
    GaitFields stored = test::biped_gait(0);
    stored.durations01 = {9.0f, 9.0f};
    stored.durations23 = {9.0f, 9.0f};
    b.level.game.gait_table[{int16_t(kBipedClass), kBipedGaitBase}] = gait_record_make(stored);
    ServicesContext ctx = b.context();
    const GaitView g = leg_walker_gait(ctx, kBipedSlot, kW, 0);
    EXPECT_EQ(g[16], 0.0f) << "first key at time 0";
    EXPECT_EQ(g[17], 8.0f) << "the last key at 128 sixteenths";
    EXPECT_EQ(g[18], 1.0f);
    EXPECT_EQ(g[19], float(kBipedGaitBase));
    // Durations from the windows: foot a leg 1 runs 4 -> 0, wrapping: 0 - 4 + 8.
    EXPECT_EQ(g[12], 4.0f);
    EXPECT_EQ(g[13], 4.0f);
    EXPECT_EQ(g[10], 4.0f);
    EXPECT_EQ(g[11], 4.0f);
    // The natural speed: stride / (2 x span x frame-time factor).
    EXPECT_EQ(g[15], 0.9f / 16.0f);
    b.level.game.frame_time_factor = f(2.0f);
    EXPECT_EQ(leg_walker_gait(ctx, kBipedSlot, kW, 0)[15], 0.9f / 32.0f);
}

TEST(LegWalkerGait, WithoutARecordOnlyTheSlotSequence) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    const GaitView g = leg_walker_gait(ctx, kBipedSlot, kW, 8);
    GaitView expected{};
    expected[19] = float(kBipedGaitBase + 8);
    EXPECT_EQ(g, expected);
}

TEST(LegWalkerGait, WithoutAnimationDataTheStoredValuesStay) {
    BipedLevel b;
    b.level.classes->data.erase(kBipedClass);
    ServicesContext ctx = b.context();
    const GaitView g = leg_walker_gait(ctx, kBipedSlot, kW, 0);
    EXPECT_EQ(g[16], 0.0f);
    EXPECT_EQ(g[17], 0.0f);
    EXPECT_EQ(g[15], 0.05f) << "the stored natural speed";
    EXPECT_EQ(g[12], 4.0f) << "the stored duration";
    EXPECT_EQ(anim_key_nearest(ctx, kBipedSlot, 1, 2.0f), 0xffffffffu);
}

struct KeyCase {
    float frame;
    uint32_t key;
};

TEST(LegWalkerGait, NearestKeyTakesTheLaterOneOnATie) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    // Keys every 16 sixteenths: 0, 16, ..., 128.
    const KeyCase cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.4f, 0}, {0.5f, 1},           {0.6f, 1},
                             {2.49f, 2}, {2.5f, 3}, {7.9f, 8}, {8.0f, 0xffffffffu}, {NAN, 0}};
    for (const KeyCase& c : cases) EXPECT_EQ(anim_key_nearest(ctx, kBipedSlot, 1, c.frame), c.key) << c.frame;
    EXPECT_EQ(anim_key_nearest(ctx, kBipedSlot, 200, 1.0f), 0xffffffffu) << "no such sequence";
}

TEST(LegWalkerGait, StartGaitAlignsThePhaseAndBlendsByTheSpeed) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    put(b, walker::kLeg0 + walker::kUpper, 0.3f);
    put(b, walker::kLeg1 + walker::kLower, -0.2f);
    // Leg 1 of slot 2: d = 4, phase 0.125: trunc(0.5 + 4 - 0) mod 8 = 4; blend
    // trunc(0.25 x 4 / (0.06 / (0.9 / 16))).
    leg_walker_start_gait(ctx, kBipedSlot, kW, 2, 1, 0.125f, 0.25f, 0.06f, 3);
    const MobyRecord& m = b.moby();
    EXPECT_EQ(m.anim.target_sequence, kBipedGaitBase + 2);
    EXPECT_EQ(mode(b), 3);
    EXPECT_EQ(rd(b, walker::kLeg0 + walker::kUpper), 0.0f) << "joints relaxed";
    EXPECT_EQ(rd(b, walker::kLeg1 + walker::kLower), 0.0f);
    EXPECT_EQ(m.anim.next_frame, 4);

    // A negative phase term: a negative start frame and so key 0.
    BipedLevel c;
    ServicesContext cctx = c.context();
    leg_walker_start_gait(cctx, kBipedSlot, kW, 0, 0, -1.0f, 0.25f, 0.06f, 1);
    EXPECT_EQ(c.moby().anim.target_sequence, kBipedGaitBase);
    EXPECT_EQ(c.moby().anim.next_frame, 0);
}

TEST(LegWalkerGait, ResetCapturesTheRigAndInstallsFourManipulators) {
    BipedLevel b;
    const MobyRecord& m = b.moby();
    EXPECT_EQ(m.manipulators.size(), 4u);
    EXPECT_EQ(byte(b, walker::kContacts), 5);
    EXPECT_EQ(mode(b), 0);
    EXPECT_NE(byte(b, walker::kLeg0 + walker::kUpperManip + 1), 0);
    EXPECT_NE(byte(b, walker::kLeg1 + walker::kLowerManip + 1), 0);
    // The references are the joints' world positions: leg 1's a joint sits at
    // y -0.25 of the body (rest offsets of the class).
    EXPECT_LT(rd(b, 32 + 4), rd(b, 0 + 4));
    // A second reset installs nothing more.
    ServicesContext ctx = b.context();
    leg_walker_reset(ctx, kBipedSlot, kW);
    EXPECT_EQ(b.moby().manipulators.size(), 4u);
}

TEST(LegWalkerGait, InitEntersTheModeOfTheSlotPlaying) {
    struct Case {
        uint32_t slot;
        uint8_t mode;
    };
    for (const Case c : {Case{0, 1}, Case{7, 12}, Case{3, 4}}) {
        BipedLevel b;
        MobyRecord& m = b.moby();
        m.anim.current_sequence = m.anim.target_sequence = static_cast<uint8_t>(kBipedGaitBase + c.slot);
        m.anim.speed = f(-2.0f);
        ServicesContext ctx = b.context();
        leg_walker_init(ctx, kBipedSlot, kW);
        EXPECT_EQ(mode(b), c.mode) << c.slot;
        const float natural = leg_walker_gait(ctx, kBipedSlot, kW, c.slot)[15];
        EXPECT_EQ(rd(b, walker::kSpeed), std::fabs(-2.0f * natural)) << c.slot;
    }
    BipedLevel none;
    none.moby().anim.current_sequence = none.moby().anim.target_sequence = 0;
    ServicesContext ctx = none.context();
    leg_walker_init(ctx, kBipedSlot, kW);
    EXPECT_EQ(mode(none), 0);
    EXPECT_EQ(byte(none, walker::kContacts), 5) << "no slot plays: the contacts stay";
}

TEST(LegWalkerGait, ReleaseZeroesTheManipulatorsAndTheAngles) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    const uint64_t upper = kW + walker::kLeg0 + walker::kUpperManip;
    moby_set_joint_axis_rotation(ctx, kBipedSlot, upper, 0.5f, 2);
    const auto& keys = b.moby().manipulator_keys;
    const size_t at = static_cast<size_t>(
        std::find(keys.begin(), keys.end(), static_cast<uint32_t>((kBipedSlot << 16) | upper)) - keys.begin());
    ASSERT_LT(at, b.moby().manipulators.size());
    EXPECT_NE(b.moby().manipulators[at].rotation[2].bits, 0u) << "applied to the joint";
    put(b, walker::kLeg1 + walker::kUpper, 0.4f);
    creature_release_joints(ctx, kBipedSlot, kW);
    for (const JointManipulator& j : b.moby().manipulators) {
        EXPECT_EQ(j.rotation[2].to_host(), -0.0f);
        EXPECT_EQ(j.rotation[3].to_host(), 1.0f);
    }
    EXPECT_EQ(rd(b, walker::kLeg1 + walker::kUpper), 0.0f);
}

TEST(LegWalkerGait, AxisRotationTakesTheSecondFormPastAQuarterTurn) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    const uint64_t at = kW + walker::kLeg0 + walker::kUpperManip;
    for (float theta : {0.5f, 2.5f, -2.9f}) {
        moby_set_joint_axis_rotation(ctx, kBipedSlot, at, theta, 1);
        const JointManipulator r = joint_manip_record(ctx, kBipedSlot, at);
        // Either form is the rotation's quaternion up to sign: y^2 + w^2 = 1
        // and |y| = |sin(theta / 2)|.
        const double y = r.rotation[1].to_host(), w = r.rotation[3].to_host();
        EXPECT_NEAR(y * y + w * w, 1.0, 1e-6) << theta;
        EXPECT_NEAR(std::fabs(y), std::fabs(std::sin(theta / 2.0)), 1e-6) << theta;
        EXPECT_EQ(r.rotation[0].to_host(), 0.0f);
        if (theta > 2.0f) {
            EXPECT_GT(y, 0.0) << "k < 0: the axis component is h / 2";
        }
    }
    // A twist about x after one about y writes all four components.
    const uint64_t lower = kW + walker::kLeg0 + walker::kLowerManip;
    moby_set_joint_axis_rotation(ctx, kBipedSlot, lower, 0.5f, 1);
    moby_set_joint_axis_rotation(ctx, kBipedSlot, lower, 0.7f, 0);
    const JointManipulator r = joint_manip_record(ctx, kBipedSlot, lower);
    EXPECT_NEAR(r.rotation[0].to_host(), -std::sin(0.35), 1e-6);
    EXPECT_EQ(r.rotation[1].to_host(), 0.0f);
    EXPECT_EQ(r.rotation[2].to_host(), 0.0f);
    EXPECT_NEAR(r.rotation[3].to_host(), std::cos(0.35), 1e-6);
}

// The services' own collision: the segment query tests the level (flags 2).
TEST(LegWalkerCollisionServices, TheSegmentMeetsTheLevelFloor) {
    BipedLevel b;
    b.level.world->level = test::creature_arena_collision();  // a floor at z 8 over x, y 80..160
    ServicesContext ctx = b.context();
    LegWalkerCollision& c = leg_walker_collision_services();
    const CollisionResult down =
        c.segment(ctx, Ps2Vec{f(100), f(100), f(10), f(1)}, Ps2Vec{f(100), f(100), f(6), f(1)}, kBipedSlot);
    ASSERT_EQ(down.kind, kHitLevel);
    EXPECT_EQ(down.point.z, f(8));
}

// ---- The gait state machine ----------------------------------------------------------

void step(BipedLevel& b, const GaitStep& in) {
    ServicesContext ctx = b.context();
    leg_walker_gait_step(ctx, kBipedSlot, kW, in, b.ground);
}

TEST(LegWalkerStates, WalkingStartsOnTheFourthTickAbove0_0035) {
    BipedLevel b;
    const GaitStep in{0.0f, 5, 0, 0.0035001f, 0.0f, 0.0f};
    std::vector<uint8_t> modes;
    for (int i = 0; i < 5; ++i) {
        step(b, in);
        modes.push_back(mode(b));
    }
    EXPECT_EQ(modes, (std::vector<uint8_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(pvar_read_u16(b.level.table, kBipedSlot, kW + walker::kMoveRequests), 0) << "reset by the start";
    EXPECT_EQ(b.moby().anim.target_sequence, kBipedGaitBase);

    // At exactly 0.0035 with no heading error nothing counts.
    BipedLevel still;
    for (int i = 0; i < 6; ++i) step(still, GaitStep{0.0f, 5, 0, 0.0035f, 0.0f, 0.0f});
    EXPECT_EQ(mode(still), 0);
    EXPECT_EQ(pvar_read_u16(still.level.table, kBipedSlot, kW + walker::kMoveRequests), 0);
    // A heading error above 6 degrees counts without speed.
    BipedLevel turn;
    for (int i = 0; i < 4; ++i) step(turn, GaitStep{0.0f, 5, 0, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(mode(turn), 1);
}

TEST(LegWalkerStates, ASpeedStepOf0_0008NeverRuns) {
    struct Case {
        float a;
        uint8_t after_one, after_four;
    };
    for (const Case c : {Case{0.0008f, 0, 1}, Case{0.00081f, 13, 13}}) {
        BipedLevel b;
        std::vector<uint8_t> modes;
        for (int i = 0; i < 4; ++i) step(b, GaitStep{0.0f, 5, 0, 1.0f, 0.0f, c.a});
        EXPECT_EQ(mode(b), c.after_four) << c.a;
        BipedLevel once;
        step(once, GaitStep{0.0f, 5, 0, 1.0f, 0.0f, c.a});
        EXPECT_EQ(mode(once), c.after_one) << c.a;
    }
}

// A walker in mode `m` whose leg-0 b reference stands at z 1, with a step
// threshold of 0.75 x 0.5 and the ground ahead at 1 + rise (all exact).
BipedLevel ledge(uint8_t m, float rise) {
    BipedLevel b;
    put_byte(b, walker::kMode, m);
    put(b, 16 + 8, 1.0f);
    put(b, walker::kStepHeight, 0.5f);
    b.ground.ground = [rise](float) { return 1.0f + rise; };
    b.moby().anim.current_sequence = 0;  // not the mode's gait: no run check
    return b;
}

TEST(LegWalkerStates, ARiseEqualToTheStepClimbsFromModeTwoOnly) {
    constexpr float t = 0.375f, big = 0.45f;
    struct Case {
        uint8_t from;
        float rise;
        uint8_t to;
    };
    const Case cases[] = {
        {2, t, 4},    {1, t, 1},     {3, t, 4},     {2, 0.0f, 5},  {3, 0.0f, 6},  {1, big, 3},
        {1, -big, 8}, {7, -t, 9},    {8, -t, 9},    {1, -t, 1},    {7, t, 10},    {7, big, 3},
        {5, 0.0f, 1}, {5, big, 2},   {6, big, 3},   {9, 0.0f, 10}, {9, -big, 9},  {9, t, 10},
        {10, 0.0f, 1}, {11, -big, 8}, {4, t, 4},    {4, 0.0f, 5},  {4, -big, 8},  {10, -big, 7},
        {6, -big, 8}, {2, -big, 8},  {8, big, 2},   {11, big, 3},  {5, -big, 7},  {6, 0.0f, 1},
    };
    for (const Case& c : cases) {
        BipedLevel b = ledge(c.from, c.rise);
        step(b, GaitStep{0.0f, 1, 1, 0.01f, 0.0f, 0.0f});
        EXPECT_EQ(mode(b), c.to) << int(c.from) << " rise " << c.rise;
        EXPECT_EQ(rd(b, walker::kAheadHeight), 1.0f + c.rise) << int(c.from);
        const bool marked = (pvar_read_u16(b.level.table, kBipedSlot, kW + walker::kFlags) & 8) != 0;
        const bool marks = c.from <= 6 && c.rise < -t;
        EXPECT_EQ(marked, marks) << int(c.from) << " rise " << c.rise;
    }
}

// The whole ledge table: for every mode 1 to 11, each of the three bands of
// the rise and each newly planted foot (bit 0, probing from reference 1, or
// bit 2, from reference 3), the walker must end as a twin does that is given
// the table's action directly: a gait start with its slot, leg, fractions
// and mode, a bare mode change, the stepped-down mark, or nothing.
TEST(LegWalkerStates, EveryCellOfTheLedgeTable) {
    constexpr float big = 0.45f;
    enum Kind : uint8_t { kNothing, kGo, kGoSettled, kSet };
    struct Act {
        Kind kind = kNothing;
        uint32_t slot = 0, leg = 0;
        uint8_t mode = 0;
        bool mark = false;
    };
    const auto go = [](uint32_t s, uint32_t leg, uint8_t m, bool mark = false) { return Act{kGo, s, leg, m, mark}; };
    const auto settled = [](uint32_t s, uint32_t leg, uint8_t m) { return Act{kGoSettled, s, leg, m, false}; };
    const auto set = [](uint8_t m) { return Act{kSet, 0, 0, m, false}; };
    const Act none{};
    struct Row {
        uint8_t mode;
        // up, level, down; the first for a foot planted on bit 0, the second on bit 2
        std::array<std::array<Act, 2>, 3> acts;
    };
    const Row table[] = {
        {1, {{{go(2, 0, 3), go(1, 1, 2)}, {none, none}, {go(5, 0, 8, true), go(4, 1, 7, true)}}}},
        {2, {{{go(3, 0, 4), go(3, 0, 4)}, {set(5), set(5)}, {go(5, 0, 8, true), go(5, 0, 8, true)}}}},
        {3, {{{go(3, 1, 4), go(3, 1, 4)}, {set(6), set(6)}, {go(4, 1, 7, true), go(4, 1, 7, true)}}}},
        {4, {{{none, none}, {go(1, 0, 5), go(2, 1, 6)}, {go(5, 0, 8, true), go(4, 1, 7, true)}}}},
        {5, {{{set(2), set(2)}, {go(0, 1, 1), go(0, 1, 1)}, {go(4, 1, 7, true), go(4, 1, 7, true)}}}},
        {6, {{{set(3), set(3)}, {go(0, 0, 1), go(0, 0, 1)}, {go(5, 0, 8, true), go(5, 0, 8, true)}}}},
        {7, {{{go(2, 0, 3), go(2, 0, 3)}, {set(10), set(10)}, {go(6, 0, 9), go(6, 0, 9)}}}},
        {8, {{{go(1, 1, 2), go(1, 1, 2)}, {set(11), set(11)}, {go(6, 1, 9), go(6, 1, 9)}}}},
        {9, {{{go(2, 0, 3), go(1, 1, 2)}, {go(4, 0, 10), go(5, 1, 11)}, {none, none}}}},
        {10, {{{go(1, 1, 2), go(1, 1, 2)}, {settled(0, 1, 1), settled(0, 1, 1)}, {set(7), set(7)}}}},
        {11, {{{go(2, 0, 3), go(2, 0, 3)}, {settled(0, 0, 1), settled(0, 0, 1)}, {set(8), set(8)}}}},
    };
    constexpr float kSpeed = 0.01f;
    const float rises[3] = {big, 0.0f, -big};
    const char* bands[3] = {"up", "level", "down"};
    for (const Row& row : table) {
        for (size_t band = 0; band < 3; ++band) {
            for (size_t foot = 0; foot < 2; ++foot) {
                const uint8_t planted = foot == 0 ? 1 : 4;
                auto make = [&] {
                    BipedLevel b = ledge(row.mode, rises[band]);
                    put(b, 48 + 8, 1.0f);  // reference 3 as high as reference 1
                    return b;
                };
                BipedLevel b = make();
                step(b, GaitStep{0.0f, planted, planted, kSpeed, 0.0f, 0.0f});
                BipedLevel twin = make();
                put(twin, walker::kAheadHeight, 1.0f + rises[band]);
                const Act& a = row.acts[band][foot];
                if (a.mark)
                    pvar_write_u16(twin.level.table, kBipedSlot, kW + walker::kFlags,
                                   pvar_read_u16(twin.level.table, kBipedSlot, kW + walker::kFlags) | 8);
                ServicesContext ctx = twin.context();
                if (a.kind == kGo) leg_walker_start_gait(ctx, kBipedSlot, kW, a.slot, a.leg, 0.125f, 0.25f, kSpeed, a.mode);
                if (a.kind == kGoSettled)
                    leg_walker_start_gait(ctx, kBipedSlot, kW, a.slot, a.leg, 0.5f, 1.0f, kSpeed, a.mode);
                if (a.kind == kSet) leg_walker_set_mode(kBipedSlot, kW, twin.level.table, a.mode);
                EXPECT_EQ(b.moby(), twin.moby())
                    << "mode " << int(row.mode) << ", " << bands[band] << ", foot bit " << int(planted);
            }
        }
    }
}

TEST(LegWalkerStates, WithoutANewFootNoLedgeProbe) {
    BipedLevel b = ledge(1, 0.45f);
    step(b, GaitStep{0.0f, 1, 0, 0.01f, 0.0f, 0.0f});
    EXPECT_EQ(mode(b), 1);
    EXPECT_TRUE(b.ground.calls.empty());
}

TEST(LegWalkerStates, ModesTwelveAndFourteenToEighteenLeaveEverything) {
    for (uint8_t m : {12, 14, 15, 16, 17, 18, 21, 40}) {
        BipedLevel b;
        put_byte(b, walker::kMode, m);
        const MobyRecord before = b.moby();
        step(b, GaitStep{0.0f, 1, 1, 1.0f, 2.0f, 0.1f});
        EXPECT_EQ(b.moby(), before) << int(m);
        EXPECT_TRUE(b.ground.calls.empty()) << int(m);
    }
}

TEST(LegWalkerStates, RunningWithBodyBitsKeepsRunningButRaisesTheSpeed) {
    BipedLevel b;
    ServicesContext ctx = b.context();
    const GaitView g0 = leg_walker_gait(ctx, kBipedSlot, kW, 0), g7 = leg_walker_gait(ctx, kBipedSlot, kW, 7);
    const float q = (g7[15] + g0[15]) * 0.35f;
    put_byte(b, walker::kMode, 13);
    put_byte(b, walker::kContacts, 16);
    b.moby().anim.current_sequence = kBipedGaitBase + 7;
    step(b, GaitStep{0.0f, 16, 0, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(mode(b), 13);
    EXPECT_EQ(rd(b, walker::kSpeed), q);
    // Without body bits it slows to walking.
    put_byte(b, walker::kContacts, 1);
    step(b, GaitStep{0.0f, 1, 0, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(mode(b), 1);
}

TEST(LegWalkerStates, LandingEntersRunningOnAPlantedFoot) {
    for (uint8_t m : {19, 20}) {
        BipedLevel b;
        put_byte(b, walker::kMode, m);
        pvar_write_u16(b.level.table, kBipedSlot, kW + walker::kFlags, 2 | 8);
        step(b, GaitStep{0.0f, 4, 4, 0.06f, 0.0f, 0.0f});
        EXPECT_EQ(mode(b), m) << "bit 0 not newly planted";
        step(b, GaitStep{0.0f, 1, 1, 0.06f, 0.0f, 0.0f});
        EXPECT_EQ(mode(b), 13);
        EXPECT_EQ(byte(b, walker::kContacts), 1);
        EXPECT_EQ(pvar_read_u16(b.level.table, kBipedSlot, kW + walker::kFlags), 8);
        EXPECT_EQ(b.moby().anim.target_sequence, kBipedGaitBase + 7);
        ASSERT_EQ(b.ground.calls.size(), 1u) << "the probe ahead";
        EXPECT_EQ(rd(b, walker::kAheadHeight), 1.0f);
    }
}

TEST(LegWalkerStates, TheMoveCounterStartsWalkingFromThreeTo32766) {
    struct Case {
        uint16_t count;
        uint8_t mode;
        uint16_t after;
    };
    const Case cases[] = {{2, 0, 3}, {3, 1, 0}, {32766, 1, 0}, {32767, 0, 32768}, {40000, 0, 40001}};
    for (const Case& c : cases) {
        BipedLevel b;
        pvar_write_u16(b.level.table, kBipedSlot, kW + walker::kMoveRequests, c.count);
        step(b, GaitStep{0.0f, 5, 0, 0.01f, 0.0f, 0.0f});
        EXPECT_EQ(mode(b), c.mode) << c.count;
        EXPECT_EQ(pvar_read_u16(b.level.table, kBipedSlot, kW + walker::kMoveRequests), c.after) << c.count;
    }
}

TEST(LegWalkerStates, ANewFootAClearsTheSteppedDownMarkUpToModeSix) {
    // Level ground ahead, so the ledge check itself marks nothing.
    struct Case {
        uint8_t mode, planted;
        bool cleared;
    };
    const Case cases[] = {
        {1, 1, true}, {1, 4, true}, {1, 5, true}, {1, 2, false}, {1, 8, false},
        {6, 1, true}, {4, 4, true}, {7, 1, false}, {9, 4, false}, {11, 1, false},
    };
    for (const Case& c : cases) {
        BipedLevel b = ledge(c.mode, 0.0f);
        pvar_write_u16(b.level.table, kBipedSlot, kW + walker::kFlags, 8 | 2);
        step(b, GaitStep{0.0f, c.planted, c.planted, 0.01f, 0.0f, 0.0f});
        const uint16_t flags = pvar_read_u16(b.level.table, kBipedSlot, kW + walker::kFlags);
        EXPECT_EQ((flags & 8) == 0, c.cleared) << int(c.mode) << " planted " << int(c.planted);
        EXPECT_EQ(flags & 2, 2) << int(c.mode) << " planted " << int(c.planted);
    }
}

TEST(LegWalkerStates, WalkingRunsAboveTheThresholdOfTheWalkAndRunGaits) {
    // The threshold is (run + walk natural speed) x 0.375 of slots 7 and 0;
    // slot 1 is made ten times faster so that any other slot would show. The
    // run sequence's keys start at frame 2: the start frame counts from the
    // first key.
    const auto make = [] {
        BipedLevel b;
        GaitFields climb = test::biped_gait(1);
        climb.stride = 9.0f;
        b.level.game.gait_table[{static_cast<int16_t>(kBipedClass), static_cast<uint8_t>(kBipedGaitBase + 1)}] =
            gait_record_make(climb);
        for (formats::MobyFrame& fr : b.level.classes->data[kBipedClass].sequences.at(kBipedGaitBase + 7)->frames) {
            const int t = (fr.header[4] | fr.header[5] << 8) + 32;
            fr.header[4] = static_cast<uint8_t>(t);
            fr.header[5] = static_cast<uint8_t>(t >> 8);
        }
        put_byte(b, walker::kMode, 1);
        put_byte(b, walker::kContacts, 0);
        b.moby().anim.current_sequence = b.moby().anim.target_sequence = kBipedGaitBase;
        return b;
    };
    BipedLevel probe = make();
    ServicesContext pctx = probe.context();
    const GaitView g0 = leg_walker_gait(pctx, kBipedSlot, kW, 0), g7 = leg_walker_gait(pctx, kBipedSlot, kW, 7);
    ASSERT_EQ(g7[16], 2.0f);
    ASSERT_EQ(g7[17], 8.0f);
    ASSERT_EQ(moby_anim_frame(pctx, kBipedSlot), 0.0f);
    const float r = (g7[15] + g0[15]) * 0.375f;

    BipedLevel at = make();
    put(at, walker::kSpeed, r);
    step(at, GaitStep{0.0f, 0, 0, r, 0.0f, 0.0f});
    EXPECT_EQ(mode(at), 1) << "the threshold itself walks on";

    const float u = std::nextafter(r, 1.0f);
    BipedLevel b = make();
    put(b, walker::kSpeed, u);
    step(b, GaitStep{0.0f, 0, 0, u, 0.0f, 0.0f});
    EXPECT_EQ(mode(b), 13);
    // At frame 0 the walk's foot-a windows end 4 and 0 frames ahead: (8 + 4) mod 8
    // = 4 is not below (8 + 0) mod 8 = 0, so the target is the run's second end, 0;
    // (8 + (0 - 2)) mod 8 = frame 6, blended over 10 / (u / run speed) = 18 frames.
    BipedLevel twin = make();
    ServicesContext tctx = twin.context();
    moby_play_anim(tctx, kBipedSlot, kBipedGaitBase + 7,
                   static_cast<int32_t>(anim_key_nearest(tctx, kBipedSlot, kBipedGaitBase + 7, 6.0f)), 18);
    creature_release_joints(tctx, kBipedSlot, kW);
    put_byte(twin, walker::kMode, 13);
    put(twin, walker::kSpeed, u);
    EXPECT_EQ(b.moby(), twin.moby());
    EXPECT_EQ(anim_key_nearest(tctx, kBipedSlot, kBipedGaitBase + 7, 6.0f), 4u) << "keys at frames 2..10";
}

// ---- The tick ------------------------------------------------------------------------

DebrisPrimitive primitive(uint8_t kind, uint32_t index) {
    DebrisPrimitive p;
    p.kind = kind;
    p.index = index;
    p.radius = 0.3f;
    return p;
}

TEST(LegWalkerTick, WithoutAUsablePrimitiveTheCounterRisesEachTick) {
    struct Case {
        const char* what;
        bool entry;
        std::vector<DebrisPrimitive> primitives;
        uint64_t count;
    };
    const Case cases[] = {
        {"no entry", false, {}, 3},
        {"empty list", true, {}, 3},
        {"kind 5", true, {primitive(5, 0)}, 3},
        {"only the first counts", true, {primitive(5, 0), primitive(0, 0)}, 3},
        {"kind 4 is usable", true, {primitive(4, 1u | (2u << 16))}, 0},
        {"joint past the count", true, {primitive(2, 7)}, 3},
        {"negative joint", true, {primitive(2, 0xffffffffu)}, 3},
        {"last joint", true, {primitive(2, 6)}, 0},
        {"pair naming none", true, {primitive(4, 0x8000u | (2u << 16))}, 3},
        {"pair past the count", true, {primitive(4, 1u | (9u << 16))}, 3},
        {"a sphere", true, {primitive(0, 0)}, 0},
    };
    for (const Case& c : cases) {
        BipedLevel b;
        std::map<uint16_t, DebrisRecord> table;
        if (c.entry) table[kBipedClass] = DebrisRecord{c.primitives, 7};
        b.level.game.debris_table = std::make_shared<const std::map<uint16_t, DebrisRecord>>(table);
        uint64_t capsules = 0;
        for (int i = 0; i < 3; ++i) b.tick_toward(5.0f, 0.0f);
        for (const auto& call : b.ground.calls) capsules += call.kind == 'c';
        const auto hit = b.level.game.named_counters.find(kLegWalkerNoPrimitive);
        const uint64_t got = hit == b.level.game.named_counters.end() ? 0 : hit->second;
        EXPECT_EQ(got, c.count) << c.what;
        EXPECT_EQ(capsules == 0, c.count != 0) << c.what << ": the probe runs only with a primitive";
    }
    EXPECT_STREQ(kLegWalkerNoPrimitive, "leg walker: no collision primitive 0");
}

TEST(LegWalkerTick, ASlotWithoutNaturalSpeedKeepsTheAnimationAtOne) {
    // Slot 0 plays without a gait record: its natural speed is 0.
    BipedLevel b;
    b.level.game.gait_table.erase({static_cast<int16_t>(kBipedClass), kBipedGaitBase});
    put_byte(b, walker::kMode, 1);
    put(b, walker::kSpeed, 0.05f);
    b.moby().anim.current_sequence = b.moby().anim.target_sequence = kBipedGaitBase;
    ServicesContext ctx = b.context();
    leg_walker_solve(ctx, kBipedSlot, kW, 0.05f, 0.0f, 0.0055555557f, b.ground);
    EXPECT_EQ(b.moby().anim.speed.to_host(), 1.0f);

    // With the record: |v / m|.
    BipedLevel r;
    put_byte(r, walker::kMode, 1);
    put(r, walker::kSpeed, 0.05f);
    r.moby().anim.current_sequence = r.moby().anim.target_sequence = kBipedGaitBase;
    ServicesContext rctx = r.context();
    leg_walker_solve(rctx, kBipedSlot, kW, 0.05f, 0.0f, 0.0055555557f, r.ground);
    EXPECT_EQ(r.moby().anim.speed.to_host(), std::fabs(0.05f / (0.9f / 16.0f)));

    // Standing still with a heading error: the walk gait at 0.0031666667.
    BipedLevel s;
    put_byte(s, walker::kMode, 3);
    s.moby().anim.current_sequence = s.moby().anim.target_sequence = kBipedGaitBase + 2;
    ServicesContext sctx = s.context();
    leg_walker_solve(sctx, kBipedSlot, kW, 0.0f, 1.5f, 0.0055555557f, s.ground);
    EXPECT_EQ(s.moby().anim.speed.to_host(), std::fabs(0.0031666667f / (0.9f / 16.0f)));

    // Standing (mode 0): 1.0.
    BipedLevel z;
    z.moby().anim.speed = f(0.3f);
    ServicesContext zctx = z.context();
    leg_walker_solve(zctx, kBipedSlot, kW, 0.0f, 0.0f, 0.0055555557f, z.ground);
    EXPECT_EQ(z.moby().anim.speed.to_host(), 1.0f);
}

TEST(LegWalkerTick, ATurnEndsExactlyOnTheHeadingAndTheLimitIsOptional) {
    BipedLevel b;
    put(b, walker::kTurnGain, 1.0f);
    put(b, walker::kTurnLimit, 0.0f);
    ServicesContext ctx = b.context();
    leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, 0.01f, 0.0055555557f, b.ground);
    EXPECT_EQ(b.moby().rotation.z.to_host(), 0.01f) << "the rate is clamped to the error";
    // A large error with no limit: the gain's full step.
    BipedLevel c;
    put(c, walker::kTurnGain, 0.5f);
    put(c, walker::kTurnLimit, 0.0f);
    ServicesContext cctx = c.context();
    leg_walker_solve(cctx, kBipedSlot, kW, 0.0f, 2.0f, 0.0055555557f, c.ground);
    EXPECT_EQ(c.moby().rotation.z.to_host(), 0.5f);
    BipedLevel d;
    put(d, walker::kTurnGain, 0.5f);
    put(d, walker::kTurnLimit, 0.05f);
    ServicesContext dctx = d.context();
    leg_walker_solve(dctx, kBipedSlot, kW, 0.0f, 2.0f, 0.0055555557f, d.ground);
    EXPECT_EQ(d.moby().rotation.z.to_host(), 0.05f);
}

TEST(LegWalkerTick, HeightCorrectionsAtTheBoundaries) {
    // Both feet planted: two probes of weight 4 each, H = the sum of the
    // differences / 8. The body's feet stand at its own z.
    struct Case {
        float body, ground;
        float dz;
        float fall;
    };
    const Case cases[] = {
        {0.0f, 0.1f, 0.025f, 0.0f},            // exactly 0.025: applied
        {0.0f, 0.125f, 0.0f, 0.0f},            // above: not applied
        {0.0f, 0.0625f, 0.015625f, 0.0f},      // small: applied
        {0.2f, 0.1f, -0.01f, -0.01f},          // exactly -0.025: falls by the fall velocity
        {0.2f, 0.15f, -0.0125f, 0.0f},         // above -0.025: applied
    };
    for (const Case& c : cases) {
        BipedLevel b(false);  // no wall probe: its round trip of the position would blur the figures
        b.moby().position.z = f(c.body);
        ServicesContext ctx = b.context();
        leg_walker_reset(ctx, kBipedSlot, kW);
        b.ground.ground = [g = c.ground](float) { return g; };
        leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, 0.0f, 0.0055555557f, b.ground);
        EXPECT_EQ(b.moby().position.z.to_host(), c.body + c.dz) << c.body << " " << c.ground;
        EXPECT_EQ(rd(b, walker::kFallVelocity), c.fall) << c.body << " " << c.ground;
    }
    // After a step down only rises apply.
    BipedLevel down(false);
    down.moby().position.z = f(0.2f);
    ServicesContext ctx = down.context();
    leg_walker_reset(ctx, kBipedSlot, kW);
    pvar_write_u16(down.level.table, kBipedSlot, kW + walker::kFlags, 8);
    down.ground.ground = [](float) { return 0.05f; };
    leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, 0.0f, 0.0055555557f, down.ground);
    EXPECT_EQ(down.moby().position.z.to_host(), 0.2f);
    EXPECT_EQ(rd(down, walker::kFallVelocity), 0.0f);
}

TEST(LegWalkerTick, WithoutAFootTheBodyProbesFromHalfAboveDownTo0_01) {
    // The current sequence is no gait's, so the contacts stay the stored 0:
    // one body probe from z + 0.5 to 0.01; a hit above 0 weighs 4.
    struct Case {
        float ground;
        float z, fall;
    };
    const Case cases[] = {
        {0.9f, 0.99f, -0.01f},  // (0.9 - 1) / 4 = -0.025: the body falls by the fall velocity
        {0.95f, 1.0f - 0.0125f, 0.0f},
        {0.015f, 0.99f, -0.01f},  // just above the probe's end: still a hit
        {0.005f, 1.0f, 0.0f},     // below the probe's end: no hit, no correction
    };
    for (const Case& c : cases) {
        BipedLevel b(false);
        put_byte(b, walker::kContacts, 0);
        b.moby().anim.current_sequence = b.moby().anim.target_sequence = 0;
        b.ground.ground = [g = c.ground](float) { return g; };
        ServicesContext ctx = b.context();
        leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, 0.0f, 0.0055555557f, b.ground);
        ASSERT_EQ(b.ground.calls.size(), 1u) << c.ground;
        EXPECT_EQ(b.ground.calls[0],
                  (test::GroundCollision::Call{'s', {0.0f, 0.0f, 1.5f, 0.01f}, 0.0f}))
            << c.ground;
        EXPECT_EQ(b.moby().position.z.to_host(), c.z) << c.ground;
        EXPECT_EQ(rd(b, walker::kFallVelocity), c.fall) << c.ground;
    }
}

TEST(LegWalkerTick, StatusBitsOfThePushAndOfTheSpeed) {
    // The capsule sits at the body's feet: its query point is the moby's own
    // x and y, so bit 1 follows the current speed alone; bit 0 is the push.
    struct Case {
        float speed;
        float ground;  // under a body at z = 1
        uint32_t status;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0},
        {0.05f, 1.0f, 2},
        {0.05f, 1.2f, 3},
        {0.0f, 1.2f, 1},
    };
    for (const Case& c : cases) {
        BipedLevel b;
        b.level.classes->data.erase(kBipedClass);  // frame 0: both feet planted, no foot lock drift
        put(b, walker::kSpeed, c.speed);
        b.ground.ground = [g = c.ground](float) { return g; };
        ServicesContext ctx = b.context();
        EXPECT_EQ(leg_walker_solve(ctx, kBipedSlot, kW, c.speed, 0.0f, 0.0055555557f, b.ground), c.status)
            << c.speed << " " << c.ground;
    }
}


// ---- The walk ---------------------------------------------------------------------

std::vector<uint64_t> walk(int ticks) {
    BipedLevel b;
    std::vector<uint64_t> digests;
    for (int i = 0; i < ticks; ++i) {
        b.tick_toward(14.0f, 1.0f);
        digests.push_back(b.digest());
    }
    return digests;
}

// The walk pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the row).
const test::GoldenDigests kWalkGoldens[] = {
    {"LegWalkerWalk.SixHundredTicks", 600, 0xa5040467f2c9ea57,
     {0x4e0c25f32e5a5043, 0xfaa123c3b86b0b1a, 0xea775d7452bcbbe6, 0x72c4e89db79e461f, 0xf7ea79dfbce42da4,
      0x5b9ce8c14cf21d85, 0xd55a2ff60068a675, 0xbe5c2a9b66dcbedc, 0x986b124422b2014e, 0x086b8361c5f8b8df,
      0x6a470b94a0321808}},
};

TEST(LegWalkerWalk, SixHundredTicksAreTheSameInTwoRuns) {
    const std::vector<uint64_t> first = walk(600);
    EXPECT_EQ(first, walk(600));
    EXPECT_TRUE(test::matches_golden(kWalkGoldens, "LegWalkerWalk.SixHundredTicks", first));
    // The last tick's digest of this fixture: any change of the walker's
    // arithmetic or of its order of operations moves it.
    EXPECT_EQ(first.back(), 0x6a470b94a0321808u);
}

TEST(LegWalkerWalk, TheWalkerClimbsTheStepAndStopsAtItsTarget) {
    BipedLevel b;
    std::vector<uint8_t> modes;  // each mode as it is entered
    for (int i = 0; i < 600; ++i) {
        b.tick_toward(14.0f, 1.0f);
        if (modes.empty() || modes.back() != mode(b)) modes.push_back(mode(b));
    }
    // Standing, walking, the step up on leg 1 into climbing, leaving the
    // climb on leg 0 at the step's far edge, walking on and standing at the
    // target.
    EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1, 2, 4, 6, 1, 0}));
    const float dx = b.moby().position.x.to_host() - 14.0f, dy = b.moby().position.y.to_host() - 1.0f;
    EXPECT_LT(dx * dx + dy * dy, 0.25f);
    EXPECT_FALSE(b.ground.calls.empty());
    EXPECT_EQ(b.level.game.named_counters.count(kLegWalkerNoPrimitive), 0u);
}

// ---- Against a double-precision model -------------------------------------------------

struct TurnModel {
    double heading = 0, rate = 0, pitch = 0, pitch_rate = 0;
    static double wrap(double x) {
        const double pi = 3.1415927;
        if (x >= pi) return x - 2 * pi;
        if (x < -pi) return x + 2 * pi;
        return x;
    }
    void step(double target, double gain, double damping, double limit, double target_pitch) {
        const double err = wrap(target - heading);
        const double s = std::clamp(err / (3.14159265358979 / 20), -1.0, 1.0);
        double r = rate + (gain * s - damping * rate);
        if (limit != 0) r = std::clamp(r, -limit, limit);
        r = std::clamp(r, -std::fabs(err), std::fabs(err));
        rate = r;
        heading = wrap(heading + r);
        const double t = wrap(target_pitch - pitch);
        const double ps = std::clamp(t / (3.14159265358979 / 20), -1.0, 1.0);
        double p = pitch_rate + (ps * 0.005 - pitch_rate * 0.01);
        p = std::clamp(p, -3.14159265358979 / 180, 3.14159265358979 / 180);
        p = std::clamp(p, -std::fabs(t), std::fabs(t));
        pitch_rate = p;
        pitch = wrap(pitch + p);
    }
};

TEST(LegWalkerModel, TurnFollowsAPlainDoubleModel) {
    BipedLevel b;
    b.level.classes->data.erase(kBipedClass);  // frame 0, both feet planted throughout
    TurnModel model;
    const float targets[] = {2.5f, -1.0f, 3.0f, -3.0f};
    for (int i = 0; i < 400; ++i) {
        const float target = targets[(i / 100) % 4];
        ServicesContext ctx = b.context();
        leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, target, 0.0055555557f, b.ground);
        model.step(target, 0.01, 0.2, 0.05, 0.0);
        EXPECT_NEAR(b.moby().rotation.z.to_host(), model.heading, 1e-4) << i;
        EXPECT_NEAR(rd(b, walker::kTurnRate), model.rate, 1e-5) << i;
    }
}

TEST(LegWalkerModel, PitchFollowsTheSlopeAsTheModelDoes) {
    // Ground of normal (-0.3, 0, 1) under the feet, heading 0: the target is
    // the pitch of n x (n x h) = (-1, 0, -0.3).
    BipedLevel b;
    b.level.classes->data.erase(kBipedClass);
    b.ground.normal = {-0.3f, 0.0f, 1.0f};
    const double slope = std::atan2(-0.3, 1.0);
    TurnModel model;
    double target = 0.0;  // the pitch step reads the target of the tick before
    for (int i = 0; i < 300; ++i) {
        ServicesContext ctx = b.context();
        leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, 0.0f, 0.0055555557f, b.ground);
        model.step(0.0, 0.01, 0.2, 0.05, target);
        target = slope;
        EXPECT_NEAR(rd(b, walker::kTargetPitch), slope, 1e-5) << i;
        EXPECT_NEAR(b.moby().rotation.y.to_host(), model.pitch, 1e-4) << i;
    }
    EXPECT_NEAR(b.moby().rotation.y.to_host(), slope, 1e-3) << "settled on the slope";
}

TEST(LegWalkerModel, TargetPitchFromTheGroundNormalAndTheHeading) {
    // The target pitch is that of n x (n x h), h the heading's horizontal
    // unit vector: a plain double model of the two cross products.
    struct Case {
        std::array<float, 3> n;
        float heading;
    };
    const Case cases[] = {
        {{-0.3f, 0.0f, 1.0f}, 0.0f}, {{0.0f, 0.3f, 1.0f}, 0.0f},   {{0.0f, 0.3f, 1.0f}, 1.5707964f},
        {{0.2f, -0.1f, 1.0f}, 1.0f}, {{-0.25f, 0.2f, 0.9f}, -2.0f}, {{0.1f, 0.1f, 1.0f}, 3.0f},
    };
    for (const Case& c : cases) {
        BipedLevel b;
        b.level.classes->data.erase(kBipedClass);
        b.moby().rotation.z = f(c.heading);
        b.face_rows();
        b.ground.normal = c.n;
        ServicesContext ctx = b.context();
        leg_walker_solve(ctx, kBipedSlot, kW, 0.0f, c.heading, 0.0055555557f, b.ground);
        const double psi = b.moby().rotation.z.to_host();
        const double n[3] = {c.n[0], c.n[1], c.n[2]}, h[3] = {std::cos(psi), std::sin(psi), 0.0};
        const auto cross = [](const double* a, const double* v, double* out) {
            out[0] = a[1] * v[2] - a[2] * v[1];
            out[1] = a[2] * v[0] - a[0] * v[2];
            out[2] = a[0] * v[1] - a[1] * v[0];
        };
        double c1[3], c2[3];
        cross(n, h, c1);
        cross(n, c1, c2);
        const double want = std::atan2(c2[2], std::sqrt(c2[0] * c2[0] + c2[1] * c2[1]));
        EXPECT_NEAR(rd(b, walker::kTargetPitch), want, 2e-5) << c.n[0] << " " << c.n[1] << " " << c.heading;
    }
}

}  // namespace
}  // namespace qz::game
