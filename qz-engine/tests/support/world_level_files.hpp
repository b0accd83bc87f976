// The level files the tie and shrub load-step tests share: a placement
// matrix, a directional light section, the texture set of one texture list
// with its GS palette, and the header, core, GS and gameplay bytes the load
// steps read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::test_support {

// The identity with the translation (5, 6, 7).
inline constexpr std::array<float, 16> kPlacedAt567 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};

// The gameplay section of `count` directional lights of unequal colours and
// directions (a negative count is written as it stands and does not read).
std::vector<uint8_t> directional_lights_section(int32_t count);

// Twenty index bytes in the core's texture block and three entries of
// `list`: a 4 × 4 texture of two levels, one without pixels and one of five
// levels, all with the palette of GS block 2, whose colour c is
// (c, green_base + green_step × c, 7, 0x80).
void add_world_textures(formats::testing::CoreWriter& core, formats::testing::TextureList list,
                        formats::testing::GsRamWriter& gs, uint8_t green_base, uint8_t green_step);

// A plain decoded level texture: 2 × 2 texels of one shade.
formats::LevelTexture plain_level_texture(uint8_t list, uint32_t index, uint8_t shade);

struct WorldLevelFiles {
    std::vector<uint8_t> index, core, gs, gameplay;
    formats::CoreHeader header;
    std::vector<formats::LevelTexture> level_textures;
    std::string header_error;  // empty when the header parsed
};
// The index, core and GS bytes of the writers with the parsed header.
WorldLevelFiles world_level_files(const formats::testing::CoreWriter& core, const formats::testing::GsRamWriter& gs,
                                  bool second_game);

}  // namespace qz::engine::test_support
