/*
 * Passes the game state's queued effect calls through the unit hooks to the installed sink, and
 * does nothing without a play state or hooks.
 */
#include "qz-engine/src/gameplay/fx_hook_drawing.hpp"

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"

namespace qz::engine::gameplay {

void fx_hook_drawing_system(platform::World& w) {
    const Play* play = w.resource<Play>();
    if (play == nullptr) return;
    const game::MobyRoutines& routines = engine_moby_routines(w);
    if (routines.unit_hooks == nullptr) return;
    // Used when the slot is absent or holds a null sink.
    static game::FxDrawSinkStandIn stand_in;
    const FxDrawSinkSlot* slot = w.resource<FxDrawSinkSlot>();
    game::FxDrawSink& sink = slot && slot->sink ? *slot->sink : stand_in;
    game::draw_fx_hook_calls(play->game.tick.mobys, play->game.game, *routines.unit_hooks, sink);
}

}  // namespace qz::engine::gameplay
