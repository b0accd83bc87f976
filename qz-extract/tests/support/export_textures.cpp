/*
 * Builds one level's textures with a small palette and pixel patterns that can be worked out by
 * hand, then writes them as the level's files. Pixels come from two places, the core's textures
 * block and GS memory, and the entries tie them together by offsets and block numbers. These
 * numbers are written out by hand, so moving any data means changing the entries too.
 */
#include "qz-extract/tests/support/export_textures.hpp"

#include <string>

#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract::testing {

namespace {

using formats::testing::Rgba;

// Steps of 5 modulo 24 visit all 24 values before repeating, and stay inside the 24-colour
// palette. Four pixels from 2 give 2, 7, 12, 17.
std::vector<uint8_t> export_textures_ramp(size_t n, uint8_t first) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((first + 5 * i) % 24);
    return out;
}

void export_textures_put(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    write_file(p, std::string(b.begin(), b.end()));
}

}  // namespace

// The alphas lie at 0, just below, at and above 0x80, which the console treats as fully opaque.
// Entry 3 is (103, 3, 7, 0x90).
std::vector<Rgba> export_textures_colours() {
    std::vector<Rgba> c(24);
    c[0] = {10, 20, 30, 0x7F};
    c[1] = {40, 50, 60, 0x80};
    c[2] = {70, 80, 90, 0};
    for (uint8_t i = 3; i < 24; ++i) c[i] = {static_cast<uint8_t>(100 + i), static_cast<uint8_t>(i), 7, 0x90};
    return c;
}

ExportTexturesLevel export_textures_level() {
    namespace ft = formats::testing;
    ExportTexturesLevel l;
    const std::vector<uint8_t> palette = ft::console_palette(export_textures_colours());
    // One colour throughout, so a billboard shows the same colour for each index, and a mix-up
    // with the other palette is visible.
    std::vector<Rgba> opaque(24, Rgba{200, 100, 50, 0x80});
    const std::vector<uint8_t> billboard_palette = ft::console_palette(opaque);
    // GS memory in 256-byte blocks: palettes at 0 and 4, then pixels.
    l.gs_ram.put_block(0, palette);
    // Four blocks of 256 bytes leave each palette 1024 bytes, room for 256 colours of 4 bytes.
    l.gs_ram.put_block(4, billboard_palette);
    l.gs_ram.put_block(8, export_textures_ramp(4, 2));   // tfrag mip 2 (2x2)
    l.gs_ram.put_block(9, export_textures_ramp(1, 3));   // tfrag mip 3 (1x1)
    l.gs_ram.put_block(10, export_textures_ramp(16, 0));  // billboard (4x4)
    l.gs_ram.put_block(11, export_textures_ramp(4, 1));   // billboard mip 1 (2x2)

    // The textures block: the tfrag texture's levels 0 and 1, then the moby texture's pixels.
    std::vector<uint8_t> block = export_textures_ramp(64, 0);
    const std::vector<uint8_t> mip1 = export_textures_ramp(16, 4);
    block.insert(block.end(), mip1.begin(), mip1.end());
    // Starts at 64 + 16 = 80, the offset in the moby entry below, and its 8 bytes cover 4x2
    // pixels.
    const std::vector<uint8_t> moby = export_textures_ramp(8, 1);
    block.insert(block.end(), moby.begin(), moby.end());
    l.core.set_block(ft::CoreBlockField::Textures, block);
    l.core.add_texture(ft::TextureList::Tfrag, ft::texture_entry(0, 8, 8, 4, 0, 8, 9));
    l.core.add_texture(ft::TextureList::Tfrag, ft::texture_entry(0, 0, 8, 1, 0));  // skipped: no width
    // Two levels stored, but moby textures have no mip files.
    l.core.add_texture(ft::TextureList::Moby, ft::texture_entry(80, 4, 2, 2, 0));
    l.core.add_shrub_class(12, {}, ft::billboard_entry(4, 4, 2, 4, {10, 11, 0x8000, 0x8000}));

    formats::world_test::SkySpec sky;
    sky.textures.push_back({0, 0, {}, palette});  // no pixels
    sky.textures.push_back({4, 2, export_textures_ramp(8, 5), palette});
    l.core.set_block(ft::CoreBlockField::Sky, formats::world_test::build_sky(sky));
    return l;
}

void write_export_textures_level(const std::filesystem::path& data, const ExportTexturesLevel& level) {
    export_textures_put(data / "levels/03/core_index.bin", level.core.index());
    // Of the three files this one alone is packed.
    export_textures_put(data / "levels/03/core_data.bin", formats::wad_pack(level.core.data()));
    export_textures_put(data / "levels/03/gs_ram.bin", level.gs_ram.bytes());
}

std::filesystem::path write_export_textures_folder(const std::filesystem::path& data) {
    write_export_textures_level(data, export_textures_level());
    return data;
}

}  // namespace qz::extract::testing
