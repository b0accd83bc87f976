// Joint positions of class code, the hero's cuboid tests and the front point.
#include "qz-game/src/moby_update/services/joints.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Moby 1 stands at (10, 20, 30), turned a quarter about z and scaled by two. A scaled joint offset
// (a, b, c) therefore lands at (10 - b, 20 + a, 30 + c), which makes a swapped axis or a wrong
// sign easy to see.
struct JointsFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    MobyRecord& moby() { return level.table.records[1]; }
    void SetUp() override {
        MobyRecord& m = moby();
        m.class_id = 100;
        m.scale = f(2048.0f);  // two world units per class unit
        m.position = {f(10.0f), f(20.0f), f(30.0f), f(1.0f)};
        // Rows x -> y, y -> -x, z -> z.
        m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(0)};
        m.anim.current_sequence = m.anim.target_sequence = 0;
        // Class 100's joint lists: an empty one, then joint 0.
        level.game.class_joints[100] = {{}, {0}};
    }
};

TEST_F(JointsFixture, WithoutAUsableListTheOrigin) {
    ServicesContext ctx = level.context(1);
    // List 0 exists but is empty and list 2 is one past the two lists. Both must give the zero
    // offset with w 1, so the world point is the moby's position.
    for (uint32_t b : {0u, 2u}) {
        EXPECT_EQ(class_joint_offset(ctx, 1, b), (HostVec4{0, 0, 0, 1})) << b;
        const HostVec4 w = moby_joint_world(ctx, 1, b);
        EXPECT_EQ((std::array<float, 3>{w[0], w[1], w[2]}), (std::array<float, 3>{10, 20, 30})) << b;
        // The fallback pose holds the moby's rows as they are: the scale of two doesn't enter, and
        // the rows keep length one.
        const Ps2Mat4 pose = moby_class_joint_pose(ctx, 1, b, nullptr);
        EXPECT_EQ(pose[0], (Ps2Vec{f(0), f(1), f(0), f(0)}));
        EXPECT_EQ(pose[1], (Ps2Vec{f(-1), f(0), f(0), f(0)}));
        EXPECT_EQ(pose[3], (Ps2Vec{f(10), f(20), f(30), f(1)})) << "translation with w 1.0";
    }
    // List 1 is usable for class 100, so changing the class is what brings the zero offset back
    // here.
    moby().class_id = 7;  // no class data, no lists
    EXPECT_EQ(class_joint_offset(ctx, 1, 1), (HostVec4{0, 0, 0, 1}));
}

TEST_F(JointsFixture, AListIsPosedAloneAndScaled) {
    ServicesContext ctx = level.context(1);
    const formats::MobyBindPose& cls = *level.classes->class_data(100);
    // The expected matrix is posed from a list holding joint 0 alone, the same content as list 1
    // of the class, so both sides pose the same joint.
    const std::vector<formats::PoseJointList> one{{0}};
    const Ps2Mat4 j = formats::pose_matrices(cls, moby().anim, nullptr, one).at(0);
    const HostVec4 o = class_joint_offset(ctx, 1, 1);
    // The factor is 1/1024, so 2048 gives a scale of 2. It applies to x, y and z of the offset,
    // while w is passed on as the joint has it.
    const float s = 2048.0f * 0.0009765625f;
    EXPECT_EQ(o, (HostVec4{s * j[3].x.to_host(), s * j[3].y.to_host(), s * j[3].z.to_host(), j[3].w.to_host()}));
    const HostVec4 w = moby_joint_world(ctx, 1, 1);
    // The sum is written out with its grouping because the comparison is exact, and float addition
    // in another order may round differently.
    EXPECT_EQ(w[0], ((10.0f + o[0] * 0.0f) + o[1] * -1.0f) + o[2] * 0.0f);
    EXPECT_EQ(w[1], ((20.0f + o[0] * 1.0f) + o[1] * 0.0f) + o[2] * 0.0f);
    const Ps2Mat34 rows{Ps2Vec{f(0), f(1), f(0), f(0)}, Ps2Vec{f(-1), f(0), f(0), f(0)}, Ps2Vec{f(0), f(0), f(1), f(0)}};
    EXPECT_EQ(moby_class_joint_pose(ctx, 1, 1, nullptr),
              formats::ps2_matrix_compose_offset(j, rows, moby().position, moby().scale));
    // Class data handed in replaces the provider's.
    moby().class_id = 101;
    // Class 101 gets joint lists of its own, since the lists still go by the moby's class id. Only
    // the pose data comes from the class 100 object that is passed in, so the result equals the
    // earlier one.
    level.game.class_joints[101] = {{}, {0}};
    EXPECT_EQ(moby_class_joint_pose(ctx, 1, 1, &cls), formats::ps2_matrix_compose_offset(j, rows, moby().position,
                                                                                          moby().scale));
}

