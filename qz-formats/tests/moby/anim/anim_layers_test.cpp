#include "qz-formats/src/moby/anim/anim_layers.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_math.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::f;
using test::v4;

// A class of `joints` roots with one sequence of one frame: joint j has the
// quaternion (0, 0, -1, 0) (a half turn), scale 2 and translation (j, 0, 0).
MobyBindPose layer_class(uint32_t joints) {
    MobyBindPose c;
    c.joint_count = joints;
    test::FrameSpec s;
    for (uint32_t j = 0; j < joints; ++j) {
        c.bind.push_back(identity_matrix());
        c.joint_records.push_back({f(9), f(9), f(9)});
        c.joint_words.push_back(0);
        s.quats.push_back({0, 0, -32768, 0});
        s.scales.push_back({8192, 8192, 8192, static_cast<uint16_t>(j), 0x80});
        s.translations.push_back({static_cast<int16_t>(j), 0, 0, static_cast<int16_t>(j)});
    }
    MobySequence seq;
    seq.frames.push_back(*read_moby_frame(test::encode_frame(s), 0));
    seq.header[16] = 1;
    c.sequences.push_back(std::move(seq));
    return c;
}

// Channels as they stand after a blend: identity rotation (0, 0, 0, 1),
// no scale, translation (1, 2, 3).
std::vector<JointChannel> rest_channels(size_t n) {
    JointChannel ch{};
    ch[0] = v4(0, 0, 0, 1);
    ch[1] = v4(1, 1, 1, 0);
    ch[2] = {f(1), f(2), f(3), Ps2Float{0x70000000}};
    return std::vector<JointChannel>(n, ch);
}

AnimLayer layer_on(std::vector<uint8_t> joints, float k) {
    AnimLayer l;
    l.joint_list = std::move(joints);
    l.k = f(k);
    return l;
}

TEST(AnimLayers, WeightDecides) {
    const MobyBindPose c = layer_class(4);
    for (float k : {0.0f, -0.5f}) {
        auto ch = rest_channels(4);
        const AnimLayer l = layer_on({0, 1}, k);
        apply_anim_layers(c, std::span(&l, 1), ch, 4);
        EXPECT_EQ(ch, rest_channels(4)) << k;
    }
    // Weight 1 takes the layer's rotation (normalised), scale and translation.
    auto ch = rest_channels(4);
    const AnimLayer full = layer_on({2}, 1.0f);
    apply_anim_layers(c, std::span(&full, 1), ch, 4);
    EXPECT_EQ(ch[2][0], v4(0, 0, -1, 0));
    EXPECT_EQ(ch[2][1], (Ps2Vec{f(2), f(2), f(2), Ps2Float{kScaleFlagOne}}));
    EXPECT_EQ(ch[2][2], (Ps2Vec{f(2), f(0), f(0), Ps2Float{0x70000000}}));
    EXPECT_EQ(ch[1], rest_channels(4)[1]);
    // Half weight: translation halfway, scale from 1 halfway to 2.
    ch = rest_channels(4);
    const AnimLayer half = layer_on({3}, 0.5f);
    apply_anim_layers(c, std::span(&half, 1), ch, 4);
    EXPECT_EQ(ch[3][2], (Ps2Vec{f(2), f(1), f(1.5f), Ps2Float{0x70000000}}));
    EXPECT_EQ(ch[3][1].x, f(1.5f));
    // The joint limit and the class's joint count bound the list.
    ch = rest_channels(6);
    const AnimLayer past = layer_on({3, 4, 5}, 1.0f);
    apply_anim_layers(c, std::span(&past, 1), ch, 4);
    EXPECT_EQ(ch[3][2].x, f(3));
    EXPECT_EQ(ch[4], rest_channels(6)[4]);
    EXPECT_EQ(ch[5], rest_channels(6)[5]);
}

TEST(AnimLayers, OtherClassJointMap) {
    const MobyBindPose own = layer_class(3);
    MobyBindPose other = layer_class(2);
    // The other class's records 0 and 1 map to joints 2 and 0: joint 1 is
    // not in the map and meets an all-zero quaternion.
    AnimLayer l = layer_on({0, 1}, 0.5f);
    l.other_class = &other;
    l.source_a = 1;
    l.joint_map = {2, 0};
    auto ch = rest_channels(3);
    apply_anim_layers(own, std::span(&l, 1), ch, 3);
    // Joint 1 keeps its rotation, renormalised: 0.5 of (0, 0, 0, 1) at unit length.
    EXPECT_EQ(ch[1][0], quat_nlerp_ps2(v4(0, 0, 0, 1), Ps2Vec{}, f(0.5f), f(0.5f)));
    EXPECT_EQ(ch[1][0].w, f(1));
    // Translation records are matched by joint byte in the other class too:
    // joint 0 meets the record of joint byte 0, (0, 0, 0), halfway.
    EXPECT_EQ(ch[0][2].x, f(0.5f));
    // Its quaternion is the other class's record 1, which the map names joint 0.
    EXPECT_EQ(ch[0][0], quat_nlerp_ps2(v4(0, 0, 0, 1), v4(0, 0, -1, 0), f(0.5f), f(0.5f)));
    // With weight 1 the unmapped joint's rotation is all zeros.
    l.k = f(1);
    ch = rest_channels(3);
    apply_anim_layers(own, std::span(&l, 1), ch, 3);
    EXPECT_EQ(ch[1][0], Ps2Vec{});
    EXPECT_EQ(quat_to_matrix_ps2(ch[1][0])[0], v4(1, 0, 0, 0));
    // Source B = 2 forces frame A back to the own class.
    l.source_b = 2;
    ch = rest_channels(3);
    apply_anim_layers(own, std::span(&l, 1), ch, 3);
    EXPECT_EQ(ch[1][0], v4(0, 0, -1, 0));
}

