// The level's tfrag textures, decoded at level load: one entry per entry of
// the core index's tfrag texture table, absent where the entry names no
// picture, else its mip levels (RGBA 8-bit, level 0 first); with the 16-byte
// header of the tfrags block, whose float at byte 8 is the level's LOD scale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

struct TfragMips {
    std::vector<std::optional<std::vector<formats::RgbaPicture>>> textures;
    std::array<uint32_t, 4> block_header{};

    // The LOD scale L: the float of the header's word at byte 8.
    float lod_scale() const;
};

// The tfrag texture step of the level load. An entry whose first word is
// negative, whose width or height is below 1 or whose word at byte 10 is
// negative is absent; the first entry that does not decode ends the step
// ("decoding tfrag mip levels"); the block search's and the header's errors
// come as they are.
Res<TfragMips> decode_tfrag_mips(const formats::CoreHeader& header, formats::Bytes core, formats::Bytes gs_ram);

}  // namespace qz::engine
