// A level's occlusion data: for every 4-unit cell where the camera can be, a
// 1024-bit mask of the drawable things visible from there, kept in a sparse
// three-level grid (z, then y, then x), plus optional octant masks used as a
// coarse fallback; and the visible mask for a camera position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

using OcclusionMask = std::array<uint8_t, 128>;

struct OcclusionCell {
    uint16_t x = 0, y = 0, z = 0, mask = 0;
    bool operator==(const OcclusionCell&) const = default;
};

struct OcclusionOctants {
    // Mask number (x > centre x) * 4 + (y > centre y) * 2 + (z > centre z).
    std::array<OcclusionMask, 8> masks{};
    Ps2Float centre_x, centre_y, centre_z;
    uint32_t kept = 0;
};

struct OcclusionData {
    std::vector<OcclusionCell> cells;  // in reading order
    std::vector<OcclusionMask> masks;
    std::vector<uint8_t> block;  // the whole block, for the cell lookup
    std::optional<OcclusionOctants> octants;
    uint32_t mask_offset = 0;
    uint16_t z_base = 0;
    uint16_t z_count = 0;
};

struct OcclusionCellIndex {
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const OcclusionCellIndex&) const = default;
};

// What `occlusion_visible_mask` keeps between frames.
struct OcclusionVisibility {
    uint16_t status = 0;  // 0 none yet, 1 own cell found, 2 merged from neighbours
    uint16_t last_index = 0;
    OcclusionMask current{};
    OcclusionMask merged{};
    uint8_t outside = 0;  // the camera's own cell has no mask
};

enum class OcclusionMode : uint8_t { Off = 0, Frozen = 1, Active = 2 };
enum class OcclusionFallback : uint8_t { Neighbours = 0, AllVisible = 1, Octants = 2 };

FResult<OcclusionData> read_occlusion_masks(Bytes block);
// The "occlusion" block of a core, and the octant block at `octant_offset`
// of the core data when that offset is above 0.
FResult<OcclusionData> read_occlusion_octants_at(std::span<const CoreBlock> blocks, Bytes core,
                                                 int32_t octant_offset);
// The same with the octant offset from the core header's byte 168.
FResult<OcclusionData> read_occlusion_octants(const CoreHeader& header, Bytes core);

OcclusionCellIndex occlusion_cell_of(float x, float y, float z);
std::optional<uint16_t> occlusion_cell_mask(const OcclusionData& data, int32_t x, int32_t y, int32_t z);
// The mask that applies at a camera position (game axes); also kept in `state`.
OcclusionMask occlusion_visible_mask(OcclusionVisibility& state, const OcclusionData* data, OcclusionMode mode,
                                     OcclusionFallback fallback, bool keep_all, float x, float y, float z);

}  // namespace qz::formats
