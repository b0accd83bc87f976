/*
 * Supplies the set of routines for a services context: its own when it names one, otherwise one
 * shared default set.
 */
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

const MobyRoutines& default_moby_routines() {
    // Function statics live until the program ends, so the pointers held in the set stay valid;
    // the members not listed stay null.
    static ParticleRoutinesStandIn particles;
    static MobyRunNeighboursStandIn neighbours;
    static const MobyRoutines routines{&default_dispatch_table(), &default_unit_hooks(), &particles, &neighbours};
    return routines;
}

const MobyRoutines& moby_routines(const ServicesContext& ctx) {
    return ctx.routines != nullptr ? *ctx.routines : default_moby_routines();
}

}  // namespace qz::game
