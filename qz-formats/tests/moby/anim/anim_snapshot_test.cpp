#include "qz-formats/src/moby/anim/anim_snapshot.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::FrameSpec;

using test::f;
using test::v4;

MobyBindPose chain_class(uint32_t joints, std::vector<FrameSpec> frames) {
    MobyBindPose c;
    c.joint_count = joints;
    for (uint32_t j = 0; j < joints; ++j) {
        c.bind.push_back(identity_matrix());
        c.joint_records.push_back({f(1), f(0), f(0)});
        c.joint_words.push_back(j == 0 ? 0 : test::parent_word(j - 1));
    }
    MobySequence s;
    for (const auto& fs : frames) s.frames.push_back(*read_moby_frame(test::encode_frame(fs), 0));
    s.header[16] = static_cast<uint8_t>(frames.size());
    c.sequences.push_back(std::move(s));
    return c;
}

MobyAnimState at(uint8_t frame, float phase = 0, uint8_t next = 0) {
    MobyAnimState s;
    s.current_frame = frame;
    s.next_frame = next;
    s.phase = f(phase);
    s.speed = f(1);
    return s;
}

uint16_t u16_of(const std::array<uint8_t, 8>& r, int at) { return static_cast<uint16_t>(r[at] | r[at + 1] << 8); }

TEST(Snapshot, RestPoseHasOnlyQuaternions) {
    FrameSpec s;
    s.quats.assign(3, {0, 0, 0, 32767});
    const MobyBindPose c = chain_class(3, {s});
    const auto snap = snapshot_pose_default(c, at(0), nullptr);
    ASSERT_TRUE(snap.has_value());
    EXPECT_TRUE(snap->scale_records.empty());
    EXPECT_TRUE(snap->translation_records.empty());
    ASSERT_EQ(snap->quaternions.size(), 3u);
    EXPECT_EQ(snap->quaternions[2], (std::array<int16_t, 4>{0, 0, 0, 32767}));
    // qwc = (8 x 3 + 8) >> 4 = 2; the payload is the records and the word 1.
    EXPECT_EQ(snap->header[6], 2);
    EXPECT_EQ(snap->header[8], 24);
    EXPECT_EQ(snap->header[12], 24);
    ASSERT_EQ(snap->payload.size(), 32u);
    EXPECT_EQ(read_u64_padded(*snap, 3), 1u);
    EXPECT_EQ(snap->step(), Ps2Float{});
    // The snapshot reads back as a raw frame of the same content.
    std::vector<uint8_t> raw(snap->header.begin(), snap->header.end());
    raw.insert(raw.end(), snap->payload.begin(), snap->payload.end());
    auto back = read_moby_frame(raw, 0);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->quaternions, snap->quaternions);
}

TEST(Snapshot, ScaleAndTranslationEncoding) {
    FrameSpec s;
    s.quats.assign(4, {0, 0, 0, -32768});
    struct Case {
        float scale;
        uint16_t want;  // 0x1000: no record
    };
    const Case cases[] = {{1.0f, 0x1000}, {16.0f, 0xffff}, {15.99f, 0xffd7}, {-0.5f, 0xffff}, {0.5f, 0x0800}};
    for (const auto& cs : cases) {
        MobyBindPose c = chain_class(4, {s});
        const auto snap0 = snapshot_pose_default(c, at(0), nullptr);
        // Put the scale in through a blend of two frames of one scale each.
        FrameSpec a = s;
        const uint16_t raw = static_cast<uint16_t>(cs.scale < 0 ? 0 : std::min(65535.0f, cs.scale * 4096.0f));
        a.scales = {{raw, 4096, 4096, 2, 0x80}};
        a.translations = {{1, 0, 0, 1}, {-300, 7, 0, 3}};
        c = chain_class(4, {a});
        if (cs.scale < 0) c.joint_records[2] = {f(1), f(0), f(0)};
        auto snap = snapshot_pose_default(c, at(0), nullptr);
        ASSERT_TRUE(snap.has_value());
        if (cs.scale < 0) {
            // A negative scale can only come from a manipulator.
            JointManipulator m;
            m.joint = 2;
            m.scale = {cs.scale, 1, 1};
            snap = snapshot_pose(chain_class(4, {s}), at(0), nullptr, {}, std::span(&m, 1));
        }
        if (cs.want == 0x1000) {
            EXPECT_TRUE(snap->scale_records.empty()) << cs.scale;
        } else {
            ASSERT_EQ(snap->scale_records.size(), 1u) << cs.scale;
            EXPECT_EQ(u16_of(snap->scale_records[0], 0), cs.want) << cs.scale;
            EXPECT_EQ(snap->scale_records[0][6], 2) << cs.scale;
            EXPECT_EQ(snap->scale_records[0][7], 0x80) << cs.scale;
        }
        if (cs.scale >= 0) {
            // Joint 1 sits at its rest translation (1, 0, 0): no record; joint 3 moved.
            ASSERT_EQ(snap->translation_records.size(), 1u);
            EXPECT_EQ(snap->translation_records[0][6], 3);
            EXPECT_EQ(static_cast<int16_t>(u16_of(snap->translation_records[0], 0)), -300);
        }
        EXPECT_EQ(snap0->scale_records.size(), 0u);
    }
}

