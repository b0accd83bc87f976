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

}  // namespace qz::game
