// The Port Options page's choices widget (kind 12): its step, which moves
// between the nine rows and steps the selected row's value, and its drawing,
// four rows at a time with scroll arrows.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

// 0 nothing more; 1 close the menu (Select, R3, Start); -1 close it from a
// page without a link (Triangle). Only while the widget has the page's focus.
int32_t port_page_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, PauseMenuOutput& out);

// 1 without a kind-12 widget, else 2 with the rows and arrows appended.
int32_t port_page_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);

}  // namespace qz::game
