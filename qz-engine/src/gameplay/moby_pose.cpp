/*
 * Carries the result of a tick over to the animation instances. The refresh list names the mobys
 * to visit, the moby table supplies each one's animation state and manipulators, and the
 * manipulators are re-encoded as records before the store.
 */
#include "qz-engine/src/gameplay/moby_pose.hpp"

#include <bit>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {

formats::JointManipulator pose_manipulator(const game::JointManipulator& m) {
    // Reinterprets the raw bits and converts nothing, so the word 0x3F800000 reads as 1.0.
    const auto word = [](formats::Ps2Float v) { return std::bit_cast<float>(v.bits); };
    formats::JointManipulator out;
    out.quaternion = {word(m.rotation[0]), word(m.rotation[1]), word(m.rotation[2]), word(m.rotation[3])};
    out.h = std::bit_cast<float>(m.mode);
    out.scale = {word(m.scale[0]), word(m.scale[1]), word(m.scale[2])};
    out.translation = {word(m.offset[0]), word(m.offset[1]), word(m.offset[2])};
    out.joint = m.joint;
    // The names cross over here: the game's mode word has become h above, and its extra byte
    // becomes the mode.
    out.mode = m.extra;
    return out;
}

JointManipulatorRecord pose_manipulator_record(const game::JointManipulator& m) {
    return encode_joint_manipulator(pose_manipulator(m));
}

void store_refreshed_poses(const Play& play, MobyAnim& anim) {
    const game::MobyArray& table = play.game.tick.mobys;
    const std::vector<std::optional<formats::MobyFrame>>& snapshots = play.game.game.class_anim_slots;
    std::vector<JointManipulatorRecord> records;
    for (const RefreshedMoby& e : play.refresh.dynamic) {
        // Both indices are checked before use, so an entry that points past either table is
        // skipped.
        if (e.animated == 0 || e.anim_index >= anim.instances.size() || e.slot >= table.size()) continue;
        const game::MobyRecord& row = table[e.slot];
        records.clear();
        for (const game::JointManipulator& m : row.manipulators) records.push_back(pose_manipulator_record(m));
        // Null when the slot lies past the snapshot list or holds no snapshot.
        const formats::MobyFrame* snapshot =
            e.slot < snapshots.size() && snapshots[e.slot] ? &*snapshots[e.slot] : nullptr;
        store_joint_pose_if_changed(anim, e.anim_index, row.anim, snapshot, records);
    }
}

}  // namespace qz::engine::gameplay
