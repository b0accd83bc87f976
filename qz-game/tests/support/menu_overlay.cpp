/*
 * Makes overlay images for table tests in two ways. MenuOverlay collects sections, writes them out
 * as an overlay file and reads that back, so its data passes through the real reader;
 * words_overlay builds a single section directly in memory.
 */
#include "qz-game/tests/support/menu_overlay.hpp"

#include <cstdlib>
#include <cstring>

#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::game::test {

// Addresses are absolute. One below the base wraps to a huge index, so at() throws for it as it
// does past the end.
void MenuOverlaySection::u8(uint32_t address, uint8_t v) { data.at(address - base) = v; }
void MenuOverlaySection::u16(uint32_t address, uint16_t v) {
    for (uint32_t k = 0; k < 2; ++k) data.at(address - base + k) = static_cast<uint8_t>(v >> (8 * k));
}
void MenuOverlaySection::u32(uint32_t address, uint32_t v) {
    for (uint32_t k = 0; k < 4; ++k) data.at(address - base + k) = static_cast<uint8_t>(v >> (8 * k));
}

MenuOverlaySection& MenuOverlay::section(uint32_t base, uint32_t size, uint32_t word) {
    sections.push_back({base, std::vector<uint8_t>(size, 0), word});
    return sections.back();
}

formats::OverlayImage MenuOverlay::image() const {
    std::vector<formats::testing::OverlaySectionSpec> specs;
    for (const auto& s : sections) specs.push_back({s.base, s.data, s.word});
    auto overlay = formats::read_level_overlay(formats::testing::overlay_file(specs));
    // A file the reader refuses is a mistake in the test's own setup, so the run stops here.
    if (!overlay) std::abort();
    return formats::OverlayImage{std::move(*overlay), address_map};
}

formats::OverlayImage words_overlay(uint32_t reference, uint32_t address, const std::vector<uint32_t>& words) {
    formats::OverlaySection s;
    s.address = address;
    s.data.resize(4 * words.size());
    for (size_t k = 0; k < words.size(); ++k) std::memcpy(s.data.data() + 4 * k, &words[k], 4);
    formats::OverlayImage image = formats::overlay_image_new(formats::LevelOverlay{{s}});
    // Equal addresses need no entry in the map.
    if (reference != address) image.address_map[reference] = address;
    return image;
}

}  // namespace qz::game::test
