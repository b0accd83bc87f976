#include "qz-game/src/moby_update/creature/neighbours.hpp"

#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

// The built neighbours' routines are bound with the built moby routine set
// (moby_update/built_routines.cpp), above the classes they name.

namespace qz::game {

CreatureNeighbours& creature_neighbours(const ServicesContext& ctx) {
    static GameCreatureNeighbours built;
    CreatureNeighbours* set = moby_routines(ctx).creature;
    return set != nullptr ? *set : built;
}

}  // namespace qz::game
