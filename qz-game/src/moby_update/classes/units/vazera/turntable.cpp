// The level-2 turning platforms (see turntable.hpp).
#include "qz-game/src/moby_update/classes/units/vazera/turntable.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

// Turns the platform one step and records the turn for a hero riding on it; at 1/12 degree a tick
// a full circle takes 4320 ticks.
void vazera_turntable_update(ServicesContext& ctx, uint64_t row) {
    using host_words::f;
    using host_words::h;
    MobyRecord& m = ctx.table[row];
    if (m.pvars.size() < vazera_turntable_pvar::kBlock) return;
    // Copied before the heading is overwritten, because the record stored below needs the angles
    // from both ends of the step.
    const Ps2Vec before = m.rotation;
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + kTurntableStep));
    const Ps2Float zero = f(0.0f);
    trigger_record_store(m.pvars, vazera_turntable_pvar::kRide, {zero, zero, zero, zero},
                         {before.x, before.y, before.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
