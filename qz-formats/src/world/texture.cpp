/*
 * Finds 8-bit indexed textures in several kinds of container and expands them to RGBA. The readers
 * first check the stored sizes and offsets, then take slices of the pixels and palette; those that
 * return RawTexture or Pif2Image hand these views on, so the source buffer must outlive them.
 * Conversion goes through indexed_to_rgba or indexed_texture_rgba, which differ only in how they
 * treat alpha and share check_indexed and expand. Level textures draw on two buffers, the core's
 * "textures" block and the GS memory image, where positions are counted in 256-byte blocks.
 */
#include "qz-formats/src/world/texture.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {
namespace {

// The console stores palettes with the second and third runs of eight entries
// of every 32 swapped: colour index i lives at entry i ^ 0x18 when bits 3 and
// 4 of i differ.
constexpr uint32_t palette_entry(uint32_t i) { return (((i >> 3) ^ (i >> 4)) & 1) ? i ^ 0x18 : i; }

// Must pass before expand, which does no bounds checks. The product is taken in 64 bits, since
// 65536 x 65536 would wrap to 0 in 32. Longer buffers are accepted and the excess is ignored.
FResult<void> check_indexed(Bytes pixels, uint32_t width, uint32_t height, Bytes palette) {
    if (pixels.size() < static_cast<uint64_t>(width) * height)
        return FormatError::msg("indexed texture data too small");
    if (palette.size() < kPaletteSize) return FormatError::msg("palette too small");
    return {};
}

// Resolves the palette order and the alpha mapping once per colour, into a 256-entry table, so the
// pixel loop is a plain lookup. A pixel is one byte, so its index cannot fall outside the table.
template <class AlphaMap>
RgbaPicture expand(Bytes pixels, uint32_t width, uint32_t height, Bytes palette, AlphaMap alpha) {
    std::array<std::array<uint8_t, 4>, 256> table;
    for (uint32_t i = 0; i < 256; ++i) {
        // Colour 8 has bit 3 set and bit 4 clear, so it is read from entry 16, at byte 64. Colour
        // 24 has both bits set and stays at entry 24.
        const uint8_t* e = palette.data() + 4 * palette_entry(i);
        table[i] = {e[0], e[1], e[2], alpha(e[3])};
    }
    const uint64_t n = static_cast<uint64_t>(width) * height;
    RgbaPicture out{std::vector<uint8_t>(n * 4), width, height};
    uint8_t* dst = out.rgba.data();
    for (uint64_t p = 0; p < n; ++p, dst += 4) {
        const auto& c = table[pixels[p]];
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2], dst[3] = c[3];
    }
    return out;
}

// Accepts powers of two from 1 to 1024: 64 & 63 is 0 and passes, 96 & 95 is 64 and fails. Zero
// needs its own test because the bit trick would let it through.
bool valid_pif_side(uint32_t v) { return v != 0 && v <= 1024 && (v & (v - 1)) == 0; }

}  // namespace

// Rescales alpha from the GS range, where 0x80 is fully opaque, to 0-255: 0x40 becomes 128 and
// 0x7f becomes 254. Values from 0x80 up are set to 255, as doubling them would wrap in a byte
// (0x80 to 0).
FResult<RgbaPicture> indexed_to_rgba(Bytes indices, uint32_t width, uint32_t height, Bytes palette) {
    QZ_CHECK(check_indexed(indices, width, height, palette));
    return expand(indices, width, height, palette,
                  [](uint8_t a) { return a >= 0x80 ? uint8_t{255} : static_cast<uint8_t>(2 * a); });
}

// Keeps alpha exactly as stored, so an opaque GS texel comes out as 0x80 and not 255. Use
// indexed_to_rgba for ordinary 8-bit alpha.
FResult<RgbaPicture> indexed_texture_rgba(Bytes pixels, uint32_t width, uint32_t height, Bytes palette) {
    QZ_CHECK(check_indexed(pixels, width, height, palette));
    return expand(pixels, width, height, palette, [](uint8_t a) { return a; });
}

