// What the shadow passes share with the moby renderer: the mobys that cast
// shadow volumes, by moby index. A moby in the set draws its material twin
// (selector 1) whatever its flags ask for. Without the resource no moby
// casts one and every moby draws the twin its flags word asks for.
#pragma once

#include <cstdint>
#include <set>

namespace qz::engine {

struct ShadowVolumes {
    std::set<uint64_t> mobys;
};

// The twin selector of moby `index` with the flags word `flags`: 1 when the
// moby casts a shadow volume, else the flags word's twin bit (bit 11).
inline uint8_t moby_twin_selector(const ShadowVolumes* volumes, uint64_t index, uint16_t flags) {
    if (volumes && volumes->mobys.count(index) != 0) return 1;
    return static_cast<uint8_t>((flags >> 11) & 1u);
}

}  // namespace qz::engine
