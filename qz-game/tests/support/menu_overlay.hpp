// Level overlays for the menus' table tests: sections written word by word
// at console addresses, made into an overlay file, read back and given an
// address map from reference addresses to this overlay's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"

namespace qz::game::test {

struct MenuOverlaySection {
    uint32_t base = 0;
    std::vector<uint8_t> data;
    uint32_t word = 1;  // 8: kept out of the lookups
    void u8(uint32_t address, uint8_t v);
    void u16(uint32_t address, uint16_t v);
    void u32(uint32_t address, uint32_t v);
};

struct MenuOverlay {
    std::deque<MenuOverlaySection> sections;  // references stay valid as sections are added
    std::map<uint32_t, uint32_t> address_map;
    // A section of `size` zero bytes at `base`.
    MenuOverlaySection& section(uint32_t base, uint32_t size, uint32_t word = 1);
    // The image read back from the overlay file of the sections.
    formats::OverlayImage image() const;
};

// The little-endian `words` at `address` as the one section of an overlay
// made in memory; unless `reference` is `address`, the address map sends
// `reference` there.
formats::OverlayImage words_overlay(uint32_t reference, uint32_t address, const std::vector<uint32_t>& words);

}  // namespace qz::game::test
