// The level-3 riser (see riser.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/riser.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::game {

// Each state is tested in turn on the same tick, so the tick that finds the spawn id marked also
// makes the first step up. The target height comes from the stored rest position rather than the
// moving one; otherwise the top would climb along with the riser.
void riser_update(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    using host_words::h;
    namespace rrp = ravazi_riser_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rrp::kBlock);
    MobyRecord& m = t[slot];
    if (m.state == kRiserResting) {
        pvar_write_vec4(t, slot, rrp::kRest, m.position);
        if (moby_spawn_id_marked(ctx.game, t, slot)) m.state = kRiserRising;
    }
    const float top = h(pvar_read_vec4(t, slot, rrp::kRest).z) + kRiserHeight;
    if (m.state == kRiserRising) {
        const float z = h(m.position.z) + kRiserStep;
        m.position.z = f(z);
        if (z >= top) m.state = kRiserRaised;
    } else if (m.state == kRiserRaised) {
        // Rewritten every tick, which removes the overshoot of the last step.
        m.position.z = f(top);
    }
}

}  // namespace qz::game
