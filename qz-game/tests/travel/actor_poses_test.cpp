/*
 * Checks how a space travel scene gets a posed copy of an actor's class and what is then done with
 * it. Class data and the scene's animation are merged into a copy that is cached by actor index,
 * and a flight key can later be patched into that cached copy. Bounds, grid cells and joint
 * matrices in the world are derived from such copies. The copies are shared pointers, so the tests
 * compare addresses to tell a reused copy from a new one, and holding an extra pointer changes how
 * patching behaves.
 */
#include "qz-game/src/travel/space/actor_poses.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::MobyBindPose;
using formats::MobySequence;
using formats::test::f;

// `n` sequences of one unturned frame each; sequence k's sphere radius is k + 1.
MobyBindPose actor_class(uint32_t joints, size_t n) {
    // The joints get identity bind matrices and zero offsets, so a class built here adds no
    // movement of its own to a pose.
    MobyBindPose c;
    c.joint_count = joints;
    formats::test::FrameSpec frame;
    for (uint32_t j = 0; j < joints; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[i][i] = f(1.0f);
        c.bind.push_back(m);
        c.joint_records.push_back({f(0.0f), f(0.0f), f(0.0f)});
        c.joint_words.push_back(0);
        frame.quats.push_back({0, 0, 0, 0x7fff});
    }
    for (size_t k = 0; k < n; ++k) {
        MobySequence s;
        s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
        s.header[16] = 1;
        s.header[12] = static_cast<uint8_t>(k + 1);  // marks the sequence
        c.sequences.push_back(std::move(s));
    }
    return c;
}

// The tests pass 0xee, which lies outside the marks 1 to 3 that the rig's classes carry, so it
// shows which slot took the scene's animation.
MobySequence scene_animation(uint8_t mark) {
    MobySequence s = *actor_class(1, 1).sequences[0];
    s.header[12] = mark;
    return s;
}

// Class 10 has three sequences and a template whose animation byte is 1, so the scene's animation
// replaces slot 1. Class 0 has two sequences and no template, so the animation is appended as slot
// 2.
struct PoseRig {
    test::FakeClassProvider classes;
    SpaceTravel travel;
    PoseRig() {
        classes.data[10] = actor_class(2, 3);
        classes.data[0] = actor_class(4, 2);
        MobySpawnTemplate t;
        t.anim_mode = 1;
        classes.templates[10] = t;
    }
};

// Marks start at 1, which leaves 0 free to stand for an empty slot.
uint8_t mark_of(const std::optional<MobySequence>& s) { return s ? s->header[12] : 0; }

