// Four of the pause pages' widget routines (picked by the console address of
// the routine each stands for) and the small pushes the item page shares:
// the planet globe, a centred column of texts, a 3D widget and the goal
// list with its check boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kDrawPlanetGlobe = 0x294258;
inline constexpr uint32_t kDrawCentredTextList = 0x292D70;
inline constexpr uint32_t kDrawWidgetPreview = 0x293670;
inline constexpr uint32_t kDrawGoalList = 0x293090;

// What the widget routines read of the menu's input.
struct MenuInput {
    int32_t planet = 0;  // 0: none
};

// The power-of-two picture a widget's box is drawn through: each side the
// smallest power of two at least max(side, 128), the height cut back so the
// picture holds at most 131072 texels. None for a box side beyond 2^30,
// which is drawn as if the widget were absent.
struct WidgetFrame {
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const WidgetFrame&, const WidgetFrame&) = default;
};
inline constexpr int64_t kWidgetFrameLargestSide = int64_t{1} << 30;
std::optional<WidgetFrame> widget_frame(int32_t box_width, int32_t box_height);

// Returns 0 (nothing drawn) or 4.
int32_t draw_planet_globe(const PauseMenu& menu, uint32_t key, uint32_t frame_counter, MenuDrawList& list);
// Returns 2.
int32_t draw_centred_text_list(const PauseMenu& menu, uint32_t key, const HudData& source, const MenuInput& input,
                               MenuDrawList& list);
// Returns 0 or 16.
int32_t draw_widget_preview(const PauseMenu& menu, uint32_t key, MenuDrawList& list);
// Returns 2.
int32_t draw_goal_list(const PauseMenu& menu, uint32_t key, const HudData& source, MenuDrawList& list);

struct MenuTextLine {
    int32_t y = 0;
    HudText text;
    friend bool operator==(const MenuTextLine&, const MenuTextLine&) = default;
};
struct WrappedText {
    std::vector<MenuTextLine> lines;
    int32_t height = 0;
};
// The text split into lines 16 pixels apart that fit `width` (widths in the
// caption font), as far as `height_limit` allows.
WrappedText wrap_menu_text(const HudData& source, int32_t x0, int32_t y0, int32_t width, int32_t height_limit,
                           std::span<const uint8_t> text);

// A caption of a text id in the box the page gives (first, second).
void push_boxed_text(int16_t first, int16_t second, const HudData& source, MenuDrawList& list, int32_t text_id,
                     int16_t y, uint16_t style);
// Seven stacked rectangles under a number of width w drawn right-aligned at
// x = 118 - w, the widest the faintest.
void push_number_underline(MenuDrawList& list, int32_t w);

}  // namespace qz::game
