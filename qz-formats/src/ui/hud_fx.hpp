// The level HUD's FX textures: one 16-byte record per slot of the core
// index's FX texture table (palette offset, pixel offset, width, height,
// i32 each, into the FX bank), expanded to RGBA with the palette's bytes as
// they stand.
#pragma once

#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

// One slot: none when a side is not positive or an offset is negative; an
// offset past the data fails ("fx pixels", then "fx palette"); otherwise the
// pixels and the palette run from their offsets to the end of `data`.
FResult<std::optional<RgbaPicture>> hud_fx_texture(const Record16& record, Bytes data);

// Every slot of the level's FX texture table in order; the table lies in
// `tables` (the core index), the "fx_bank" block in `banks` (the core data),
// which is looked up only when a slot holds a texture. The first failing
// slot ends it.
FResult<std::vector<std::optional<RgbaPicture>>> hud_fx_textures(const CoreHeader& header, Bytes tables, Bytes banks);

}  // namespace qz::formats
