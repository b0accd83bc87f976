// The console's 8-bit indexed textures with their 256-colour palettes, turned
// into RGBA pictures, and the containers that hold them: PIF2 images, the
// level core's texture tables and billboards (addressed into the level's GS
// memory image), mip chains, bank textures and the one-image lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

inline constexpr uint64_t kPaletteSize = 1024;

// RGBA bytes, four per pixel, rows in order.
struct RgbaPicture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const RgbaPicture&, const RgbaPicture&) = default;
};

// Views of an indexed texture inside the buffer it was read from.
struct RawTexture {
    Bytes pixels;   // width x height indices
    Bytes palette;  // 1024 bytes in the console's palette order
    uint32_t width = 0;
    uint32_t height = 0;
};

// Alpha is rescaled from the console's scale (0x80 opaque) to 0..255.
FResult<RgbaPicture> indexed_to_rgba(Bytes indices, uint32_t width, uint32_t height, Bytes palette);
// The same colour lookup with the palette's bytes copied as they stand.
FResult<RgbaPicture> indexed_texture_rgba(Bytes pixels, uint32_t width, uint32_t height, Bytes palette);

struct Pif2Image {
    Bytes palette;
    Bytes pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 19;
};
FResult<Pif2Image> read_pif2(Bytes buf, uint64_t at);
FResult<Pif2Image> read_pif2_plain(Bytes buf);
FResult<RgbaPicture> texture_record_rgba(const Pif2Image& image);

// A list of one PIF2 image of `side` x `side` at `at`.
FResult<RgbaPicture> read_spaceship_texture(Bytes buf, uint64_t at, uint32_t side);
// Images first .. end-1 of a table whose offsets are the words at 4 + 4i.
FResult<std::vector<RgbaPicture>> read_pif_table(Bytes buf, uint32_t first, uint32_t end);

FResult<RawTexture> read_bank_texture(Bytes bank, int32_t palette_offset, int32_t pixel_offset, int32_t width,
                                      int32_t height);
// `count` 16-byte records {palette offset, pixel offset, width, height} at
// `table_offset` in `table`, over the textures in `bank`. A record with a
// negative offset or an empty size stands for an absent texture.
FResult<std::vector<std::optional<RgbaPicture>>> read_bank_texture_table(Bytes table, uint64_t table_offset,
                                                                         uint64_t count, Bytes bank);

enum class LevelTextureKind : uint8_t { Texture = 0, Billboard = 1 };
inline constexpr uint8_t kBillboardList = 4;

struct LevelTexture {
    RgbaPicture image;
    LevelTextureKind kind = LevelTextureKind::Texture;
    Record16 record;     // the table entry, or the billboard
    uint32_t index = 0;  // within its list, skipped entries counted
    uint8_t list = 0;    // 0 tfrag, 1 moby, 2 tie, 3 shrub textures, 4 billboards
    int32_t class_id = 0;  // billboards: the shrub class record's word at 4
};
FResult<std::vector<LevelTexture>> read_level_textures(const CoreHeader& header, Bytes core_data, Bytes gs_ram);

// The billboard of a shrub class record (its bytes 32..47).
Record16 shrub_billboard(const Record48& shrub_class);
FResult<std::vector<RawTexture>> read_billboard_mips(Bytes gs_ram, const Record16& billboard);
FResult<std::vector<RgbaPicture>> read_billboard_mip_pictures(Bytes gs_ram, const Record16& billboard);

// A texture table entry's mip levels: 0 and 1 in the core's textures block,
// the palette and levels 2 and 3 in the GS memory image.
FResult<std::vector<RawTexture>> read_mip_levels(std::span<const CoreBlock> blocks, Bytes core_data, Bytes gs_ram,
                                                 const Record16& entry);
FResult<std::vector<RgbaPicture>> convert_mip_levels(std::span<const RawTexture> levels);
FResult<std::vector<RgbaPicture>> read_mip_textures(std::span<const CoreBlock> blocks, Bytes core_data, Bytes gs_ram,
                                                    const Record16& entry);

}  // namespace qz::formats
