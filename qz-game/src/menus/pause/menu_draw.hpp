// What the pause menu's widget routines share in drawing: quads on frames
// and pictures, the menu's text lookup with the port's own texts, and the
// small pushes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_items.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::game {

// The pause menu draws into the menus' one draw list (menus/draw_items.hpp).
using MenuDrawItem = menus::MenuDrawItem;
using MenuDrawList = menus::MenuDrawList;
using MenuPoint = menus::MenuPoint;
namespace menu_draw = menus::menu_draw;

// A quad on frame `frame` of the HUD frame table (kind 0), with the wrap
// flag; corners and texture coordinates top left, top right, bottom left,
// bottom right.
menu_draw::LevelQuad menu_frame_quad(uint64_t frame, const std::array<MenuPoint, 4>& corners,
                                     const std::array<MenuPoint, 4>& uv, uint32_t colour, uint8_t wrap = 0);
// As menu_frame_quad, on the picture the engine holds under `key` (kind 1).
menu_draw::HudImageQuad menu_picture_quad(uint64_t key, const std::array<MenuPoint, 4>& corners,
                                          const std::array<MenuPoint, 4>& uv, uint32_t colour, uint8_t wrap = 0);
// Picture `picture` of the global section at table-of-contents offset
// `section`, over `rect` (x, y, width, height) from the texel rectangle of
// size `texture`, the engine loading it on demand; a negative picture draws
// nothing.
void push_section_picture(MenuDrawList& list, uint32_t section, int64_t picture, const std::array<int32_t, 4>& rect,
                          const std::array<int32_t, 2>& texture, uint32_t colour);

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