// Offsets are relative to `at`: the size and format words at 8, 12 and 16, the palette at 32 and
// the pixels at 1056. The result holds views into `buf`, with the palette still in its stored
// order.
FResult<Pif2Image> read_pif2(Bytes buf, uint64_t at) {
    QZ_CHECK(check_range(buf, at, 4, "PIF magic"));
    QZ_TRY(uint32_t magic, read_u32_at(buf, at));
    if (magic != 0x50494632) return FormatError::msg(fmt::format("no PIF at {:#x}", at));
    QZ_TRY(uint32_t width, read_u32_at(buf, at + 8));
    QZ_TRY(uint32_t height, read_u32_at(buf, at + 12));
    QZ_TRY(uint32_t format, read_u32_at(buf, at + 16));
    // PSMT8 stores one byte per pixel, which is why the pixel slice below is width times height
    // bytes.
    if (format != 19) return FormatError::msg(fmt::format("PIF at {:#x}: format {:#x} is not PSMT8", at, format));
    // Also caps the pixel slice at 1024 x 1024 bytes.
    if (!valid_pif_side(width) || !valid_pif_side(height))
        return FormatError::msg(fmt::format("PIF at {:#x}: {}x{}", at, width, height));
    QZ_TRY(Bytes palette, sub_slice(buf, at + 32, kPaletteSize, "PIF palette"));
    QZ_TRY(Bytes pixels, sub_slice(buf, at + 1056, static_cast<uint64_t>(width) * height, "PIF pixels"));
    return Pif2Image{palette, pixels, width, height, format};
}

FResult<Pif2Image> read_pif2_plain(Bytes buf) { return read_pif2(buf, 0); }

// Goes through the variant that leaves alpha as stored, unlike read_pif_table and
// read_spaceship_texture, which rescale it.
FResult<RgbaPicture> texture_record_rgba(const Pif2Image& image) {
    return indexed_texture_rgba(image.pixels, image.width, image.height, image.palette);
}

// Expects a list of exactly one image, with the PIF 16 bytes in. Each field therefore sits 16
// bytes further than in read_pif2: width at 24, palette at 48, pixels at 1072.
FResult<RgbaPicture> read_spaceship_texture(Bytes buf, uint64_t at, uint32_t side) {
    QZ_TRY(uint32_t count, read_u32_at(buf, at));
    QZ_TRY(uint32_t image_offset, read_u32_at(buf, at + 4));
    QZ_CHECK(check_range(buf, at + 16, 4, "PIF magic"));
    QZ_TRY(uint32_t magic, read_u32_at(buf, at + 16));
    QZ_TRY(uint32_t width, read_u32_at(buf, at + 24));
    QZ_TRY(uint32_t height, read_u32_at(buf, at + 28));
    QZ_TRY(uint32_t format, read_u32_at(buf, at + 32));
    // The size must equal the side the caller asked for, so the slices below can use `side`
    // directly. The sides are not put through valid_pif_side here.
    if (count != 1 || image_offset != 16 || magic != 0x50494632 || width != side || height != side || format != 19)
        return FormatError::msg(
            fmt::format("spaceship texture at {:#x}: not a one-PIF list of {}x{} PSMT8", at, side, side));
    QZ_TRY(Bytes palette, sub_slice(buf, at + 48, kPaletteSize, "spaceship CLUT"));
    QZ_TRY(Bytes pixels, sub_slice(buf, at + 1072, static_cast<uint64_t>(side) * side, "spaceship texture"));
    return indexed_to_rgba(pixels, side, side, palette);
}

