// The level-5 scene-hidden prop (see scene_prop.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/scene_prop.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

void rorive_scene_prop_update(ServicesContext& ctx, uint64_t row) {
    const bool in_scene = ctx.game.flow_mode == 2;
    MobyRecord& m = ctx.table[row];
    m.always_active = in_scene ? 0 : 1;
    // Only bit 0 changes: flags of 0x0104 become 0x0105 in a scene and 0x0104 again after it. Both
    // fields are rewritten each tick, so values set elsewhere do not last.
    m.flags = static_cast<uint16_t>(in_scene ? (m.flags | 0x0001u) : (m.flags & ~0x0001u));
}

}  // namespace qz::game
