/*
 * Exports a level's textures as indexed PNGs with JSON sidecars, and builds the table through
 * which scene documents refer to those PNGs. A texture is read as raw indices and CLUT, described
 * in a sidecar, and written by write_texture_png once its colours match the loader's RGBA. The
 * export and the table take file names from the same stem functions, so a change to a name must go
 * through these. A failing level texture ends either job, while unreadable sky data becomes a note
 * in the export and a missing sky entry in the table. The raw textures read here are views into
 * the LevelCore's buffers, which must outlive them.
 */
#include "qz-extract/src/export/textures.hpp"

#include <bit>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/export/png.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-formats/src/world/sky.hpp"

namespace qz::extract {

namespace {

using formats::Bytes;
using formats::FormatError;
using formats::FResult;
using formats::LevelTexture;
using formats::RawTexture;
using formats::Record16;

// Indexed by the numeric value of TextureKind, so the order must follow that enum. The names also
// serve as folder names for the PNGs.
constexpr std::array<std::string_view, 5> kTextureKindNames{"tfrag", "moby", "tie", "shrub", "billboard"};

// floor(log2(max(v, 1))).
uint32_t texture_log2_floor(uint32_t v) { return static_cast<uint32_t>(std::bit_width(std::max(v, 1u)) - 1); }

// Steps through the alpha bytes at 3, 7, 11 and so on; one value below 255 is enough. An empty
// picture counts as opaque.
bool texture_has_alpha(std::span<const uint8_t> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return true;
    return false;
}

// Ends in a slash because callers append the file stem directly: level 3 gives
// textures/levels/03/.
std::string textures_folder(uint32_t level) { return fmt::format("textures/levels/{:02}/", level); }

// The 16 bytes are one i32 followed by six i16. read_level_texture_raw and texture_file_stem rely
// on the same offsets.
JsonValue texture_entry_json(const Record16& e) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_i32(std::move(o), "data_offset", e.i32(0));
    o = json_obj_with_i16(std::move(o), "width", e.i16(4));
    o = json_obj_with_i16(std::move(o), "height", e.i16(6));
    o = json_obj_with_i16(std::move(o), "ty", e.i16(8));
    o = json_obj_with_i16(std::move(o), "palette", e.i16(10));
    o = json_obj_with_i16(std::move(o), "mipmap", e.i16(12));
    return json_obj_with_i16(std::move(o), "pad", e.i16(14));
}

// Eight i16 back to back, key k at byte 2k: palette_offset comes from byte 6 and texture_offset
// from byte 8, as in read_billboard_raw. Moving a key in the list would put its name on another
// value.
JsonValue billboard_record_json(const Record16& b) {
    static constexpr std::array<const char*, 8> kKeys{"width",          "height", "max_mip", "palette_offset",
                                                      "texture_offset", "mip1",   "mip2",    "mip3"};
    JsonValue o = JsonValue::object();
    for (size_t k = 0; k < kKeys.size(); ++k) o = json_obj_with_i16(std::move(o), kKeys[k], b.i16(2 * k));
    return o;
}

JsonValue sky_def_json(const formats::SkyTextureDef& d) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_i32(std::move(o), "palette_offset", d.palette_offset);
    o = json_obj_with_i32(std::move(o), "texture_offset", d.texture_offset);
    o = json_obj_with_i32(std::move(o), "width", d.width);
    return json_obj_with_i32(std::move(o), "height", d.height);
}

// Level 0 is the image itself: the result holds levels 1 and up. Mip levels
// the reader cannot find are left out without a word.
std::vector<RawTexture> texture_mip_levels(const LevelCore& core, const LevelTexture& t) {
    // Starts as an error, so a list that is neither tfrag nor billboard falls through to the empty
    // result.
    FResult<std::vector<RawTexture>> levels = FormatError::msg("no mip levels");
    if (t.list == static_cast<uint8_t>(TextureKind::Tfrag))
        levels = formats::read_mip_levels(core.header.blocks, core.core, core.gs_ram, t.record);
    else if (t.list == formats::kBillboardList)
        levels = formats::read_billboard_mips(core.gs_ram, t.record);
    // A single level is just the image itself. The size check also keeps begin() + 1 inside the
    // vector when the reader returns nothing.
    if (!levels.ok() || levels->size() < 2) return {};
    return std::vector<RawTexture>(levels->begin() + 1, levels->end());
}

