// Level program images holding the glass meshes of level 6 or the pool
// meshes of level 18 at their console addresses. Row r's quads name
// positions and uvs in a pattern of their own (the largest position index
// is r + 2, the largest uv index r + 3); position i of a row holds
// (1000 r + 10 i, + 1, + 2), uv i (r + i, -i), extra A of position i
// (100 r + i, 0, 0) before its scale and extra B (0, r, i).
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/effects/overlay_meshes.hpp"

namespace qz::game::testing {

// How a fixture is damaged: the last element of one table of row `row`
// lies outside every section.
enum class OverlayMeshTable { Quads, Positions, Uvs, ExtraB };
struct OverlayMeshDamage {
    int32_t row = -1;  // none
    OverlayMeshTable table = OverlayMeshTable::Positions;
};

struct OverlayMeshImage {
    std::vector<uint8_t> bytes;
    formats::EeImage image;
};

// The image of level 6 (glass) or 18 (pools).
OverlayMeshImage overlay_mesh_image(uint32_t level, OverlayMeshDamage damage = {});
// The same image's bytes as a level overlay file.
std::vector<uint8_t> overlay_mesh_file(uint32_t level, OverlayMeshDamage damage = {});

// The largest position index of row r is r + 2, of its uvs r + 3.
constexpr uint32_t overlay_mesh_positions(uint32_t row) { return row + 3; }
constexpr uint32_t overlay_mesh_uvs(uint32_t row) { return row + 4; }

}  // namespace qz::game::testing
