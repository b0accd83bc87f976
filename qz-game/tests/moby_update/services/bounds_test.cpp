// The moby bounds update: rows from the rotation or as stored, the sphere of
// the applied sequence cached in the fourth matrix row, the blend between two
// spheres, the position scaled by the exponent rule, and the change counter.
#include "qz-game/src/moby_update/services/bounds.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// Every test here drives moby_update_bounds on one record at scale one, with classes from a fake
// provider. Tests pass nullptr instead of cls() to leave the sphere out of the result.
struct BoundsFixture : ::testing::Test {
    test::FakeClassProvider classes;
    MobyRecord m;
    void SetUp() override {
        test::add_test_classes(classes);  // 100: spheres (512, -256, 128, 2048) and (0, 0, 1024, 4096)
        // BlendsTowardTheTargetSphere calls SetUp again for each case, so the record has to be
        // rebuilt here, or the change counter and bounds of one case would leak into the next.
        m = MobyRecord{};
        m.state = 0;
        m.scale = ps2::kOne;
    }
    const formats::MobyBindPose* cls(uint16_t id) { return classes.class_data(id); }
    // The matrix is a flat array of sixteen words, four to a row. Row 3 holds the cached sphere,
    // its centre in words 12 to 14 and its radius in word 15.
    Ps2Vec row(size_t r) const { return {m.matrix[4 * r], m.matrix[4 * r + 1], m.matrix[4 * r + 2], m.matrix[4 * r + 3]}; }
};

TEST_F(BoundsFixture, ZeroSpherePositionTimes1024) {
    m.position = v4(1, 2, 3, 1);
    moby_update_bounds(m, nullptr);
    // Without class data and with no blend pending, the sphere counts as all zeros, so the bounds
    // are the position times 1024 with radius 0.
    EXPECT_EQ(m.bounds, v4(1024, 2048, 3072, 0));
    EXPECT_EQ(m.change_counter, 1);
}

TEST_F(BoundsFixture, TheAppliedSequencesSphereIsFetchedOnceAndScaled) {
    m.position = v4(10, 0, 0, 1);
    m.scale = f(2.0f);
    moby_update_bounds(m, cls(100));
    EXPECT_EQ(m.applied_sequence, 0);
    EXPECT_EQ(row(3), v4(512, -256, 128, 2048));
    // The sphere is doubled by the scale of 2, and the position is then added at 1024 per unit:
    // 512 * 2 + 10 * 1024 on x. The cached row above stays unscaled.
    EXPECT_EQ(m.bounds, v4(1024 + 10240, -512, 256, 4096));
    // Reused from the fourth row, not fetched again.
    m.matrix[15] = f(100.0f);
    // The planted radius of 100 comes out as 200. A second fetch would have restored 2048 and
    // given 4096.
    moby_update_bounds(m, cls(100));
    EXPECT_EQ(m.bounds.w, f(200.0f));
    // A new sequence in both bytes is fetched.
    m.anim.current_sequence = m.anim.target_sequence = 1;
    moby_update_bounds(m, cls(100));
    EXPECT_EQ(m.applied_sequence, 1);
    EXPECT_EQ(m.bounds.w, f(8192.0f));
    // A sequence the class lacks keeps the cached row (and marks it applied).
    m.anim.current_sequence = m.anim.target_sequence = 1;
    moby_update_bounds(m, cls(102));
    EXPECT_EQ(m.bounds.w, f(8192.0f));
    // Four updates make four steps; reusing the cached sphere advances the counter just as a fetch
    // does.
    EXPECT_EQ(m.change_counter, 4);
}

