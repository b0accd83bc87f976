// The pause menu's draw list: the items its widget routines push (textured
// quads, HUD items, rectangles, frame sprites and 3D widgets), the menu's
// text lookup with the port's own texts, and the small pushes the routines
// share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

// One sprite of a pause frame box.
struct MenuSprite {
    uint64_t kind = 0;  // 1 a frame of the HUD frame table, 0 a HUD texture by number
    uint64_t art = 0;
    std::array<int32_t, 4> rect{};  // x, y, width, height
    std::array<int32_t, 2> texel_origin{};
    std::array<int32_t, 2> texel_size{};
    uint32_t colour = 0;
    uint16_t flags = 0;
    friend bool operator==(const MenuSprite&, const MenuSprite&) = default;
};

namespace menu_item {

struct Point {
    int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Kind 1. Corners and texture coordinates in the order (x0, y0), (x1, y0),
// (x0, y1), (x1, y1).
struct Quad {
    uint64_t image = 0;
    uint64_t cache_key = 0;
    std::array<Point, 4> corners{};
    std::array<Point, 4> uv{};
    uint32_t colour = 0;
    uint8_t wrap = 0;
    uint8_t one = 1;
    friend bool operator==(const Quad&, const Quad&) = default;
};

// Kind 3.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Kind 13: a picture widget's picture: picture `current` of its list
// (`word`) over its box, the widget being at `position`.
struct Widget3d {
    int32_t word = 0;
    int32_t current = 0;
    int32_t box_width = 0, box_height = 0;
    std::array<int32_t, 2> position{};
    uint32_t colour = 0;
    friend bool operator==(const Widget3d&, const Widget3d&) = default;
};

// Kind 7: the snapshot of the game frame behind the menu.
struct Snapshot {
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Kind 8: the screen dimmed by black of this alpha.
struct Dim {
    uint32_t alpha = 0;
    friend bool operator==(const Dim&, const Dim&) = default;
};

// Kind 9: a widget's panel in this rectangle (x, y, w, h); it also sets the
// origin and the clip of the items that follow, until kind 10.
struct Panel {
    std::array<int32_t, 4> rect{};
    uint32_t colour = 0;
    friend bool operator==(const Panel&, const Panel&) = default;
};
struct PanelReset {
    friend bool operator==(const PanelReset&, const PanelReset&) = default;
};

// Kind 5: an image of the HUD frame table with corners in 1/16 pixel and
// texture corners in 1/16 texel.
struct FineSprite {
    int64_t image = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    int32_t alpha = 0;
    uint8_t wrap = 0;
    friend bool operator==(const FineSprite&, const FineSprite&) = default;
};

// A picture of a global data section: the section's table-of-contents
// offset and the picture's number in it, drawn over (x, y, w, h) from the
// texel rectangle `texture` (its size pair), the engine loading it on demand.
struct SectionImage {
    uint32_t section = 0;
    int64_t picture = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::array<int32_t, 2> texture{};
    uint32_t colour = 0;
    friend bool operator==(const SectionImage&, const SectionImage&) = default;
};

// Kind 4: a line one pixel wide.
struct Line {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

}  // namespace menu_item

// Kinds 1, 2 (a HUD item), 3, 12 (a frame sprite), 13, 7, 8, 9, 10 and 5,
// then the section pictures and the lines (kind 4).
using MenuDrawItem = std::variant<menu_item::Quad, HudItem, menu_item::Rect, MenuSprite, menu_item::Widget3d,
                                  menu_item::Snapshot, menu_item::Dim, menu_item::Panel, menu_item::PanelReset,
                                  menu_item::FineSprite, menu_item::SectionImage, menu_item::Line>;
using MenuDrawList = std::vector<MenuDrawItem>;

inline constexpr uint32_t kMenuTextColour = 0x80FFA888;
inline constexpr uint32_t kMenuSelectedColour = 0x8020FFFF;
inline constexpr uint32_t kMenuPlainColour = 0x80808080;
// The HUD sequence of the menu's small art (the tick, the frame picture).
inline constexpr uint16_t kMenuArtSequence = 59806;

// f32 rounded half away from zero (infinities and NaN stay as they are).
float menu_round(float v);

// The text of a text id: the port's own texts for the negative ids, else the
// level's message (the missing-message text for an id without one).
HudText port_menu_text(const HudData& source, int32_t id);

// A HUD text item, with the colour codes 8..15 taken out of the text.
void push_menu_text(MenuDrawList& list, uint8_t font, int32_t x, int32_t y, uint32_t colour,
                    std::span<const uint8_t> text);

// A framed box of 11 x 11 pixels centred on (x, y), filled with `fill`, with
// the tick over it when ticked.
void draw_check_box(const HudData& source, uint32_t fill, int32_t x, int32_t y, bool ticked, MenuDrawList& list);

}  // namespace qz::game
