// The pause menu's picture widget (kind 10): it follows a target picture
// (a fixed one, the menu's level, or the selection of the page's focused
// widget) with a two-phase change, phases 1 and 3 handing over to 2 and 0
// (the preview draws from phase 2), and stops on leaving.
#pragma once

#include <cstdint>

#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint8_t kPictureWidgetKind = 10;
// The widget's routines in the hubs: its step and its leave.
inline constexpr uint32_t kPictureWidgetUpdate = 0x293398, kPictureWidgetLeave = 0x293780;
// Payload words besides those of pause_menu.hpp: the options and the fixed picture.
inline constexpr size_t kPictureOptions = 1, kPictureFixed = 6;
namespace picture_option {
inline constexpr int32_t kFixed = 0x1;       // show the fixed picture
inline constexpr int32_t kLevel = 0x2;       // follow the menu's level
inline constexpr int32_t kGridFocus = 0x4;   // follow a focused grid's selection
}  // namespace picture_option

// The number of pictures of each picture list.
class PictureLists {
public:
    virtual ~PictureLists() = default;
    virtual uint32_t picture_list_length(int32_t list_id) const = 0;
};

// What runs where no picture lists are handed in (the pause frame hands the
// section's): every list is empty, which lets every target of 0 or more
// through.
class NoPictureLists final : public PictureLists {
public:
    uint32_t picture_list_length(int32_t) const override { return 0; }
};

// One phase toward the target picture; only a kind-10 widget changes.
// Answers 0.
int32_t picture_widget_update(PauseMenu& menu, uint32_t widget, int32_t level, const PictureLists& lists);

// A leaving kind-10 widget stops: phase and picture -1.
void picture_widget_leave(PauseMenu& menu, uint32_t widget);

}  // namespace qz::game
