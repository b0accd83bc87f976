// The vendor captures' panel layout. Nothing in the program places the
// vendor's panels yet, so where they stand, how large they are and their own
// sizes are the tests' own: the banner (type 0) at (128, 8), 256 x 64 at its
// own scale (own size 257 x 65), its left half red (own pixels 0..127 x
// 0..63; a filled rectangle's corners are one past, from 1); the second
// panel, of the given type, at (16, 120), 160 x 160 scaled 1.25 from its own
// 129 x 129, with a green title strip of 128 x 16 own pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-engine/src/vendor_render/vendor_rt.hpp"

namespace qz::engine::test_support {

inline constexpr uint32_t kVendorLayoutRed = 0x800000FFu, kVendorLayoutGreen = 0x8000FF00u;

inline std::vector<vendor_render::VendorPanel> vendor_capture_panels(uint64_t second_type) {
    const auto panel = [](uint64_t type, std::array<float, 2> position, std::array<float, 2> size,
                          std::array<float, 2> source, game::menus::menu_draw::FilledRect rect) {
        vendor_render::VendorPanel p;
        p.type = type;
        p.position = position;
        p.size = size;
        p.source_size = source;
        p.items.push_back(rect);
        return p;
    };
    return {panel(0, {128, 8}, {256, 64}, {257, 65}, {1, 1, 129, 65, kVendorLayoutRed}),
            panel(second_type, {16, 120}, {160, 160}, {129, 129}, {1, 1, 129, 17, kVendorLayoutGreen})};
}

}  // namespace qz::engine::test_support
