// The enter-and-leave trigger box of level 13 (see trigger_box.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/trigger_box.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace ztb = zidedi_trigger_box_pvar;

constexpr uint8_t kZidediTriggerBoxLeave = 255;

}  // namespace

void zidedi_trigger_box_apply(ServicesContext& ctx, uint64_t row, uint64_t m, uint64_t g, uint64_t o) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t target = wrapping_cast<int32_t>(pvar_read_u32(t, row, strict_add(ztb::kTargets, 4 * k)));
        const uint8_t state = qz::at(t[row].pvars, strict_add(m, k));
        // The removed check keeps a state from being written over that of a moby already taken out
        // of the table, which would make it look alive again.
        if (target >= 0 && uint64_t(target) < t.size() && state != kZidediTriggerBoxLeave &&
            !moby_state::is_removed(t[uint64_t(target)].state))
            t[uint64_t(target)].state = state;
        const int32_t group = wrapping_cast<int32_t>(pvar_read_u32(t, row, strict_add(ztb::kGroups, 4 * k)));
        const uint8_t group_state = qz::at(t[row].pvars, strict_add(g, k));
        // Values outside a signed byte are passed over, so a stray word in the block does not
        // reach group_set_state.
        if (group != -1 && group >= -128 && group <= 127 && group_state != kZidediTriggerBoxLeave)
            group_set_state(ctx, group, group_state);
    }
    const uint8_t own = qz::at(t[row].pvars, o);
    // The or works as an addition of 2 because bit 1 is clear in both own-state offsets: 52 | 2 is
    // 54 and 53 | 2 is 55. Moving these bytes in the block must keep that true.
    const uint8_t control = qz::at(t[row].pvars, o | 2u);
    // The box's own state comes last, so it wins if the box is also listed among its targets.
    if (own != kZidediTriggerBoxLeave) t[row].state = own;
    if (control != kZidediTriggerBoxLeave) t[row].scene_state = control;
}

void zidedi_trigger_box_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ztb::kBlock);
    if (wrapping_cast<int32_t>(pvar_read_u32(t, row, ztb::kCuboid)) == -1) {
        despawn_moby(ctx, row);
        return;
    }
    const bool inside = pvar_cuboid_holds_hero(ctx, row, ztb::kCuboid);
    const uint8_t was = qz::at(t[row].pvars, ztb::kInside);
    // Comparing with the stored byte makes each crossing act once, however long the hero stays. A
    // hero who is already inside on the first tick counts as entering, provided the byte starts at
    // 0.
    if (inside && was == 0) {
        zidedi_trigger_box_apply(ctx, row, ztb::kEnterStates, ztb::kEnterGroupStates, ztb::kEnterOwn);
        qz::at(t[row].pvars, ztb::kInside) = 1;
    } else if (!inside && was == 1) {
        zidedi_trigger_box_apply(ctx, row, ztb::kLeaveStates, ztb::kLeaveGroupStates, ztb::kLeaveOwn);
        qz::at(t[row].pvars, ztb::kInside) = 0;
    }
}

}  // namespace qz::game
