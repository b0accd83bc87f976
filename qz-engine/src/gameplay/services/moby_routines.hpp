// The routines the engine's services contexts run with (the moby frame
// hook's, the game services' own and the load pass's) and whose unit hooks
// the effect drawing calls: one set for the program, held by the gameplay
// plug-in. Today it is the game logic's built routines with the stand-ins of
// the rest; an engine-side routine goes in here.
#pragma once

#include "platform/src/world.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

namespace qz::engine::gameplay {

struct EngineMobyRoutines {
    game::MobyRoutines routines = game::default_moby_routines();
};

// The world's set, or the game logic's defaults without one.
const game::MobyRoutines& engine_moby_routines(const platform::World& w);

}  // namespace qz::engine::gameplay