XResult<void> export_one_level_texture(ExportContext& ctx, const LevelCore& core, const LevelTexture& t) {
    const bool billboard = t.kind == formats::LevelTextureKind::Billboard;
    const std::string path = textures_folder(core.level) + texture_file_stem(t) + ".png";
    const std::string source = level_file_path(core, billboard ? "gs_ram.bin" : "core_data.bin");
    // The indexed PNG needs the stored indices and CLUT, so they are read from the record here;
    // the loader's decoded t.image serves only as the reference that write_texture_png compares
    // against.
    FResult<RawTexture> raw = billboard ? read_billboard_raw(core.gs_ram, t.record)
                                        : read_level_texture_raw(core.header.blocks, core.core, core.gs_ram, t.record);
    if (!raw.ok()) return archive_format_error(source, raw.error());

    JsonValue sidecar = texture_sidecar_json(*raw, source);
    if (billboard) {
        json_obj_push_str(sidecar, "table", "billboard");
        sidecar = json_obj_with_u32(std::move(sidecar), "shrub_class_index", t.index);
        sidecar = json_obj_with_i32(std::move(sidecar), "o_class", t.class_id);
        json_obj_push_object(sidecar, "billboard", billboard_record_json(t.record));
    } else {
        json_obj_push_str(sidecar, "table", texture_kind_name(static_cast<TextureKind>(t.list)));
        sidecar = json_obj_with_u32(std::move(sidecar), "index", t.index);
        json_obj_push_object(sidecar, "entry", texture_entry_json(t.record));
        json_obj_push_string(sidecar, "gs_ram_blocks",
                             fmt::format("palette, mipmap and pad are 0x100-byte blocks of {}",
                                         level_file_path(core, "gs_ram.bin")));
    }

    JsonArray mip_names;
    const std::vector<RawTexture> mips = texture_mip_levels(core, t);
    for (size_t n = 0; n < mips.size(); ++n) {
        const RawTexture& m = mips[n];
        // Each mip level carries its own palette view, so the linear palette is made anew for each
        // one.
        const std::array<uint32_t, 256> palette = clut_linear_palette(m.palette);
        QZ_TRY(std::vector<uint8_t> png, write_png_indexed(m.width, m.height, m.pixels, palette));
        // The list starts at level 1, hence n + 1: the first extra level of 005_64x64_t0.png
        // becomes 005_64x64_t0.mip1.png.
        const std::string mip_path = replace_png_suffix(path, fmt::format(".mip{}.png", n + 1));
        QZ_CHECK(write_export_file(ctx, mip_path, png));
        // Only the part after the last slash is listed, since the mips lie in the same folder as
        // the sidecar that names them.
        mip_names.emplace_back(mip_path.substr(mip_path.rfind('/') + 1));
    }
    // The list has to be in the sidecar before the next call, which writes it out. A texture
    // without further levels gets no "mips" key at all.
    if (!mip_names.empty()) json_obj_push_value(sidecar, "mips", JsonValue(std::move(mip_names)));
    return write_texture_png(ctx, path, *raw, t.image.rgba, sidecar);
}

// Sky problems are notes; only a failed write ends the item.
XResult<void> export_sky_textures(ExportContext& ctx, const LevelCore& core) {
    const FResult<std::optional<Bytes>> block = formats::find_core_block(core.header.blocks, core.core, "sky");
    if (!block.ok()) {
        note_skipped(ctx, fmt::format("level {:02} sky: {}", core.level, block.error().message()));
        return {};
    }
    // A level without a sky block is a normal case and leaves no note.
    if (!*block) return {};
    const FResult<formats::Sky> sky = formats::read_sky(**block);
    if (!sky.ok()) {
        note_skipped(ctx, fmt::format("level {:02} sky: {}", core.level, sky.error().message()));
        return {};
    }
    for (size_t j = 0; j < sky->texture_defs.size(); ++j) {
        // One bad texture is skipped alone. The index j counts definitions rather than written
        // files, so the textures after it keep their numbers and names.
        const auto skip = [&](const FormatError& e) {
            note_skipped(ctx, fmt::format("level {:02} sky texture {}: {}", core.level, j, e.message()));
        };
        const FResult<RawTexture> raw = formats::read_sky_texture(**block, *sky, j);
        if (!raw.ok()) {
            skip(raw.error());
            continue;
        }
        const FResult<formats::RgbaPicture> rgba = decode_raw_texture(*raw);
        if (!rgba.ok()) {
            skip(rgba.error());
            continue;
        }
        const formats::SkyTextureDef& d = sky->texture_defs[j];
        const std::string path =
            textures_folder(core.level) + sky_texture_stem(static_cast<uint32_t>(j), raw->width, raw->height) + ".png";
        JsonValue sidecar = texture_sidecar_json(*raw, level_file_path(core, "core_data.bin"));
        json_obj_push_str(sidecar, "table", "sky");
        sidecar = json_obj_with_u64(std::move(sidecar), "index", j);
        json_obj_push_object(sidecar, "def", sky_def_json(d));
        // The colour comparison inside this call counts too: a mismatch ends the item just as a
        // failed write does.
        QZ_CHECK(write_texture_png(ctx, path, *raw, rgba->rgba, sidecar));
    }
    return {};
}

}  // namespace

