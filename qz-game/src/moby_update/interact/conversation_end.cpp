/*
 * Closes a moby's conversation when the lock is 1 and the interaction record names that moby, then
 * advances its dialog.
 */
#include "qz-game/src/moby_update/interact/conversation_end.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"

namespace qz::game {

bool conversation_held_by(const GameState& g, uint64_t moby) {
    return g.interaction_active == 1 && g.interaction_moby == moby;
}

bool conversation_end(ServicesContext& ctx, uint64_t moby, uint64_t block) {
    GameState& g = ctx.game;
    if (g.interaction_lock != 1 || !conversation_held_by(g, moby)) return false;
    // Cleared before the dialog advances, because an entry with flag 4 can start the next message
    // there, which makes the conversation active and sets the moby's flag again.
    g.interaction_lock = 0;
    g.interaction_active = 0;
    ctx.table[moby].flags = static_cast<uint16_t>(ctx.table[moby].flags & ~moby_flag::kSimple);
    interact_show_dialog(ctx, moby, block, true);
    return true;
}

}  // namespace qz::game
