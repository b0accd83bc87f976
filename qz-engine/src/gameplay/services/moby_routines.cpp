/*
 * Picks the moby routine set held as a world resource, or the game logic's defaults without one.
 */
#include "qz-engine/src/gameplay/services/moby_routines.hpp"

namespace qz::engine::gameplay {

const game::MobyRoutines& engine_moby_routines(const platform::World& w) {
    if (const EngineMobyRoutines* set = w.resource<EngineMobyRoutines>()) return set->routines;
    return game::default_moby_routines();
}

}  // namespace qz::engine::gameplay
