// Pause menu widgets as the level overlay gives them: a widget's console
// words (its four routine words, flags, slot and the parameters P0 .. P7)
// written at an address, with any tables it points at, and read back the
// way the pause menu reads every widget.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game::test {

struct OverlayWidget {
    uint32_t update = 0, draw = 0, enter = 0, leave = 0;
    uint32_t flags = 0;
    std::array<uint32_t, 8> p{};
    // Further words of the overlay, each run its own section (a list's
    // menu table at P1, say), by address.
    std::map<uint32_t, std::vector<uint32_t>> tables;
};

inline constexpr uint32_t kOverlayWidgetAt = 0x1A0000;

// The widget read back from an overlay holding only it; the test stops
// when it cannot be read.
WidgetEntry widget_from_overlay(const OverlayWidget& layout);
// The same with the screen rectangle the draw pass leaves in it.
WidgetEntry drawn_widget_from_overlay(const OverlayWidget& layout, int32_t x, int32_t y, int32_t w, int32_t h);

// The words of a menu table (id, kind, target, the two parameters per
// entry), ended by a zero id.
std::vector<uint32_t> menu_table_words(const std::vector<formats::MenuTableEntry>& entries);

}  // namespace qz::game::test
