// The planet select page: the star map with the planets the hero can travel
// to (the reached ones steady, the known ones blinking, the one named by
// `selection` with a leader line to its underlined name and a ring), and the
// list of destinations beside it, a column of wrapped texts that scrolls to
// keep its selected entry inside the box.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kStarMapDraw = 0x295338, kDestinationListDraw = 0x290EB0;

// The star map's images: entries of this image group.
inline constexpr uint16_t kStarMapImageGroup = 0xE99A;
inline constexpr int32_t kStarMapPlanetIcon = 12, kStarMapRing = 13, kStarMapBackground = 14, kStarMapOverlay = 15;
inline constexpr uint32_t kStarMapShadow = 0x80000000, kStarMapLabel = 0x80F0F0F0;
// A known planet not yet reached shows for the first 22 frames of every 30.
inline constexpr uint32_t kStarMapBlinkPeriod = 30, kStarMapBlinkShown = 22;

// The star map over the widget's rectangle: a dark backdrop, the background
// and the overlay scrolled by the frame count, the planets of the menu's
// quads and the selected planet's label. With `lines_448` the quads' y is
// scaled from 416 to 448 lines. Result 1 without the widget, else 2.
int32_t star_map_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                      uint32_t frame_count, bool lines_448, MenuDrawList& list);

// Destination list flags beyond the list widget's own.
namespace destination_flag {
inline constexpr uint32_t kSkillBoxes = 0x0200;     // a check box per entry, ticked by its skill-point byte
inline constexpr uint32_t kCentred = 0x0400;        // texts centred on the box's middle
inline constexpr uint32_t kMarkedBoxes = 0x0800;    // a check box per entry, ticked when its target is the marked value
inline constexpr uint32_t kScrollAtOnce = 0x8000;   // the next correction takes the whole overshoot, then clears
inline constexpr uint32_t kNoScroll = 0x10000;      // the list never scrolls
}  // namespace destination_flag
// The list's scroll word.
inline constexpr size_t kDestinationScrollWord = 5;

// The destination list (a list widget, kind 0) as wrapped texts. Result 1
// without the widget or for another kind, and for the frame that takes a
// whole-overshoot scroll; else 2.
int32_t destination_list_draw(PauseMenu& menu, uint32_t widget, const menus::MenuContext& context,
                              const MenuGameView& game, MenuDrawList& list);

}  // namespace qz::game
