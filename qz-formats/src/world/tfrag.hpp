// Terrain fragments: the "tfrags" block of the level core, read into one
// record per fragment, with the triangles of each level of detail and the
// morph links between levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"

namespace qz::formats {

// The 64-byte fragment header, kept whole; offsets other than the bounds and
// data_offset are relative to the fragment's data base.
struct TfragHeader {
    std::array<uint8_t, 64> bytes{};

    uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
    // The bounding sphere: centre x, y, z and radius, in integer units (1024
    // to the unit), game axes.
    std::array<float, 4> bounding_sphere() const;
    int32_t data_offset() const {
        return static_cast<int32_t>(bytes[16] | (bytes[17] << 8) | (bytes[18] << 16) |
                                    (static_cast<uint32_t>(bytes[19]) << 24));
    }
    uint16_t lod2_start() const { return u16(20); }
    uint16_t common_start() const { return u16(22); }
    uint16_t lod1_start() const { return u16(24); }
    uint16_t lod0_start() const { return u16(26); }
    uint16_t rgba_start() const { return u16(30); }
    uint8_t split_qwords() const { return bytes[34]; }
    uint8_t rgba_qwords() const { return bytes[41]; }
    uint8_t msphere_count() const { return bytes[44]; }
    uint16_t msphere_offset() const { return u16(46); }
    uint16_t origin_offset() const { return u16(48); }
    uint8_t light_selector() const { return bytes[52]; }
    uint16_t cube_offset() const { return u16(56); }
    uint8_t light_count() const { return bytes[60]; }
    uint8_t occlusion_key() const { return bytes[61]; }
    friend bool operator==(const TfragHeader&, const TfragHeader&) = default;
};

// The 40-byte vector-unit header found in a fragment's common list.
struct TfragVuHeader {
    std::array<uint8_t, 40> bytes{};

    uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
    // Sizes of morph tables 1 to 4 (k = 0..3).
    uint16_t morph_size(size_t k) const { return u16(4 + 2 * k); }
    uint16_t position_address() const { return u16(12); }
    uint16_t vertex_info_a() const { return u16(14); }
    uint16_t vertex_info_b() const { return u16(18); }
    uint16_t index_address() const { return u16(26); }
    uint16_t morph_address(size_t k) const { return u16(28 + 2 * k); }
    uint16_t strip_address() const { return u16(36); }
    friend bool operator==(const TfragVuHeader&, const TfragVuHeader&) = default;
};

struct TfragStripEntry {
    int8_t length;  // signed strip length code
    int8_t flags;
    uint8_t adgif;  // ad-gif offset in 16-byte units (5 per ad-gif)
    uint8_t unused;
    friend bool operator==(const TfragStripEntry&, const TfragStripEntry&) = default;
};
static_assert(sizeof(TfragStripEntry) == 4);

struct Tfrag {
    std::vector<std::array<int16_t, 3>> positions;
    std::vector<std::array<int16_t, 4>> vertex_info;  // s, t, second reference, position reference
    std::array<std::vector<uint8_t>, 4> morph_tables;
    std::array<std::vector<TfragStripEntry>, 3> strips;  // per LOD, 0 nearest
    std::array<std::vector<uint8_t>, 3> indices;
    std::vector<std::array<uint8_t, 80>> ad_gifs;
    std::vector<uint32_t> rgba;
    std::vector<std::array<uint16_t, 4>> lights;
    std::vector<std::array<uint32_t, 4>> mspheres;
    TfragHeader header;
    TfragVuHeader vu_header;
    std::array<int32_t, 4> origin{};
    std::array<std::array<int16_t, 4>, 8> cube{};
    std::array<uint32_t, 3> position_counts{};
    std::array<uint32_t, 3> vertex_info_counts{};
    friend bool operator==(const Tfrag&, const Tfrag&) = default;
};

// Three index-byte values and the strip's ad-gif number.
using TfragTriangle = std::array<uint16_t, 4>;

struct TfragMorphLink {
    size_t position = 0;         // position index of the vertex
    size_t parent = 0;           // vertex-info index of its parent
    size_t parent_position = 0;  // position index of the parent
    size_t second_position = 0;  // the vertex's second position index
    bool group_c = false;        // the vertex lies in group C rather than B
    bool first_table = false;    // the parent came from table 1 or 3
};

// Where a block's fragment table starts and how many fragments it lists.
struct TfragTable {
    int32_t offset = 0;
    uint32_t count = 0;
};
// The table of the block's header, checked to be plausible.
FResult<TfragTable> read_tfrag_table(Bytes block);
// Fragment `index` of the table. Each fragment is read on its own, so the
// fragments of one block can be parsed in any order or at the same time.
FResult<Tfrag> parse_tfrag(Bytes block, const TfragTable& table, uint64_t index);
// The whole block, in table order; the first error ends the parse.
FResult<std::vector<Tfrag>> parse_tfrag_block(Bytes block);
// The core's "tfrags" block, located and parsed.
FResult<std::vector<Tfrag>> read_tfrags(const CoreHeader& header, Bytes core);
// The first 16 bytes as four words.
FResult<std::array<uint32_t, 4>> read_tfrag_block_header(Bytes block);
// A fragment under construction: the strip and index arrays in force, which
// each level of detail takes over when its lists are walked, and whether a
// STROW row has set the origin.
struct TfragBuild {
    Tfrag tfrag;
    std::vector<TfragStripEntry> strips;
    std::vector<uint8_t> indices;
    bool origin_set = false;
};
// Walks one VIF list into a fragment under construction.
FResult<void> read_tfrag_vu_list(TfragBuild& build, Bytes list);
// The triangles of one level of detail (0, 1 or 2).
FResult<std::vector<TfragTriangle>> tfrag_lod_triangles(const Tfrag& tfrag, size_t lod);
std::optional<TfragMorphLink> tfrag_morph_parent(const Tfrag& tfrag, size_t vertex_info_index);

}  // namespace qz::formats
