#include "qz-engine/src/gameplay/moby_pose.hpp"

#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {

void store_refreshed_poses(const Play& play, MobyAnim& anim) {
    const game::MobyArray& table = play.game.tick.mobys;
    for (const RefreshedMoby& e : play.refresh.dynamic)
        if (e.animated != 0 && e.anim_index < anim.instances.size() && e.slot < table.size())
            store_joint_pose_if_changed(anim, e.anim_index, table[e.slot].anim, nullptr, {});
}

}  // namespace qz::engine::gameplay
