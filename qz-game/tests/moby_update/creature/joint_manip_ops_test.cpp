// The class code's joint-manipulator operations: the axis rotation against
// the half-angle quaternion, the stored words, the scale switch and which
// list entries a refresh touches.
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"

#include <bit>
#include <cmath>
#include <math.h>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

constexpr uint64_t kOpsCarrier = 1, kOpsOwner = 2, kOpsBlockA = 96, kOpsBlockB = 224, kOpsBlockC = 352;

// The hero's moby, a carrier (class 30) and an owner (class 40) whose joint
// map gives joint 5 the skeleton slot 9 and joint 2 the slot 4; joint 6 has none.
struct ManipOpsRig {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(30).static_moby(40).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    ManipOpsRig() {
        level.play->game.class_map_c[40] = {255, 255, 4, 255, 255, 9, 255};
        for (MobyRecord& m : table().records) m.state = 1;
    }
    MobyArray& table() { return level.play->tick.mobys; }
    MobyRecord& carrier() { return table().records[kOpsCarrier]; }
    MobyRecord& owner() { return table().records[kOpsOwner]; }
    uint32_t word(uint64_t offset, uint64_t at) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{carrier().pvars.at(offset + at + i)} << (8 * i);
        return v;
    }
    float value(uint64_t offset, uint64_t at) { return std::bit_cast<float>(word(offset, at)); }
    uint64_t counter(const std::string& text) {
        const auto& c = level.play->game.named_counters;
        return c.contains(text) ? c.at(text) : 0;
    }
};

uint32_t ops_key(uint64_t offset) { return static_cast<uint32_t>((kOpsCarrier << 16) | offset); }

TEST(JointAxisRotation, TheFiguresOfTheTwoBranches) {
    struct Case {
        const char* what;
        float angle;
        uint32_t axis;
        std::array<float, 4> want;  // x, y, z, w
    };
    const float pi = 3.1415927f, half_pi = 1.5707964f;
    const Case cases[] = {
        {"zero about z", 0.0f, 2, {0, 0, -0.0f, 1}},
        {"one radian about x", 1.0f, 0, {-0.4794255f, 0, 0, 0.87758255f}},
        {"the f32 half pi takes the second branch", half_pi, 0, {0.70710677f, 0, 0, -0.70710677f}},
        {"pi about y", pi, 1, {0, 1, 0, sinf(pi) * -0.5f}},
        {"axis 3 overwrites w", 1.0f, 3, {0, 0, 0, -0.4794255f}},
    };
    for (const Case& c : cases) {
        ManipOpsRig r;
        moby_set_joint_axis_rotation(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA, c.angle, c.axis);
        EXPECT_EQ(r.carrier().pvars.size(), kOpsBlockA + 64) << c.what;
        for (uint64_t i = 0; i < 4; ++i) EXPECT_NEAR(r.value(kOpsBlockA, 16 + 4 * i), c.want[i], 2e-7f) << c.what << i;
    }
    ManipOpsRig z;
    moby_set_joint_axis_rotation(z.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA, 0.0f, 2);
    EXPECT_EQ(z.word(kOpsBlockA, 24), 0x80000000u);  // -0 / 2 is a negative zero
    // Nothing else of the block is written, and no entry appears.
    EXPECT_EQ(z.word(kOpsBlockA, 0), 0u);
    EXPECT_EQ(z.word(kOpsBlockA, 32), 0u);
    EXPECT_TRUE(z.owner().manipulators.empty());
}

