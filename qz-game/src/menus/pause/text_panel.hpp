// The pause menu's text panel (kind 1): a box that describes what the page's
// focused widget has selected (a list entry, a grid cell, the level, an
// item). When the selection changes the old text fades out and the new one
// fades in; a text taller than the box scrolls upwards in a loop.
#pragma once

#include <cstdint>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kTextPanelDraw = 0x28DD30;

// Payload words of a text panel beside kPanelIdTable and kPanelIdStride:
// the flags, the scroll in 1/16 pixel, the fade (-1 restarts it) and the
// source and flag the panel shows.
inline constexpr size_t kPanelFlagsWord = 0, kPanelScrollWord = 3, kPanelFadeWord = 4, kPanelShownSource = 5,
                        kPanelShownFlag = 6;

namespace panel_flag {
inline constexpr uint32_t kFixed = 0x0004;         // the id table word is the text id
inline constexpr uint32_t kFont2 = 0x0008;
inline constexpr uint32_t kFont1 = 0x0010;
inline constexpr uint32_t kLevel = 0x0020;         // source: the level minus 1
inline constexpr uint32_t kSelection = 0x0040;     // source: `selection` - 1
inline constexpr uint32_t kListCursor = 0x0080;    // source: the focused list's cursor
inline constexpr uint32_t kOwnedRow = 0x0100;      // source: the focused grid's or column's row when owned
inline constexpr uint32_t kPrefixed = 0x0200;      // text 20172 and a space before the text
inline constexpr uint32_t kScrolling = 0x0400;
inline constexpr uint32_t kSkillPoint = 0x0800;    // an unearned skill point shows text 20308
inline constexpr uint32_t kHelpPair = 0x1000;      // the id paired with the focused entry's in help_pairs
inline constexpr uint32_t kNoScroll = 0x2000;
inline constexpr uint32_t kCentredFixed = 0x4000;  // a fixed text of id 21054 is centred
inline constexpr uint32_t kFullHeight = 0x10000;   // the box reaches the panel's bottom
// None of these: the source is the focused item, shown only while owned.
inline constexpr uint32_t kSourceBits = 0x11E4;
}  // namespace panel_flag

inline constexpr uint32_t kPanelCentredFixedId = 21054;

// The text panel at `widget` (nothing unless it is one): its source, the
// fade between the old and the new text, the scroll, and the text wrapped
// in its box twice, shadow first (four times while it scrolls). The id
// table's words are read from `image` (0 when it is absent or they are
// unreadable). The draw result: 1 when nothing is drawn, else 2.
int32_t text_panel_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                        const menus::MenuContext& context, const formats::OverlayImage* image, MenuDrawList& list);

}  // namespace qz::game