// Reads entries `first` up to but not including `end`; an empty range gives an empty list. One
// image that fails to read fails the whole call.
FResult<std::vector<RgbaPicture>> read_pif_table(Bytes buf, uint32_t first, uint32_t end) {
    std::vector<RgbaPicture> out;
    for (uint64_t i = first; i < end; ++i) {
        // The offset table starts after the first word, so entry 2 is at byte 12. The stored
        // offsets count from the start of `buf`. The 64-bit index keeps 4 * i from wrapping.
        QZ_TRY(uint32_t at, read_u32_at(buf, 4 + 4 * i));
        QZ_TRY(Pif2Image image, read_pif2(buf, at));
        QZ_TRY(RgbaPicture picture, indexed_to_rgba(image.pixels, image.width, image.height, image.palette));
        out.push_back(std::move(picture));
    }
    return out;
}

FResult<RawTexture> read_bank_texture(Bytes bank, int32_t palette_offset, int32_t pixel_offset, int32_t width,
                                      int32_t height) {
    // Comes before the casts to unsigned, which would turn negative values into huge ones.
    if (palette_offset < 0 || pixel_offset < 0 || width <= 0 || height <= 0)
        return FormatError::msg("bank texture with negative offset or size");
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    QZ_TRY(Bytes pixels, sub_slice(bank, static_cast<uint64_t>(pixel_offset), n, "bank texture pixels"));
    QZ_TRY(Bytes palette, sub_slice(bank, static_cast<uint64_t>(palette_offset), kPaletteSize, "bank texture palette"));
    return RawTexture{pixels, palette, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

// Each entry is 16 bytes: palette offset, pixel offset, width and height. The entries are in
// `table`, while the offsets point into `bank`.
FResult<std::vector<std::optional<RgbaPicture>>> read_bank_texture_table(Bytes table, uint64_t table_offset,
                                                                         uint64_t count, Bytes bank) {
    std::vector<std::optional<RgbaPicture>> out;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = table_offset + 16 * i;
        QZ_TRY(int32_t palette, read_i32_at(table, at));
        QZ_TRY(int32_t pixels, read_i32_at(table, at + 4));
        QZ_TRY(int32_t width, read_i32_at(table, at + 8));
        QZ_TRY(int32_t height, read_i32_at(table, at + 12));
        // The same test as in read_bank_texture, made first so that an unusable entry becomes an
        // empty optional and not an error. The placeholder keeps result i in line with table entry
        // i. Offsets that run past the bank still fail the call.
        if (palette < 0 || pixels < 0 || width <= 0 || height <= 0) {
            out.emplace_back();
            continue;
        }
        QZ_TRY(RawTexture raw, read_bank_texture(bank, palette, pixels, width, height));
        QZ_TRY(RgbaPicture picture, indexed_to_rgba(raw.pixels, raw.width, raw.height, raw.palette));
        out.emplace_back(std::move(picture));
    }
    return out;
}

// The billboard's texture descriptor is the last 16 bytes of the 48-byte class record, so i16(0)
// of the result is the value at byte 32 of the class.
Record16 shrub_billboard(const Record48& shrub_class) {
    Record16 b;
    std::copy_n(shrub_class.bytes.begin() + 32, 16, b.bytes.begin());
    return b;
}

// Collects the textures of the four level lists, then the shrub billboards. Entries without pixels
// are skipped, so a position in the result is not a position in a list; each LevelTexture carries
// its source index and list tag for that.
FResult<std::vector<LevelTexture>> read_level_textures(const CoreHeader& header, Bytes core_data, Bytes gs_ram) {
    QZ_TRY(auto block, find_core_block(header.blocks, core_data, "textures"));
    const Bytes textures = *block;  // never empty: the block is not optional
    std::vector<LevelTexture> out;
    // The order matters: the position in this array is the tag stored with each texture, 0 for
    // tfrag, 1 for moby, 2 for tie and 3 for shrub.
    const std::vector<Record16>* lists[] = {&header.tfrag_textures, &header.moby_textures, &header.tie_textures,
                                            &header.shrub_textures};
    for (uint8_t tag = 0; tag < 4; ++tag) {
        const auto& list = *lists[tag];
        for (size_t i = 0; i < list.size(); ++i) {
            const Record16& e = list[i];
            const int32_t offset = e.i32(0);
            const int16_t width = e.i16(4), height = e.i16(6), palette_block = e.i16(10);
            if (width <= 0 || height <= 0 || offset < 0 || palette_block < 0) continue;
            const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
            QZ_TRY(Bytes pixels, sub_slice(textures, static_cast<uint64_t>(offset), n, "texture pixels"));
            // Pixels come from the textures block but the palette from GS memory, in 256-byte
            // units: palette block 4 starts at byte 1024.
            QZ_TRY(Bytes palette, sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block),
                                            kPaletteSize, "texture palette"));
            QZ_TRY(RgbaPicture image, indexed_to_rgba(pixels, static_cast<uint32_t>(width),
                                                      static_cast<uint32_t>(height), palette));
            out.push_back(LevelTexture{std::move(image), LevelTextureKind::Texture, e, static_cast<uint32_t>(i), tag, 0});
        }
    }
    for (size_t i = 0; i < header.shrub_classes.size(); ++i) {
        const Record16 b = shrub_billboard(header.shrub_classes[i]);
        const int16_t width = b.i16(0), height = b.i16(2), palette_block = b.i16(6);
        const uint16_t location = b.u16(8);
        // A class with no billboard size is passed over, but once a size is present a negative
        // palette or pixel location is an error, where the lists above would skip the entry.
        if (width <= 0 || height <= 0) continue;
        if (palette_block < 0 || (location & 0x8000)) return FormatError::msg("negative billboard gs_ram offset");
        const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // Unlike the list textures, a billboard has its pixels in GS memory too. Only level 0 is
        // taken here; read_billboard_mips reads the smaller ones.
        QZ_TRY(Bytes pixels, sub_slice(gs_ram, uint64_t{256} * location, n, "billboard pixels"));
        QZ_TRY(Bytes palette, sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block), kPaletteSize,
                                        "billboard palette"));
        QZ_TRY(RgbaPicture image,
               indexed_to_rgba(pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), palette));
        out.push_back(LevelTexture{std::move(image), LevelTextureKind::Billboard, b, static_cast<uint32_t>(i),
                                   kBillboardList, header.shrub_classes[i].i32(4)});
    }
    return out;
}

