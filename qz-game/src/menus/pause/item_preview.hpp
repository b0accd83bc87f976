// The pause menu's item model previews: the focused item of the page as a
// turning 3D model, which the engine poses and draws from the requests these
// routines leave in the menu. Kind 14 places the model from the level's
// table of per-item placements and circles it round its centre; kind 20
// asks for a plain turning model and shows a text when the item has none.
#pragma once

#include <cstdint>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kItemPreviewUpdate = 0x291C38, kItemPreviewDraw = 0x292010;
inline constexpr uint32_t kModelPreviewUpdate = 0x2919A0, kModelPreviewDraw = 0x291B18;
// The level's table of 32-byte item placements.
inline constexpr uint32_t kItemPlacements = 0x1C4988;

// Kind 14's payload: state (0 start, 1 waiting for a model, 2 model known,
// 3 showing), angle, model class, item, placement flags. Kind 20's: model
// class, angle.
inline constexpr size_t kPreviewState = 0, kPreviewAngle = 1, kPreviewClass = 2, kPreviewItem = 3,
                        kPreviewPlacement = 4;
inline constexpr size_t kModelPreviewClass = 0, kModelPreviewAngle = 1;

// The item that always previews as class 479.
inline constexpr uint32_t kPreviewFixedItem = 24;
inline constexpr int32_t kPreviewFixedClass = 479;
inline constexpr int32_t kNoModelText = 20301;

void item_preview_update(PauseMenu& menu, uint32_t widget);
// The request while the state shows an owned item; 0 when the focused item
// is not owned, else 8. The placements are read from `image` (every word 0
// without it).
int32_t item_preview_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                          const formats::OverlayImage* image);

void model_preview_update(PauseMenu& menu, uint32_t widget);
// The request (8), or the no-model text (2); 0 when the focused item is not
// owned.
int32_t model_preview_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game, const HudData& source,
                           MenuDrawList& list);

}  // namespace qz::game
