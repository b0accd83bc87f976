/*
 * Takes the sky out of a level's core file into one SkyLevelData: shells, decoded textures and raw
 * star records. load_sky_level_data does this, and read_sky_overlay adds the overlay for levels
 * whose star tables lie there.
 */
#include "qz-engine/src/world/sky_level.hpp"

#include "qz-engine/src/data/data_files.hpp"
#include "qz-game/src/sky/star_field.hpp"

namespace qz::engine {

std::vector<uint8_t> sky_star_records(formats::Bytes block, const formats::SkyHeader& header) {
    const int64_t count = static_cast<int16_t>(formats::load_le16(&header.bytes[10]));
    const int64_t offset = static_cast<int32_t>(formats::load_le32(&header.bytes[28]));
    // Both fields are signed: a stored count of 0xFFFF reads as -1 and gives no records. A
    // positive offset also keeps the unsigned cast below from turning into a huge number.
    if (count <= 0 || offset <= 0) return {};
    // In 64 bits: an offset near 2^31 must not wrap back into the block.
    const uint64_t end = static_cast<uint64_t>(offset) + kSkyStarRecordSize * static_cast<uint64_t>(count);
    // Three records at offset 100 end at 196, so a block of 195 bytes yields none rather than two.
    if (end > block.size()) return {};
    return std::vector<uint8_t>(block.begin() + offset, block.begin() + static_cast<int64_t>(end));
}

Res<std::optional<SkyLevelData>> load_sky_level_data(std::span<const formats::CoreBlock> blocks, formats::Bytes core,
                                                     int32_t level, const std::string& core_file) {
    QZ_TRY(std::optional<formats::Bytes> block,
           in_level_file(formats::find_core_block(blocks, core, "sky"), "locating sky block", core_file));
    if (!block) return std::optional<SkyLevelData>{};
    SkyLevelData out;
    QZ_TRY(out.sky, in_level_file(formats::read_sky(*block), "parsing sky", core_file));
    QZ_TRY(out.textures,
           in_level_file(formats::decode_sky_textures(*block, out.sky), "decoding sky textures", core_file));
    out.star_records = sky_star_records(*block, out.sky.header);
    out.level = level;
    return std::optional<SkyLevelData>{std::move(out)};
}

// A failed read is kept in overlay_error and does not stop the load; the star field reports it
// later and goes without stars.
void read_sky_overlay(SkyLevelData& sky, const std::filesystem::path& data_dir, uint32_t level) {
    if (!game::star_tables_in_overlay(static_cast<int32_t>(level))) return;
    auto bytes = read_level_file(data_dir, level, "overlay.bin");
    if (bytes.ok())
        sky.overlay = std::move(bytes).value();
    else
        sky.overlay_error = bytes.error().context("reading overlay.bin");
}

}  // namespace qz::engine