// Half way between two frames the snapshot holds the blended scales and
// translations, each joint's own blend, whichever frame names the joint.
TEST(Snapshot, CapturesTheBlendBetweenFrames) {
    FrameSpec a, b;
    a.quats.assign(4, {0, 0, 0, 32767});
    b.quats = a.quats;
    // Joint 1 scaled and moved in both frames; joint 2 moved only in the
    // second (so from its rest translation), joint 3 only in the first.
    a.scales = {{4096, 8192, 4096, 1, 0x80}};
    b.scales = {{8192, 8192, 2048, 1, 0x80}};
    a.translations = {{10, -4, 0, 1}, {40, 0, 0, 3}};
    b.translations = {{20, -8, 6, 1}, {9, 0, 0, 2}};
    const MobyBindPose c = chain_class(4, {a, b});
    const auto snap = snapshot_pose_default(c, at(0, 0.5f, 1), nullptr);
    ASSERT_TRUE(snap.has_value());

    ASSERT_EQ(snap->scale_records.size(), 1u);
    const auto& s = snap->scale_records[0];
    EXPECT_EQ(s[6], 1);
    EXPECT_EQ(u16_of(s, 0), 0x1800);  // 1.5
    EXPECT_EQ(u16_of(s, 2), 0x2000);  // 2.0 in both
    EXPECT_EQ(u16_of(s, 4), 0x0c00);  // 0.75

    struct Want {
        uint8_t joint;
        int16_t x, y, z;
    };
    // Rest translations are (1, 0, 0).
    const Want want[] = {{1, 15, -6, 3}, {2, 5, 0, 0}, {3, 20, 0, 0}};
    ASSERT_EQ(snap->translation_records.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& r = snap->translation_records[i];
        EXPECT_EQ(r[6], want[i].joint) << i;
        EXPECT_EQ(static_cast<int16_t>(u16_of(r, 0)), want[i].x) << i;
        EXPECT_EQ(static_cast<int16_t>(u16_of(r, 2)), want[i].y) << i;
        EXPECT_EQ(static_cast<int16_t>(u16_of(r, 4)), want[i].z) << i;
    }
}

TEST(Snapshot, JointLimitAndMissingFrames) {
    FrameSpec s;
    const MobyBindPose big = chain_class(300, {s});
    const auto snap = snapshot_pose_default(big, at(0), nullptr);
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->quaternions.size(), 256u);
    EXPECT_EQ(snap->header[8] | snap->header[9] << 8, 2048);
    EXPECT_FALSE(snapshot_pose_default(big, at(1), nullptr).has_value());
    MobyAnimState from_snapshot = at(0);
    from_snapshot.current_sequence = kSnapshotSequence;
    EXPECT_FALSE(snapshot_pose_default(big, from_snapshot, nullptr).has_value());
    EXPECT_TRUE(snapshot_pose_default(big, from_snapshot, &*snap).has_value());
}

