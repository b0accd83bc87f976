#include "qz-engine/src/gameplay/moby_pose.hpp"

#include <bit>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {

formats::JointManipulator pose_manipulator(const game::JointManipulator& m) {
    formats::JointManipulator out;
    for (size_t k = 0; k < 4; ++k) out.quaternion[k] = std::bit_cast<float>(m.rotation[k].bits);
    out.h = std::bit_cast<float>(m.mode);
    for (size_t k = 0; k < 3; ++k) out.scale[k] = std::bit_cast<float>(m.scale[k].bits);
    for (size_t k = 0; k < 3; ++k) out.translation[k] = std::bit_cast<float>(m.offset[k].bits);
    out.joint = m.joint;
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
        if (e.animated == 0 || e.anim_index >= anim.instances.size() || e.slot >= table.size()) continue;
        const game::MobyRecord& row = table[e.slot];
        records.clear();
        for (const game::JointManipulator& m : row.manipulators) records.push_back(pose_manipulator_record(m));
        const formats::MobyFrame* snapshot =
            e.slot < snapshots.size() && snapshots[e.slot] ? &*snapshots[e.slot] : nullptr;
        store_joint_pose_if_changed(anim, e.anim_index, row.anim, snapshot, records);
    }
}

}  // namespace qz::engine::gameplay
