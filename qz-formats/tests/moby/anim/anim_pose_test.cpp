#include "qz-formats/src/moby/anim/anim_pose.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_math.hpp"
#include "qz-formats/src/moby/anim/anim_simd.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/anim_reference.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::FrameSpec;

using test::f;
using test::v4;

MobyFrame frame(const FrameSpec& s) { return *read_moby_frame(test::encode_frame(s), 0); }

// Exact quaternions: the identity (w = -1) and half turns about x, y, z.
constexpr std::array<int16_t, 4> kIdentity{0, 0, 0, -32768};
constexpr std::array<int16_t, 4> kHalfTurnZ{0, 0, -32768, 0};

// A class whose joints hang from their predecessors, identity binds and rests.
MobyBindPose chain(uint32_t joints) {
    MobyBindPose c;
    c.joint_count = joints;
    for (uint32_t j = 0; j < joints; ++j) {
        c.bind.push_back(identity_matrix());
        c.joint_records.push_back({f(0), f(0), f(0)});
        c.joint_words.push_back(j == 0 ? 0 : test::parent_word(j - 1));
    }
    return c;
}

void add_sequence(MobyBindPose& c, std::vector<FrameSpec> frames) {
    MobySequence s;
    for (const auto& fs : frames) s.frames.push_back(frame(fs));
    s.header[16] = static_cast<uint8_t>(frames.size());
    c.sequences.push_back(std::move(s));
}

MobyAnimState at(uint8_t seq, uint8_t frame_index, float phase = 0, uint8_t target = 0, uint8_t next = 0) {
    MobyAnimState s;
    s.current_sequence = seq;
    s.current_frame = frame_index;
    s.target_sequence = target;
    s.next_frame = next;
    s.phase = f(phase);
    s.speed = f(1);
    return s;
}

TEST(Pose, MissingDataGivesIdentities) {
    MobyBindPose c = chain(3);
    FrameSpec one;
    one.quats = {kHalfTurnZ, kHalfTurnZ, kHalfTurnZ};
    add_sequence(c, {one, one});
    const std::vector<Ps2Mat4> three(3, identity_matrix());
    struct Case {
        const char* what;
        MobyAnimState state;
        bool with_snapshot;
        bool identities;
    };
    const Case cases[] = {
        {"frame past the sequence", at(0, 2), false, true},
        {"sequence past the table", at(1, 0), false, true},
        {"snapshot sequence without a snapshot", at(255, 0), false, true},
        {"snapshot sequence with one", at(255, 0), true, false},
        {"to frame missing", at(0, 0, 0.5f, 0, 2), false, true},
        {"phase 0 never looks up the target", at(0, 0, 0.0f, 9, 9), false, false},
        {"phase -0 looks it up", at(0, 0, -0.0f, 9, 9), false, true},
    };
    const MobyFrame snap = frame(one);
    for (const auto& cs : cases) {
        const auto r = evaluate_pose_default(c, cs.state, cs.with_snapshot ? &snap : nullptr);
        ASSERT_EQ(r.size(), 3u) << cs.what;
        EXPECT_EQ(r == three, cs.identities) << cs.what;
    }
    EXPECT_EQ(evaluate_pose_default(chain(0), at(0, 0), nullptr), std::vector<Ps2Mat4>{identity_matrix()});
}

TEST(Pose, ChainWithScaleTranslationPostScaleAndBind) {
    // Joint 0: half turn about z, local scale 2, at (10, 0, 0). Joint 1 below
    // it at (1, 2, 3) without rotation. Joint 0 also carries a post scale of 0.5.
    MobyBindPose c = chain(2);
    c.bind[1][3] = v4(0, 0, 1, 1);
    FrameSpec s;
    s.quats = {kHalfTurnZ, kIdentity};
    s.scales = {{8192, 8192, 8192, 0, 0x80}, {2048, 2048, 2048, 0, 0x00}};
    s.translations = {{10, 0, 0, 0}, {1, 2, 3, 1}};
    add_sequence(c, {s});
    const auto r = evaluate_pose_default(c, at(0, 0), nullptr);
    ASSERT_EQ(r.size(), 2u);
    // Joint 0: diag(-2, -2, 2) halved by the post scale.
    EXPECT_EQ(r[0][0], v4(-1, 0, 0, 0));
    EXPECT_EQ(r[0][1], v4(0, -1, 0, 0));
    EXPECT_EQ(r[0][2], v4(0, 0, 1, 0));
    EXPECT_EQ(r[0][3], v4(10, 0, 0, 1));
    // Joint 1 inherits the scale but not the post scale; its bind matrix
    // moves it one unit along its own z first.
    EXPECT_EQ(r[1][0], v4(-2, 0, 0, 0));
    EXPECT_EQ(r[1][1], v4(0, -2, 0, 0));
    EXPECT_EQ(r[1][2], v4(0, 0, 2, 0));
    EXPECT_EQ(r[1][3], v4(8, -4, 8, 1));
}