TEST(ActorPoseCache, BuiltOncePerChunk) {
    PoseRig rig;
    const MobySequence anim = scene_animation(0xee);
    // Asking for actor 3 first makes the cache grow to 3 + 1 = 4 entries. The three before it stay
    // empty until their own actors are posed.
    const std::optional<ActorPose> first = actor_pose(rig.travel, rig.classes, 3, 10, &anim);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(rig.travel.pose_cache.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(rig.travel.pose_cache[k].state, pose_entry::kEmpty);
    const ActorPoseEntry& e = rig.travel.pose_cache[3];
    EXPECT_EQ(e.state, pose_entry::kBuilt);
    EXPECT_EQ(e.sequence, 1);  // the template's animation byte
    EXPECT_EQ(e.chunk, 0u);
    // The scene's animation in slot 1, the class's own elsewhere; the
    // provider's data untouched.
    EXPECT_EQ(mark_of((*first)->sequences[0]), 1);
    EXPECT_EQ(mark_of((*first)->sequences[1]), 0xee);
    EXPECT_EQ(mark_of((*first)->sequences[2]), 3);
    EXPECT_EQ(mark_of(rig.classes.data[10].sequences[1]), 2);
    EXPECT_EQ((*first)->joint_count, 2u);

    // Posed again in the same chunk: the same copy.
    const std::optional<ActorPose> again = actor_pose(rig.travel, rig.classes, 3, 10, &anim);
    EXPECT_EQ(again->get(), first->get());
    // In the next chunk: a new copy.
    rig.travel.chunk = 1;
    const std::optional<ActorPose> next = actor_pose(rig.travel, rig.classes, 3, 10, &anim);
    // The variable first still holds the old copy, so its address cannot have been reused and a
    // different address does mean a new copy.
    EXPECT_NE(next->get(), first->get());
    EXPECT_EQ(rig.travel.pose_cache[3].chunk, 1u);
}

// Each row uses a fresh rig and actor 0. The class data and the slot number are looked up
// separately: in the scene table row the data comes from the table, but the slot is still the
// provider's template byte 1. As that data has only one sequence, the list grows to two to make
// room.
TEST(ActorPoseCache, WhereTheDataAndTheSequenceSlotComeFrom) {
    struct Row {
        const char* what;
        uint32_t class_id;
        bool scene_table;  // the table brings class 10 with 5 joints and 1 sequence
        bool animation;
        bool built;
        uint64_t sequence;
        size_t sequences;
        uint32_t joints;
    };
    const Row rows[] = {
        {"the provider's class, template byte 1", 10, false, true, true, 1, 3, 2},
        {"no template: after the last sequence", 0, false, true, true, 2, 3, 4},
        {"no animation: the slot left empty", 0, false, false, true, 2, 3, 4},
        {"the scene table before the provider", 10, true, true, true, 1, 2, 5},
        {"nowhere", 77, false, true, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PoseRig rig;
        if (row.scene_table)
            rig.travel.scene_classes[10] = {std::make_shared<const MobyBindPose>(actor_class(5, 1)), {}, f(1.0f)};
        const MobySequence anim = scene_animation(0xee);
        const std::optional<ActorPose> got =
            actor_pose(rig.travel, rig.classes, 0, row.class_id, row.animation ? &anim : nullptr);
        ASSERT_EQ(got.has_value(), row.built);
        // The cache grows to hold the actor even when no class data is found; the entry then stays
        // empty and without a pose.
        ASSERT_EQ(rig.travel.pose_cache.size(), 1u);
        if (!row.built) {
            EXPECT_EQ(rig.travel.pose_cache[0].state, pose_entry::kEmpty);
            EXPECT_FALSE(rig.travel.pose_cache[0].pose);
            continue;
        }
        EXPECT_EQ(rig.travel.pose_cache[0].sequence, row.sequence);
        EXPECT_EQ((*got)->sequences.size(), row.sequences);
        EXPECT_EQ((*got)->joint_count, row.joints);
        // Without an animation the slot is still made, so the list has three places, but the last
        // one holds no sequence and reads as mark 0.
        EXPECT_EQ(mark_of((*got)->sequences[row.sequence]), row.animation ? 0xee : 0);
        EXPECT_EQ((*got)->sequences[row.sequence].has_value(), row.animation);
    }
}

// A failed rebuild returns nothing yet leaves the old entry whole. Its chunk stays 0 while the
// travel is at 2, so the old copy is not passed off as one built for chunk 2.
TEST(ActorPoseCache, AClassGoneInTheNextChunkKeepsTheEntry) {
    PoseRig rig;
    const MobySequence anim = scene_animation(0xee);
    const std::optional<ActorPose> first = actor_pose(rig.travel, rig.classes, 0, 10, &anim);
    rig.classes.data.erase(10);
    rig.travel.chunk = 2;
    EXPECT_FALSE(actor_pose(rig.travel, rig.classes, 0, 10, &anim).has_value());
    EXPECT_EQ(rig.travel.pose_cache[0].pose.get(), first->get());
    EXPECT_EQ(rig.travel.pose_cache[0].chunk, 0u);
}

// Key frames whose first rotation is (k, k, k, k).
std::vector<formats::MobyFrame> flight_keys() {
    // The key at index i holds the value i + 1, so a rotation read back from a pose tells which
    // key was used: index 2 gives 3.
    std::vector<formats::MobyFrame> keys;
    for (int16_t k = 1; k <= 4; ++k) {
        formats::test::FrameSpec s;
        s.quats = {{k, k, k, k}};
        keys.push_back(*formats::read_moby_frame(formats::test::encode_frame(s), 0));
    }
    return keys;
}

// Patching replaces the sequence in the entry's slot with a single frame taken from the key after
// the one asked for. Whether it writes in place or on a clone depends on who else holds the copy,
// so the order of the steps below matters: held is shared, then moved to the patched copy, then
// released.
TEST(ActorPoseCache, PatchingForAFlightKey) {
    PoseRig rig;
    const std::vector<formats::MobyFrame> keys = flight_keys();
    const MobySequence anim = scene_animation(0xee);
    std::optional<ActorPose> held = actor_pose(rig.travel, rig.classes, 0, 0, &anim);
    // Class 0 has 2 sequences; the animation went to slot 2; sequence 2 of the
    // copy is the scene's, so the key pose is built from it.
    const formats::MobyBindPose* before = held->get();

    // Held by the engine too: patched on a clone; the held copy unchanged.
    patch_actor_pose(rig.travel, 0, keys, 1);
    // This reference into the cache stays valid only while the vector does not grow, which holds
    // up to the push near the end of the test.
    ActorPoseEntry& e = rig.travel.pose_cache[0];
    EXPECT_EQ(e.state, pose_entry::kPatched);
    EXPECT_EQ(e.patched_key, 1u);
    EXPECT_NE(e.pose.get(), before);
    // A holder of the earlier copy keeps seeing the scene's animation, because the patch went to
    // the clone.
    EXPECT_EQ(mark_of((*held)->sequences[2]), 0xee);
    ASSERT_TRUE(e.pose->sequences[2].has_value());
    ASSERT_EQ(e.pose->sequences[2]->frames.size(), 1u);
    EXPECT_EQ(e.pose->sequences[2]->frames[0].quaternions[0], (std::array<int16_t, 4>{3, 3, 3, 3}));  // key 1 + 1

    // The same key again: untouched, even held elsewhere.
    held = e.pose;
    // With held sharing this copy, a second patch would have to clone it and the address would
    // change. The same address therefore proves that the key already noted makes the call do
    // nothing.
    const formats::MobyBindPose* patched = e.pose.get();
    patch_actor_pose(rig.travel, 0, keys, 1);
    EXPECT_EQ(e.pose.get(), patched);

    // Held here alone: patched in place.
    held.reset();
    patch_actor_pose(rig.travel, 0, keys, 0);
    EXPECT_EQ(e.pose.get(), patched);
    // Key 0 is a real key as well as a zero: asking for it after key 1 patches again and takes the
    // key at index 1, whose value is 2.
    EXPECT_EQ(e.patched_key, 0u);
    EXPECT_EQ(e.pose->sequences[2]->frames[0].quaternions[0], (std::array<int16_t, 4>{2, 2, 2, 2}));

    // A sequence byte past the copy's list: nothing replaced, the key noted.
    e.sequence = 9;
    // The list is copied by value, because the entry is the only holder and a patch would write
    // into the very list being compared.
    const auto sequences = e.pose->sequences;
    patch_actor_pose(rig.travel, 0, keys, 3);
    EXPECT_EQ(e.pose->sequences, sequences);
    EXPECT_EQ(e.patched_key, 3u);
    // An empty entry has nothing to patch.
    rig.travel.pose_cache.push_back({});
    // The push may have moved the entries in memory, so the cache is indexed again from here on
    // instead of going through e.
    patch_actor_pose(rig.travel, 1, keys, 3);
    EXPECT_EQ(rig.travel.pose_cache[1].state, pose_entry::kEmpty);
}

// A table of three mobys and a pose whose one sequence has a known sphere. Row 2 is the one set
// up; with position and rotation zero and scale 1, its bounds should equal that sphere unchanged.
struct GridRig {
    MobyArray table = MobyArray{std::vector<MobyRecord>(3), 0, 0};
    GameState game;
    ActorPose pose;
    GridRig() {
        MobyBindPose c = actor_class(1, 1);
        // The sequence's sphere: centre (40, 40, 0) x 1024, radius 1024.
        const uint32_t w[4] = {f(40960.0f).bits, f(40960.0f).bits, 0, f(1024.0f).bits};
        // The first sixteen header bytes are four float words, the centre's x, y and z and then
        // the radius, so the copy overwrites the mark that actor_class put in byte 12.
        std::memcpy(c.sequences[0]->header.data(), w, 16);
        c.sequences[0]->header[12] = 0;
        pose = std::make_shared<MobyBindPose>(c);
        MobyRecord& m = table.records[2];
        m.state = 1;
        m.kept_in_grid = 1;
        m.scale = f(1.0f);
        m.position = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
        m.rotation = {};
    }
};

// States below 128 get new bounds, whether or not the moby is kept in the grid. The grid cells are
// written only for a moby that is kept there, and at state 128 neither changes.
TEST(AttachActorPose, BoundsFromTheCopyAndTheGridCells) {
    struct Row {
        const char* what;
        uint8_t state, kept;
        bool moved;
    };
    const Row rows[] = {
        {"running, in the grid", 1, 1, true},
        {"not in the grid", 1, 0, false},
        {"dormant: nothing at all", 128, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GridRig rig;
        rig.table.records[2].state = row.state;
        rig.table.records[2].kept_in_grid = row.kept;
        // Holding a second handle makes the grid shared during the call. The update has to go to a
        // separate copy, so that this handle still sees the cell as it was.
        const SharedSpatialGrid other = rig.game.spatial_grid;  // a renderer's handle
        attach_actor_pose(rig.table, rig.game, 2, rig.pose);
        const MobyRecord& m = rig.table.records[2];
        const uint32_t rect = grid_cell_rect(m.bounds);
        if (row.state < 128) {
            EXPECT_EQ(m.bounds.x, f(40960.0f * 1.0f));
            EXPECT_EQ(m.bounds.w, f(1024.0f));
        } else {
            EXPECT_EQ(m.bounds, Ps2Vec{});
        }
        // The expected rectangle is worked out from the bounds just written, so bounds and cells
        // must agree. A moby that is not placed keeps the value for no cells, even where its
        // bounds were updated.
        EXPECT_EQ(m.grid_rect, row.moved ? rect : kNoGridCells);
        // (40 x 1024 +- 1024) >> 14: cells 2 in x and y.
        const auto& cell = rig.game.spatial_grid->cells[2 * kGridSide + 2];
        EXPECT_EQ(cell, row.moved ? std::vector<uint16_t>{2} : std::vector<uint16_t>{});
        EXPECT_TRUE(other->cells[2 * kGridSide + 2].empty());
    }
}

// A class's joint lists, each a list of joint numbers: here one list naming joint 0, and below a
// class that has no lists at all.
const std::vector<std::vector<uint8_t>> kRootList = {{0}};
const std::vector<std::vector<uint8_t>> kNoLists = {};

// Checks which joint list is used, the scene table's before the level's, and how the chosen
// joint's matrix is combined with the moby's rows, scale and position.
TEST(ActorJointMatrix, TheListedJointPlacedByTheMoby) {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).build();
    PoseRig rig;
    rig.classes.data[13] = actor_class(1, 1);
    rig.classes.data[14] = actor_class(1, 1);
    // The default template puts the animation in slot 0. Without a template it would be appended
    // as slot 1, behind the class's own sequence.
    rig.classes.templates[13] = MobySpawnTemplate{};  // the scene animation replaces sequence 0
    rig.classes.templates[14] = MobySpawnTemplate{};
    const MobyBindPose moved = test::moved_joint_class();
    const MobySequence anim = *moved.sequences[0];
    GameState& game = level.play->game;
    // List 0 names the root, list 1 is empty, and list 2 names joint 5, which a class of one joint
    // does not have.
    game.class_joints[13] = {{0}, {}, {5}};
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               rig.classes, game, 0);
    MobyRecord& m = ctx.table[1];
    m.anim = formats::MobyAnimState{};
    // The matrix is three rows of four words, so the ones fall on indices 0, 5 and 10 and form the
    // identity.
    for (int i = 0; i < 12; ++i) m.matrix[static_cast<size_t>(i)] = f(i % 5 == 0 ? 1.0f : 0.0f);
    m.position = {f(100.0f), f(200.0f), f(300.0f), f(1.0f)};
    m.scale = f(2048.0f);

    const formats::PoseJointList root = {0};
    // The expected joint is computed directly from the moved class, without the pose cache, the
    // class lookup or the moby's placement.
    const formats::Ps2Mat4 joint = formats::pose_joint_matrices(moved, m.anim, nullptr, std::span(&root, 1), {}, {})[0];
    ASSERT_NE(joint[3].x, f(0.0f));  // the joint is moved: its offset shows
    struct Row {
        const char* what;
        uint32_t class_id;
        uint64_t list;
        bool scene_lists;  // the scene table holds the class: class 14 with lists {{0}}, 13 with none
        bool given;
    };
    const Row rows[] = {
        {"list 0 of the level's lists", 13, 0, false, true},
        {"an empty list", 13, 1, false, false},
        {"a list past the class's lists", 13, 3, false, false},
        {"a list ending past the class's joints", 13, 2, false, false},
        {"a class with no lists", 14, 0, false, false},
        {"the scene table's lists first", 14, 0, true, true},
        {"the scene table's lists hide the level's", 13, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new travel state drops the cached pose of actor 0 and the scene table, so one row's
        // class and lists cannot reach the next row.
        rig.travel = SpaceTravel{};
        // The table's entry brings lists only (no animation data: the
        // provider's class is posed).
        if (row.scene_lists) rig.travel.scene_classes[row.class_id] = {nullptr, row.class_id == 14 ? kRootList : kNoLists, f(1.0f)};
        const std::optional<formats::Ps2Mat4> got =
            actor_joint_matrix(rig.travel, ctx, 0, row.class_id, &anim, 1, row.list);
        ASSERT_EQ(got.has_value(), row.given);
        if (!row.given) continue;
        // The rows are the identity and the scale twice the unit: offset
        // doubled, then moved by the position.
        EXPECT_EQ((*got)[3].x, f(joint[3].x.to_host() * 2.0f + 100.0f));
        EXPECT_EQ((*got)[3].y, f(joint[3].y.to_host() * 2.0f + 200.0f));
        EXPECT_EQ((*got)[3].z, f(joint[3].z.to_host() * 2.0f + 300.0f));
        // The first row comes out unscaled: the scale of 2 applies to the offset in row 3, not to
        // the rotation.
        EXPECT_EQ((*got)[0], joint[0]);
    }

    // A turned, leaning moby: each lane of its three rows carries the joint
    // (a plain row-vector product), the rows' fourth words none.
    const float turned[12] = {0.0f, 0.5f, 0.75f, 9.0f, -0.5f, 0.0f, 0.25f, 9.0f, 1.0f, -0.25f, 0.5f, 9.0f};
    for (int i = 0; i < 12; ++i) m.matrix[static_cast<size_t>(i)] = f(turned[i]);
    rig.travel = SpaceTravel{};
    const std::optional<formats::Ps2Mat4> got = actor_joint_matrix(rig.travel, ctx, 0, 13, &anim, 1, 0);
    ASSERT_TRUE(got.has_value());
    const float position[3] = {100.0f, 200.0f, 300.0f};
    // Lane c of a result row is the joint row times column c of the moby's three rows. For lane 0
    // that column is 0, -0.5 and 1, giving -0.5 * y + z. The nines in the fourth words would throw
    // the result far off if they were used.
    for (int c = 0; c < 3; ++c) {
        const auto lane = [&](int row) {
            return joint[row].x.to_host() * turned[c] + joint[row].y.to_host() * turned[4 + c] +
                   joint[row].z.to_host() * turned[8 + c];
        };
        // The offset row is compared more loosely because adding positions of 100 to 300 leaves
        // fewer float digits for the fraction.
        EXPECT_NEAR((*got)[3][c].to_host(), lane(3) * 2.0f + position[c], 1e-3f) << "lane " << c;
        EXPECT_NEAR((*got)[0][c].to_host(), lane(0), 1e-5f) << "lane " << c;
    }
}

}  // namespace
}  // namespace qz::game
