/*
 * Checks the trigger frame code that moves poses with a moby: building rotations from angles and
 * back, carrying a world pose along, converting poses between local and world space, reading the
 * frame out of a moby's pvar bytes, and placing mobys listed in an attached table. The geometric
 * tests build a TriggerFrame directly, while the record and table tests write raw bytes into pvars
 * and let the code under test decode them. Rotations use row vectors throughout, so row i of a
 * matrix is local axis i expressed in world space.
 */
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
constexpr float kTriggerPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;

// Stores the word least significant byte first, whatever the host's byte order. The at() call
// throws when the block is too small, so a test must size its pvars before writing.
void put_word(std::vector<uint8_t>& b, size_t at, uint32_t w) {
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(w >> (8 * i));
}
void put_f32(std::vector<uint8_t>& b, size_t at, float v) { put_word(b, at, std::bit_cast<uint32_t>(v)); }

// The closed form of E(x, y, z) = Rx(x) Ry(y) Rz(z) for row vectors.
Mat3d closed_form_euler(double x, double y, double z) {
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                 sz = std::sin(z);
    // Each row is the image of one local axis. With only z = pi/2 the first row becomes (0, 1, 0),
    // which is local x pointing along world y.
    return {{{cz * cy, sz * cy, -sy},
             {cz * sx * sy - sz * cx, cz * cx + sz * sx * sy, sx * cy},
             {cz * cx * sy + sz * sx, sz * cx * sy - cz * sx, cx * cy}}};
}

// Builds a frame turned about z only and leaves turn and extra at their defaults, so a test that
// needs a turn sets it afterwards. The axes are computed in double and then narrowed to float.
TriggerFrame frame_at(Vec3f origin, float heading, Vec3f shift, uint32_t flags, uint8_t limit) {
    TriggerFrame f;
    f.origin = origin;
    f.shift = shift;
    f.trigger_flags = flags;
    f.limit = limit;
    const Mat3d e = euler_rotation_f64({0.0f, 0.0f, heading});
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) f.axes[i][j] = static_cast<float>(e[i][j]);
    return f;
}

void expect_near3(const Vec3f& got, const Vec3f& want, float tolerance, const char* what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " lane " << i;
}

TEST(EulerRotation, RowsAreTheLocalAxesAndMatchTheClosedForm) {
    // Heading pi/2 turns local x onto world y; a turn about x tilts local y up.
    const Mat3d heading = euler_rotation_f64({0.0f, 0.0f, kHalfPi});
    // The float kHalfPi misses the true pi/2 by about 4.4e-8, and the cosine shows that error
    // directly, hence 1e-7 here. The sine near its peak changes only with the square of the error,
    // so 1e-12 holds for the entries of size 1.
    EXPECT_NEAR(heading[0][0], 0.0, 1e-7);
    EXPECT_NEAR(heading[0][1], 1.0, 1e-12);
    EXPECT_NEAR(heading[1][0], -1.0, 1e-12);
    const Mat3d roll = euler_rotation_f64({kHalfPi, 0.0f, 0.0f});
    EXPECT_NEAR(roll[1][2], 1.0, 1e-12);
    // The fixed seed makes a failing index repeatable from run to run with the same standard
    // library.
    std::mt19937 rng(7229);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    for (int i = 0; i < 500; ++i) {
        const Vec3f a{angle(rng), angle(rng), angle(rng)};
        const Mat3d got = euler_rotation_f64(a);
        const Mat3d want = closed_form_euler(a[0], a[1], a[2]);
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(got[r][c], want[r][c], 1e-15) << i << " " << r << c;
    }
}

TEST(EulerRotation, MatrixToEulerGivesTheAnglesBack) {
    std::mt19937 rng(1229);
    std::uniform_real_distribution<float> wide(-3.14f, 3.14f);
    // The middle angle stays short of pi/2. At pi/2 its cosine is 0, the entries that separate the
    // x and z angles vanish, and many angle pairs give the same matrix.
    std::uniform_real_distribution<float> tilt(-1.55f, 1.55f);
    for (int i = 0; i < 2000; ++i) {
        const Vec3f a{wide(rng), tilt(rng), wide(rng)};
        const Mat3d e = euler_rotation_f64(a);
        // Two rows are enough input: in a rotation matrix the third row is the cross product of
        // the first two.
        const Vec3f back = matrix_to_euler_f64({e[0][0], e[0][1], e[0][2], e[1][0], e[1][1], e[1][2]});
        for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(back[k], a[k], 2e-6f) << i << " lane " << k;
    }
}