TEST(JointAxisRotation, IsTheRotationByMinusTheAngle) {
    // The half-angle form of the rotation by -a, up to the sign of the whole
    // quaternion, over the whole circle and beyond.
    std::mt19937 rng(23213);
    std::uniform_real_distribution<float> angle(-9.0f, 9.0f);
    for (int round = 0; round < 2000; ++round) {
        const float a = angle(rng);
        const uint32_t axis = static_cast<uint32_t>(round % 3);
        ManipOpsRig r;
        moby_set_joint_axis_rotation(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA, a, axis);
        std::array<double, 4> want = {0, 0, 0, std::cos(double(a) / 2)};
        want[axis] = -std::sin(double(a) / 2);
        std::array<double, 4> got{};
        for (uint64_t i = 0; i < 4; ++i) got[i] = r.value(kOpsBlockA, 16 + 4 * i);
        const double sign = (got[3] * want[3] + got[axis] * want[axis]) < 0 ? -1.0 : 1.0;
        for (uint64_t i = 0; i < 4; ++i) ASSERT_NEAR(got[i], sign * want[i], 2e-6) << "angle " << a << " axis " << axis;
    }
}

TEST(JointAxisRotationDeathTest, AnAxisAboveThreeStops) {
    ManipOpsRig r;
    EXPECT_DEATH(moby_set_joint_axis_rotation(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA, 0.5f, 4),
                 "index out of bounds: the len is 4 but the index is 4");
    EXPECT_DEATH(joint_manip_refresh(r.ctx, 7, kOpsCarrier, kOpsBlockA), "index out of bounds");
    EXPECT_DEATH(joint_manip_set_scale(r.ctx, true, 2.0f, kOpsOwner, 5, 9, kOpsBlockA), "index out of bounds");
}

