// The pause menu's item grid (kind 13): the hero's items as a grid of icons
// laid out in the box the page's 3D frame gives the widget's slot. A page
// links several grids, so the cursor leaves one at its edge and enters the
// next; a grid switched off on this level is passed over. Cross on a cell
// puts its item into one of the four equipment slots.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kGridEnter = 0x28F1B0, kGridUpdate = 0x28F260, kGridDraw = 0x291350;

// Payload words of a grid: the margins and the cell size (f32, frame
// units), the flags, the cursor, rows and columns, the four links.
inline constexpr size_t kGridMarginX = 7, kGridMarginY = 8, kGridCellW = 9, kGridCellH = 10, kGridFlags = 11,
                        kGridCursor = 12, kGridRows = 13, kGridColumns = 14, kGridLinkUp = 15, kGridLinkDown = 16,
                        kGridLinkLeft = 17, kGridLinkRight = 18;

namespace grid_flag {
inline constexpr uint32_t kNoCross = 0x0001;
inline constexpr uint32_t kFixedRowPitch = 0x0002;  // rows cell_h + 0.15 apart from margin_y
inline constexpr uint32_t kSkipSecond = 0x0004;     // skipped on the levels of the second level flag
inline constexpr uint32_t kSkipFirst = 0x0008;      // skipped on the level of the first level flag
inline constexpr uint32_t kNoEquipped = 0x0020;     // never the equipped variant
inline constexpr uint32_t kNoWrap = 0x8000;
}  // namespace grid_flag

// Whether `widget` is a grid switched off on this level.
bool grid_skipped(const PauseMenu& menu, uint32_t widget);

// From `start`, the first widget along the up (or down) links that is not
// a skipped grid; a zero link ends the walk where it is, and the widget the
// 16th link reaches is taken whatever it is.
uint32_t widget_link_walk(const PauseMenu& menu, uint32_t start, bool upward);

// On page entry (entry flag 0) a skipped grid hands the focus up its links.
void grid_enter(PauseMenu& menu, uint32_t widget, uint32_t entry_flag);

// While the grid is the page's focus: back and close, the moves (over the
// links into other grids, or wrapping), and Cross equipping the selected
// item. True asks for a close.
bool grid_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                 PauseMenuOutput& out);

// The cells as sprites in the slot's box, the selected one framed in the
// pulse of `frame_counter`; 1 when nothing can be laid out, else 2.
int32_t grid_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                  uint8_t frame_counter, MenuDrawList& list);

// The menu's item table from the item definitions the menus' set-up reads:
// per item a 36-byte record of its six words (+0 .. +20, the equipment slot
// at +8), its two signed halves (+24, the icon group, and +26) and its three
// text ids (+28 the text, +30 the upgraded text, +32 the second text).
std::vector<MenuItemRecord> menu_item_records(std::span<const ItemDefinition> definitions);

}  // namespace qz::game
