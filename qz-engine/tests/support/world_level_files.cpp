/*
 * Writes small level pieces with the test writers, among them a light section and a texture set,
 * and gathers the writers' bytes with the parsed header for the load steps to read.
 */
#include "qz-engine/tests/support/world_level_files.hpp"

#include <algorithm>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine::test_support {

namespace ft = formats::testing;
namespace wt = formats::world_test;

std::vector<uint8_t> directional_lights_section(int32_t count) {
    wt::ByteWriter w;
    w.i32(count).zeros(12);
    // The floor at 0 lets a negative count stand in the header with no records after it. Each
    // light is 16 floats, so a count of 2 gives 16 + 2 x 64 = 144 bytes.
    for (int r = 0; r < std::max(count, 0); ++r)
        for (float v : {0.75f, 0.25f + r * 0.25f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f,  //
                        0.25f, 0.5f, 0.125f * r, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f})
            w.f32(v);
    return w.bytes;
}

void add_world_textures(ft::CoreWriter& core, ft::TextureList list, ft::GsRamWriter& gs, uint8_t green_base,
                        uint8_t green_step) {
    // 16 texels of the 4 x 4 level and 4 of the 2 x 2 level.
    std::vector<uint8_t> pixels(20);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    core.set_block(ft::CoreBlockField::Textures, pixels);
    core.add_texture(list, ft::texture_entry(0, 4, 4, 2, 2));
    core.add_texture(list, ft::texture_entry(0, 0, 4, 1, 2));  // no pixels
    core.add_texture(list, ft::texture_entry(0, 4, 4, 5, 2));  // five levels
    std::vector<ft::Rgba> colours(256);
    // The cast keeps the low eight bits, so green wraps past 255.
    for (size_t c = 0; c < 256; ++c) colours[c] = {uint8_t(c), uint8_t(green_base + green_step * c), 7, 0x80};
    gs.put_block(2, ft::console_palette(colours));
}

formats::LevelTexture plain_level_texture(uint8_t list, uint32_t index, uint8_t shade) {
    formats::LevelTexture t;
    t.image = {std::vector<uint8_t>(16, shade), 2, 2};
    t.list = list;
    t.index = index;
    return t;
}

WorldLevelFiles world_level_files(const ft::CoreWriter& core, const ft::GsRamWriter& gs, bool second_game) {
    WorldLevelFiles f;
    f.index = core.index();
    f.core = core.data();
    f.gs = gs.bytes();
    // A header that does not parse is no failure here: its message is kept for the test to check,
    // and the header stays default made.
    auto header = formats::parse_core_header(f.index, second_game, f.core.size());
    if (header.ok())
        f.header = *header;
    else
        f.header_error = header.error().message();
    return f;
}

}  // namespace qz::engine::test_support
