// What the game-side menus share to draw: the box a text is wrapped into and
// the line breaking of a game text, the text items they append, and the
// colour blend of pulsing highlights.
//
// Game text: one byte a glyph; 0 and 1 end a line or the text; 8 to 15 choose
// text colour code - 8; a space and every code below 16 may break a line;
// codes above 231 have no glyph.
//
// Menus never draw: they append draw items to a list, in drawing order,
// which the engine turns into HUD primitives each frame. Positions are HUD
// pixels of the 512 x 416 target unless an item says 1/16 pixel; colours
// are RGBA with the console's scale (0x80 opaque). A panel (kind 9) sets the
// origin and clip of the items after it, kind 10 resets them; the engine
// adds the origin to the positions of kinds 0 to 6, 12 and 13 and clips what
// they draw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-game/src/hud/hud_data.hpp"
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

}  // namespace qz::game

namespace qz::game::menus {

struct MenuPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const MenuPoint&, const MenuPoint&) = default;
};

// A picture of the HUD's picture slots: (set, entry) of a global section,
// or (-1, id) for one handed in decoded.
struct MenuHudImage {
    int32_t set = 0;
    uint64_t entry = 0;
    friend bool operator==(const MenuHudImage&, const MenuHudImage&) = default;
};

namespace menu_draw {

// Kind 0. Corners and texture coordinates in the order top left, top right,
// bottom left, bottom right.
struct LevelQuad {
    uint64_t image = 0;
    std::array<MenuPoint, 4> corners{};
    std::array<MenuPoint, 4> uv{};
    uint32_t colour = 0;
    uint8_t flag_a = 0, flag_b = 0;
    friend bool operator==(const LevelQuad&, const LevelQuad&) = default;
};
// Kind 1: as kind 0, on a HUD picture.
struct HudImageQuad {
    MenuHudImage image;
    std::array<MenuPoint, 4> corners{};
    std::array<MenuPoint, 4> uv{};
    uint32_t colour = 0;
    uint8_t flag_a = 0, flag_b = 0;
    friend bool operator==(const HudImageQuad&, const HudImageQuad&) = default;
};
// Kind 3.
struct FilledRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    friend bool operator==(const FilledRect&, const FilledRect&) = default;
};
// Kind 4: one pixel wide.
struct Line {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    friend bool operator==(const Line&, const Line&) = default;
};
// Kind 5: corners in 1/16 pixel, texture corners in 1/16 texel; the colour
// is alpha << 24 | 0x7F7F7F. With `wrap`, a sprite running past the image's
// right edge goes on from its left edge.
struct FineSprite {
    uint64_t image = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    int32_t alpha = 0;
    uint8_t wrap = 0;
    friend bool operator==(const FineSprite&, const FineSprite&) = default;
};
// Kind 6.
struct ImageQuad {
    uint64_t image = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t u = 0, v = 0, texture_width = 0, texture_height = 0;
    uint32_t colour = 0;
    friend bool operator==(const ImageQuad&, const ImageQuad&) = default;
};
// Kind 7: the snapshot of the game frame.
struct Snapshot {
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
// Kind 8: black with this alpha over the whole target (48 draws nothing).
struct Dim {
    int32_t alpha = 0;
    friend bool operator==(const Dim&, const Dim&) = default;
};
// Kind 9: a filled rectangle that becomes the origin and clip
// (x .. x + width - 1, y .. y + height - 1) of the items after it.
struct Panel {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t colour = 0;
    friend bool operator==(const Panel&, const Panel&) = default;
};
// Kind 10: origin (0, 0), clip 0 .. 511, 0 .. 415.
struct ResetClip {
    friend bool operator==(const ResetClip&, const ResetClip&) = default;
};
// Kind 11.
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
// Kind 12: the primitive's image kind is 2 - source; layer lists 0 to 2
// (larger values use 2).
struct LayerQuad {
    uint64_t source = 0;
    uint64_t image = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t u = 0, v = 0, texture_width = 0, texture_height = 0;
    uint32_t colour = 0;
    uint8_t layer = 0;
    friend bool operator==(const LayerQuad&, const LayerQuad&) = default;
};
// Kind 13.
struct HudImageRect {
    MenuHudImage image;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t u = 0, v = 0, texture_width = 0, texture_height = 0;
    uint32_t colour = 0;
    friend bool operator==(const HudImageRect&, const HudImageRect&) = default;
};

}  // namespace menu_draw

// The variant's index is the item's kind (0 to 13); kind 2 is a HUD item.
using MenuDrawItem =
    std::variant<menu_draw::LevelQuad, menu_draw::HudImageQuad, HudItem, menu_draw::FilledRect, menu_draw::Line,
                 menu_draw::FineSprite, menu_draw::ImageQuad, menu_draw::Snapshot, menu_draw::Dim, menu_draw::Panel,
                 menu_draw::ResetClip, menu_draw::Nothing, menu_draw::LayerQuad, menu_draw::HudImageRect>;
using MenuDrawList = std::vector<MenuDrawItem>;
inline uint64_t menu_draw_kind(const MenuDrawItem& item) { return item.index(); }

// What the menus read their texts from: the level's HUD tables (its message
// table among them) and the global message table of all_text.bin in the
// player's language (empty when the file is missing or unreadable).
struct MenuContext {
    HudData tables;
    std::vector<formats::TextMessage> global_messages;
};

// The port's own texts, under ids -256 and below; none for any other id.
std::optional<std::string_view> port_text(int32_t id);
// The port's text of the id, else the level table's text (the missing-message
// text when the table lacks it).
HudText port_menu_text(const MenuContext& context, int32_t id);
// With `use_global` and a global table that is not empty, that table's text
// (the port's texts not consulted); else port_menu_text.
HudText menu_text(const MenuContext& context, int32_t id, bool use_global);

// Kind 2: a text-line HUD item of the text without its colour codes (8 to 15).
void push_menu_text(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text);
// The same with the text as it is.
void push_menu_text_raw(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                        std::span<const uint8_t> text);

}  // namespace qz::game::menus
