// The images that do not live in a level core's texture tables: the level's
// particle and effect textures with the particle definitions, and the HUD
// frames (a level's own and the global ones) with their icon lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/export_files.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"
#include "qz-formats/src/world/effect_banks.hpp"

namespace qz::extract {

// The rest of a level's textures item: particle textures, part_defs.json,
// effect textures, then the level HUD. Unreadable images are noted; a failed
// write or a HUD file that cannot be read ends the item.
XResult<void> export_level_effect_textures(const fs::path& data, ExportContext& ctx, uint32_t level);

// The global HUD's frames and icon list (the GlobalTextures item).
XResult<void> export_hud_textures(const fs::path& data, ExportContext& ctx);

// The HUD steps shared by a level and the global set: `header_path` (below
// the data folder) names the header, `out` (below the export folder) the
// folder of the frames and icons.json, and `bank_path` the file of bank n.
XResult<void> export_hud_set(const fs::path& data, ExportContext& ctx, std::string_view header_path,
                             std::string_view out, const std::function<std::string(size_t)>& bank_path);

// Entry `entry` of the particle definitions: the blob bytes from its offset
// up to the next entry's offset after it (or the blob end); empty for an
// entry that starts before the blob or past its end.
std::vector<uint8_t> part_def_bytes(const formats::PartDefs& defs, size_t entry);

// The bank (0 to 4) that holds palette or texture `index`, by the header's
// running totals; none for an index past the last bank.
std::optional<uint32_t> hud_palette_bank(const formats::HudBanks& hud, uint32_t index);
std::optional<uint32_t> hud_texture_bank(const formats::HudBanks& hud, uint32_t index);

}  // namespace qz::extract
