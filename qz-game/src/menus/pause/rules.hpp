// What the pause menu's widget routines share: the focused widget and the
// item it has selected, message texts with numbers, texts without their
// colour codes, the pulsing colour of selection frames, the button images,
// a shadowed text box and runs of words read from the level's program.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint8_t kWidgetGrid = 13;
inline constexpr uint8_t kWidgetIconColumn = 22;

// The item id of the entry the current page's focused grid or icon column
// has selected (its cursor clamped below at 0; 0 past the last entry); not
// found for any other widget, or without a page or a focus.
struct FocusedItem {
    bool found = false;
    uint16_t item = 0;
    friend bool operator==(const FocusedItem&, const FocusedItem&) = default;
};
FocusedItem focused_item(const PauseMenu& menu);

// The current page's focused widget when it is a list (kind 0).
const WidgetEntry* focused_list_entry(const PauseMenu& menu);

// The message's text with its first "%d" the first number, its second the
// second and every later one 0; any other '%' is kept.
HudText format_message_numbers(const HudData& source, int32_t id, int32_t first, int32_t second);

// The text without its colour codes (bytes 8 to 15).
HudText strip_colour_codes(std::span<const uint8_t> text);

// A triangle wave over 64 frames: v from 32 down to 0 and back, red and
// green 0x80 + 2v, blue 0x40 + v, opaque.
uint32_t menu_pulse_colour(uint32_t frame);

// Entry k of the menu's button image group (the group of its small art).
int64_t menu_button_image(const HudData& source, int32_t k);

// The text in font 1, centred in a w x h box one pixel in from its corner,
// the block centred vertically, in black and then one pixel up and left in
// the menu's text colour.
void draw_shadowed_text_box(MenuDrawList& list, const HudData& source, int32_t width, int32_t height,
                            std::span<const uint8_t> text);

// The words at base + ((i x stride) down to a multiple of 4) for i from
// `first` up to `end` (none when end <= first); an unreadable word is 0.
std::vector<uint32_t> overlay_word_run(const formats::OverlayImage& image, uint32_t base, uint32_t stride,
                                       int64_t first, int64_t end);

}  // namespace qz::game
