#include "qz-game/src/moby_update/services/moby_events.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

int32_t push_moby_event(ServicesContext& ctx, int32_t sound, int32_t option, uint64_t moby) {
    const MobyRecord& m = ctx.table[moby];
    MobyEvent e;
    e.slot = moby;
    e.frame = ctx.frame;
    e.sound = sound;
    e.kind = wrapping_cast<uint32_t>(option);
    e.position = {m.position.x, m.position.y, m.position.z};
    e.class_id = m.class_id;
    e.class_id_again = m.class_id;
    ctx.game.moby_events.push_back(e);
    if (ctx.sound == nullptr) return -1;
    return ctx.sound->play_event(e, ctx.seed);
}

}  // namespace qz::game
