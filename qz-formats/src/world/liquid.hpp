// The sea and liquid surfaces kept in the level overlay: regular grids of
// 7 x 7-cell blocks, and the small strip meshes of liquids, pools, glass and
// reflections in their four stored forms, with the alpha settings of a strip
// state packet. All are read by console address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// ---- Grids ------------------------------------------------------------------------

inline constexpr uint32_t kLiquidBlockValues = 124;

struct LiquidGrid {
    uint32_t address = 0;
    std::array<Ps2Float, 2> origin{};
    Ps2Float float_8;
    Ps2Float visibility;  // squared distance
    std::array<Ps2Float, 2> cell_size{};
    uint32_t size = 0;  // cells: low 16 bits along x, high 16 along y
    std::array<Ps2Float, 4> floats_32{};
    std::array<uint8_t, 4> bytes_48{};
    uint16_t half_60 = 0;
    uint8_t byte_62 = 0;
    std::vector<uint8_t> block_map;  // 0: the block does not exist
    std::vector<std::array<uint32_t, kLiquidBlockValues>> blocks;
};

FResult<LiquidGrid> read_liquid_grid(const EeImage& image, uint32_t address);
// (blocks along x, blocks along y) from the grid's size.
std::pair<uint64_t, uint64_t> liquid_grid_block_counts(const LiquidGrid& grid);

// Four words at B, then two at A.
struct OceanWords {
    std::array<uint32_t, 4> at_b{};
    std::array<uint32_t, 2> at_a{};
};
FResult<OceanWords> read_ocean_words(const EeImage& image, uint32_t a, uint32_t b);

// ---- Meshes -----------------------------------------------------------------------

struct LiquidStrip {
    std::vector<std::array<uint32_t, 3>> positions;
    std::vector<uint32_t> colours;
    std::vector<std::array<uint32_t, 2>> pairs;
};

struct LiquidMesh {
    std::optional<std::array<Ps2Float, 4>> header;
    std::vector<LiquidStrip> strips;
    std::vector<std::vector<std::array<uint32_t, 3>>> extra;  // one list per strip
};

struct StripState {
    uint8_t alpha1_fix = 0;
    uint8_t alpha2_fix = 0;
};

FResult<LiquidStrip> read_strip_arrays(const EeImage& image, uint32_t positions, uint32_t pairs, uint32_t count);
FResult<std::vector<LiquidMesh>> read_liquid_meshes(const EeImage& image, uint32_t base, uint32_t count,
                                                    bool with_extra);
FResult<std::vector<LiquidMesh>> read_liquid_flow_meshes(const EeImage& image, uint32_t base, uint32_t count);
FResult<std::vector<LiquidStrip>> read_liquid_strips(const EeImage& image, uint32_t pair_table,
                                                     uint32_t position_table, uint32_t colour_table,
                                                     uint32_t count_table, uint32_t count);
FResult<std::vector<LiquidMesh>> read_pointer_meshes(const EeImage& image, uint32_t count_table,
                                                     uint32_t position_table, uint32_t extra_table,
                                                     uint32_t colour_table, uint32_t count);
FResult<StripState> read_strip_state_packet(const EeImage& image, uint32_t packet);

}  // namespace qz::formats
