// The glow hook of record "1818 glow" (registry index 253): the two small
// green glows of a moby that queues it, at the points it keeps at private
// offsets 112 and 128.
#pragma once

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct MobyRecord;

inline constexpr uint16_t kGunshipGlowRecord = 253;

// The glows of points 0 and 1, the one at 112 first. The dispatcher calls
// it only for a block of at least 144 bytes.
FxBillboards gunship_glow_hook(const MobyRecord& moby);

}  // namespace qz::game
