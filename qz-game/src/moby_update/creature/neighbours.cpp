#include "qz-game/src/moby_update/creature/neighbours.hpp"

#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/type01.hpp"

namespace qz::game {

CreatureNeighbours& creature_neighbours(const ServicesContext& ctx) {
    static CreatureNeighboursStandIn stand_in;
    CreatureNeighbours* set = moby_routines(ctx).creature;
    return set != nullptr ? *set : stand_in;
}

bool CreatureNeighboursStandIn::particle_type01_spawn(ParticleSystem& ps, const Ps2Vec& position, int32_t alpha) {
    return qz::game::particle_type01_spawn(ps, position, alpha);
}

}  // namespace qz::game
