#include "qz-game/src/moby_update/manip/joint_manip.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr uint64_t kOwner = 1, kTarget = 2, kOther = 3, kOffset = 200;

// The hero's moby, the owner (class 30), two targets (class 40) with a joint
// map in which joint 5 is skeleton joint 9 and joint 6 has none.
struct Rig {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(30).static_moby(40).static_moby(40).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    Rig() {
        level.play->game.class_map_c[40] = {255, 255, 255, 255, 255, 9, 255};
        for (MobyRecord& m : table().records) m.state = 1;
    }
    MobyArray& table() { return level.play->tick.mobys; }
    MobyRecord& owner() { return table().records[kOwner]; }
    MobyRecord& target() { return table().records[kTarget]; }
    uint32_t word(uint64_t at) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{owner().pvars[kOffset + at + i]} << (8 * i);
        return v;
    }
    void put(uint64_t at, Ps2Float v) {
        if (owner().pvars.size() < kOffset + 128) owner().pvars.resize(kOffset + 128, 0);
        for (uint64_t i = 0; i < 4; ++i) owner().pvars[kOffset + at + i] = static_cast<uint8_t>(v.bits >> (8 * i));
    }
    uint64_t counter(const std::string& text) {
        const auto& c = level.play->game.named_counters;
        return c.contains(text) ? c.at(text) : 0;
    }
};

const uint32_t kKey = (kOwner << 16) | kOffset;

TEST(JointManip, InstallOnce) {
    Rig r;
    r.owner().pvars.assign(10, 0);
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.owner().pvars.size(), kOffset + 64);
    EXPECT_EQ(r.owner().pvars[kOffset], 5);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    EXPECT_EQ(r.owner().pvars[kOffset + 4], 9);
    EXPECT_EQ(r.word(28), 0x3f800000u);  // rotation w
    EXPECT_EQ(r.word(40), 0x3f800000u);  // the third scale
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.target().manipulator_keys, std::vector<uint32_t>{kKey});
    EXPECT_EQ(r.target().manipulators[0].joint, 9);
    EXPECT_EQ(r.target().manipulators[0].scale, (std::array<Ps2Float, 3>{f(1), f(1), f(1)}));
    // A second install with the same owner and offset inserts nothing.
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
}

TEST(JointManip, KeysArePaddedBeforeAnInsert) {
    Rig r;
    r.target().manipulators.resize(3);
    r.target().manipulator_keys = {7};
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulator_keys, (std::vector<uint32_t>{kKey, 7, 0xffffffff, 0xffffffff}));
    EXPECT_EQ(r.target().manipulators.size(), 4u);
    // A longer key list is cut to the records first.
    Rig s;
    s.target().manipulators.resize(1);
    s.target().manipulator_keys = {7, 8, 9};
    joint_manip_install(s.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(s.target().manipulator_keys, (std::vector<uint32_t>{kKey, 7}));
}

TEST(JointManip, MissingJointList) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 6, kOwner, kOffset);
    EXPECT_EQ(r.owner().pvars[kOffset + 4], 255);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    EXPECT_TRUE(r.target().manipulators.empty());
    EXPECT_EQ(r.counter("manipulator: target joint list not loaded"), 1u);
    joint_manip_install(r.ctx, kOwner, 5, kOwner, 300);  // class 30 has no map at all
    EXPECT_EQ(r.counter("manipulator: target joint list not loaded"), 2u);
}

TEST(JointManip, RemoveClearsTheOwnerBlock) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    joint_manip_install(r.ctx, kTarget, 5, kOther, kOffset);
    joint_manip_remove(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulator_keys, std::vector<uint32_t>{(kOther << 16) | kOffset});
    EXPECT_EQ(r.target().manipulators.size(), 1u);
    for (uint64_t i = 0; i < 64; ++i) EXPECT_EQ(r.owner().pvars[kOffset + i], 0);
    // A key that is not there: the target is untouched, the block still cleared.
    r.owner().pvars[kOffset + 3] = 7;
    joint_manip_remove(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.owner().pvars[kOffset + 3], 0);
}

TEST(JointManip, UpdateTurnsThenRests) {
    Rig r;
    r.put(96 + 8, f(0.5f));  // target angle z
    r.put(112, f(1.0f));
    joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_EQ(r.owner().pvars.size(), kOffset + 128);
    EXPECT_EQ(r.word(120), kTarget + 1);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    const float z = Ps2Float::from_bits(r.word(64 + 8)).to_host();
    EXPECT_GT(z, 0.0f);
    EXPECT_LE(z, 0.5f);
    // The record carries the rotation of the turned angle and the targets are reset.
    const JointManipulator& m = r.target().manipulators[0];
    EXPECT_NEAR(m.rotation[2].to_host(), std::sin(z / 2), 1e-6);
    EXPECT_NEAR(m.rotation[3].to_host(), std::cos(z / 2), 1e-6);
    EXPECT_EQ(r.word(96 + 8), 0u);
    EXPECT_EQ(r.word(112), 0x3f800000u);
    // Held at the target for a while, then let go: the angle relaxes, and at
    // rest the manipulator is removed.
    for (int i = 0; i < 40; ++i) {
        r.put(96 + 8, f(0.5f));
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    }
    int ticks = 0;
    while (!r.target().manipulators.empty() && ticks < 1000) {
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 0);
}

