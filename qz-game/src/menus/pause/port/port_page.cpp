/*
 * Handles input for and draws the port's options page, whose rows come from `port_option_rows`.
 * Both functions work on the same kind 12 widget, which holds the selected row, the first row
 * shown, and each row's mask and value. The update moves the selection, scrolls the four-row
 * window after it and steps the selected row's value on Cross. The draw only reads that state and
 * turns it into texts and scroll arrows.
 */
#include "qz-game/src/menus/pause/port/port_page.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/hud_items.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

constexpr int32_t kPortRowsShown = 4;
// This is the nine rows less the four shown, and it has to change with either number.
constexpr int32_t kPortLastFirstRow = 5;
constexpr int32_t kPortRowCount = static_cast<int32_t>(kPortOptionCount);
constexpr int32_t kPortTextInset = 12;
constexpr float kPortArrowHalfWidth = 10.0f, kPortArrowHalfHeight = 6.0f;

// The byte layout must match that of `port_option_value` and `port_option_choice_set`, which read
// and write the same words.
uint8_t port_page_value(const WidgetEntry& w, size_t row) {
    return static_cast<uint8_t>(w.payload.at(kPortValuesWord + row / 4) >> (8 * (row % 4)));
}

void port_page_store(WidgetEntry& w, size_t row, uint8_t value) {
    uint32_t& word = w.payload.at(kPortValuesWord + row / 4);
    const uint32_t shift = 8 * static_cast<uint32_t>(row % 4);
    word = (word & ~(0xFFu << shift)) | uint32_t{value} << shift;
}

// The next allowed value after `current`, going round; `current` when no
// other is allowed.
uint8_t port_page_next_value(uint8_t current, size_t count, uint32_t mask) {
    // With current 1, count 5 and mask 11 (choices 0, 1 and 3), the steps try 2, then take 3. From
    // 3 they try 4, then go round to 0. A row with one choice never enters the loop.
    for (size_t step = 1; step < count; ++step) {
        const size_t v = (current + step) % count;
        if (v < 32 && (mask >> v & 1u) != 0) return static_cast<uint8_t>(v);
    }
    return current;
}

// The arrow quad centred at (cx, cy), turned upside down when `flipped`.
menu_draw::LevelQuad port_page_arrow(uint64_t frame, HudFrameSize size, float cx, float cy, bool flipped) {
    const int32_t x0 = saturating_cast<int32_t>(menu_round(cx - kPortArrowHalfWidth));
    const int32_t x1 = saturating_cast<int32_t>(menu_round(cx + kPortArrowHalfWidth));
    const int32_t y0 = saturating_cast<int32_t>(menu_round(cy - kPortArrowHalfHeight));
    const int32_t y1 = saturating_cast<int32_t>(menu_round(cy + kPortArrowHalfHeight));
    const int32_t u = size.width, v = size.height;
    // Corners go top left, top right, bottom left, bottom right. Flipping swaps only the image's
    // v, so the quad keeps its place.
    return menu_frame_quad(frame, {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}},
                           flipped ? std::array<MenuPoint, 4>{{{0, v}, {u, v}, {0, 0}, {u, 0}}}
                                   : std::array<MenuPoint, 4>{{{0, 0}, {u, 0}, {0, v}, {u, v}}},
                           kMenuPlainColour);
}

}  // namespace

