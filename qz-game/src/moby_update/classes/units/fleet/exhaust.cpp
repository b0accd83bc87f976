// The fleet's exit exhaust (see exhaust.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/exhaust.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

namespace qz::game {

void fleet_exhaust_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1 || ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy for the tick: the effect may not change the scene's list.
    const PendingScene scene = *ctx.game.pending_scene;
    if ((scene.scene == 0 || scene.scene == 2) && scene.actors.size() > 2) creature_motion_fx(ctx, scene.actors[2]);
}

}  // namespace qz::game