// One step turns each of the three angles toward its own target, as the
// console's turn does for each axis alone, and keeps each angle and speed in
// its own word.
TEST(JointManip, UpdateTurnsEachAxisOnItsOwn) {
    Rig r;
    const Ps2Float targets[3] = {f(0.3f), f(-0.7f), f(1.1f)};
    for (uint64_t i = 0; i < 3; ++i) r.put(96 + 4 * i, targets[i]);
    r.put(68, f(0.25f));  // the y angle already turned a little
    r.put(112, f(1.0f));
    joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    for (uint64_t i = 0; i < 3; ++i) {
        Ps2Float angle = i == 1 ? f(0.25f) : Ps2Float{}, speed{};
        formats::ps2_turn_toward(targets[i], f(0.2f), f(0.5f), formats::ps2::kZero, angle, speed, 0);
        EXPECT_EQ(r.word(64 + 4 * i), angle.bits) << "angle " << i;
        EXPECT_EQ(r.word(80 + 4 * i), formats::ps2_to_ieee(speed).bits) << "speed " << i;
    }
}

// Removing grows the owner's block to hold the head it clears.
TEST(JointManip, RemoveGrowsAShortBlock) {
    Rig r;
    r.owner().pvars.clear();
    joint_manip_remove(r.ctx, kTarget, kOwner, 0);
    EXPECT_EQ(r.owner().pvars, std::vector<uint8_t>(64, 0));
}

TEST(JointManip, ZeroTargetsAndTinyAnglesRemove) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    r.owner().pvars.resize(kOffset + 128, 0);
    for (uint64_t i = 0; i < 4; ++i) r.owner().pvars[kOffset + 120 + i] = static_cast<uint8_t>((kTarget + 1) >> (8 * i));
    r.put(112, f(1.0f));
    r.put(64, f(0.004f));
    r.put(96 + 4, Ps2Float::from_bits(0x80000000));  // -0 counts as zero
    joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_TRUE(r.target().manipulators.empty());
    // An angle of 0.005 is not at rest.
    Rig s;
    s.owner().pvars.resize(kOffset + 128, 0);
    s.put(112, f(1.0f));
    s.put(64, f(0.005f));
    joint_manip_update(s.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_EQ(s.target().manipulators.size(), 1u);
}

TEST(JointManip, TargetChangeReleasesTheOldTarget) {
    for (uint8_t state : {uint8_t{126}, uint8_t{127}}) {
        SCOPED_TRACE(state);
        Rig r;
        r.put(96, f(0.3f));
        r.put(112, f(1.0f));
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        ASSERT_EQ(r.target().manipulators.size(), 1u);
        r.target().state = state;
        r.put(96, f(0.3f));
        joint_manip_update(r.ctx, kOther, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        EXPECT_EQ(r.target().manipulators.size(), state <= 126 ? 0u : 1u);
        EXPECT_EQ(r.table().records[kOther].manipulators.size(), 1u);
        EXPECT_EQ(r.word(120), kOther + 1);
    }
}

TEST(JointManip, FindRefreshesTheEntry) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    r.put(48, f(2.5f));
    r.owner().pvars[kOffset + 3] = 4;
    joint_manip_find(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators[0].offset[0], f(2.5f));
    EXPECT_EQ(r.target().manipulators[0].extra, 4);
    joint_manip_find(r.ctx, kOther, kOwner, kOffset);  // no key there: nothing
    EXPECT_TRUE(r.table().records[kOther].manipulators.empty());
}

TEST(JointManip, SceneActorRecords) {
    Rig r;
    scene_actor_manip_apply(r.ctx, kTarget, 5, kHeroHeadKey, f(1.5f));
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.target().manipulator_keys[0], 0xffffffe0u);
    EXPECT_EQ(r.target().manipulators[0].scale, (std::array<Ps2Float, 3>{f(1.5f), f(1.5f), f(1.5f)}));
    EXPECT_EQ(r.target().manipulators[0].rotation, (std::array<Ps2Float, 4>{f(0), f(0), f(0), f(1)}));
    scene_actor_manip_apply(r.ctx, kTarget, 6, kBigHeadKey, f(2));
    EXPECT_EQ(r.counter("scene actor manipulator: the actor's joint list not loaded"), 1u);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
}

TEST(JointManip, RotationOfOneAxis) {
    const auto q = manip_rotation(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(q[2], std::sin(0.5f), 1e-6);
    EXPECT_NEAR(q[3], std::cos(0.5f), 1e-6);
    EXPECT_EQ(q[0], 0.0f);
    const auto p = manip_rotation(0.4f, 0.0f, 0.0f);
    EXPECT_NEAR(p[0], std::sin(0.2f), 1e-6);
}

// Three angles at once against the quaternion of the x, y and z half
// angles written out in double precision.
TEST(JointManip, RotationOfThreeAxesAgainstAModel) {
    const float angles[][3] = {{0.4f, -0.9f, 1.3f}, {2.0f, 0.1f, -2.5f}, {-1.0f, 1.0f, 0.5f}};
    for (const auto& a : angles) {
        const double hx = a[0] / 2.0, hy = a[1] / 2.0, hz = a[2] / 2.0;
        const double sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy), sz = std::sin(hz),
                     cz = std::cos(hz);
        double q[4] = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                       cx * cy * cz + sx * sy * sz};
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const auto got = manip_rotation(a[0], a[1], a[2]);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], q[i] / n, 2e-6) << a[0] << " " << a[1] << " " << a[2] << " " << i;
    }
}

}  // namespace
}  // namespace qz::game::test