TEST(AnimLayers, TwoFramesBlend) {
    MobyBindPose c = layer_class(1);
    test::FrameSpec b;
    b.quats = {{0, 0, -32768, 0}};
    b.translations = {{11, 0, 0, 0}};
    c.sequences[0]->frames.push_back(*read_moby_frame(test::encode_frame(b), 0));
    c.sequences[0]->header[16] = 2;
    AnimLayer l = layer_on({0}, 1.0f);
    l.n = f(0.5f);
    l.frame_b = 1;
    auto ch = rest_channels(1);
    apply_anim_layers(c, std::span(&l, 1), ch, 1);
    // Translation 0 -> 11 at 0.5; only frame A has a scale, so it is kept.
    EXPECT_EQ(ch[0][2].x, f(5.5f));
    EXPECT_EQ(ch[0][1].x, f(2));
    // Frame B missing: frame A alone.
    l.frame_b = 5;
    ch = rest_channels(1);
    apply_anim_layers(c, std::span(&l, 1), ch, 1);
    EXPECT_EQ(ch[0][2].x, f(0));
    // Frame A missing: nothing changes.
    l.frame_a = 3;
    ch = rest_channels(1);
    apply_anim_layers(c, std::span(&l, 1), ch, 1);
    EXPECT_EQ(ch, rest_channels(1));
}

TEST(JointManipulators, LimitsOrderAndModes) {
    JointManipulator identity;
    identity.joint = 1;
    auto ch = rest_channels(30);
    apply_joint_manipulators(std::span(&identity, 1), ch, 30, 30, false);
    EXPECT_EQ(ch, rest_channels(30));

    JointManipulator far = identity;
    far.joint = 40;
    far.translation = {5, 5, 5};
    apply_joint_manipulators(std::span(&far, 1), ch, 30, 128, false);
    EXPECT_EQ(ch, rest_channels(30));

    // Two on one joint, in order: a quarter turn about z twice, composed.
    const float s = 0.70710678f;
    JointManipulator turn;
    turn.joint = 2;
    turn.quaternion = {0, 0, s, s};
    turn.translation = {1, 0, 0};
    turn.scale = {2, 1, 1};
    const JointManipulator both[] = {turn, turn};
    apply_joint_manipulators(both, ch, 30, 30, true);
    EXPECT_NEAR(ch[2][0].z.to_host(), 1.0f, 1e-6f);
    EXPECT_NEAR(ch[2][0].w.to_host(), 0.0f, 1e-6f);
    EXPECT_EQ(ch[2][2].x, f(3));
    EXPECT_EQ(ch[2][1].x, f(4));
    EXPECT_EQ(ch[2][1].w.bits, 1u);  // the forced scale flag word

    // Blend mode halfway to a translation of 10: 5.5; the flag word is kept.
    JointManipulator blend;
    blend.joint = 3;
    blend.mode = 1;
    blend.h = 0.5f;
    blend.translation = {10, 10, 10};
    blend.quaternion = {0, 0, 0, 1};
    apply_joint_manipulators(std::span(&blend, 1), ch, 30, 30, false);
    EXPECT_EQ(ch[3][2].x, f(5.5f));
    EXPECT_EQ(ch[3][0], v4(0, 0, 0, 1));
    EXPECT_EQ(ch[3][1].w.bits, 0u);

    // A target on the far side of the joint's rotation is blended as its
    // negation: (0, 0, 0, 1) toward (0, 0, 0, -1) stays (0, 0, 0, 1) rather
    // than cancelling to zero. The scale moves halfway to the record's.
    JointManipulator opposite = blend;
    opposite.joint = 4;
    opposite.quaternion = {0, 0, 0, -1};
    opposite.scale = {3, 1, 0};
    apply_joint_manipulators(std::span(&opposite, 1), ch, 30, 30, false);
    EXPECT_EQ(ch[4][0], v4(0, 0, 0, 1));
    EXPECT_EQ(ch[4][1].x, f(2));
    EXPECT_EQ(ch[4][1].y, f(1));
    EXPECT_EQ(ch[4][1].z, f(0.5f));
}

}  // namespace
}  // namespace qz::formats
