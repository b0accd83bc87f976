#include "qz-game/src/moby_update/creature/neighbours.hpp"

#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

namespace qz::game {

CreatureNeighbours& creature_neighbours(const ServicesContext& ctx) {
    static CreatureNeighboursStandIn stand_in;
    CreatureNeighbours* set = moby_routines(ctx).creature;
    return set != nullptr ? *set : stand_in;
}

}  // namespace qz::game
