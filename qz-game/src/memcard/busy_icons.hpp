// The memory-card activity icon the HUD shows while the card works: a still
// card picture and a disc of arrows turning beside it, as two draw items of
// the menus' draw list (a HUD item, then a free quad on a level image). They
// are the busy screen's spinner (busy_spinner_items) in the HUD's record.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

// A free quad on a level image: corners and texture corners in the order of
// the spinner's square.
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
    BusyIconQuad arrows;   // the second image on a square of side 34 turning about (82, 332)
    friend bool operator==(const MemcardBusyIcons&, const MemcardBusyIcons&) = default;
};

// The two items of busy_spinner_items for frame `frame`: the square turned
// by (frame mod 55) x (-2 pi / 55), its corners rounded to whole pixels, the
// whole of a 64 x 64 texture, colour 0x80808080.
MemcardBusyIcons memcard_busy_icons(uint64_t first_image, uint64_t second_image, uint64_t frame);

}  // namespace qz::game