TEST(JointManipScale, OnOffAndAMissingJoint) {
    ManipOpsRig r;
    // Off on a block never installed changes nothing, also on a short block.
    r.carrier().pvars.assign(kOpsBlockA + 1, 0x5a);
    joint_manip_set_scale(r.ctx, false, 2.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    EXPECT_EQ(r.carrier().pvars, std::vector<uint8_t>(kOpsBlockA + 1, 0x5a));
    EXPECT_TRUE(r.owner().manipulator_keys.empty());

    r.carrier().pvars.assign(kOpsBlockA, 0);
    joint_manip_set_scale(r.ctx, true, 2.5f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    ASSERT_EQ(r.owner().manipulators.size(), 1u);
    EXPECT_EQ(r.owner().manipulator_keys, std::vector<uint32_t>{ops_key(kOpsBlockA)});
    EXPECT_EQ(r.owner().manipulators[0].joint, 9);
    for (const Ps2Float s : r.owner().manipulators[0].scale) EXPECT_EQ(s, Ps2Float::from_host(2.5f));
    EXPECT_EQ(r.word(kOpsBlockA, 28), 0x3f800000u);  // installed with w 1.0
    // On again: no second install, only the scale and the entry change.
    joint_manip_set_scale(r.ctx, true, 0.5f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    ASSERT_EQ(r.owner().manipulators.size(), 1u);
    EXPECT_EQ(r.owner().manipulators[0].scale[1], Ps2Float::from_host(0.5f));
    EXPECT_EQ(r.value(kOpsBlockA, 40), 0.5f);
    EXPECT_EQ(r.word(kOpsBlockA, 44), 0u) << "three scale words only";
    // Off removes it and clears the block's first 64 bytes.
    joint_manip_set_scale(r.ctx, false, 1.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    EXPECT_TRUE(r.owner().manipulators.empty());
    EXPECT_TRUE(r.owner().manipulator_keys.empty());
    for (uint64_t i = 0; i < 64; ++i) EXPECT_EQ(r.carrier().pvars[kOpsBlockA + i], 0u) << i;

    // A block that ends right after its installed byte still counts as
    // installed: off removes the entry and grows the block to 64 cleared bytes.
    joint_manip_set_scale(r.ctx, true, 2.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    ASSERT_EQ(r.owner().manipulators.size(), 1u);
    r.carrier().pvars.resize(kOpsBlockA + 2);
    joint_manip_set_scale(r.ctx, false, 1.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    EXPECT_TRUE(r.owner().manipulators.empty());
    EXPECT_EQ(r.carrier().pvars.size(), kOpsBlockA + 64);
    for (uint64_t i = 0; i < 64; ++i) EXPECT_EQ(r.carrier().pvars[kOpsBlockA + i], 0u) << i;

    // A joint the owner's class does not map: installed without an entry.
    ManipOpsRig m;
    joint_manip_set_scale(m.ctx, true, 3.0f, kOpsOwner, 6, kOpsCarrier, kOpsBlockA);
    EXPECT_TRUE(m.owner().manipulators.empty());
    EXPECT_EQ(m.carrier().pvars[kOpsBlockA + 1], 1);
    EXPECT_EQ(m.carrier().pvars[kOpsBlockA + 4], 255);
    EXPECT_EQ(m.value(kOpsBlockA, 32), 3.0f);
    EXPECT_EQ(m.counter("manipulator: target joint list not loaded"), 1u);
    joint_manip_set_scale(m.ctx, true, 3.0f, kOpsOwner, 6, kOpsCarrier, kOpsBlockA);
    EXPECT_EQ(m.counter("manipulator: target joint list not loaded"), 1u);  // not installed again
}

TEST(JointManipStore, WordsUnchangedAndEachRefreshOnlyItsEntry) {
    ManipOpsRig r;
    joint_manip_set_scale(r.ctx, true, 1.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockA);
    joint_manip_set_scale(r.ctx, true, 1.0f, kOpsOwner, 2, kOpsCarrier, kOpsBlockB);
    ASSERT_EQ(r.owner().manipulator_keys, (std::vector<uint32_t>{ops_key(kOpsBlockB), ops_key(kOpsBlockA)}));
    const JointManipulator before_b = r.owner().manipulators[0];

    // Any pattern is copied as it stands, exponent 255 and NaN included.
    const std::array<uint32_t, 4> words = {0x7fffffffu, 0xff800001u, 0x00000001u, 0x3f000000u};
    joint_manip_store(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA, words);
    for (uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.word(kOpsBlockA, 16 + 4 * i), words[i]);
        EXPECT_EQ(r.owner().manipulators[1].rotation[i].bits, words[i]);
    }
    EXPECT_EQ(r.value(kOpsBlockA, 32), 1.0f) << "four words only: the scale after them stays";
    EXPECT_EQ(r.owner().manipulators[0], before_b);

    moby_set_joint_axis_rotation(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockB, 1.0f, 1);
    EXPECT_NEAR(r.owner().manipulators[0].rotation[1].to_host(), -0.4794255f, 2e-7f);
    EXPECT_EQ(r.owner().manipulators[1].rotation[0].bits, words[0]);

    // A direct write to the block reaches the entry at the next refresh.
    r.carrier().pvars[kOpsBlockA + 3] = 0x42;
    EXPECT_EQ(r.owner().manipulators[1].extra, 0);
    joint_manip_refresh(r.ctx, kOpsOwner, kOpsCarrier, kOpsBlockA);
    EXPECT_EQ(r.owner().manipulators[1].extra, 0x42);

    // A third install goes first in both lists.
    joint_manip_set_scale(r.ctx, true, 1.0f, kOpsOwner, 5, kOpsCarrier, kOpsBlockC);
    EXPECT_EQ(r.owner().manipulator_keys,
              (std::vector<uint32_t>{ops_key(kOpsBlockC), ops_key(kOpsBlockB), ops_key(kOpsBlockA)}));
    EXPECT_EQ(r.owner().manipulators.size(), 3u);

    // A block whose key is not in the list: the store writes, no entry changes.
    const auto entries = r.owner().manipulators;
    joint_manip_store(r.ctx, kOpsOwner, kOpsCarrier, 480, words);
    EXPECT_EQ(r.word(480, 16), words[0]);
    EXPECT_EQ(r.owner().manipulators, entries);
}

}  // namespace
}  // namespace qz::game::test
