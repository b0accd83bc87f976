// Switching an instance's material: the instance's row takes the
// alternative set named by a material handle.
#pragma once

#include <cstdint>

#include "qz-engine/src/moby_render/moby_occlusion.hpp"

namespace qz::engine {

// Makes `handle` the active set of the instance's row: false when the
// instance has no row, the row already uses the handle, or none of its
// alternatives is named by it. Otherwise the active set and that alternative
// change places (the variant byte only when the row has a single variant),
// the row's draw batches are rebuilt from the new set, the row is marked
// changed (2) and the answer is true.
bool instance_use_material(MobyOcclusion& store, uint64_t instance, uint32_t handle);

}  // namespace qz::engine