TEST(TriggerFrameCarry, AZeroTurnOnlyShiftsAndKeepsTheAnglesBitForBit) {
    // Angles outside (-pi, pi]: any trip through the matrix would wrap them.
    const Pose pose{{1, 2, 3}, {4.0f, 0.1f, -3.5f}};
    // Negative zero has different bits but compares equal to zero, so both turns must take the
    // path that leaves the angles alone.
    for (const Vec3f turn : {Vec3f{0, 0, 0}, Vec3f{-0.0f, 0.0f, -0.0f}}) {
        TriggerFrame fr = frame_at({10, 0, 0}, 0.3f, {0.5f, -1.0f, 2.0f}, 0, 0);
        fr.turn = turn;
        const Pose out = trigger_frame_carry(fr, pose);
        // The origin and heading of the moby play no part: (1, 2, 3) + (0.5, -1, 2) = (1.5, 1, 5).
        // These values are exact in float, so no tolerance is needed.
        EXPECT_EQ(out.position, (Vec3f{1.5f, 1.0f, 5.0f}));
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<uint32_t>(out.angles[k]), std::bit_cast<uint32_t>(pose.angles[k]));
    }
    TriggerFrame nan_turn = frame_at({0, 0, 0}, 0.0f, {0, 0, 0}, 0, 0);
    nan_turn.turn = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    // The check passes for a NaN result as well as for a wrapped angle, since both differ from
    // 4.0. Only an untouched angle fails it.
    EXPECT_NE(trigger_frame_carry(nan_turn, pose).angles[0], 4.0f);  // a NaN is not a zero turn
}

TEST(TriggerFrameCarry, ATurnSwingsThePoseAboutTheMoby) {
    TriggerFrame fr = frame_at({10, 0, 0}, 0.0f, {0, 0, 1}, 0, 0);
    fr.turn = {0.0f, 0.0f, kHalfPi};
    // The pose lies (2, 0, 0) from the moby. The quarter turn makes that (0, 2, 0), and adding the
    // origin and then the shift (0, 0, 1) gives (10, 2, 1). The heading simply gains pi/2.
    const Pose out = trigger_frame_carry(fr, Pose{{12, 0, 0}, {0.0f, 0.0f, 0.25f}});
    expect_near3(out.position, {10, 2, 1}, 1e-6f, "position");
    expect_near3(out.angles, {0.0f, 0.0f, 0.25f + kHalfPi}, 1e-6f, "angles");
}

