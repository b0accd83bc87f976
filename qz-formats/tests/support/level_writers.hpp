// Fixture writers for the level files: each builds the bytes that one reader
// takes, from a plain description of the content. Kept together so that a
// whole synthetic level folder can be assembled from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats::testing {

template <size_t N>
RawRecord<N> record_of(std::span<const uint8_t> b) {
    RawRecord<N> r;
    for (size_t i = 0; i < N && i < b.size(); ++i) r.bytes[i] = b[i];
    return r;
}
template <size_t N>
RawRecord<N> record_of(const ByteBuilder& b) {
    return record_of<N>(std::span<const uint8_t>(b.bytes()));
}

// ---- Level core: the core index and the core data -------------------------

enum class CoreBlockField : size_t {
    Tfrags = 8, Occlusion = 12, Sky = 16, Collision = 20, Textures = 96, PartBank = 100, FxBank = 104
};
enum class TextureList { Tfrag = 0, Moby = 1, Tie = 2, Shrub = 3 };

class CoreWriter {
public:
    CoreWriter();

    // Appends bytes to the core data at a 16-byte boundary and returns where.
    // The core data starts with 16 bytes of padding, so no block lies at 0.
    uint32_t add_data(std::span<const uint8_t> bytes);
    // Appends a block and points the header field at it.
    uint32_t set_block(CoreBlockField field, std::span<const uint8_t> bytes);
    // Class records point at an appended block (offset 0 when `block` is empty).
    void add_moby_class(int32_t id, std::span<const uint8_t> block);
    void add_tie_class(int32_t id, std::span<const uint8_t> block);
    // Shrub class records carry a 16-byte billboard at +32.
    void add_shrub_class(int32_t id, std::span<const uint8_t> block, const Record16& billboard = {});
    void add_gadget(int32_t id, std::span<const uint8_t> block);
    void set_brannik_seq(size_t index, std::span<const uint8_t> block);
    void add_texture(TextureList list, const Record16& entry) { textures[static_cast<size_t>(list)].push_back(entry); }

    // A header word by its byte position (the kept words, the data size at 140).
    void set_word(size_t byte, uint32_t value) { header_.put_u32(byte, value); }
    void set_trailing(uint64_t v) { trailing_ = v; }

    // The core index: the header, the trailing value when set, then the tables.
    std::vector<uint8_t> index() const;
    const std::vector<uint8_t>& data() const { return data_.bytes(); }

    std::vector<Record16> gs_ram;
    std::vector<Record32> moby_classes;
    std::vector<Record32> tie_classes;
    std::vector<Record48> shrub_classes;
    std::array<std::vector<Record16>, 4> textures;
    std::vector<Record16> gadgets;
    std::optional<std::array<uint32_t, 256>> brannik_seqs;
    // The particle and FX texture tables (counts and offsets at 80 to 92) and
    // the part_defs record (its offset at 108), in the index.
    std::vector<Record16> part_textures;
    std::vector<Record16> fx_textures;
    std::vector<uint8_t> part_defs;

private:
    uint32_t block_offset(std::span<const uint8_t> block);
    ByteBuilder header_{188};
    ByteBuilder data_{16};
    std::optional<uint64_t> trailing_;
};

// ---- Textures --------------------------------------------------------------

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 1024 palette bytes that hold `colours` (by colour index) in the console's
// palette order; missing colours are zero.
std::vector<uint8_t> console_palette(std::span<const Rgba> colours);
// A PIF2 image of 8-bit indices.
std::vector<uint8_t> pif2_image(uint32_t width, uint32_t height, std::span<const uint8_t> palette,
                                std::span<const uint8_t> indices, uint32_t format = 19);
// A level core texture entry (tfrag, moby, tie and shrub lists).
Record16 texture_entry(int32_t pixel_offset, int16_t width, int16_t height, uint16_t levels, int16_t palette_block,
                       uint16_t level2_block = 0x8000, uint16_t level3_block = 0x8000);
