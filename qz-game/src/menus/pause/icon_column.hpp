// The pause menu's icon column (kind 22): the hero's items as a column of
// icons with a pulsing selection frame and arrows while entries are hidden
// above or below. Its entries come from two page entry routines that list
// the owned items and store their text ids for the page's text panels.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kIconColumnUpdate = 0x28D818, kIconColumnDraw = 0x28D9A8;
inline constexpr uint32_t kEnterItemListA = 0x295000, kEnterItemListB = 0x2950C8;

// Payload words of an icon column: the cursor, the first entry's top (1/16
// pixel) and the first entry kept on screen.
inline constexpr size_t kIconCursor = 7, kIconScrollY = 8, kIconFirstShown = 9;

// Back and close; Up and Down move the cursor; the window follows it.
// True asks for a close.
bool icon_column_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, PauseMenuOutput& out);

// The icons 38 pixels apart, the selected one framed; 1 for another kind,
// else 2.
int32_t icon_column_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, uint8_t frame_counter,
                         MenuDrawList& list);

// Every icon column of the page (the pending one while the current is
// absent) gets a copy of the entries, its cursor kept inside them.
void fill_icon_columns(PauseMenu& menu, const std::vector<formats::OverlayRow10>& entries);

// The owned items of the first item list with their (upgraded) text ids
// under the first text-list key.
void enter_item_list_a(PauseMenu& menu, const MenuGameView& game);
// The owned items of the second item list; their text ids under the second
// key and their second text ids under the third.
void enter_item_list_b(PauseMenu& menu, const MenuGameView& game);

}  // namespace qz::game