// At phase 0 a snapshot holds the frame's own values, so a pose evaluated
// from it is the pose of the frame, bit for bit.
TEST(Snapshot, PoseFromTheSnapshotEqualsTheFrame) {
    test::AnimRandom rnd(42);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const uint32_t joints = 1 + rnd.below(40);
        MobyBindPose cls = rnd.pose_class(joints);
        for (auto& r : cls.joint_records)
            for (auto& v : r) v = ps2_int_to_float(static_cast<int16_t>(rnd.below(2000)) - 1000);
        MobyAnimState s = rnd.state(cls);
        s.phase = Ps2Float{};
        if (s.current_sequence == kSnapshotSequence) continue;
        const MobyFrame* frame = find_pose_frames(cls, s, nullptr).from;
        if (!frame) continue;
        // Only local scales within the encodable range survive the trip.
        bool simple = frame->quaternions.size() >= joints;
        for (const auto& r : frame->scale_records) simple &= (r[7] & 0x80) && u16_of(r, 0) < 0xfff0 && r[6] < joints;
        if (!simple) continue;
        const auto snap = snapshot_pose_default(cls, s, nullptr);
        ASSERT_TRUE(snap.has_value());
        MobyAnimState again = s;
        again.current_sequence = kSnapshotSequence;
        again.current_frame = 0;
        EXPECT_EQ(evaluate_pose_default(cls, again, &*snap), evaluate_pose_default(cls, s, nullptr)) << round;
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

TEST(PoseJoints, ChainsAndLists) {
    // Joint 0 at (1, 0, 0) with a half turn about z; 3 below 0, 7 below 3.
    FrameSpec s;
    s.quats.assign(8, {0, 0, 0, -32768});
    s.quats[0] = {0, 0, -32768, 0};
    s.translations = {{5, 0, 0, 0}, {0, 2, 0, 3}, {0, 0, 3, 7}};
    MobyBindPose c = chain_class(8, {s});
    c.joint_words[3] = test::parent_word(0);
    c.joint_words[7] = test::parent_word(3);
    const std::vector<PoseJointList> lists = {{0, 3, 7}, {0, 3}, {0}};
    const auto m = pose_matrices(c, at(0), nullptr, lists);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0][3], v4(5, -2, 3, 1));
    EXPECT_EQ(m[0][0], v4(-1, 0, 0, 0));
    EXPECT_EQ(m[1][3], v4(5, -2, 0, 1));
    EXPECT_EQ(m[2][3], v4(5, 0, 0, 1));
    EXPECT_EQ(pose_joints_vec(c, at(0), nullptr, lists)[0], v4(5, -2, 3, 1));
    EXPECT_EQ(pose_joints_in_lists(c, at(0), nullptr, lists[1]), m[1]);

    // Without 3 in the list, joint 7 is built on 3's unfinished channel
    // record: the quaternion in row 0, the scale in row 1, the translation
    // in row 2 and, in row 3, the rest translation kept for a to frame.
    const std::vector<PoseJointList> skip = {{0, 7}};
    const auto k = pose_matrices(c, at(0), nullptr, skip);
    const Ps2Mat4 ch3{v4(0, 0, 0, -1), v4(1, 1, 1, 0), Ps2Vec{f(0), f(2), f(0), Ps2Float{test::parent_word(0)}},
                      v4(1, 0, 0, 0)};
    EXPECT_EQ(k[0], joint_world_matrix(Ps2Mat4{v4(0, 0, 0, -1), v4(1, 1, 1, 0), v4(0, 0, 3, 0), {}}, ch3, false));

    // A listed joint whose parent comes after every listed joint is built on
    // that parent's channel as the rest pose left it (no frame quaternion
    // reaches joints past the lists).
    c.joint_words[2] = test::parent_word(6);
    const std::vector<PoseJointList> late_parent = {{2}};
    const Ps2Mat4 ch6{v4(1, 1, 1, 0), v4(1, 1, 1, 0), Ps2Vec{f(1), f(0), f(0), Ps2Float{test::parent_word(5)}},
                      v4(1, 0, 0, 0)};
    EXPECT_EQ(pose_matrices(c, at(0), nullptr, late_parent)[0],
              joint_world_matrix(Ps2Mat4{v4(0, 0, 0, -1), v4(1, 1, 1, 0), v4(1, 0, 0, 0), {}}, ch6, false));
    c.joint_words[2] = test::parent_word(1);

    // An empty list makes every result the identity.
    const std::vector<PoseJointList> with_empty = {{0, 3}, {}};
    EXPECT_EQ(pose_matrices(c, at(0), nullptr, with_empty), std::vector<Ps2Mat4>(2, identity_matrix()));
    EXPECT_EQ(pose_matrices(c, at(5), nullptr, lists), std::vector<Ps2Mat4>(3, identity_matrix()));
}

