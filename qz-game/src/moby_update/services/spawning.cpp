/*
 * Takes and releases moby slots and keeps a moby's place in the spatial grid in step with its
 * bounds. A spawn fills the slot from the class data and then empties that slot's blend snapshot,
 * both steps being skipped when no slot is taken. Refreshing runs bounds first and grid cells
 * second, because the cell move reads the bounds just computed. A class change reuses that refresh
 * after it has rewritten the class-dependent fields.
 */
#include "qz-game/src/moby_update/services/spawning.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"

namespace qz::game {

SlotSpawn spawn_moby_slot(MobyArray& table, const MobyClassProvider& classes, uint16_t class_id, uint64_t frame) {
    const std::optional<MobySpawnTemplate> t = classes.class_spawn_template(class_id);
    // The template is passed on as an optional, so a class without one still reaches the slot
    // call.
    const SlotSpawn taken = moby_slot_spawn(table, class_id, t, frame);
    if (!taken.taken) return taken;
    MobyRecord& m = table[taken.slot];
    if (const formats::MobyBindPose* cls = classes.class_data(class_id)) {
        if (const formats::MobySequence* first = cls->sequence(0)) {
            m.anim.trigger_count = first->trigger_count();
            m.looping_sound = first->flags();
        }
    }
    return taken;
}

void blend_snapshot_clear(GameState& game, uint64_t slot) {
    auto& snapshots = game.class_anim_slots;
    // Entry n needs a list of n + 1: slot 5 grows a list of 3 to 6, and a longer list is never
    // cut.
    const uint64_t needed = strict_add(slot, uint64_t{1});
    if (snapshots.size() < needed) snapshots.resize(needed);
    // Without the reset a reused slot would pose its new moby from the snapshot of the one before.
    snapshots[slot].reset();
}

SlotSpawn spawn_moby(ServicesContext& ctx, uint16_t class_id) {
    const SlotSpawn taken = spawn_moby_slot(ctx.table, ctx.classes, class_id, ctx.frame);
    if (taken.taken) blend_snapshot_clear(ctx.game, taken.slot);
    return taken;
}

void despawn_moby(ServicesContext& ctx, uint64_t slot) {
    ctx.table[slot];  // a slot past the table stops here, before anything changes
    spatial_grid_make_mut(ctx.game.spatial_grid);
    despawn_moby_at(ctx.table, ctx.game, slot, ctx.frame);
}

void moby_grid_upkeep(GameState& game, MobyRecord& m, uint64_t slot) {
    // Both tests must pass: a kept_in_grid byte other than 1, or a dormant state, leaves the
    // stored cells as they are.
    if (m.kept_in_grid != 1 || m.state >= moby_state::kDormant) return;
    const uint32_t rect = grid_cell_rect(m.bounds);
    // On an unstorable rectangle the moby stays listed in its old cells, and grid_rect still names
    // them.
    if (!grid_rect_storable(rect) || rect == m.grid_rect) return;
    grid_move_cells(spatial_grid_make_mut(game.spatial_grid), wrapping_cast<uint16_t>(slot), m.grid_rect, rect);
    // The next move takes the slot out of the cells named here, so this must change together with
    // the grid.
    m.grid_rect = rect;
}

void moby_refresh_grid(GameState& game, MobyArray& table, const MobyClassProvider& classes, uint64_t slot) {
    MobyRecord& m = table[slot];
    moby_update_bounds(m, classes.class_data(m.class_id));
    spatial_grid_make_mut(game.spatial_grid);
    moby_grid_upkeep(game, m, slot);
}

void moby_change_class(ServicesContext& ctx, uint64_t slot, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    MobyRecord& m = ctx.table[slot];
    m.class_id = class_id;
    if (!t) return;
    m.priority = t->priority;
    m.applied_sequence = 255;
    // A simple byte of 0 gives 1, and 1 gives 0.
    m.hero_candidate = static_cast<uint8_t>(t->simple ^ 1u);
    if (t->simple != 0) return;
    m.scale = t->scale;
    const uint8_t settled = m.anim.current_sequence;
    if (settled == formats::kSnapshotSequence) {
        m.looping_sound = 255;
        m.anim.trigger_count = 0;
    } else if (const formats::MobyBindPose* cls = ctx.classes.class_data(class_id)) {
        if (const formats::MobySequence* s = cls->sequence(settled)) {
            m.looping_sound = s->flags();
            m.anim.trigger_count = s->trigger_count();
        }
    }
    m.template_byte = t->template_byte;
    m.kept_in_grid = t->kept_in_grid;
    // The whole word is put back after the refresh, so flag changes made during it are dropped
    // too.
    const uint16_t kept = m.flags;
    m.flags |= moby_flag::kStoredMatrix;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, slot);
    ctx.table[slot].flags = kept;
}

}  // namespace qz::game
