// What the game-side menus share to draw: the box a text is wrapped into and
// the line breaking of a game text, the text items they append, and the
// colour blend of pulsing highlights.
//
// Game text: one byte a glyph; 0 and 1 end a line or the text; 8 to 15 choose
// text colour code - 8; a space and every code below 16 may break a line;
// codes above 231 have no glyph.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

struct TextBox {
    int16_t clip_top = 0, clip_bottom = 0;  // lines outside are dropped
    int16_t left = 0, right = 0;
    int16_t x = 0, y = 0;                   // the anchor
    int16_t width = 0, height = 0;          // written: the widest kept line, the height of every line
    int16_t line_height = 0;
    int16_t flags = 0;                      // bit 0: centre lines on x; bit 1: centre the block on y; bit 4: measure only
    uint32_t zero = 0;
    friend bool operator==(const TextBox&, const TextBox&) = default;
};
inline constexpr int16_t kTextBoxCentreX = 1, kTextBoxCentreY = 2, kTextBoxMeasureOnly = 16;

struct WrappedLine {
    uint64_t start = 0;  // offset into the text
    int32_t count = 0;   // characters
    int32_t x = 0, y = 0;
    int32_t width = 0;   // pixels
    int32_t colour = 0;  // the colour code in force at the line's start
    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// The text's lines in the box, at most `limit` characters read (a negative
// limit: no limit), balanced so that the last line is not much shorter than
// the others; writes the box's width and height.
std::vector<WrappedLine> wrap_text_lines(TextBox& box, std::span<const uint8_t> text, int32_t limit,
                                         const formats::GlyphTable& font, bool colour_codes);

// Per byte channel: t x b + (1 - t) x a in single precision, truncated
// toward zero (NaN 0, saturating), its low eight bits.
uint32_t colour_lerp(float t, uint32_t a, uint32_t b);

// A text-line HUD item of the text without its colour codes (8 to 15).
void push_menu_text(std::vector<HudItem>& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text);
// The same with the text as it is.
void push_menu_text_raw(std::vector<HudItem>& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                        std::span<const uint8_t> text);

}  // namespace qz::game
