// The level map widget's own step (kind 7): its buttons and the walk along
// the list of the game's map ids.
#pragma once

#include <cstdint>

#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

// The name the map picture's streaming is counted under: it has no work
// to do here, the page's refresh builds the picture.
inline constexpr const char* kMapStreamEvent = "map stream/compose 0x28f868";
// The pages the map leaves for: Cross goes to the page after the map's own
// start page, Circle comes back to the map's start page in state 11.
inline constexpr size_t kMapExitStartPage = 2, kMapReturnStartPage = 1;

// The map list's entry routine.
inline constexpr uint32_t kMapListEnter = 0x295208;
// The list flag byte's bit that marks its rows rebuilt.
inline constexpr uint32_t kMapListRebuilt = 0x80;

// The list at `widget` filled anew with one row per map id up to the first
// 0: {target 0, the id's first level text, kind 1, its second, 0}, each
// text id truncated to 16 bits (0, 0 for an id that is negative or past the
// pairs). Its flags gain the rebuilt bit; its cursor is the place of
// `selection` among the ids, 0 when it is not there.
void map_list_enter(PauseMenu& menu, uint32_t widget, const MenuGameView& game);

// 0 when there is nothing to do; another value asks for a close. In order:
// nothing more for a level map widget whose payload byte is set; Select, R3 or Start
// close (not when opened from the quick menu); Triangle goes to the page's
// link (without one, or off the pages, -1 unless opened from the quick
// menu); Cross goes to the exit page; Circle on a chosen map closes to come
// back on it; R1 and L1 walk the map ids, loading the new map's goals
// (when the progress is given) with the move's sound.
int32_t map_widget_step(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                        const GoalProgress* progress, PauseMenuOutput& out);

}  // namespace qz::game