// Lists asking only some rows get those rows of the whole pose and zeros
// elsewhere, except a joint a later listed joint builds on, which is whole.
TEST(PoseJoints, OnlyTheAskedRowsOfEachList) {
    FrameSpec s;
    s.quats.assign(8, {0, 0, 0, -32768});
    s.quats[0] = {0, 0, -32768, 0};
    s.quats[3] = {0, 23170, 0, 23170};
    s.quats[7] = {12000, 0, 0, 30000};
    s.translations = {{5, 0, 0, 0}, {0, 2, 0, 3}, {0, 0, 3, 7}, {1, 1, 0, 6}};
    MobyBindPose c = chain_class(8, {s, s});
    c.joint_words[3] = test::parent_word(0);
    c.joint_words[7] = test::parent_word(3);
    c.joint_words[2] = test::parent_word(6);  // a parent numbered after the joint
    struct Case {
        const char* what;
        std::vector<PoseJointList> lists;
        std::vector<uint8_t> rows;
        std::vector<bool> whole;
    };
    const std::vector<Case> cases = {
        {"a chain: its ends' parents whole", {{0, 3, 7}, {0, 3}, {0}}, {0x8, 0x8, 0x8}, {false, true, true}},
        {"single rows", {{0, 3, 7}, {0, 3}, {0}}, {0x2, 0x1, 0x4}, {false, true, true}},
        {"two rows of an end", {{0, 3, 7}}, {0xA}, {false}},
        {"an end built on an unlisted joint", {{0, 7}}, {0x8}, {false}},
        {"a parent listed after its joint", {{2}, {6}}, {0x1, 0x8}, {false, false}},
        {"no masks: all rows", {{0, 3}, {0}}, {}, {true, true}},
    };
    for (const Case& k : cases) {
        for (const float phase : {0.0f, 0.375f}) {
            const MobyAnimState state = at(0, phase, 1);
            const std::vector<Ps2Mat4> full = pose_matrices(c, state, nullptr, k.lists);
            std::vector<const PoseJointList*> by_address;
            for (const PoseJointList& l : k.lists) by_address.push_back(&l);
            std::vector<Ps2Mat4> got(k.lists.size());
            pose_matrices_into(c, state, nullptr, by_address, got, k.rows);
            for (size_t i = 0; i < k.lists.size(); ++i) {
                for (int r = 0; r < 4; ++r) {
                    const bool asked = k.whole[i] || i >= k.rows.size() || (k.rows[i] >> r & 1) != 0;
                    EXPECT_EQ(got[i][r], asked ? full[i][r] : Ps2Vec{})
                        << k.what << ", phase " << phase << ", list " << i << ", row " << r;
                }
            }
        }
    }
}

TEST(PoseJoints, NormalizeAxes) {
    Ps2Mat34 m = {v4(3, 0, 0, 9), v4(0, 0, 0, 9), v4(4, 0, -2, 9)};
    const uint32_t word = ps2_normalize_axes(m);
    // Truncation leaves 0.6 and 0.8 a step or two below the nearest singles.
    EXPECT_NEAR(m[0][0].to_host(), 0.6f, 1e-6f);
    EXPECT_NEAR(m[2][0].to_host(), 0.8f, 1e-6f);
    EXPECT_LE(m[0][0].bits, f(0.6f).bits);
    EXPECT_EQ(m[1][1], Ps2Float{});  // the zero column stays zero
    EXPECT_EQ(m[2][2], f(-1));
    EXPECT_EQ(m[0][3], f(9));
    EXPECT_EQ(word, m[0][2].bits);
    EXPECT_EQ(word, 0u);
}

}  // namespace
}  // namespace qz::formats
