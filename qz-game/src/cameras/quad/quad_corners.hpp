// Corner gathering for the animated quads that two level units draw from
// their draw hooks: each face is a run of corner references, and the hook
// draws the face only when both gatherings give exactly four corners. The
// scroll and raise offsets are ordinary single-precision additions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::game {

// One corner of a face: an index into the mesh's positions and one into its
// texture coordinates.
struct QuadCornerRef {
    uint16_t position_index = 0;
    uint16_t uv_index = 0;
};

struct UnitMeshPosition {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct UnitMeshUv {
    float u = 0.0f, v = 0.0f;
};

// What the corner gathering reads of a unit's mesh.
struct UnitMesh {
    std::vector<UnitMeshPosition> positions;
    std::vector<UnitMeshUv> uvs;
};

// Each gathering gives the values in the order of the references (an empty
// run gives an empty list), or nothing when a reference's index is not
// smaller than its table's count.
std::optional<std::vector<UnitMeshPosition>> quad_corner_positions(std::span<const QuadCornerRef> face,
                                                                   const UnitMesh& mesh);
// z + h for each corner; h is read once per corner.
std::optional<std::vector<UnitMeshPosition>> quad_corner_positions_raised(std::span<const QuadCornerRef> face,
                                                                          const UnitMesh& mesh, const float* h);
// (u + du, v + dv) for each corner; offsets[0] is du, offsets[1] dv.
std::optional<std::vector<UnitMeshUv>> quad_corner_uvs_scrolled(std::span<const QuadCornerRef> face,
                                                                const UnitMesh& mesh, const float* offsets);
// (u + du, v) for each corner.
std::optional<std::vector<UnitMeshUv>> quad_corner_uvs_scrolled_u(std::span<const QuadCornerRef> face,
                                                                  const UnitMesh& mesh, const float* du);

}  // namespace qz::game