std::string_view texture_kind_name(TextureKind kind) { return kTextureKindNames.at(static_cast<size_t>(kind)); }

// Needs at least 1024 bytes, 256 entries of four. Returns the entries in index order with red in
// the lowest byte and alpha in the highest, the packing that write_texture_png takes apart again.
std::array<uint32_t, 256> clut_linear_palette(Bytes clut) {
    std::array<uint32_t, 256> out{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Undoes the CSM1 order: within every 32 entries, 8 to 15 trade places with 16 to 23. For
        // i = 8 bit 3 is set and bit 4 clear, so j = 8 ^ 0x18 = 16; i = 16 gives 8 in turn. For i
        // = 24 both bits are set, they cancel, and the entry stays.
        const uint32_t j = (((i >> 3) ^ (i >> 4)) & 1) ? i ^ 0x18 : i;
        const uint32_t r = clut[4 * j], g = clut[4 * j + 1], b = clut[4 * j + 2], a = clut[4 * j + 3];
        // PS2 alpha is opaque at 0x80, so it is doubled and capped: 0x40 gives 128, 0x7F gives
        // 254, and 0x80 or more gives 255.
        const uint32_t alpha = a >= 0x80 ? 255 : 2 * a;
        out[i] = r | (g << 8) | (b << 16) | (alpha << 24);
    }
    return out;
}

JsonValue texture_sidecar_json(const RawTexture& raw, std::string_view source) {
    JsonValue o = JsonValue::object();
    o = json_obj_with_str(std::move(o), "source", source);
    o = json_obj_with_u32(std::move(o), "width", raw.width);
    o = json_obj_with_u32(std::move(o), "height", raw.height);
    o = json_obj_with_str(std::move(o), "png",
                          "8-bit indexed; pixel values are the stored PSMT8 indices; PLTE/tRNS = the CLUT in linear "
                          "order (CSM1 swizzle undone)");
    JsonValue alpha = JsonValue::object();
    alpha = json_obj_with_u32(std::move(alpha), "ps2_opaque", 128);
    alpha = json_obj_with_str(std::move(alpha), "png_from_ps2", "a < 0x80 ? 2a : 255");
    alpha = json_obj_with_str(std::move(alpha), "note", "the stored alpha of every CLUT entry is in clut_csm1");
    o = json_obj_with_object(std::move(o), "alpha", std::move(alpha));
    // The palette as stored, before reordering and scaling. Alpha values from 0x80 to 0xFF all
    // become 255 in the PNG and can be told apart only here.
    o = json_obj_with_string(std::move(o), "clut_csm1", hex_lower(raw.palette));
    JsonValue gs = JsonValue::object();
    gs = json_obj_with_str(std::move(gs), "psm", "PSMT8");
    gs = json_obj_with_str(std::move(gs), "cpsm", "PSMCT32");
    gs = json_obj_with_str(std::move(gs), "csm", "CSM1");
    gs = json_obj_with_u32(std::move(gs), "tcc", 1);
    gs = json_obj_with_str(std::move(gs), "tfx", "MODULATE");
    // Rounded down for sizes that are not powers of two: a width of 64 gives 6, a width of 48
    // gives 5.
    gs = json_obj_with_u32(std::move(gs), "tw", texture_log2_floor(raw.width));
    gs = json_obj_with_u32(std::move(gs), "th", texture_log2_floor(raw.height));
    return json_obj_with_object(std::move(o), "gs", std::move(gs));
}