int32_t port_page_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, PauseMenuOutput& out) {
    const auto page = menu.page_map.find(menu.current_page);
    // Input counts only while this widget has the focus of the current page.
    if (page == menu.page_map.end() || page->second.focus != widget) return 0;
    if ((input.pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) return 1;
    if ((input.pressed & kPadTriangle) != 0) {
        // With a parent page the change is only requested, and the rest of the input is still
        // handled in this call. Without one the result is -1, unless the menu was opened from the
        // quick menu.
        if (page->second.link != 0)
            menu.pending_page = page->second.link;
        else if (menu.open_from_quick_menu == 0)
            return -1;
    }
    const auto found = menu.widget_map.find(widget);
    if (found == menu.widget_map.end() || found->second.kind != 12) return 0;
    WidgetEntry& w = found->second;

    const int32_t before = widget_word(w, kPortSelectedRow);
    int32_t row = before;
    // The selection stops at both ends. Up and Down together cancel out in the middle of the list,
    // and then no sound is queued.
    if ((input.pressed & kPadUp) != 0 && row > 0) row = strict_sub(row, 1);
    if ((input.pressed & kPadDown) != 0 && strict_add(row, 1) < kPortRowCount) row = strict_add(row, 1);
    if (row != before) out.sound_events.push_back(1);
    set_widget_word(w, kPortSelectedRow, row);
    const int32_t first = widget_word(w, kPortFirstRow);
    // Keeps first <= row <= first + 3. With first 0, moving to row 4 gives 1; with first 3, moving
    // up to row 2 gives 2.
    set_widget_word(w, kPortFirstRow, std::max(0, std::min(std::max(first, strict_sub(row, kPortRowsShown - 1)), row)));

    // Cross acts on the row chosen above, so a move and a press in one frame change the new row.
    if ((input.pressed & kPadCross) == 0) return 0;
    // The row comes from the widget's payload, so its range is checked before it serves as an
    // index.
    if (row < 0 || row >= kPortRowCount) return 0;
    const auto r = static_cast<size_t>(row);
    const size_t count = port_option_rows()[r].choices.size();
    const uint32_t mask = w.payload.at(kPortMasksWord + r);
    port_page_store(w, r, port_page_next_value(port_page_value(w, r), count, mask));
    // The sound is queued even when the mask leaves no other value to step to.
    out.sound_events.push_back(0);
    return 0;
}

int32_t port_page_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    const auto found = menu.widget_map.find(widget);
    if (found == menu.widget_map.end() || found->second.kind != 12) return 1;
    const WidgetEntry& w = found->second;
    const int32_t width = widget_width(w), height = widget_height(w);
    // A height of 200 gives a step of 40 and a top of 32, so the rows sit at 32, 72, 112 and 152.
    const int32_t step = height / 5;
    const int32_t top = strict_sub(height / 5, 8);
    const int32_t selected = widget_word(w, kPortSelectedRow);
    const int32_t first = widget_word(w, kPortFirstRow);
    // The clamp keeps four full rows on the page even if the stored first row is out of range.
    const int32_t p = std::clamp(first, 0, kPortLastFirstRow);
    for (int32_t k = 0; k < kPortRowsShown && p + k < kPortRowCount; ++k) {
        const auto r = static_cast<size_t>(p + k);
        const PortOptionRow& row = port_option_rows()[r];
        const int32_t y = strict_add(top, strict_mul(k, step));
        const uint32_t colour = p + k == selected ? kMenuSelectedColour : kMenuTextColour;
        push_menu_text(list, 0, kPortTextInset, y, colour, port_menu_text(source, row.title));
        const HudText value = port_menu_text(source, at(row.choices, port_page_value(w, r)));
        const int32_t value_width = hud_text_width(source, 0, value);
        // Values end 12 pixels from the right edge: in a width of 300, one 50 wide starts at 238.
        // They keep the plain text colour on the selected row too.
        push_menu_text(list, 0, strict_sub(strict_sub(width, kPortTextInset), value_width), y, kMenuTextColour, value);
    }
    const int64_t frame = hud_frame(source, wrapping_cast<int16_t>(kMenuArtSequence), 6);
    const uint64_t image = wrapping_cast<uint64_t>(frame);
    const HudFrameSize size = hud_frame_size(source, frame);
    const float cx = static_cast<float>(width) / 2.0f;
    const float half_top = static_cast<float>(top) / 2.0f;
    // The arrow centres stay at least 6 pixels, half an arrow, inside the box. The upper one shows
    // when rows are hidden above, the lower one while first is at most 4, since at 5 the ninth row
    // is already visible.
    if (first >= 1) list.emplace_back(port_page_arrow(image, size, cx, std::max(half_top, 6.0f), false));
    if (first <= kPortLastFirstRow - 1) {
        const float h = static_cast<float>(height);
        list.emplace_back(port_page_arrow(image, size, cx, std::min(h - 6.0f, h - half_top), true));
    }
    return 2;
}

}  // namespace qz::game
