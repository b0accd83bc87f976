// The instance store's per-instance tables beside the GPU instance records:
// the material row of each instance (its active material set and the
// alternative sets it can switch to), the per-row change bytes, the class
// each instance is drawn as and the instance information records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::engine {

// One material set of a row: five material handles (the first names the
// set), three mesh words, a variant byte and the draw batches built from it.
struct MobyMaterialSet {
    std::array<uint32_t, 5> handles{};
    std::array<uint32_t, 3> mesh_words{};
    uint8_t variant = 0;
    std::vector<uint32_t> batches;
    friend bool operator==(const MobyMaterialSet&, const MobyMaterialSet&) = default;
};

// The material row of one instance: the active set, how many variants the
// row has, its alternatives and the draw batches in use.
struct MobyMaterialRow {
    MobyMaterialSet active;
    uint8_t variants = 1;
    std::vector<MobyMaterialSet> alternatives;
    std::vector<uint32_t> batches;
    friend bool operator==(const MobyMaterialRow&, const MobyMaterialRow&) = default;
};

// What the refresh last told the store about an instance's moby.
struct MobyInstanceInfo {
    uint8_t used = 0;
    uint16_t class_value = 0;
    uint32_t value = 0;
    uint32_t class_map_value = 0;
    uint16_t flags = 0;
    uint8_t visibility = 0;
    uint8_t last = 0;
    friend bool operator==(const MobyInstanceInfo&, const MobyInstanceInfo&) = default;
};

}  // namespace qz::engine