TEST(TriggerFrameToWorld, SelectorsFlagsAndTheShiftCut) {
    struct Case {
        const char* what;
        Vec3f shift;
        uint32_t flags;
        uint8_t selector;
        Vec3f world;       // of the local point (1, 0, 0) on a moby at (5, 5, 0) with heading pi/2
        bool rewritten;    // the caller's local pose changed
    };
    // Without a shift, local (1, 0, 0) turns to (0, 1, 0) and lands on (5, 6, 0). The limit is 4
    // in each case, so selector 2 adds a shift of at most length 1: (0, 3, 4) has length 5 and
    // shrinks to (0, 0.6, 0.8).
    const Case cases[] = {
        {"selector 0: no shift", {3, 0, 0}, 0, 0, {5, 6, 0}, false},
        {"selector below the limit: the shift cut to length 1", {3, 0, 0}, 0, 2, {6, 6, 0}, false},
        {"a short shift is added whole", {0, 0, 0.5f}, 0, 2, {5, 6, 0.5f}, false},
        {"a shift along y and z cut to length 1", {0, 3, 4}, 0, 2, {5, 6.6f, 0.8f}, false},
        {"selector at the limit: no shift", {3, 0, 0}, 0, 4, {5, 6, 0}, false},
        {"flag 0x4 with selector 0: the whole shift, the pose follows", {3, 0, 0}, 0x4, 0, {8, 6, 0}, true},
        {"flag 0x2 alone does nothing", {3, 0, 0}, 0x2, 0, {5, 6, 0}, false},
    };
    for (const Case& c : cases) {
        const TriggerFrame fr = frame_at({5, 5, 0}, kHalfPi, c.shift, c.flags, 4);
        Pose local{{1, 0, 0}, {0.0f, 0.0f, 0.5f}};
        // The conversion takes the local pose by reference and may rewrite it, so the comparison
        // needs a copy made before the call.
        const Pose before = local;
        const Pose world = trigger_frame_to_world(fr, c.selector, local);
        expect_near3(world.position, c.world, 1e-5f, c.what);
        EXPECT_NEAR(world.angles[2], 0.5f + kHalfPi, 1e-6f) << c.what;
        EXPECT_EQ(local != before, c.rewritten) << c.what;
        // The rewritten pose reaches the same world point with no shift: 1 along world y and -3
        // along the moby's y axis, which is world -x, give (5 + 3, 5 + 1, 0) = (8, 6, 0).
        if (c.rewritten) {
            // The shift (3, 0, 0) in the moby's axes (x along world y): local (1, -3, 0).
            expect_near3(local.position, {1, -3, 0}, 1e-5f, c.what);
            EXPECT_NEAR(local.angles[2], 0.5f, 1e-6f) << c.what;
        }
    }
}

TEST(TriggerFrameToLocal, UndoesToWorldOnRandomFrames) {
    std::mt19937 rng(3086);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    // Staying within 1.4 keeps the tilt away from pi/2, where the angles could not be recovered
    // uniquely.
    std::uniform_real_distribution<float> ang(-1.4f, 1.4f);
    for (int i = 0; i < 300; ++i) {
        TriggerFrame fr;
        fr.origin = {pos(rng), pos(rng), pos(rng)};
        const Mat3d e = euler_rotation_f64({ang(rng), ang(rng), ang(rng)});
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) fr.axes[r][c] = static_cast<float>(e[r][c]);
        Pose local{{pos(rng), pos(rng), pos(rng)}, {ang(rng), ang(rng), ang(rng)}};
        const Pose start = local;
        const Pose world = trigger_frame_to_world(fr, 0, local);
        const Pose back = trigger_frame_to_local(fr, world);
        expect_near3(back.position, start.position, 1e-3f, "position");
        expect_near3(back.angles, start.angles, 1e-4f, "angles");
        // The helper uses EXPECT, which does not stop the test, so this return prevents one fault
        // from being reported for hundreds of frames.
        if (HasFailure()) return;
    }
}