// Differing current and target bytes select the blend, which works out as from + (to - from) *
// phase: 2048 + 2048 * 0.5 = 3072, and on the way back 4096 - 2048 * 0.25 = 3584.
TEST_F(BoundsFixture, BlendsTowardTheTargetSphere) {
    struct Case {
        const char* name;
        uint8_t a, b;
        uint16_t class_id;
        float phase;
        bool computed;
        float radius;
    };
    const Case cases[] = {
        {"halfway from 2048 to 4096", 0, 1, 100, 0.5f, true, 3072.0f},
        {"a quarter of the way back", 1, 0, 100, 0.25f, true, 3584.0f},
        {"from a pose snapshot: the target sphere alone", 255, 1, 100, 0.5f, true, 4096.0f},
        {"toward a sequence the class lacks: unchanged", 0, 1, 102, 0.5f, false, 0.0f},
        {"from a missing sequence: the target's sphere", 1, 0, 102, 0.5f, true, 1024.0f},
        {"without class data: unchanged", 0, 1, 0, 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        // Nines are a value no case computes, so they show whether the bounds were written at all.
        // With the scale at one, a computed w is the blended radius itself.
        m.bounds = v4(9, 9, 9, 9);
        m.anim.current_sequence = c.a;
        m.anim.target_sequence = c.b;
        m.anim.phase = f(c.phase);
        // Class id 0 stands for no class data. Here that leaves the old bounds, whereas without a
        // pending blend a null class still gives bounds from the position.
        moby_update_bounds(m, c.class_id == 0 ? nullptr : cls(c.class_id));
        if (c.computed) {
            EXPECT_EQ(m.bounds.w, f(c.radius)) << c.name;
        } else {
            EXPECT_EQ(m.bounds, v4(9, 9, 9, 9)) << c.name;
        }
        EXPECT_EQ(m.change_counter, 1) << c.name << ": the counter advances either way";
        EXPECT_EQ(m.applied_sequence, 255) << c.name << ": a blended sphere is not cached";
    }
}

TEST_F(BoundsFixture, RowsFromTheRotationOrAsStored) {
    m.rotation = {ps2::kZero, ps2::kZero, ps2::kHalfPi, ps2::kZero};
    // A stale word in the first row, which the rebuild from the rotation must overwrite.
    m.matrix[0] = f(7.0f);
    moby_update_bounds(m, nullptr);
    const Ps2Mat34 euler = formats::euler_to_matrix(ps2::kZero, ps2::kZero, ps2::kHalfPi);
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(row(r), euler[r]) << r;

    m.flags = moby_flag::kStoredMatrix;
    for (size_t i = 0; i < 12; ++i) m.matrix[i] = f(float(i + 1));
    moby_update_bounds(m, nullptr);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(m.matrix[i], f(float(i + 1))) << i;

    m.flags = moby_flag::kStoredMatrix | moby_flag::kMirrorMiddleRow;
    moby_update_bounds(m, nullptr);
    // The mirror negates the x, y and z words of row 1 in the record itself and leaves its fourth
    // word, so (5, 6, 7, 8) becomes (-5, -6, -7, 8).
    EXPECT_EQ(row(1), v4(-5, -6, -7, 8));
    EXPECT_EQ(row(0), v4(1, 2, 3, 4));
}

// One moby through a run of rotations: every update's rows are those of the
// rotation it sees, whether a word changed, came back, changed only in the
// sign of a zero, or the stored matrix and the mirror came between.
TEST_F(BoundsFixture, TheRowsFollowEveryChangeOfTheRotation) {
    struct Step {
        const char* what;
        Ps2Vec rotation;
        uint16_t flags;
    };
    // The two zeros differ only in the sign bit, and one step in the bits of c gives the
    // neighbouring float, so a rebuild that missed tiny changes would be caught.
    const Ps2Float a = f(0.5f), b = f(-1.25f), c = ps2::kHalfPi, minus_zero = Ps2Float::from_bits(0x80000000u);
    const Step steps[] = {
        {"first", {a, b, c, ps2::kZero}, 0},
        {"unchanged", {a, b, c, ps2::kZero}, 0},
        {"x changed", {b, b, c, ps2::kZero}, 0},
        {"x back", {a, b, c, ps2::kZero}, 0},
        {"z one word up", {a, b, Ps2Float::from_bits(c.bits + 1), ps2::kZero}, 0},
        {"y now zero", {a, ps2::kZero, c, ps2::kZero}, 0},
        {"y the negative zero", {a, minus_zero, c, ps2::kZero}, 0},
        {"mirrored", {a, minus_zero, c, ps2::kZero}, moby_flag::kMirrorMiddleRow},
        {"stored rows between", {c, c, c, ps2::kZero}, moby_flag::kStoredMatrix},
        {"after the stored rows", {c, c, c, ps2::kZero}, 0},
        {"w alone changed", {c, c, c, ps2::kOne}, 0},
    };
    // The record is deliberately not reset between steps: whatever an update remembers of the last
    // rotation has to stay right for the next one.
    for (const Step& s : steps) {
        m.rotation = s.rotation;
        m.flags = s.flags;
        // Known numbers go into the rows before each update. If the update skipped writing them
        // because the rotation looked unchanged, 1 to 12 would still be there.
        for (size_t i = 0; i < 12; ++i) m.matrix[i] = f(float(i + 1));
        moby_update_bounds(m, nullptr);
        Ps2Mat34 want{Ps2Vec{f(1), f(2), f(3), f(4)}, Ps2Vec{f(5), f(6), f(7), f(8)},
                      Ps2Vec{f(9), f(10), f(11), f(12)}};
        if ((s.flags & moby_flag::kStoredMatrix) == 0)
            want = formats::euler_to_matrix(s.rotation.x, s.rotation.y, s.rotation.z);
        // Subtracting from zero keeps a positive zero positive, where flipping the sign bit would
        // make it negative. The fourth word is not touched.
        if (s.flags & moby_flag::kMirrorMiddleRow)
            for (int i = 0; i < 3; ++i) want[1][i] = ps2::kZero - want[1][i];
        for (size_t r = 0; r < 3; ++r) EXPECT_EQ(row(r), want[r]) << s.what << ", row " << r;
    }
}

TEST_F(BoundsFixture, TheCentreIsRotatedByTheRows) {
    // Rows (0, 1, 0), (-1, 0, 0), (0, 0, 1): the sphere centre (512, -256, 128) goes to (256, 512, 128).
    m.flags = moby_flag::kStoredMatrix;
    m.matrix = {ps2::kZero, ps2::kOne, ps2::kZero, ps2::kZero, f(-1.0f), ps2::kZero, ps2::kZero, ps2::kZero,
                ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero, ps2::kZero, ps2::kZero, ps2::kZero, ps2::kZero};
    m.position = v4(1, 1, 1, 1);
    moby_update_bounds(m, cls(100));
    // The centre is the sum 512 * row 0 - 256 * row 1 + 128 * row 2. Each position lane then adds
    // 1024, and the radius is not rotated.
    EXPECT_EQ(m.bounds, v4(256 + 1024, 512 + 1024, 128 + 1024, 2048));
}

// Multiplying by 1024 adds 10 to the exponent field: 0x3f800000 becomes 0x44800000. A zero
// exponent gives zero. Field 246 would reach 256 and saturates to the largest magnitude with its
// sign kept, while 245 reaches 255, still an ordinary number here.
TEST_F(BoundsFixture, ThePositionScaleFollowsTheExponentRule) {
    struct Case {
        uint32_t x;
        uint32_t bounds_x;
    };
    // The scaled position is added to the rotated zero centre (+0), so a
    // negative zero comes out positive.
    for (const Case c : {Case{0x3f800000, 0x44800000}, Case{0x00000001, 0x00000000}, Case{0x80000005, 0x00000000},
                         Case{0x7b000000, 0x7fffffff}, Case{0xfb123456, 0xffffffff}, Case{0x7a800000, 0x7f800000}}) {
        m.position = {Ps2Float{c.x}, ps2::kZero, ps2::kZero, ps2::kOne};
        moby_update_bounds(m, nullptr);
        EXPECT_EQ(m.bounds.x.bits, c.bounds_x) << std::hex << c.x;
    }
}

TEST_F(BoundsFixture, ADormantMobyKeepsEverything) {
    // State 128 makes the update return with nothing written, the change counter included. The
    // rotation and position below would alter the rows and bounds of a live moby.
    m.state = 128;
    m.rotation = {ps2::kOne, ps2::kOne, ps2::kOne, ps2::kZero};
    m.position = v4(5, 5, 5, 1);
    const MobyRecord before = m;
    moby_update_bounds(m, cls(100));
    EXPECT_EQ(m, before);
}

// The counter has sixteen bits and goes from 0xffff to 0, so a reader can only compare it for a
// difference, not for order.
TEST_F(BoundsFixture, TheChangeCounterWraps) {
    m.change_counter = 0xffff;
    moby_update_bounds(m, nullptr);
    EXPECT_EQ(m.change_counter, 0);
}

}  // namespace
}  // namespace qz::game