TEST(Pose, BlendsBetweenFrames) {
    MobyBindPose c = chain(1);
    FrameSpec a, b;
    a.quats = {kIdentity};
    a.translations = {{0, 0, 0, 0}};
    a.scales = {{4096, 4096, 4096, 0, 0x80}, {4096, 4096, 4096, 0, 0x00}};
    b.quats = {kIdentity};
    b.translations = {{10, -20, 6, 0}};
    b.scales = {{12288, 4096, 4096, 0, 0x80}, {8192, 8192, 4096, 0, 0x00}};
    add_sequence(c, {a, b});
    const auto r = evaluate_pose_default(c, at(0, 0, 0.5f, 0, 1), nullptr);
    // Local scale 2 on x, post scale 1.5 on x and y: row 0 is 3x, row 1 1.5x.
    EXPECT_EQ(r[0][0], v4(3, 0, 0, 0));
    EXPECT_EQ(r[0][1], v4(0, 1.5f, 0, 0));
    EXPECT_EQ(r[0][2], v4(0, 0, 1, 0));
    EXPECT_EQ(r[0][3], v4(5, -10, 3, 1));
}

// A quaternion of length 2 between two frames: the plain lane blend keeps its
// length (consecutive frames), the normalised blend does not (the wrap).
TEST(Pose, ConsecutiveFramesBlendLanesTheWrapNormalises) {
    MobyBindPose c = chain(1);
    FrameSpec a, b;
    a.quats = {{0, 0, 0, -32768}};
    b.quats = {{0, 0, 0, -32768}};
    add_sequence(c, {a, b});
    // Lane blend of w = -1 twice at 0.25: the identity, exactly.
    auto r = evaluate_pose_default(c, at(0, 0, 0.25f, 0, 1), nullptr);
    EXPECT_EQ(r[0], identity_matrix());
    // Halve frame 1: consecutive gives w = -0.875, not unit: rows shrink.
    c.sequences[0]->frames[1] = frame(FrameSpec{1.0f, 0, {{0, 0, -16384, 0}}, {}, {}});
    const auto lanes = evaluate_pose_default(c, at(0, 0, 0.5f, 0, 1), nullptr);
    const auto wrap = evaluate_pose_default(c, at(0, 1, 0.5f, 0, 0), nullptr);
    // Lane blend: q = (0, 0, -0.25, -0.5), left at length 0.56: row 0 starts
    // with 1 - 2z^2 = 0.875. The wrap blends the same two quaternions but
    // normalises, giving 1 - 2 (0.2) up to truncation.
    EXPECT_EQ(lanes[0][0].x, f(0.875f));
    const Ps2Vec q_wrap = quat_nlerp_ps2(Ps2Vec{f(0), f(0), f(-0.5f), f(0)}, Ps2Vec{f(0), f(0), f(0), f(-1)}, f(0.5f),
                                         f(0.5f));
    EXPECT_EQ(wrap[0][0].x, quat_to_matrix_ps2(q_wrap)[0].x);
    EXPECT_EQ(wrap[0][0].x.bits & 0xfff00000u, f(0.6f).bits & 0xfff00000u);
}

// Zero quaternions blended across sequences normalise by the largest float:
// the rotation stays all zeros, which the hierarchy turns into the identity.
TEST(Pose, ZeroQuaternionsGiveTheIdentityRotation) {
    MobyBindPose c = chain(3);
    FrameSpec zero;
    zero.quats = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    zero.translations = {{1, 2, 3, 2}};
    add_sequence(c, {zero});
    add_sequence(c, {zero});
    for (bool simd : {true, false}) {
        pose_simd_enable(simd);
        const auto r = evaluate_pose_default(c, at(0, 0, 0.5f, 1, 0), nullptr);
        pose_simd_enable(true);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0], identity_matrix()) << simd;
        EXPECT_EQ(r[2][3], v4(1, 2, 3, 1)) << simd;
    }
}

