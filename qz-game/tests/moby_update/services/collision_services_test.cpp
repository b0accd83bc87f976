/*
 * Checks how moby records and level geometry reach the collision queries. A record is first
 * reduced to a view, and joint positions come from the class data on request. Queries made through
 * a services context then test the context's world together with the mobys listed in the spatial
 * grid, whose shapes come from the class map installed in the game state. A moby is therefore hit
 * only once its bounds, flags, grid cell and class shapes agree, which the last test sets up by
 * hand.
 */
#include "qz-game/src/moby_update/services/collision_services.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::game {
namespace {

using test::CreatureLevel;
using test::vec;

TEST(CollisionServices, ViewOfAMobyRecord) {
    CreatureLevel l(1);
    MobyRecord& m = l.moby(1);
    m.bounds = vec(1, 2, 3);
    m.bounds.w = Ps2Float::from_host(4);
    m.position = {Ps2Float::from_host(5), Ps2Float::from_host(6), Ps2Float::from_host(7), Ps2Float::from_host(8)};
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = Ps2Float::from_host(static_cast<float>(i + 1));
    m.scale = Ps2Float::from_host(1.5f);
    m.rig_word = 0x00F0000Fu;
    m.slot_tag = 1;
    m.change_counter = 9;
    m.flags = 0x4001;
    m.class_id = 77;
    m.kept_in_grid = 1;
    const MobyCollisionView v = moby_collision_view(l.table(), 1);
    EXPECT_EQ(v.bounds, m.bounds);
    // The fourth lane, 8 in the record, is dropped; the view's position has three lanes in use.
    EXPECT_EQ(v.position, vec(5, 6, 7));
    EXPECT_EQ(v.rotation[0], vec(1, 2, 3));
    EXPECT_EQ(v.rotation[1], vec(5, 6, 7));
    EXPECT_EQ(v.rotation[2], vec(9, 10, 11));
    EXPECT_EQ(v.scale, m.scale);
    EXPECT_EQ(v.primitive_mask, 0x00F0000Fu);
    // The slot tag fills the upper half and the change counter the lower, 1 and 9 here. A step in
    // either therefore gives a new stamp.
    EXPECT_EQ(v.pose_stamp, 0x00010009u);
    EXPECT_EQ(v.flags, 0x4001);
    EXPECT_EQ(v.class_id, 77);
    EXPECT_EQ(v.in_grid, 1);
    // The table ends at slot 1. A slot past it yields a view marked in this field instead of
    // stopping the program.
    EXPECT_EQ(moby_collision_view(l.table(), 2).in_grid, kViewBeyondArray);
}

TEST(CollisionServices, PosePointsThroughTheClassProvider) {
    CreatureLevel l(1, test::SyntheticLevelBuilder().class_data(50));
    MobyTableCollisionSource source(l.table(), *l.level.classes, l.game());
    // The class of row 1 has one joint at rest; a class without data, n zeros.
    const std::vector<Ps2Vec> posed = source.moby_pose_points(1, 3);
    EXPECT_EQ(posed.size(), 3u);
    // The result has the requested length even when there is nothing to pose, whether the class
    // has no data or the slot lies past the table.
    EXPECT_EQ(source.moby_pose_points(0, 5), std::vector<Ps2Vec>(5));
    EXPECT_EQ(source.moby_pose_points(9, 2), std::vector<Ps2Vec>(2));
    EXPECT_EQ(pose_joint_positions(l.level.classes->class_data(50), l.moby(1).anim, nullptr, 0).size(), 0u);
    // The count is capped at 256, so a caller asking for more gets a shorter list than it asked
    // for.
    EXPECT_EQ(pose_joint_positions(l.level.classes->class_data(50), l.moby(1).anim, nullptr, 300).size(), 256u);
}

// A joint moved off the origin: the first point is its posed translation
// (joint 0 listed on its own), not a zero of an empty list.
TEST(CollisionServices, TheFirstPosePointIsJointZeroPosed) {
    const formats::MobyBindPose cls = test::moved_joint_class();
    ASSERT_EQ(cls.joint_count, 1u);
    const formats::MobyAnimState anim{};
    // Each joint takes four rows in the result, and index 3 is the translation row of the first
    // one.
    const Ps2Vec joint0 = formats::pose_joints_in_lists(cls, anim, nullptr, {0})[3];
    // Both lanes must be nonzero, or a list of zeros would pass the comparison at the end.
    ASSERT_NE(joint0.x, ps2::kZero);
    ASSERT_NE(joint0.z, ps2::kZero);
    const std::vector<Ps2Vec> points = pose_joint_positions(&cls, anim, nullptr, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], joint0);
}

