// What the shadow passes share with the rest of the engine: the frame's
// volume triangles and the mobys that cast them. A moby in `casters` draws
// its material twin (selector 1) whatever its flags ask for. Without the
// resource no moby casts one and every moby draws the twin its flags word
// asks for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace qz::engine {

using ShadowVertex = std::array<float, 3>;
using ShadowVertexList = std::vector<ShadowVertex>;

struct ShadowVolumes {
    // Three consecutive vertices are one triangle, in the renderer's axes.
    std::shared_ptr<const ShadowVertexList> vertices = std::make_shared<const ShadowVertexList>();
    // The moby slots given a volume this frame.
    std::set<uint64_t> casters;
    // Show the count target instead of the darkened picture.
    bool debug = false;

    size_t vertex_count() const { return vertices ? vertices->size() : 0; }
};

// The twin selector of moby `index` with the flags word `flags`: 1 when the
// moby casts a shadow volume, else the flags word's twin bit (bit 11).
inline uint8_t moby_twin_selector(const ShadowVolumes* volumes, uint64_t index, uint16_t flags) {
    if (volumes && volumes->casters.count(index) != 0) return 1;
    return static_cast<uint8_t>((flags >> 11) & 1u);
}

}  // namespace qz::engine
