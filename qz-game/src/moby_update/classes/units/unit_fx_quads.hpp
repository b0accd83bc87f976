// Effect items built from a unit's private variables: the small glows whose
// points the owning moby keeps in its block.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/scheduler/fx_items.hpp"
#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"

namespace qz::game {

struct MobyRecord;

// One small green glow for each index of [first, end): size 0.1, pushed
// 0.08 toward the camera, at the point whose x, y and z are the private
// words at 112 + 16 i, 116 + 16 i and 120 + 16 i. None when end <= first.
// A point past the block stops at the range check.
FxBillboards glow_items_from_pvars(const MobyRecord& moby, uint32_t first, uint32_t end);

inline constexpr uint32_t kUnitGlowColour = 0x2528AA28u;

}  // namespace qz::game
