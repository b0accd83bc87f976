/*
 * Collects the slots to update first and runs them afterwards, so the set of mobys visited is
 * fixed before any update step can change a state or flag.
 */
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

uint64_t moby_initial_pass(MobyRunHolder& holder, ServicesContext& ctx) {
    holder.flagged.clear();
    moby_free_slots_recount(ctx.table, ctx.frame);
    std::vector<uint64_t> order;
    for (uint64_t slot = 0; slot < ctx.table.size(); ++slot) {
        const MobyRecord& m = ctx.table.records[slot];
        // The scan ends here, so a live moby behind the first free slot is not run.
        if (m.state == moby_state::kFree) break;
        if (m.state < moby_state::kDormant && (m.flags & moby_flag::kNoUpdate) == 0) order.push_back(slot);
    }
    // The snapshot list is sized to the table before the first step, since the steps advance
    // animations.
    anim_slots_resize(ctx.game.class_anim_slots, ctx.table.size(), std::optional<formats::MobyFrame>{});
    for (uint64_t slot : order) moby_update_step(ctx, slot);
    moby_routines(ctx).particles->particles_moby_step(ctx);
    holder.order = std::move(order);
    return holder.order.size();
}

}  // namespace qz::game
