/*
 * Changes a moby's state and flags, then has the emitter service fill the pulse lanes in its
 * private block.
 */
#include "qz-game/src/moby_update/services/map_pulse.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"

namespace qz::game {

void moby_start_map_pulse(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // Tested before the first write, so a shorter block leaves state and flags unchanged too.
    if (m.pvars.size() < 208) return;
    m.state = 2;
    m.flags = static_cast<uint16_t>(m.flags & ~uint16_t{0x41});
    const auto v = [](float x) { return Ps2Float::from_host(x); };
    pulse4_init(ctx, slot, 16, {v(-1.0f), v(-2.25f), v(1.25f), v(2.5f)}, {v(2.5f), v(3.0f), v(3.0f), v(2.5f)});
}

}  // namespace qz::game