TEST(Pose, JointWordsAndTheJointLimit) {
    struct Case {
        uint32_t word;
        int parent;
    };
    const Case cases[] = {
        {0, -1},           {0x70000000, 0},  {0x70000040, 1},  {0x70000041, -1}, {0x70000060, -1},
        {0x70001bc0, 111}, {0x70001c00, -1}, {0x6fffffc0, -1}, {0xffffffff, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(joint_word_parent(c.word), c.parent) << std::hex << c.word;

    // 130 joints give 112 matrices; joint 2 hangs from joint 1 through its word.
    MobyBindPose c = chain(130);
    FrameSpec s;
    s.translations = {{5, 0, 0, 1}, {0, 7, 0, 2}};
    s.quats.assign(130, kIdentity);
    add_sequence(c, {s});
    auto r = evaluate_pose_default(c, at(0, 0), nullptr);
    ASSERT_EQ(r.size(), 112u);
    EXPECT_EQ(r[2][3], v4(5, 7, 0, 1));
    c.joint_words[2] = test::parent_word(1) | 1;  // a root now
    r = evaluate_pose_default(c, at(0, 0), nullptr);
    EXPECT_EQ(r[2][3], v4(0, 7, 0, 1));
}

TEST(Pose, PostScaleNamedByBothFramesAppliesOnce) {
    MobyBindPose c = chain(2);
    FrameSpec a;
    a.quats = {kIdentity, kIdentity};
    a.scales = {{2048, 2048, 2048, 0, 0}, {8192, 8192, 8192, 1, 0}};
    add_sequence(c, {a, a});
    const auto r = evaluate_pose_default(c, at(0, 0, 0.5f, 0, 1), nullptr);
    EXPECT_EQ(r[0][0], v4(0.5f, 0, 0, 0));
    EXPECT_EQ(r[1][1], v4(0, 2, 0, 0));
    EXPECT_EQ(r[1][3], v4(0, 0, 0, 1));
}

// Random classes, states, snapshots, layers and manipulators, about 100,000
// poses: `check` is called for each.
template <typename Check>
int for_random_poses(test::AnimRandom& rnd, Check check) {
    int poses = 0;
    for (int round = 0; round < 430; ++round) {
        const uint32_t joints = rnd.chance(3) ? 110 + rnd.below(21) : rnd.below(30);
        const MobyBindPose cls = rnd.pose_class(joints);
        const MobyBindPose other = rnd.pose_class(rnd.below(8));
        for (int k = 0; k < (joints > 100 ? 25 : 250); ++k) {
            const MobyAnimState s = rnd.state(cls);
            const MobyFrame snap = rnd.frame(joints);
            std::vector<AnimLayer> layers;
            std::vector<JointManipulator> manips;
            if (rnd.chance(30))
                for (uint32_t i = 1 + rnd.below(2); i > 0; --i) layers.push_back(rnd.layer(cls, rnd.chance(50) ? &other : nullptr));
            if (rnd.chance(20))
                for (uint32_t i = 1 + rnd.below(2); i > 0; --i) manips.push_back(rnd.manipulator(joints));
            check(round, cls, s, snap, layers, manips);
            ++poses;
        }
    }
    return poses;
}

// The library against the plain evaluation. The vector road is switched on
// for three classes in four (it leaves most of these poses, whose words
// include the exponent 255, to the console road), off for the fourth.
TEST(Pose, MatchesThePlainEvaluationOnRandomPoses) {
    test::AnimRandom rnd(0x5eed0001);
    int differing = 0;
    const int poses = for_random_poses(rnd, [&](int round, const MobyBindPose& cls, const MobyAnimState& s,
                                                const MobyFrame& snap, const std::vector<AnimLayer>& layers,
                                                const std::vector<JointManipulator>& manips) {
        pose_simd_enable(round % 4 != 3);
        const auto got = evaluate_pose(cls, s, &snap, layers, manips);
        const auto want = test::reference_pose(cls, s, &snap, layers, manips);
        if (got != want && ++differing <= 3) ADD_FAILURE() << "round " << round << " joints " << cls.joint_count;
    });
    pose_simd_enable(true);
    EXPECT_EQ(differing, 0);
    EXPECT_GE(poses, 100000);
}

// The vector road against the console road, on values that it takes (no
// exponent 255; the words above are mostly too large for it).
TEST(Pose, VectorRoadMatchesTheConsoleRoad) {
    if (!pose_simd_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    test::AnimRandom rnd(0x5eed0002, true);
    int differing = 0;
    const int poses = for_random_poses(rnd, [&](int round, const MobyBindPose& cls, const MobyAnimState& s,
                                                const MobyFrame& snap, const std::vector<AnimLayer>& layers,
                                                const std::vector<JointManipulator>& manips) {
        const auto vector_road = evaluate_pose(cls, s, &snap, layers, manips);
        pose_simd_enable(false);
        const auto console_road = evaluate_pose(cls, s, &snap, layers, manips);
        pose_simd_enable(true);
        if (vector_road != console_road && ++differing <= 3)
            ADD_FAILURE() << "round " << round << " joints " << cls.joint_count;
    });
    EXPECT_EQ(differing, 0);
    EXPECT_GE(poses, 100000);
}

}  // namespace
}  // namespace qz::formats