// A pose kept by the caller gives what posing again gives: the world point
// and each rotation row of the composed pose, for a posed list, an empty
// list and a list past the class's.
TEST_F(JointsFixture, AKeptPoseGivesWhatPosingAgainGives) {
    moby().anim.phase = f(0.25f);
    moby().scale = f(1536.0f);
    // The fourth lanes 0.5, -2 and 3 are not zero on purpose. The row comparison then also notices
    // when one of the two paths drops or clears that lane.
    moby().matrix = {f(0.6f), f(0.8f), f(0), f(0.5f), f(-0.8f), f(0.6f), f(0), f(-2), f(0), f(0), f(1), f(3),
                     f(0), f(0), f(0), f(0)};
    ServicesContext ctx = level.context(1);
    // The order differs from the list numbers: entry 0 of the result belongs to list 1, entry 1 to
    // the empty list 0, entry 2 to list 5. An entry goes by its place in the request, not by the
    // list number.
    const std::array<uint32_t, 3> lists = {1, 0, 5};
    std::array<std::optional<Ps2Mat4>, 3> kept;
    moby_posed_joints(ctx, 1, lists, kept);
    EXPECT_TRUE(kept[0].has_value());
    EXPECT_FALSE(kept[1].has_value() || kept[2].has_value()) << "no joint for an empty list or one past them";
    for (size_t i = 0; i < lists.size(); ++i) {
        // An entry without a value is passed on as it is. The helper must then fall back to the
        // moby's own position, just as the direct call does for an unusable list.
        EXPECT_EQ(posed_joint_world(moby(), kept[i]), moby_joint_world(ctx, 1, lists[i])) << lists[i];
        const Ps2Mat4 again = moby_class_joint_pose(ctx, 1, lists[i], nullptr);
        // Only the three rotation rows are compared here; the translation is covered by the world
        // point above.
        for (uint32_t r = 0; r < 3; ++r)
            EXPECT_EQ(posed_joint_pose_row(moby(), kept[i], r), again[r]) << "list " << lists[i] << ", row " << r;
    }
}

using test::cuboid_at;

