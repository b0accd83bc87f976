// The level-18 hidden prop (see hidden_prop.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/hidden_prop.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

void vuduza_hidden_prop_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.state != 0) return;
    m.state = 1;
    m.flags = static_cast<uint16_t>(m.flags | 0x0001u | 0x0002u);  // hidden, out of the update order
    m.always_active = 0;
}

}  // namespace qz::game
