// One static effect mesh of a level's program image (a glass pane of level
// 6, a pool of level 18): positions, texture coordinates, quads of four
// corner references and, for glass, a pair of points per position. The
// engine reads the meshes at level load; the draw hooks only read them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/cameras/quad/quad_corners.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"

namespace qz::game {

using OverlayPoint3 = std::array<float, 3>;

struct OverlayMesh {
    std::vector<OverlayPoint3> positions;  // game axes, scaled
    std::vector<std::array<float, 2>> uvs;
    std::vector<BubbleQuad> quads;
    // Glass only: a pair per position (the first scaled by 0.01).
    std::optional<std::vector<std::pair<OverlayPoint3, OverlayPoint3>>> extra;
    friend bool operator==(const OverlayMesh&, const OverlayMesh&) = default;
};
using OverlayMeshList = std::shared_ptr<const std::vector<OverlayMesh>>;

// The mesh's positions and texture coordinates as the quad corner gathering
// reads them.
inline UnitMesh overlay_unit_mesh(const OverlayMesh& mesh) {
    UnitMesh out;
    out.positions.reserve(mesh.positions.size());
    for (const OverlayPoint3& p : mesh.positions) out.positions.push_back({p[0], p[1], p[2]});
    out.uvs.reserve(mesh.uvs.size());
    for (const auto& uv : mesh.uvs) out.uvs.push_back({uv[0], uv[1]});
    return out;
}

// A quad's corner references as the quad corner gathering reads them.
inline std::array<QuadCornerRef, 4> overlay_corner_refs(const BubbleQuad& quad) {
    std::array<QuadCornerRef, 4> refs{};
    for (size_t k = 0; k < 4; ++k) refs[k] = {quad[k].position, quad[k].texture};
    return refs;
}

}  // namespace qz::game