// Proves the indexed form before anything reaches the disk: each pixel looked up in the linear
// palette must equal the loader's RGBA, byte for byte. The PNG is written first and the sidecar
// second, so a failed PNG write leaves no new sidecar.
XResult<void> write_texture_png(ExportContext& ctx, std::string_view rel, const RawTexture& raw,
                                std::span<const uint8_t> rgba, const JsonValue& sidecar) {
    const std::array<uint32_t, 256> palette = clut_linear_palette(raw.palette);
    const uint64_t count = uint64_t{raw.width} * raw.height;
    // The sizes are compared first because the loop indexes both spans up to count. If either does
    // not fit, same is false and the loop never runs. Pixels may be longer than the image, and the
    // surplus is cut off when the PNG is written.
    bool same = rgba.size() == 4 * count && raw.pixels.size() >= count;
    for (uint64_t i = 0; same && i < count; ++i) {
        const uint32_t c = palette[raw.pixels[i]];
        // Byte k of the packed colour is channel k, so k = 0 compares red and k = 3 alpha.
        for (uint32_t k = 0; k < 4; ++k) same = same && rgba[4 * i + k] == ((c >> (8 * k)) & 0xFF);
    }
    if (!same) return xerr(fmt::format("{}: indexed export differs from the loader's decode", rel), kInternal);
    QZ_TRY(std::vector<uint8_t> png, write_png_indexed(raw.width, raw.height, raw.pixels.first(count), palette));
    QZ_CHECK(write_export_file(ctx, rel, png));
    return write_json_file(ctx, replace_png_suffix(rel, ".json"), sidecar);
}

// The size comes from the record, not from the decoded image, and sits at bytes 0 and 2 for a
// billboard but at 4 and 6 for other textures. Billboards are named by class: class 500 at 32x64
// gives billboard/0500_32x64. A tfrag entry with index 5, size 64x64 and ty 0 gives
// tfrag/005_64x64_t0.
std::string texture_file_stem(const LevelTexture& t) {
    if (t.kind == formats::LevelTextureKind::Billboard)
        return fmt::format("billboard/{:04}_{}x{}", t.class_id, t.record.i16(0), t.record.i16(2));
    return fmt::format("{}/{:03}_{}x{}_t{}", texture_kind_name(static_cast<TextureKind>(t.list)), t.index,
                       t.record.i16(4), t.record.i16(6), t.record.i16(8));
}

std::string sky_texture_stem(uint32_t index, uint32_t width, uint32_t height) {
    return fmt::format("sky/{:02}_{}x{}", index, width, height);
}

// Replaces ".png" wherever it occurs and returns a path without it unchanged. The texture paths
// built here contain it once, at the end. Near the end of the path substr yields fewer than four
// characters, which simply do not match.
std::string replace_png_suffix(std::string_view path, std::string_view replacement) {
    std::string out;
    for (size_t at = 0; at < path.size();) {
        if (path.substr(at, 4) == ".png") {
            out += replacement;
            at += 4;
        } else {
            out.push_back(path[at++]);
        }
    }
    return out;
}

// Joins two sources: the pixels lie in the core's textures block at a byte offset, the palette in
// gs_ram at a block number. The result points into both buffers and copies nothing.
FResult<RawTexture> read_level_texture_raw(std::span<const formats::CoreBlock> blocks, Bytes core_data, Bytes gs_ram,
                                           const Record16& entry) {
    QZ_TRY(std::optional<Bytes> block, formats::find_core_block(blocks, core_data, "textures"));
    if (!block) return FormatError::msg("level core has no textures block");
    const int32_t offset = entry.i32(0);
    const int16_t width = entry.i16(4), height = entry.i16(6), palette_block = entry.i16(10);
    // Has to come before the casts to unsigned, which would turn a negative value into a huge one.
    // Zero is valid for the offset and the palette block, but not for the width or height.
    if (offset < 0 || width <= 0 || height <= 0 || palette_block < 0)
        return FormatError::msg("texture entry has no pixels");
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    QZ_TRY(Bytes pixels, formats::sub_slice(*block, static_cast<uint64_t>(offset), uint64_t{w} * h, "texture pixels"));
    // The palette field counts 256-byte blocks, so a value of 3 starts at byte 768.
    QZ_TRY(Bytes palette, formats::sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block),
                                             formats::kPaletteSize, "texture palette"));
    return RawTexture{pixels, palette, w, h};
}

