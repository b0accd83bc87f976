// The static effect meshes that two levels keep in their program image: the
// glass panes of level 6 (seven meshes) and the pools of level 18 (three),
// read once per level load at fixed console addresses. A mesh is read whole
// or not at all, and a list is returned only when every one of its meshes
// read. Positions are the stored floats times the row's scale.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/particles/overlay_mesh.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::game {

inline constexpr uint32_t kGlassMeshLevel = 6;
inline constexpr uint32_t kPoolMeshLevel = 18;

// One row of a level's mesh table: its quad count and console addresses.
struct OverlayMeshRow {
    uint32_t quads = 0;
    uint32_t quads_at = 0;
    uint32_t positions_at = 0;
    uint32_t uvs_at = 0;
    bool scaled = false;  // positions times 0.01, else as stored
    bool extra = false;
    uint32_t extra_a_at = 0;  // times 0.01
    uint32_t extra_b_at = 0;  // as stored
};
std::span<const OverlayMeshRow> glass_mesh_rows();
std::span<const OverlayMeshRow> pool_mesh_rows();

// The seven glass meshes in table order; none on any level but 6 or when a
// read fails.
OverlayMeshList read_glass_meshes(const formats::EeImage& image, uint32_t level);
// The three pool meshes of level 18 (no extra pairs).
OverlayMeshList read_pool_meshes(const formats::EeImage& image, uint32_t level);

// The record walks of the quad index tables: the four 16-bit values of
// record `index` (8 bytes each), or the low halves of its four 32-bit words
// (16 bytes each); the first failed read sets the error flag and ends the
// walk.
std::optional<std::array<uint16_t, 4>> quad_indices_u16(EeRecordWalk& walk, uint8_t& error);
std::optional<std::array<uint16_t, 4>> quad_indices_u32(EeRecordWalk& walk, uint8_t& error);

// Elements first..end-1 of 16-byte records at `address`, each vector times
// `scale`; none at the first failed read.
std::optional<std::vector<OverlayPoint3>> read_positions_scaled(const formats::EeImage& image, uint32_t first,
                                                                uint32_t end, uint32_t address, float scale);
// Element i: (the vector at a + 16 i times 0.01, the vector at b + 16 i).
std::optional<std::vector<std::pair<OverlayPoint3, OverlayPoint3>>> read_position_pairs(
    const formats::EeImage& image, uint32_t first, uint32_t end, uint32_t a, uint32_t b);
// 16-byte records in order (a trailing part record is left out).
std::vector<BubbleQuad> read_quad_records(std::span<const uint8_t> bytes);

}  // namespace qz::game