TEST(CollisionServices, WorldChoiceAndCleanedPoints) {
    CreatureLevel l(1);
    test::LevelBuilder b;
    b.floor(2, 3, 2, 3, 8);
    l.world->level = b.build();
    ServicesContext ctx = l.ctx();
    EXPECT_EQ(collision_segment_query(ctx, vec(10, 10, 10), vec(10, 10, 6), 0, 0, 0).kind, kHitLevel);
    // The floor lies at height 8, so a centre at 8.5 is half a unit above it and a radius of 1
    // reaches it.
    EXPECT_EQ(collision_probe_ctx(ctx, vec(10, 10, 8.5f), Ps2Float::from_host(1), 0, 0, 0).kind, kHitLevel);
    // An infinite end is queried at the largest finite float: outside the world box.
    const Ps2Vec far{Ps2Float::from_host(10), Ps2Float::from_host(10), Ps2Float{0xFF800000u}, {}};
    EXPECT_EQ(collision_segment_query(ctx, vec(10, 10, 10), far, 0, 0, 0).kind, kHitNone);
    // Without a world of its own the context queries the empty world: mobys only.
    ctx.collision_world = nullptr;
    EXPECT_EQ(collision_segment_query(ctx, vec(10, 10, 10), vec(10, 10, 6), 0, 0, 0).kind, kHitNone);
}

TEST(CollisionServices, MobysOfTheTableAreHit) {
    CreatureLevel l(2);
    test::ClassCollisionSpec ball;
    ball.primitives = {test::fixed_sphere({0, 0, 0}, 1024)};
    std::vector<formats::LevelMobyCollision> classes;
    auto blob = formats::read_moby_collision(test::class_block_with_collision(ball));
    ASSERT_TRUE(blob.ok());
    classes.push_back({51, **blob});
    // Holding a second reference keeps the old map alive across the install, so its use count can
    // be read afterwards.
    const auto before = l.game().class_collisions;
    install_class_collisions(l.game(), classes);
    EXPECT_NE(l.game().class_collisions, before);
    EXPECT_EQ(before.use_count(), 1);  // the game state let go of the previous map

    MobyRecord& m = l.moby(2);
    m.position = vec(40, 40, 10);
    // The view hands the bounds over as they are, so they have to be in query units already, like
    // the sphere's radius of 1024, which is one unit.
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(Ps2Float::from_host(1));
    m.scale = Ps2Float::from_host(1);
    m.matrix[0] = m.matrix[5] = m.matrix[10] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    m.flags = moby_flag::kTakesHits;
    // The query finds mobys through the grid's cells, so the slot has to be listed there as well
    // as flagged as kept in the grid.
    l.game().spatial_grid->cells[2 * 64 + 2].push_back(2);
    ServicesContext ctx = l.ctx();
    const CollisionResult r = collision_segment_query(ctx, vec(36, 40, 10), vec(44, 40, 10), 0, 0, 0);
    ASSERT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(r.moby_index, 2u);
    // The segment runs along x from 36 and meets the sphere of radius 1 around 40 at 39.
    EXPECT_EQ(r.point, vec(39, 40, 10));
    // The moby's own slot is ignored with the ignore flag.
    EXPECT_EQ(collision_segment_query(ctx, vec(36, 40, 10), vec(44, 40, 10), 0, 1, 2).kind, kHitNone);
    // The centres are 1.5 apart and the two radii add up to 2, so the probe overlaps the moby.
    EXPECT_EQ(collision_probe_ctx(ctx, vec(41.5f, 40, 10), Ps2Float::from_host(1), 0, 0, 0).moby_index, 2u);
}

}  // namespace
}  // namespace qz::game
