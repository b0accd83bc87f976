#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

bool spawn_fighter_drop(ServicesContext& ctx, const Ps2Vec& position, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, 28);
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.scene_state = 0;
    m.position = position;
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[s.slot].render_word = t[ctx.hero_slot].render_word;
        t[s.slot].colour = t[ctx.hero_slot].colour;
    }
    return true;
}

}  // namespace qz::game
