// The memory-card activity icon the HUD shows while the card works: a still
// card picture and a disc of arrows turning beside it, as two draw items of
// the menus' draw list (a HUD item, then a free quad on a level image).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

// A free quad on a level image: corners and texture corners top-left,
// top-right, bottom-left, bottom-right.
struct BusyIconQuad {
    uint64_t image = 0;
    std::array<std::array<int32_t, 2>, 4> corners{};
    std::array<std::array<int32_t, 2>, 4> uvs{};
    uint32_t colour = 0;
    uint8_t flag_a = 0, flag_b = 0;
    friend bool operator==(const BusyIconQuad&, const BusyIconQuad&) = default;
};

struct MemcardBusyIcons {
    HudItem card;          // an image with turn 0: the first image, 64 x 64 at (50, 300), alpha 128
    BusyIconQuad arrows;   // the second image on a square of side 34 centred at (82, 332)
    friend bool operator==(const MemcardBusyIcons&, const MemcardBusyIcons&) = default;
};

// The turning square's texels: the whole of a 32 x 32 picture.
inline constexpr int32_t kBusyArrowsTexels = 32;

// The two items for frame `frame`: the square turned by (frame mod 55) x
// (-2 pi / 55), its corners truncated to whole pixels, colour 0x80808080.
MemcardBusyIcons memcard_busy_icons(uint64_t first_image, uint64_t second_image, uint64_t frame);

}  // namespace qz::game