TEST(TriggerFrameRecords, PresenceRules) {
    struct Case {
        const char* what;
        uint16_t flags;
        size_t block;
        int32_t target_offset;   // at pvar 0
        int32_t trigger_offset;  // at pvar 8
        bool target;
        bool trigger;
    };
    // The boundary rows fix the record sizes. A trigger record at 32 fits in 96 bytes but not in
    // 95, so it takes 64 bytes; a target record fits in 96 bytes at 64 but not at 65, so it takes
    // 32.
    const Case cases[] = {
        {"both records", 0x20, 128, 0, 32, true, true},
        {"no flag 0x20", 0x00, 128, 0, 32, false, false},
        {"trigger offset 0 is none, target offset 0 is fine", 0x20, 128, 0, 0, true, false},
        {"negative offsets", 0x20, 128, -4, -4, false, false},
        {"trigger record past the block", 0x20, 95, 0, 32, true, false},
        {"trigger record exactly in the block", 0x20, 96, 0, 32, true, true},
        {"target record past the block", 0x20, 96, 65, 32, false, true},
        {"target record exactly in the block", 0x20, 96, 64, 32, true, true},
        {"block of 4 bytes: the target word only", 0x20, 4, 0, 0, false, false},
    };
    test::CreatureLevel l(1);
    for (const Case& c : cases) {
        MobyRecord& m = l.moby(1);
        m.flags = c.flags;
        // Both offset words need 12 bytes to be written, so the block starts at least that long
        // and is cut to the size of the case afterwards.
        m.pvars.assign(std::max<size_t>(c.block, 12), 0);
        put_word(m.pvars, 0, uint32_t(c.target_offset));
        put_word(m.pvars, 8, uint32_t(c.trigger_offset));
        m.pvars.resize(c.block);
        const auto [present, offset] = moby_has_target_record(m);
        EXPECT_EQ(present, c.target) << c.what;
        if (c.target) {
            EXPECT_EQ(offset, c.target_offset) << c.what;
        }
        EXPECT_EQ(moby_has_trigger_record(m), c.trigger) << c.what;
        EXPECT_EQ(moby_trigger_frame(m).has_value(), c.trigger) << c.what;
    }
    // A block of the target word alone gives back the offset it reads.
    MobyRecord& word_only = l.moby(1);
    word_only.flags = 0x20;
    word_only.pvars = {8, 0, 0, 0};
    // The offset is returned even when the record is absent, so callers must test the flag before
    // using it.
    EXPECT_EQ(moby_has_target_record(word_only), (std::pair<bool, int32_t>{false, 8}));
}

