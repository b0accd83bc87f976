// Pieces of the captured creature's tick: quaternions from rotation rows and
// back (against the rotation-matrix rule), the slerp, row normalising, the
// template scale and the pick of a class-668 group member with its draws.
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// The rotation rows of a unit quaternion, the rule the capture tick draws with.
Rows3 rows_of(const Quat& q) {
    // Components are ordered x, y, z, w with w last, so {0, 0, 0, 1} gives the identity rows. A
    // quarter turn about z, (0, 0, 0.707, 0.707), gives (0, -1, 0), (1, 0, 0), (0, 0, 1). The
    // quaternion must have unit length, or the rows are no longer a rotation.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// Scales the four numbers to length 1, so tests can write rough proportions. At least one must be
// nonzero, since the length is the divisor.
Quat unit(float x, float y, float z, float w) {
    const float l = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / l, y / l, z / l, w / l};
}

TEST(QuatFromMatrix, InvertsTheRotationRowsInEveryCase) {
    // The trace case, then rotations near a half turn about x, y and z,
    // which take the three diagonal cases.
    for (const Quat& q : {unit(0.1f, 0.2f, 0.3f, 0.9f), unit(0.95f, 0.1f, 0.2f, 0.05f), unit(0.1f, 0.95f, 0.2f, 0.05f),
                          unit(0.1f, 0.2f, 0.95f, 0.05f), Quat{0, 0, 0, 1}}) {
        const Quat back = quat_from_matrix(rows_of(q));
        // A quaternion and its negative give the same rows, because every entry is built from
        // products of two components. The inverse may return either, so the sign is matched before
        // comparing. The x and w parts are enough, as at least one of them is nonzero in each case
        // here.
        const float sign = (back[3] * q[3] + back[0] * q[0]) < 0 ? -1.0f : 1.0f;
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i] * sign, q[i], 2e-6f) << i;
    }
    EXPECT_EQ(quat_from_matrix(Rows3{}), (Quat{0, 0, 1, 0})) << "a zero matrix falls to the last diagonal case";
}

TEST(QuatSlerp, EndsMiddleAndTheShortWay) {
    const Quat a = {0, 0, 0, 1}, b = unit(0, 0, 1, 1);  // a quarter turn about z
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(quat_slerp(a, b, 0.0f)[i], a[i], 1e-6f);
        EXPECT_NEAR(quat_slerp(a, b, 1.0f)[i], b[i], 1e-6f);
    }
    const Quat half = quat_slerp(a, b, 0.5f);
    EXPECT_NEAR(half[2], std::sin(3.1415927f / 8), 1e-6f) << "an eighth turn";
    EXPECT_NEAR(half[3], std::cos(3.1415927f / 8), 1e-6f);
    // The negated end has a negative dot product with the start. The blend must flip one end
    // first, or it would go the long way round and miss the eighth turn.
    const Quat neg = quat_slerp(a, {-b[0], -b[1], -b[2], -b[3]}, 0.5f);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(neg[i], half[i], 1e-6f) << "the negated end is the same rotation";
    // For nearly equal ends the sine that spherical weights divide by goes to zero, so this case
    // needs its own path. Half of 0.001 is 0.0005.
    const Quat close = quat_slerp(a, unit(0, 0, 0.001f, 1), 0.5f);
    EXPECT_NEAR(close[2], 0.0005f, 1e-6f) << "the linear blend of two close ends";
}

TEST(NormalizeRows3, EachRowAndAZeroRow) {
    // Lengths are 5, 0 and 2. The zero row must come back as zeros: dividing it by its length
    // would give NaN, which fails any equality check.
    const Rows3 r = normalize_rows3({{{3, 4, 0}, {0, 0, 0}, {0, -2, 0}}});
    EXPECT_EQ(r[0], (std::array<float, 3>{0.6f, 0.8f, 0}));
    EXPECT_EQ(r[1], (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(r[2], (std::array<float, 3>{0, -1, 0}));
}

TEST(GroupPick668, OnlyTheSecondAndLaterCandidatesDraw) {
    struct Case {
        std::vector<uint16_t> classes;  // of members 1..n, all in group 2
        uint32_t steps;
    };
    // A draw is made for every candidate after the first, so three candidates cost two steps and a
    // lone one costs none. The count matters because the seed is shared, and an extra draw would
    // shift every later random result.
    for (const Case& c : {Case{{10, 11}, 0}, Case{{668, 11}, 0}, Case{{11, 668, 668}, 1}, Case{{668, 668, 668}, 2}}) {
        test::CreatureLevel level{6};
        ServicesContext ctx = level.ctx();
        std::vector<uint16_t> members;
        for (size_t i = 0; i < c.classes.size(); ++i) {
            level.moby(i + 1).class_id = c.classes[i];
            level.moby(i + 1).group = 2;
            level.moby(i + 1).state = 1;
            members.push_back(static_cast<uint16_t>(i + 1));
        }
        // The group number indexes this list directly, so group 2 needs three entries. Member
        // order matters too, as it decides who is taken without a draw.
        level.game().groups.groups.resize(3);
        level.game().groups.groups[2] = members;
        // The model works on a copy of the seed, so the real call still starts from the untouched
        // one.
        uint32_t model = ctx.seed;
        std::optional<uint64_t> expected;
        for (size_t i = 0; i < c.classes.size(); ++i) {
            if (c.classes[i] != 668) continue;
            // The first candidate is taken outright, and a later one replaces the current pick
            // when its draw ends odd after the remainder by 255. That remainder cannot be dropped:
            // a draw of 256 becomes 1 and replaces, while 255 becomes 0 and keeps, the reverse of
            // plain parity.
            if (!expected) {
                expected = i + 1;
            } else if (((rand_next(model) >> 16) & 0x7FFF) % 255 % 2 == 1) {
                expected = i + 1;
            }
        }
        const uint32_t before = ctx.seed;
        EXPECT_EQ(group_pick_668(ctx, 1), expected);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps);
    }
}

TEST(GroupPick668, AMemberPastState126DoesNotCount) {
    test::CreatureLevel level{4};
    ServicesContext ctx = level.ctx();
    for (uint64_t r : {1ull, 2ull}) {
        level.moby(r).class_id = 668;
        level.moby(r).group = 1;
    }
    // State 126 is the last that counts. Moby 1 is both the asker and a member, and being past
    // that state bars it from being picked, not from asking.
    level.moby(1).state = 127;
    level.moby(2).state = 126;
    level.game().groups.groups.resize(2);
    level.game().groups.groups[1] = std::vector<uint16_t>{1, 2};
    EXPECT_EQ(group_pick_668(ctx, 1), std::optional<uint64_t>{2});
}

TEST(ClassBaseScale, NoTemplateGivesZero) {
    test::CreatureLevel level{2};
    ServicesContext ctx = level.ctx();
    // Class 9999 has no template in this level, and the lookup answers 0 instead of failing. A
    // caller that divides by the scale has to allow for that.
    level.moby(1).class_id = 9999;
    EXPECT_EQ(class_base_scale(ctx, 1), 0.0f);
}

}  // namespace
}  // namespace qz::game
