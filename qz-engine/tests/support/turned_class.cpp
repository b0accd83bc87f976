/*
 * Encodes a two-joint class with the test encoder, parses the bytes back with the library's own
 * parsers and hands out the result as a shared animation.
 */
#include "qz-engine/tests/support/turned_class.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::test_support {

std::shared_ptr<const MobyClassAnim> turned_two_joint_class() {
    namespace enc = formats::test;
    enc::ClassSpec spec;
    spec.joint_count = 2;
    spec.skeleton.assign(2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Positions count 1024 to the unit, so 512 puts joint 1 half a unit along x from its parent,
    // joint 0.
    spec.common = {{0, 0, 0, 0}, {512, 0, 0, enc::parent_word(0)}};
    enc::SequenceSpec q;
    enc::FrameSpec f;
    // Components are x, y, z, w with 32767 near 1: 9801 / 32767 is about 0.30, the sine of half of
    // 0.6.
    f.quats = {{0, 0, 9801, 31270}, {6393, 0, 0, 32138}};  // 0.6 about z, 0.4 about x
    q.frames.push_back(f);
    spec.sequences.push_back(q);
    const std::vector<uint8_t> block = enc::encode_class(spec);
    auto cls = formats::parse_moby_class(block);
    EXPECT_TRUE(cls);
    auto sequences = formats::parse_moby_sequences(block, cls->sequence_pointers);
    EXPECT_TRUE(sequences);
    return std::make_shared<const MobyClassAnim>(formats::moby_class_bind_pose(*cls, std::move(sequences).value()));
}

}  // namespace qz::engine::test_support
