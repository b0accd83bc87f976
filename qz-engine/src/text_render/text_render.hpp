// Game texts and the HUD's boxes and images as HUD primitives in the 512 x
// 416 HUD screen: glyph quads of the game's bitmap fonts, the pill-shaped
// text boxes, wrapped texts and the game HUD's draw items.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-game/src/hud/hud_items.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::engine {

// 232 glyph entries of four bytes: u, v, signed y offset, signed advance (an
// overlay entry's third and fourth bytes are its signed y and x offsets). The
// font's picture is table-B slot font index + 1.
using HudFont = formats::GlyphTable;

// The eight text colours (entry 0 the base colour), whether the codes 8 to
// 15 choose among them, and whether a line keeps the base colour.
struct ColourState {
    std::array<uint32_t, 8> colours{};
    uint8_t colour_codes = 0;
    uint8_t keep_colour = 0;
};

inline constexpr uint32_t kNoCharacterLimit = 0xFFFFFFFF;

// Glyph quads of the text's first `length` bytes (up to a 0 byte, at most
// `max_chars` characters), the pen starting at (x, y).
void draw_text_line(HudPrimList& list, ColourState& colours, const HudFont& font, uint32_t font_index, int32_t x,
                    int32_t y, uint32_t colour, std::span<const uint8_t> text, uint64_t length, uint32_t max_chars);
// The body and three steps of rounding on each side, in alpha x 2^24 + 0x040404.
void draw_pill_box(HudPrimList& list, int32_t top, int32_t bottom, int32_t left, int32_t right, int32_t alpha);
// The text wrapped into the box (game::wrap_text_lines) and drawn clipped to
// it, unless the box's measure-only bit 4 is set; the scissor is the full
// screen again afterwards.
void draw_wrapped_text(HudPrimList& list, ColourState& colours, const HudFont& font, uint32_t font_index,
                       game::TextBox& box, uint32_t colour, std::span<const uint8_t> text, uint64_t length,
                       uint32_t max_chars);
// An image of table A on a rectangle in 1/16 pixel, with its exact corners
// as an override.
void push_image_quad_fine(HudPrimList& list, uint64_t image, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t alpha);
// A flat box in 1/16 pixel, with its exact corners as an override.
void push_flat_box_fine(HudPrimList& list, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        uint32_t colour);
// Each item's primitives, in order; a text item whose font is not among
// `fonts` draws nothing.
void draw_hud_items(HudPrimList& list, ColourState& colours, std::span<const HudFont> fonts,
                    const std::vector<game::HudItem>& items);

}  // namespace qz::engine