// All levels share one palette and have their pixels in GS memory. The result runs from the
// largest level to the smallest and holds views into `gs_ram`.
FResult<std::vector<RawTexture>> read_billboard_mips(Bytes gs_ram, const Record16& billboard) {
    const int16_t width = billboard.i16(0), height = billboard.i16(2), palette_block = billboard.i16(6);
    const uint16_t levels = billboard.u16(4);
    if (width < 1 || height < 1 || palette_block < 0) return FormatError::msg("billboard has no texture");
    // The 16-byte record has room for four locations: level k is at byte 8 + 2k, so level 3 uses
    // bytes 14 and 15, the last two.
    if (levels == 0 || levels > 4) return FormatError::msg("billboard level count outside 1..=4");
    QZ_TRY(Bytes palette, sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block), kPaletteSize,
                                    "billboard palette"));
    std::vector<RawTexture> out;
    for (uint32_t k = 0; k < levels; ++k) {
        // Each level halves both sides, so 64x32 continues as 32x16, 16x8 and 8x4. A 4x4 billboard
        // with four levels fails, since 4 >> 3 is 0.
        const uint32_t w = static_cast<uint32_t>(width) >> k, h = static_cast<uint32_t>(height) >> k;
        if (w < 1 || h < 1) return FormatError::msg("mip level smaller than one texel");
        const uint16_t location = billboard.u16(8 + 2 * k);
        if (location & 0x8000) return FormatError::msg("billboard mip level without a gs_ram block");
        QZ_TRY(Bytes pixels, sub_slice(gs_ram, uint64_t{256} * location, uint64_t{w} * h, "billboard mip pixels"));
        out.push_back(RawTexture{pixels, palette, w, h});
    }
    return out;
}

