// The level's sky as the load keeps it: the parsed sky block, its decoded
// textures, the raw star records the star field reads, and the level it
// belongs to (−1: the title world).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/level/level_file_names.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/sky.hpp"

namespace qz::engine {

struct SkyLevelData {
    formats::Sky sky;
    std::vector<formats::SkyTexture> textures;  // in definition order; undecodable ones left out
    std::vector<uint8_t> star_records;          // 32 bytes each
    int32_t level = 0;
    // The level overlay, read for the levels whose star tables it holds:
    // its bytes, or why it did not read.
    std::optional<std::vector<uint8_t>> overlay;
    std::optional<Error> overlay_error;
};

inline constexpr uint64_t kSkyStarRecordSize = 32;

// The star records of a sky block: header count (u16 at 10, signed; 0 or
// less: none) records of 32 bytes from the header offset (i32 at 28; 0 or
// less: none); none when they do not lie wholly within the block.
std::vector<uint8_t> sky_star_records(formats::Bytes block, const formats::SkyHeader& header);

// Absent when the core has no "sky" block; errors in the steps "locating sky
// block", "parsing sky" and "decoding sky textures", under the name of the
// core's file when one is given.
Res<std::optional<SkyLevelData>> load_sky_level_data(std::span<const formats::CoreBlock> blocks, formats::Bytes core,
                                                     int32_t level, const std::string& core_file = {});
// The overlay of a level whose star tables it holds, read into the sky;
// nothing for the other levels.
void read_sky_overlay(SkyLevelData& sky, const std::filesystem::path& data_dir, uint32_t level);

}  // namespace qz::engine