TEST_F(JointsFixture, TheHeroInACuboid) {
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The second cuboid is far from the hero, so a true for index 1 could only come from testing
    // the wrong box. Indices 2 and -1 lie just outside the list.
    shapes->cuboids = {cuboid_at(0, 0, 0), cuboid_at(100, 100, 0)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    level.hero.position = {f(2.0f), f(-2.0f), f(0.0f), f(1.0f)};  // exactly on two faces of cuboid 0
    ServicesContext ctx = level.context(1);
    EXPECT_TRUE(hero_in_cuboid(ctx, 0));
    EXPECT_FALSE(hero_in_cuboid(ctx, 1));
    EXPECT_FALSE(hero_in_cuboid(ctx, 2));
    EXPECT_FALSE(hero_in_cuboid(ctx, -1));

    struct Case {
        const char* name;
        uint8_t flag;
        int32_t index;
        float stored;
    };
    // Only flag byte 1 together with a cuboid that holds the hero stores 255. Any other flag
    // value, not just 0, leads to the default that the caller hands in.
    const Case cases[] = {
        {"inside", 1, 0, 255.0f},
        {"another cuboid", 1, 1, -3.0f},
        {"flag byte 0: the default", 0, 0, -3.0f},
        {"flag byte 2: the default", 2, 0, -3.0f},
        {"index -1: the default", 1, -1, -3.0f},
        {"a missing cuboid: the default", 1, 9, -3.0f},
    };
    for (const Case& c : cases) {
        // The block starts at 40: its flag byte is at 48 and the result goes to 52. The cuboid
        // index is read from 100, outside the block.
        pvar_write_u8(level.table, 1, 40 + 8, c.flag);
        pvar_write_u32(level.table, 1, 100, uint32_t(c.index));
        // The default is written too, not merely left in place. The first case leaves 255 behind,
        // and the second expects -3 in the same word.
        hero_in_cuboid_store(ctx, 1, 40, 100, f(-3.0f));
        EXPECT_EQ(pvar_read_word(level.table, 1, 52), f(c.stored)) << c.name;
    }
}

TEST_F(JointsFixture, TheFrontPointFacesBack) {
    struct Case {
        float heading, x, y, facing;
    };
    const float pi = 3.14159265358979f;
    // The point lies 2.5 units ahead along the heading and the facing is the heading plus half a
    // turn, brought back below pi. Heading 1 gives about 4.14, which becomes -2.14; heading -2
    // gives 1.14 and needs no turn taken off.
    const Case cases[] = {
        {0.0f, 12.5f, 20.0f, pi - 2.0f * pi},
        {-pi, 7.5f, 20.0f, 0.0f},
        {1.0f, 10.0f + 2.5f * std::cos(1.0f), 20.0f + 2.5f * std::sin(1.0f), 1.0f + pi - 2.0f * pi},
        {-2.0f, 10.0f + 2.5f * std::cos(-2.0f), 20.0f + 2.5f * std::sin(-2.0f), -2.0f + pi},
    };
    for (const Case& c : cases) {
        moby().rotation.z = f(c.heading);
        moby_front_point(level.game, level.table, 1);
        const FrontPoint& p = level.game.front_point;
        EXPECT_EQ(p.set, 1u);
        EXPECT_NEAR(p.position[0], c.x, 1e-5f) << c.heading;
        EXPECT_NEAR(p.position[1], c.y, 1e-5f) << c.heading;
        EXPECT_EQ(p.position[2], 30.0f);
        EXPECT_EQ(p.heading, c.facing) << c.heading;
        // The range includes -pi and excludes pi, so heading 0, whose facing would be exactly pi,
        // has to come out as -pi.
        EXPECT_GE(p.heading, -pi);
        EXPECT_LT(p.heading, pi);
    }
}

// A class whose joint 0 is moved on every axis and turned a quarter about z,
// on a moby whose rows are all distinct: each axis of the offset is scaled by
// exactly scale / 1024 and goes through its own rotation row; the composed
// pose is the joint's, not the moby's own rows. Without a usable list the
// pose is the moby's own three rows and its position.
TEST_F(JointsFixture, AMovedTurnedJointAgainstAPlainModel) {
    // 23170 is about 0.7071 of 32768, the sine and cosine of 45 degrees. In the z and w places of
    // a quaternion that is a turn of 90 degrees about z.
    level.classes->data[104] = test::moved_joint_class({0, 0, 23170, 23170});  // a quarter turn about z
    ASSERT_EQ(level.classes->data[104].joint_count, 1u);
    level.game.class_joints[104] = {{}, {0}};
    MobyRecord& m = moby();
    m.class_id = 104;
    m.scale = f(1536.0f);
    m.matrix = {f(0.6f), f(0.8f), f(0.1f), f(0.5f), f(-0.8f), f(0.6f), f(0.2f), f(-2), f(0.3f), f(-0.4f), f(0.9f), f(3),
                f(0), f(0), f(0), f(0)};
    ServicesContext ctx = level.context(1);
    const formats::MobyBindPose& cls = level.classes->data[104];
    const std::vector<formats::PoseJointList> one{{0}};
    const Ps2Mat4 j = formats::pose_matrices(cls, m.anim, nullptr, one).at(0);
    const double t[3] = {j[3].x.to_host(), j[3].y.to_host(), j[3].z.to_host()};
    // These guard the test itself: with a zero axis, or x equal to y, a swapped or skipped axis
    // could still give the expected numbers.
    ASSERT_TRUE(t[0] != 0.0 && t[1] != 0.0 && t[2] != 0.0 && t[0] != t[1]);
    ASSERT_NE(j[0], (Ps2Vec{f(1), f(0), f(0), f(0)})) << "the joint is turned";

    const HostVec4 o = class_joint_offset(ctx, 1, 1);
    const double s = 1536.0 / 1024.0;
    // The factor is 1.5, and the product is formed in double and rounded to float once, which is
    // why an exact comparison can be asked for.
    for (int a = 0; a < 3; ++a) EXPECT_EQ(o[a], float(s * t[a])) << "axis " << a;
    EXPECT_EQ(o[3], j[3].w.to_host());

    const HostVec4 w = moby_joint_world(ctx, 1, 1);
    const double p[3] = {10.0, 20.0, 30.0};
    for (int a = 0; a < 3; ++a) {
        double model = p[a];
        // The rows sit four values apart, so axis a sums the a-th lane of each row. For x this is
        // 10 + 0.6 * o[0] - 0.8 * o[1] + 0.3 * o[2]. The model adds in double, hence the
        // tolerance.
        for (int r = 0; r < 3; ++r) model += double(o[r]) * double(m.matrix[4 * r + a].to_host());
        EXPECT_NEAR(w[a], model, 1e-4) << "axis " << a;
    }

    const Ps2Mat34 rows{Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                        Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                        Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]}};
    const Ps2Mat4 composed = formats::ps2_matrix_compose_offset(j, rows, m.position, m.scale);
    // If the composed pose had the moby's own first row, a routine that ignored the joint could
    // pass the next checks, so the difference is required first.
    ASSERT_NE(composed[0], rows[0]);
    EXPECT_EQ(moby_class_joint_pose(ctx, 1, 1, nullptr), composed) << "the provider's class data";
    EXPECT_EQ(moby_class_joint_pose(ctx, 1, 1, &cls), composed);

    // List 0 is empty, so with the same moby the joint's turn must be gone, and the fourth lanes
    // of the three rows come through unchanged.
    const Ps2Mat4 own = moby_class_joint_pose(ctx, 1, 0, nullptr);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(own[r], rows[r]) << "row " << r;
    EXPECT_EQ(own[3], (Ps2Vec{f(10), f(20), f(30), f(1)}));
}

}  // namespace
}  // namespace qz::game
