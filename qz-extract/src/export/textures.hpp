// The level textures as 8-bit palette PNGs whose pixel values are the stored
// palette indices, each with a JSON sidecar that keeps what a PNG cannot (the
// stored palette bytes, the console's alpha rule, the raw table entry); and
// the table of those PNG paths that the model and scene exports refer to.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/materials.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::extract {

// The texture lists of a level; the value is also the list number of the
// format reader's decoded textures.
enum class TextureKind : uint8_t { Tfrag = 0, Moby = 1, Tie = 2, Shrub = 3, Billboard = 4 };
// "tfrag", "moby", "tie", "shrub", "billboard": the folder and the sidecar's "table".
std::string_view texture_kind_name(TextureKind kind);

// The exported PNG of every level texture and billboard by (kind, index
// within its list), and of every sky texture by its index.
struct LevelTextureTable {
    std::map<std::pair<TextureKind, uint32_t>, TextureRef> textures;
    std::map<uint32_t, TextureRef> sky;
};

// The textures item of one level: every table texture and billboard with its
// mip levels, then the sky textures. The particle, effect and HUD images of
// the same item run after it.
XResult<void> export_level_textures(const fs::path& data, ExportContext& ctx, uint32_t level);

// The paths that export_level_textures writes for the level, by the same
// naming rules; a sky that cannot be decoded leaves the sky part empty.
XResult<LevelTextureTable> load_level_texture_table(const LevelCore& core);

// Checks that the palette image reproduces the loader's `rgba` pixel for
// pixel (code 99 before anything is written), then writes the PNG at `rel`
// and the sidecar beside it as ".json".
XResult<void> write_texture_png(ExportContext& ctx, std::string_view rel, const formats::RawTexture& raw,
                                std::span<const uint8_t> rgba, const JsonValue& sidecar);
// The keys every texture sidecar starts with; `source` names the data file.
JsonValue texture_sidecar_json(const formats::RawTexture& raw, std::string_view source);
// The stored 1024-byte palette in linear colour order, packed for
// write_png_indexed, with the loader's alpha rule (0x80 and up opaque).
std::array<uint32_t, 256> clut_linear_palette(formats::Bytes clut);

// "billboard/OOOO_WxH" or "<kind>/III_WxH_tT".
std::string texture_file_stem(const formats::LevelTexture& texture);
// "sky/JJ_WxH".
std::string sky_texture_stem(uint32_t index, uint32_t width, uint32_t height);
// `path` with every ".png" replaced by `replacement`.
std::string replace_png_suffix(std::string_view path, std::string_view replacement);

// A table entry's pixels (in the core's textures block) and palette (in gs_ram).
formats::FResult<formats::RawTexture> read_level_texture_raw(std::span<const formats::CoreBlock> blocks,
                                                             formats::Bytes core_data, formats::Bytes gs_ram,
                                                             const formats::Record16& entry);
// A billboard's pixels and palette, both in gs_ram.
formats::FResult<formats::RawTexture> read_billboard_raw(formats::Bytes gs_ram, const formats::Record16& billboard);
// The loader's RGBA of a stored texture.
formats::FResult<formats::RgbaPicture> decode_raw_texture(const formats::RawTexture& raw);

}  // namespace qz::extract