TEST(TriggerFrameRecords, TheFrameTakesTheRecordAndTheMoby) {
    test::CreatureLevel l(1);
    MobyRecord& m = l.moby(1);
    m.flags = 0x20;
    m.pvars.assign(128, 0);
    put_word(m.pvars, 8, 40);
    const float words[16] = {0.1f, 0.2f, 0.3f, 99.0f, 1.5f, -2.5f, 3.5f, 7.25f,
                             9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 0.0f};
    // Word 15 holds integer flag bits, so the loop stops before it and put_word stores it at byte
    // 60. Words 3 and 8 to 14 carry values that no check expects in the frame.
    for (size_t i = 0; i < 15; ++i) put_f32(m.pvars, 40 + 4 * i, words[i]);
    put_word(m.pvars, 40 + 60, 0x106);
    m.position = {f(1), f(2), f(3), f(4)};
    // Each element equals its index, so the axis checks show that axis r starts at element 4 * r
    // and that the fourth element of each row is dropped.
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = f(float(i));
    m.priority = 9;
    const std::optional<TriggerFrame> fr = moby_trigger_frame(m);
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->turn, (Vec3f{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(fr->shift, (Vec3f{1.5f, -2.5f, 3.5f}));
    EXPECT_EQ(fr->extra, 7.25f);
    EXPECT_EQ(fr->trigger_flags, 0x106u);
    EXPECT_EQ(fr->origin, (Vec3f{1, 2, 3}));
    EXPECT_EQ(fr->axes[0], (Vec3f{0, 1, 2}));
    EXPECT_EQ(fr->axes[1], (Vec3f{4, 5, 6}));
    EXPECT_EQ(fr->axes[2], (Vec3f{8, 9, 10}));
    EXPECT_EQ(fr->limit, 9);
}

// An entry of the attached table: position, fourth word, angles, slot.
void put_entry(std::vector<uint8_t>& b, size_t at, Vec3f p, float w, Vec3f a, int32_t slot) {
    for (size_t i = 0; i < 3; ++i) put_f32(b, at + 4 * i, p[i]);
    put_f32(b, at + 12, w);
    for (size_t i = 0; i < 3; ++i) put_f32(b, at + 16 + 4 * i, a[i]);
    // Entries are 48 bytes apart, though only bytes 0 to 27 and 32 to 35 are written here. The
    // cast keeps the bit pattern of a negative slot.
    put_word(b, at + 32, uint32_t(slot));
}

TEST(PlaceAttached, EntriesPlaceTheirMobysUntilTheBlockEnds) {
    test::CreatureLevel l(4);
    ServicesContext ctx = l.ctx();
    MobyRecord& carrier = l.moby(1);
    carrier.position = {f(10), f(20), f(30), f(0.5f)};
    carrier.rotation = {f(0), f(0), f(kTriggerPi), f(0)};
    carrier.pvars.assign(16 + 2 * 48 + 20, 0);  // two whole entries and a part of a third
    put_entry(carrier.pvars, 16, {1, 0, 2}, 0.25f, {0, 0, kHalfPi}, 2);
    put_entry(carrier.pvars, 64, {0, 3, 0}, 0.0f, {0.2f, 0, 0}, 3);
    // The third entry is cut short by the block's end: its first 20 bytes name
    // a position only; its slot word would lie past the block.
    for (size_t i = 0; i < 3; ++i) put_f32(carrier.pvars, 112 + 4 * i, 5.0f);
    const MobyRecord untouched = l.moby(4);
    // The count of 3 is more than the block holds. The third entry starts at 112 and the block
    // ends at 132, before the slot word at 144, so the entry must be dropped without touching any
    // moby.
    moby_place_attached(ctx, 1, 16, 3);
    const MobyRecord& a = l.moby(2);
    // Turned by pi about z: local x points along world -x.
    EXPECT_NEAR(a.position.x.to_host(), 9.0f, 1e-5f);
    EXPECT_NEAR(a.position.y.to_host(), 20.0f, 1e-5f);
    EXPECT_NEAR(a.position.z.to_host(), 32.0f, 1e-5f);
    // The fourth words add up, 0.5 + 0.25, and the sum is exact in float.
    EXPECT_EQ(a.position.w.to_host(), 0.75f);
    // pi/2 on a carrier turned by pi comes out wrapped at -pi/2.
    EXPECT_NEAR(a.rotation.z.to_host(), -kHalfPi, 1e-6f);
    EXPECT_NEAR(a.rotation.x.to_host(), 0.0f, 1e-6f);
    // The grid refresh rebuilt its matrix: row 0 along the new heading.
    EXPECT_NEAR(a.matrix[0].to_host(), 0.0f, 1e-5f);
    EXPECT_NEAR(a.matrix[1].to_host(), -1.0f, 1e-5f);
    const MobyRecord& b = l.moby(3);
    EXPECT_NEAR(b.position.x.to_host(), 10.0f, 1e-5f);
    // Half a turn sends local y to world -y, so 20 - 3 = 17.
    EXPECT_NEAR(b.position.y.to_host(), 17.0f, 1e-5f);
    EXPECT_NEAR(b.rotation.x.to_host(), 0.2f, 1e-6f);
    // Headings pi and -pi are the same direction and rounding may yield either, so only the size
    // is compared.
    EXPECT_NEAR(std::fabs(b.rotation.z.to_host()), kTriggerPi, 1e-6f);
    EXPECT_EQ(l.moby(4), untouched);
}

TEST(PlaceAttached, NegativeAndOutOfRangeSlotsAreSkipped) {
    test::CreatureLevel l(2);
    ServicesContext ctx = l.ctx();
    MobyRecord& carrier = l.moby(1);
    carrier.pvars.assign(3 * 48, 0);
    put_entry(carrier.pvars, 0, {1, 1, 1}, 0, {0, 0, 0}, -1);
    // The table size is the first index past the last moby. The valid entry after the two bad ones
    // shows that a bad slot is passed over and does not end the walk.
    put_entry(carrier.pvars, 48, {1, 1, 1}, 0, {0, 0, 0}, int32_t(l.table().size()));
    put_entry(carrier.pvars, 96, {4, 0, 0}, 0, {0, 0, 0}, 2);
    moby_place_attached(ctx, 1, 0, 3);
    EXPECT_NEAR(l.moby(2).position.x.to_host(), carrier.position.x.to_host() + 4.0f, 1e-5f);
    const MobyArray before = l.table();
    moby_place_attached(ctx, 1, 0, 0);
    EXPECT_EQ(l.table(), before);
    // A carrier index out of range stops the program, unlike a bad slot inside an entry. The death
    // check runs in a child process, so this table stays as it was.
    EXPECT_DEATH(moby_place_attached(ctx, l.table().size(), 0, 1), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