// A shrub class billboard: palette and pixel locations in 256-byte blocks.
Record16 billboard_entry(int16_t width, int16_t height, uint16_t levels, int16_t palette_block,
                         std::array<uint16_t, 4> pixel_blocks);

// The level's GS memory image, written in 256-byte blocks.
class GsRamWriter {
public:
    void put_block(uint32_t block, std::span<const uint8_t> bytes) { ram_.put_bytes(size_t{block} * 256, bytes); }
    const std::vector<uint8_t>& bytes() const { return ram_.bytes(); }

private:
    ByteBuilder ram_;
};

// ---- Gameplay file -----------------------------------------------------------

// The 37-word section table, then the sections at 16-byte boundaries in the
// order they were set.
class GameplayWriter {
public:
    // Appends a section and points its header word at it; returns its offset.
    uint32_t set_section(std::string_view name, std::span<const uint8_t> bytes);
    // A header word set by hand (a damaged or dangling offset).
    void set_word(std::string_view name, uint32_t value);
    // A section's header word, and a 32-bit word written over the file.
    uint32_t word(std::string_view name) const;
    void put_u32(uint32_t at, uint32_t value) { file_.put_u32(at, value); }
    std::vector<uint8_t> bytes() const { return file_.bytes(); }

private:
    ByteBuilder file_{160};
};

// level_settings with the ship placement at 44..59 (no ship: 0.0 at 44).
std::vector<uint8_t> level_settings_section(std::array<float, 4> ship);
std::vector<uint8_t> cameras_section(std::span<const std::array<uint32_t, 8>> cameras);
std::vector<uint8_t> shared_data_section(std::span<const uint8_t> data,
                                         std::span<const std::array<uint32_t, 3>> links /* pvar, offset, value */);
std::vector<uint8_t> point_lights_section(std::span<const std::array<uint32_t, 5>> lights);
std::vector<uint8_t> point_light_grid_section(std::span<const uint32_t> words);
std::vector<uint8_t> fog_zones_section(std::span<const Record16> circles, std::span<const Record128> records);
std::vector<uint8_t> occlusion_mappings_section(std::span<const Record8> tfrags, std::span<const Record8> ties,
                                                std::span<const Record8> mobys);
// The pvar_table and pvar_data sections for the blocks, in index order.
void set_pvar_sections(GameplayWriter& w, std::span<const std::vector<uint8_t>> blocks);

// ---- Level collision ---------------------------------------------------------

// A packed collision vertex from its offsets to the cell's centre, in steps of
// 1/16 (x, y: -512..511) and 1/64 (z: -2048..2047).
uint32_t pack_collision_vertex(int32_t x16, int32_t y16, int32_t z64);

struct CollisionCellSpec {
    int16_t x = 0, y = 0, z = 0;
    std::vector<uint32_t> vertices;                 // packed
    std::vector<std::array<uint8_t, 4>> faces;      // A, B, C, surface; quads first
    std::vector<uint8_t> quads;                     // fourth index of faces 0 .. Q-1
};
// The grid: a z level at 0 spanning the cells' z range, a y level per z index
// with cells, an x level per (z, y), and a leaf per cell.
std::vector<uint8_t> collision_mesh(std::span<const CollisionCellSpec> cells);

struct HeroGroupSpec {
    std::array<uint8_t, 8> kept{};
    std::vector<std::array<int16_t, 4>> vertices;
    std::vector<std::array<uint8_t, 4>> triangles;
};
std::vector<uint8_t> hero_collision_section(std::span<const HeroGroupSpec> groups);

// The collision block: the 8-byte header, the mesh at 16 and the hero section
// (when given) after it.
std::vector<uint8_t> collision_block(std::span<const uint8_t> mesh, std::optional<std::vector<uint8_t>> hero = {});

}  // namespace qz::formats::testing