FResult<std::vector<RgbaPicture>> read_billboard_mip_pictures(Bytes gs_ram, const Record16& billboard) {
    QZ_TRY(auto levels, read_billboard_mips(gs_ram, billboard));
    return convert_mip_levels(levels);
}

// Levels 0 and 1 lie back to back in the textures block, while levels 2 and 3 are in GS memory at
// their own block numbers. The views returned therefore point into two different buffers, and both
// must stay alive.
FResult<std::vector<RawTexture>> read_mip_levels(std::span<const CoreBlock> blocks, Bytes core_data, Bytes gs_ram,
                                                 const Record16& entry) {
    QZ_TRY(auto block, find_core_block(blocks, core_data, "textures"));
    const Bytes textures = *block;
    const int32_t offset = entry.i32(0);
    const int16_t width = entry.i16(4), height = entry.i16(6), palette_block = entry.i16(10);
    const uint16_t levels = entry.u16(8);
    // An entry that read_level_textures would silently skip is an error here, because the caller
    // asked for this one.
    if (width <= 0 || height <= 0 || offset < 0 || palette_block < 0)
        return FormatError::msg("texture entry has no pixels");
    if (levels == 0 || levels > 4) return FormatError::msg("tfrag texture level count outside 1..=4");
    QZ_TRY(Bytes palette, sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block), kPaletteSize,
                                    "texture palette"));
    const uint64_t level0 = static_cast<uint64_t>(offset);
    const uint64_t level0_size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    std::vector<RawTexture> out;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t w = static_cast<uint32_t>(width) >> i, h = static_cast<uint32_t>(height) >> i;
        if (w == 0 || h == 0) return FormatError::msg("mip level smaller than one texel");
        const uint64_t n = uint64_t{w} * h;
        Bytes pixels;
        if (i == 0) {
            QZ_TRY(pixels, sub_slice(textures, level0, n, "mip 0 pixels"));
        } else if (i == 1) {
            // Level 1 has no offset of its own and starts where level 0 ends. For a 64x64 texture
            // at offset 4096, level 0 takes 4096 bytes, so level 1 starts at 8192 and takes 32 x
            // 32 = 1024.
            QZ_TRY(pixels, sub_slice(textures, level0 + level0_size, n, "mip 1 pixels"));
        } else {
            // Levels 2 and 3 have their block numbers at bytes 12 and 14 of the entry, read only
            // when the level count reaches them.
            const uint16_t location = entry.u16(i == 2 ? 12 : 14);
            if (location & 0x8000) return FormatError::msg("mip level without a gs_ram block");
            QZ_TRY(pixels, sub_slice(gs_ram, uint64_t{256} * location, n, i == 2 ? "mip 2 pixels" : "mip 3 pixels"));
        }
        out.push_back(RawTexture{pixels, palette, w, h});
    }
    return out;
}

// Keeps the order of the levels and fails as a whole if one does not convert. The pictures own
// their pixels, so the source buffers are no longer needed afterwards.
FResult<std::vector<RgbaPicture>> convert_mip_levels(std::span<const RawTexture> levels) {
    std::vector<RgbaPicture> out;
    out.reserve(levels.size());
    for (const auto& l : levels) {
        QZ_TRY(RgbaPicture p, indexed_to_rgba(l.pixels, l.width, l.height, l.palette));
        out.push_back(std::move(p));
    }
    return out;
}

// Does the lookup and the conversion in one step, for callers that want finished pictures and not
// views into the level's buffers.
FResult<std::vector<RgbaPicture>> read_mip_textures(std::span<const CoreBlock> blocks, Bytes core_data, Bytes gs_ram,
                                                    const Record16& entry) {
    QZ_TRY(auto levels, read_mip_levels(blocks, core_data, gs_ram, entry));
    return convert_mip_levels(levels);
}

}  // namespace qz::formats
