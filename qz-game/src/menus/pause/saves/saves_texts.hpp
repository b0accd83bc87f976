// Two small texts of the saves page: the description of the focused slot
// (the two texts of its saved level, or the empty slot's message) and the
// page's result text.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kSaveSlotTextDraw = 0x2967A0;
inline constexpr uint32_t kSaveResultDraw = 0x295558;
// The focus widget's word that names its card slot.
inline constexpr size_t kSaveSlotWord = 29;
inline constexpr int32_t kTextSaveResult = 20403;
inline constexpr int32_t kTextSaveRunning = 20405;

// Whether the card's slot list can be shown: the card checked (type 2), the
// task settled (state 2 or below) and no request waiting.
bool saves_slot_list_ready(const memcard::MemcardState& card);

// The result state the page's result text shows: 3 while a card operation
// of the saves pages runs, else 0.
int32_t saves_result_state(const PauseMenu& menu);

// The focused slot's description in the widget's w x h: nothing until the
// slot list is ready; an empty slot's message centred at h / 2 - 8; a saved
// level's two texts centred at y 4 and 20 (a level past the level texts
// draws nothing). The slot is the focus widget's word 29 clamped into 0..4.
// Font 0, the menu's text colour. Result 2; 1 for a widget not in the map.
int32_t save_slot_text_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);

// The result text over the widget's size as a shadowed text box: message
// 20403 for the states 0 to 2, 20405 for 3, "(error)" for any other.
// Result 2; 1 for a widget not in the map.
int32_t save_result_draw(const PauseMenu& menu, uint32_t widget, int32_t state, const HudData& source,
                         MenuDrawList& list);

}  // namespace qz::game
