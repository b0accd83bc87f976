// The quick-select page's ring editor (kind 18): the eight slots drawn as a
// ring of item icons, L1 and R1 choosing a slot and Cross putting the item
// under the page's focused grid or icon column into it.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kSlotEditorUpdate = 0x2901A8, kSlotEditorDraw = 0x294528;
inline constexpr uint8_t kWidgetSlotEditor = 18;
// Payload: the chosen slot, then the eight slots' item ids (0 empty).
inline constexpr size_t kSlotCursorWord = 0, kSlotFirstWord = 1, kSlotCount = 8;
inline constexpr uint32_t kSlotEmptyColour = 0x40404040;

// L1 and R1 move the chosen slot round the ring; Cross with an owned item
// 1 .. 36 under the focus moves it into the chosen slot (out of any slot
// that held it), notes the use and chooses the next slot.
void slot_editor_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView& game,
                        PauseMenuOutput& out);
// The ring, the chosen slot framed in the pulse colour, the two arrows and
// the shoulder glyphs. Result 1 without the widget or for another kind, else 2.
int32_t slot_editor_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                         uint8_t frame, MenuDrawList& list);

}  // namespace qz::game