// Unlike a list texture, a billboard has both pixels and palette in gs_ram, each addressed in
// 256-byte blocks: texture block 16 starts at byte 4096. Block 0 is accepted, a zero width or
// height is not.
FResult<RawTexture> read_billboard_raw(Bytes gs_ram, const Record16& billboard) {
    const int16_t width = billboard.i16(0), height = billboard.i16(2);
    const int16_t palette_block = billboard.i16(6), texture_block = billboard.i16(8);
    if (texture_block < 0 || palette_block < 0) return FormatError::msg("negative billboard gs_ram offset");
    if (width <= 0 || height <= 0) return FormatError::msg("billboard has no texture");
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    QZ_TRY(Bytes pixels, formats::sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(texture_block),
                                            uint64_t{w} * h, "billboard pixels"));
    QZ_TRY(Bytes palette, formats::sub_slice(gs_ram, uint64_t{256} * static_cast<uint64_t>(palette_block),
                                             formats::kPaletteSize, "billboard palette"));
    return RawTexture{pixels, palette, w, h};
}

// Takes the palette in its stored order, not the output of clut_linear_palette. The sky export
// uses the result as the reference picture for write_texture_png.
FResult<formats::RgbaPicture> decode_raw_texture(const RawTexture& raw) {
    return formats::indexed_to_rgba(raw.pixels, raw.width, raw.height, raw.palette);
}

XResult<void> export_level_textures(const fs::path& data, ExportContext& ctx, uint32_t level) {
    QZ_TRY(LevelCore core, read_level_core(data, level));
    const FResult<std::vector<LevelTexture>> decoded =
        formats::read_level_textures(core.header, core.core, core.gs_ram);
    if (!decoded.ok()) return archive_format_error(level_file_path(core, "core_data.bin"), decoded.error());
    // The first texture that fails ends the export, so sky textures are reached only after all of
    // these have been written.
    for (const LevelTexture& t : *decoded) QZ_CHECK(export_one_level_texture(ctx, core, t));
    return export_sky_textures(ctx, core);
}

// Writes nothing: it only names the PNGs that export_level_textures produces and records whether
// each picture has any transparency. The level's textures must decode, while the sky part is
// optional.
XResult<LevelTextureTable> load_level_texture_table(const LevelCore& core) {
    const FResult<std::vector<LevelTexture>> decoded =
        formats::read_level_textures(core.header, core.core, core.gs_ram);
    if (!decoded.ok()) return archive_format_error(level_file_path(core, "core_data.bin"), decoded.error());
    LevelTextureTable table;
    const std::string folder = textures_folder(core.level);
    // The key pairs the list with the index because indices count per list. A second texture with
    // the same key would replace the first.
    for (const LevelTexture& t : *decoded)
        table.textures[{static_cast<TextureKind>(t.list), t.index}] =
            TextureRef{folder + texture_file_stem(t) + ".png", texture_has_alpha(t.image.rgba)};
    const FResult<std::optional<Bytes>> block = formats::find_core_block(core.header.blocks, core.core, "sky");
    // From here on a failure returns the table as it stands, with the level textures filled and no
    // sky entries. sky_material then makes its textured materials without a picture.
    if (!block.ok() || !*block) return table;
    const FResult<formats::Sky> sky = formats::read_sky(**block);
    if (!sky.ok()) return table;
    const FResult<std::vector<formats::SkyTexture>> shells = formats::decode_sky_textures(**block, *sky);
    // The sky textures are decoded in one call, so an error leaves out the whole set here, whereas
    // export_sky_textures skips them one at a time.
    if (!shells.ok()) return table;
    // Keyed by the texture's own index, the number that sky vertices carry and sky_material looks
    // up.
    for (const formats::SkyTexture& s : *shells)
        table.sky[s.index] = TextureRef{folder + sky_texture_stem(s.index, s.width, s.height) + ".png",
                                        texture_has_alpha(s.picture.rgba)};
    return table;
}

}  // namespace qz::extract
