/*
 * Passes the moby's first two glow points to the shared builder and returns its billboards.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz/gunship_glow.hpp"

#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"

namespace qz::game {

FxBillboards gunship_glow_hook(const MobyRecord& moby) { return glow_items_from_pvars(moby, 0, 2); }

}  // namespace qz::game
