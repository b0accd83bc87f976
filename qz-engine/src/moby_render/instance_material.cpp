/*
 * Swaps a row's active material set with the alternative whose first handle matches, so the
 * replaced set stays in the row for switching back.
 */
#include "qz-engine/src/moby_render/instance_material.hpp"

#include <algorithm>
#include <utility>

namespace qz::engine {

bool instance_use_material(MobyOcclusion& store, uint64_t instance, uint32_t handle) {
    if (instance >= store.material_rows.size()) return false;
    MobyMaterialRow& row = store.material_rows[instance];
    if (row.active.handles[0] == handle) return false;
    const auto alt = std::find_if(row.alternatives.begin(), row.alternatives.end(),
                                  [&](const MobyMaterialSet& s) { return s.handles[0] == handle; });
    if (alt == row.alternatives.end()) return false;
    std::swap(row.active.handles, alt->handles);
    std::swap(row.active.mesh_words, alt->mesh_words);
    if (row.variants == 1) std::swap(row.active.variant, alt->variant);
    std::swap(row.active.batches, alt->batches);
    // The row draws from its own copy of the batches, which would otherwise still be the old
    // set's.
    row.batches = row.active.batches;
    // A row past the end of row_changes is switched without a mark.
    if (instance < store.row_changes.size()) store.row_changes[instance] = 2;
    return true;
}

}  // namespace qz::engine
