/*
 * Encodes a one-joint class with a chosen turn and parses it back, so the pose handed to a test
 * has passed through the real class and sequence parsers.
 */
#include "qz-game/tests/support/moved_joint_class.hpp"

#include <utility>
#include <vector>

#include "core/src/fatal.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::game::test {

formats::MobyBindPose moved_joint_class(std::array<int16_t, 4> turn) {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    formats::test::FrameSpec frame;
    frame.quats = {turn};
    frame.translations = {{40, -20, 60, 0}};
    formats::test::SequenceSpec sequence;
    // With both frames equal, blending between them leaves the pose the same at any point of the
    // sequence.
    sequence.frames = {frame, frame};
    spec.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto parsed = formats::parse_moby_class(bytes);
    // Failures go to `fatal_line`, so no empty pose is returned for callers to check.
    if (!parsed.ok()) fatal_line("the moved joint's class does not parse");
    auto sequences = formats::parse_moby_sequences(bytes, parsed->sequence_pointers);
    if (!sequences.ok()) fatal_line("the moved joint's sequences do not parse");
    return formats::moby_class_bind_pose(*parsed, std::move(*sequences));
}

}  // namespace qz::game::test
