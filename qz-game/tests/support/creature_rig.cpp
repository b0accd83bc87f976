/*
 * Makes animated class data for tests and joins the recording fakes to a level's services context.
 * The class data goes through the real format: a spec is encoded to bytes, then parsed back into a
 * bind pose. Both fakes write to one log, so their calls can be checked in a single order.
 */
#include "qz-game/tests/support/creature_rig.hpp"

#include <algorithm>
#include <vector>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"

namespace qz::game::test {

formats::MobyBindPose creature_class_data(int sequences, int frames) {
    // A negative number of sequences counts as zero, as the cast to size_t would otherwise ask for
    // a huge vector.
    return creature_class_data(std::vector<int>(static_cast<size_t>(std::max(sequences, 0)), frames));
}

formats::MobyBindPose creature_class_data(const std::vector<int>& frame_counts) {
    const int sequences = static_cast<int>(frame_counts.size());
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    for (int s = 0; s < sequences; ++s) {
        formats::test::SequenceSpec sequence;
        for (int k = 0; k < frame_counts[static_cast<size_t>(s)]; ++k) {
            formats::test::FrameSpec frame;
            frame.quats = {{0, 0, 0, 0x7fff}};
            // Frame 3 gets time 48; the 16-bit field wraps from frame 4096 on.
            frame.word4 = static_cast<uint16_t>(16 * k);
            sequence.frames.push_back(frame);
        }
        sequence.flags = static_cast<uint8_t>(s);
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // Bytes that don't parse give an empty bind pose and no error, so a test sees a class without
    // sequences.
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

// The context is made from the level, so the level must be built first. The routines keep pointers
// to this rig's own members, so a copied or moved rig would still point into the old one.
CreatureRig::CreatureRig(int statics, SyntheticLevelBuilder builder)
    : level(statics, std::move(builder)), ctx(level.ctx()) {
    creature.log = &run.log;
    neighbours.log = &run.log;
    neighbours.real_sphere = true;
    run.routines.creature = &creature;
    run.routines.neighbours = &neighbours;
    run.install(ctx);
}

void CreatureRig::animated(uint16_t class_id, int sequences, int frames) {
    level.level.classes->data[class_id] = creature_class_data(sequences, frames);
}

}  // namespace qz::game::test
