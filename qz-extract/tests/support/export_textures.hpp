// A data folder whose level 3 holds one of every kind of level texture: a
// tfrag texture with three mip levels, a skipped table entry, a moby texture,
// a billboard with one mip level, and a sky with a texture without pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::extract::testing {

struct ExportTexturesLevel {
    formats::testing::CoreWriter core;
    formats::testing::GsRamWriter gs_ram;
};

// The level's core and GS memory before they are written out.
ExportTexturesLevel export_textures_level();
// The colours of the level's main palette, by colour index: 0 has alpha 0x7F,
// 1 alpha 0x80, 2 alpha 0; 8 to 23 have distinct colours.
std::vector<formats::testing::Rgba> export_textures_colours();
// Writes levels/03/core_index.bin, core_data.bin (packed) and gs_ram.bin.
void write_export_textures_level(const std::filesystem::path& data, const ExportTexturesLevel& level);
// export_textures_level() written to `data`; returns `data`.
std::filesystem::path write_export_textures_folder(const std::filesystem::path& data);

}  // namespace qz::extract::testing
