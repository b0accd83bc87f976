// The pause menu's list widget (kind 0): a column of entries of a menu table
// from the level's program, one selected, moved with the direction buttons
// and chosen with Cross, each entry fading into its highlight colour while
// it is selected. An entry opens a page, closes the menu with a command,
// sets an option or hands the focus to a neighbouring widget.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kListUpdate = 0x28E600, kListDraw = 0x28EBD0;

// Payload words of a list: P0 the flags, P2 and P3 the neighbours above and
// below, P4 the cursor.
inline constexpr size_t kListFlagsWord = 0, kListUpWord = 2, kListDownWord = 3, kListCursorWord = 4;

namespace list_flag {
inline constexpr uint32_t kSecondRepeat = 0x0001;   // moves read the second repeat mask
inline constexpr uint32_t kPlain = 0x0002;          // never highlighted
inline constexpr uint32_t kFont2 = 0x0004;          // line height 14
inline constexpr uint32_t kFont1 = 0x0008;          // line height 10
inline constexpr uint32_t kTight = 0x0010;          // lines 3 pixels apart
inline constexpr uint32_t kRemember = 0x0020;       // moves and closes store a game value in `selection`
inline constexpr uint32_t kLeft = 0x0040;           // texts from x = 4
inline constexpr uint32_t kShoulders = 0x0100;      // L1 and R1 move too
inline constexpr uint32_t kWraps = 0x1000;          // the selection wraps at both ends
inline constexpr uint32_t kWidestCentred = 0x4000;  // every text starts where the widest, centred, does
inline constexpr uint32_t kShrink = 0x20000;        // font 1 when the widest text does not fit
}  // namespace list_flag

// The highlight cap of the menu's style: its f32 plus 0.5, truncated.
int32_t list_highlight_cap(const PauseMenuStyle& style);
// The colour of an entry whose highlight counter is c: full (f = 1) past the
// cap or with a cap of 0, else f = 1 - (cap - max(c, 0)) / cap; red
// 136 + 119 f, green 168 + 87 f, blue 255 - 223 f, opaque.
uint32_t list_highlight_colour(int32_t counter, int32_t cap);

// One frame of the list at `widget` (nothing unless it is a list): the
// highlight counters; then, while it is the page's focus, close and back,
// the choice of the selected entry on Cross and the moves. True asks for a
// close. `menu_values` are the game state's 20 values a move stores in
// `selection`.
bool list_widget_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, uint32_t current_level,
                        std::span<const uint32_t> menu_values, PauseMenuOutput& out);

// The list's entries as shadowed texts in its rectangle; the draw result
// (1 when it shrinks its font for the next frame, 2 otherwise, also for
// an empty list).
int32_t list_widget_draw(PauseMenu& menu, uint32_t widget, const menus::MenuContext& context, MenuDrawList& list);

}  // namespace qz::game
