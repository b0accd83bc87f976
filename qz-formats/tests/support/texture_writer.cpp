/*
 * Writes texture fixtures: palettes in the console's stored order, 2FIP images, and the 16-byte
 * table entries for textures and billboards.
 */
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats::testing {

// Always returns 1024 bytes, 4 for each of 256 slots. Colours past the 256th are dropped, and
// slots without a colour stay zero. Colour 8 goes to slot 16 (byte 64) and colour 16 to slot 8,
// while 0 to 7 and 24 to 31 keep their places.
std::vector<uint8_t> console_palette(std::span<const Rgba> colours) {
    std::vector<uint8_t> out(1024, 0);
    for (size_t i = 0; i < colours.size() && i < 256; ++i) {
        // Within every 32 entries, the second and third runs of eight are stored swapped.
        size_t slot = i;
        const size_t run = (i / 8) % 4;
        if (run == 1) slot = i + 8;
        if (run == 2) slot = i - 8;
        out[4 * slot + 0] = colours[i].r;
        out[4 * slot + 1] = colours[i].g;
        out[4 * slot + 2] = colours[i].b;
        out[4 * slot + 3] = colours[i].a;
    }
    return out;
}

std::vector<uint8_t> pif2_image(uint32_t width, uint32_t height, std::span<const uint8_t> palette,
                                std::span<const uint8_t> indices, uint32_t format) {
    ByteBuilder b(1056);
    b.put_text(0, "2FIP").put_u32(8, width).put_u32(12, height).put_u32(16, format);
    // The palette is written as given, without reordering, and cut at 1024 bytes so that it ends
    // where the indices start, 32 + 1024 = 1056.
    b.put_bytes(32, palette.first(std::min<size_t>(palette.size(), 1024)));
    b.put_bytes(1056, indices);
    return b.take();
}

Record16 texture_entry(int32_t pixel_offset, int16_t width, int16_t height, uint16_t levels, int16_t palette_block,
                       uint16_t level2_block, uint16_t level3_block) {
    ByteBuilder b(16);
    b.put_i32(0, pixel_offset).put_i16(4, width).put_i16(6, height).put_u16(8, levels);
    b.put_i16(10, palette_block).put_u16(12, level2_block).put_u16(14, level3_block);
    return record_of<16>(b);
}

Record16 billboard_entry(int16_t width, int16_t height, uint16_t levels, int16_t palette_block,
                         std::array<uint16_t, 4> pixel_blocks) {
    ByteBuilder b(16);
    b.put_i16(0, width).put_i16(2, height).put_u16(4, levels).put_i16(6, palette_block);
    for (size_t i = 0; i < 4; ++i) b.put_u16(8 + 2 * i, pixel_blocks[i]);
    return record_of<16>(b);
}

}  // namespace qz::formats::testing
