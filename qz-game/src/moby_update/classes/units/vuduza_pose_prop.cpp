// The level-0 posed prop (see vuduza_pose_prop.hpp).
#include "qz-game/src/moby_update/classes/units/vuduza_pose_prop.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

// In flow mode 2 with a scene word set, stages 3 and 5 show the prop while stage 4 hides it.
bool vuduza_pose_prop_hidden(int32_t scene_word, int32_t scene_stage, uint32_t flow_mode) {
    if (flow_mode != 2) return false;
    if (scene_word == -1) return true;
    return !(scene_stage == 3 || scene_stage > 4);
}

void vuduza_pose_prop_update(ServicesContext& ctx, uint64_t row) {
    namespace pp = vuduza_pose_prop_pvar;
    MobyArray& t = ctx.table;
    // Comes before everything else, as the writes below reach up to byte 67.
    pvar_extend(t, row, pp::kBlock);
    if (t[row].state == 0) {
        t[row].scene_state = 1;
        t[row].state = 1;
        pvar_write_u32(t, row, pp::kWord, 0);
    }
    const SmallUnitWords& words = ctx.game.small_units;
    const bool hidden = vuduza_pose_prop_hidden(words.scene_word, words.scene_stage, ctx.game.flow_mode);
    MobyRecord& m = t[row];
    m.always_active = hidden ? 0 : 1;
    // Only bit 0 changes; the other flags keep their values.
    m.flags = static_cast<uint16_t>(hidden ? (m.flags | 1u) : (m.flags & ~1u));
    // Taken on hidden ticks too, so the private copy of the pose stays current.
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, row, 0, nullptr);
    MobyTransform words16{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t lane = 0; lane < 4; ++lane) {
            words16[4 * r + lane] = pose[r][static_cast<int>(lane)];
            // Row by row, 4 bytes a value: row 1, lane 2 is word 6 and goes to byte 24.
            pvar_write_f32(t, row, pp::kPose + 16 * r + 4 * lane, pose[r][static_cast<int>(lane)]);
        }
    if (hidden) return;
    DeferredBlock& block = ctx.game.deferred;
    deferred_push_second(block, {kPosePropCallKind, 0, 0, 0, row});
    // Filed under the same row that the queued call names, so the pose can be found from the call.
    // A later tick replaces the entry.
    block.transforms[row] = words16;
}

}  // namespace qz::game
