/*
 * Supplies the pause menu tests with small HUD data and a map file whose contents follow from
 * simple formulas, so an expected pixel, width or text can be worked out by hand. The HUD data
 * carries art sequences, frame sizes, glyph widths and a message list that the caller may replace.
 * The map file starts as an empty synthetic one, then has its two planes painted and three palette
 * images appended.
 */
#include "qz-game/tests/support/menu_fixture.hpp"

#include <cstring>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game::test {

formats::TextMessage menu_message(uint32_t id, std::string_view text) {
    return {std::vector<uint8_t>(text.begin(), text.end()), id, 0};
}

HudData menu_fixture_data(std::vector<formats::TextMessage> messages) {
    // Sequence ids are kept as signed 16-bit numbers, hence the subtraction: 59806 is stored as
    // -5730.
    HudData d;
    d.sequences = {{static_cast<int16_t>(59806 - 65536), 8, static_cast<uint16_t>(menu_fixture::kArtFirst), 0},
                   {static_cast<int16_t>(59801 - 65536), 19, 30, 0},
                   {static_cast<int16_t>(59802 - 65536), 6, 60, 0},
                   {-1, 0, 0, 0}};
    d.frame_sizes.assign(80, HudFrameSize{16, 16});
    d.frame_sizes[41] = {32, 8};
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[1][4 * c + 3] = menu_fixture::kAdvance;
    for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts[2][4 * c + 3] = 12;
    // Glyphs have four bytes each, the width in the last. This line must follow the loop that
    // gives each glyph of the font the same width.
    d.fonts[1][4 * size_t{'~'} + 3] = 0;
    d.messages = std::move(messages);
    return d;
}

HudData menu_fixture_data() {
    return menu_fixture_data({menu_message(20206, "Goals"), menu_message(20207, "Map"), menu_message(20218, "Items"),
                              menu_message(20219, "Options"), menu_message(20220, "Save"),
                              menu_message(20192, "Quit game"), menu_message(20313, "GOALS"),
                              menu_message(21053, "All done"), menu_message(30, "Go"),
                              menu_message(33, "Find all bolts")});
}

// A map file whose fogged plane is 7 + (i % 3) and seen plane 100 + (i % 5),
// with three PIF2 images of 16 x 16 (the second malformed when asked).
MapFileView map_page_file(uint8_t tint, bool broken_second) {
    const MapFileView base = test::synthetic_map_file({});
    // The view's bytes are shared and const, so the work is done on a copy.
    std::vector<uint8_t> bytes = *base.bytes;
    for (size_t i = 0; i < kMapPixelCount; ++i) {
        bytes[base.offsets[2] + i] = uint8_t(7 + i % 3);
        bytes[base.offsets[3] + i] = uint8_t(100 + i % 5);
    }
    std::array<uint32_t, 8> offsets = base.offsets;
    for (size_t k = 0; k < 3; ++k) {
        std::vector<formats::testing::Rgba> colours(256);
        for (size_t c = 0; c < 256; ++c) colours[c] = {uint8_t(c), uint8_t(tint + k), uint8_t(255 - c), 0x80};
        const auto palette = formats::testing::console_palette(colours);
        std::vector<uint8_t> indices(256);
        // The index wraps at 256: in image 1 the last pixel holds 0, not 256.
        for (size_t i = 0; i < 256; ++i) indices[i] = uint8_t(i + k);
        auto image = formats::testing::pif2_image(16, 16, palette, indices);
        if (k == 1 && broken_second) image[16] = 4;  // not PSMT8
        // The offset is taken before the image is appended, so it names the image's first byte.
        offsets[4 + k] = uint32_t(bytes.size());
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    offsets[7] = uint32_t(bytes.size());
    // The header still holds the offsets of the file without images; it is rewritten so that the
    // bytes agree with the offsets in the view.
    for (size_t k = 0; k < 8; ++k) std::memcpy(bytes.data() + 4 * k, &offsets[k], 4);
    return MapFileView{std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), offsets};
}

}  // namespace qz::game::test
