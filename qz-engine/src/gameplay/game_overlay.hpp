// What the game draws over its view outside a cut-scene, for the scene
// overlay to show: the letterbox bars it asks for, its text boxes and its
// own HUD primitives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qz::engine::gameplay {

// One of the game's text boxes (40 bytes on the console): the text, the
// box's corners and colour word, the centre x and the y of the text and its
// colour.
struct OverlayTextBox {
    std::vector<uint8_t> text;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int32_t box_colour = 0;
    int32_t text_x = 0;  // the centre of the line
    int32_t text_y = 0;
    uint32_t text_colour = 0;
    friend bool operator==(const OverlayTextBox&, const OverlayTextBox&) = default;
};

// One of the game's own HUD primitives (80 bytes on the console): its kind
// (0 solid), the picture it samples, the four corners in the 512 x 416 HUD
// screen (top-left, top-right, bottom-left, bottom-right), the four texture
// corners in texels, the clip rectangle and the colour (RGBA, 0x80 full).
struct OverlayPrim {
    uint32_t kind = 0;
    uint32_t image = 0;
    std::array<std::array<int32_t, 2>, 4> corners{};
    std::array<std::array<int16_t, 2>, 4> uvs{};
    std::array<int16_t, 4> clip{0, 511, 0, 415};  // x0, x1, y0, y1
    uint32_t colour = 0;
    uint32_t reserved = 0;
    friend bool operator==(const OverlayPrim&, const OverlayPrim&) = default;
};

struct GameOverlay {
    uint8_t bars = 0;  // the game asks for the letterbox bars
    std::vector<OverlayTextBox> text_boxes;
    std::vector<OverlayPrim> prims;
};

}  // namespace qz::engine::gameplay
