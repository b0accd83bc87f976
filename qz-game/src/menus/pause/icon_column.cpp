/*
 * Builds, scrolls and draws a vertical column of item icons. An entry routine filters an item list
 * down to the owned items, copies the result into the page's icon columns and stores text ids in
 * the same order for the panels. The update moves the cursor and derives the scroll offset from
 * it, and the draw reads both back from the widget's payload words. Positions are kept in 1/16
 * pixel and brought down to whole pixels for the filled rectangles.
 */
#include "qz-game/src/menus/pause/icon_column.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

// 32 pixels for an icon and 38 from one top to the next, which leaves a gap of 6.
constexpr int64_t kIconSize = 512, kIconPitch = 608;  // 1/16 pixel

// Reads a 16-bit half, low byte first, from an item's record. Without a table, or for an item
// outside it, the result is 0; the negative test has to come before the unsigned cast.
uint16_t icon_item_half(const PauseMenu& menu, int64_t item, size_t offset) {
    if (!menu.item_table || item < 0 || static_cast<uint64_t>(item) >= menu.item_table->size()) return 0;
    const MenuItemRecord& r = (*menu.item_table)[static_cast<size_t>(item)];
    return static_cast<uint16_t>(r.at(offset) | r.at(offset + 1) << 8);
}

bool icon_owned(const MenuGameView& game, int64_t item) {
    return item >= 0 && item <= 36 && at(game.owned, static_cast<size_t>(item)) != 0;
}

// The owned items of a source list: their entries, and per entry the
// (upgraded) text id and the second text id.
struct IconListing {
    std::vector<formats::OverlayRow10> entries;
    std::vector<uint32_t> texts, second_texts;
};
IconListing icon_listing(const PauseMenu& menu, const MenuGameView& game, const std::vector<int16_t>& source,
                         bool upgraded_icons) {
    IconListing l;
    for (size_t k = 0; k < source.size(); ++k) {
        // The ownership test also limits c to 0..36, so it must stay ahead of the lookup in
        // game.upgraded. Items that fail it leave no gap in the three lists, which therefore stay
        // parallel.
        const int64_t c = at(source, k);
        if (!icon_owned(game, c)) continue;
        const bool upgraded = game.upgraded.at(static_cast<size_t>(c)) != 0;
        // An entry holds the icon group, the frame (4 for an upgraded item when upgraded icons are
        // wanted, else 0), a zero, the item and its position k in the source list, which counts
        // the skipped items too.
        const uint16_t group = icon_item_half(menu, c, 24);
        l.entries.push_back({std::bit_cast<int16_t>(group), static_cast<int16_t>(upgraded_icons && upgraded ? 4 : 0), 0,
                             static_cast<int16_t>(c), narrow<int16_t>(k)});
        l.texts.push_back(icon_item_half(menu, c, upgraded_icons && upgraded ? 30 : 28));
        l.second_texts.push_back(icon_item_half(menu, c, 32));
    }
    return l;
}

}  // namespace

bool icon_column_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, PauseMenuOutput& out) {
    // (1)
    if (menu_back_or_close(menu, input, false, 0)) return true;
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kWidgetIconColumn) return false;
    WidgetEntry& e = it->second;
    // (2)
    const int64_t count = static_cast<int64_t>(e.cells.size());
    // Up is applied before Down, so both together cancel out and make no sound, except at the top,
    // where Up does nothing and Down still moves.
    const int32_t d = widget_word(e, kIconCursor);
    int32_t cursor = d;
    if ((input.pressed & kPadUp) != 0 && d > 0) cursor = d - 1;
    if ((input.pressed & kPadDown) != 0 && int64_t{cursor} + 1 < count) cursor += 1;
    set_widget_word(e, kIconCursor, cursor);
    if (cursor != d) out.sound_events.push_back(1);
    // (3) The window of the icons shown.
    const int32_t h = widget_height(e);
    // Scrolling is needed only when the column holds fewer whole pitches than there are entries.
    if (int64_t{h / 38} < count) {
        int64_t f = widget_word(e, kIconFirstShown);
        // Moving up keeps one entry visible above the cursor, except at the very top.
        if (f >= cursor) f = std::max<int64_t>(int64_t{cursor} - 1, 0);
        // The lowest first entry that still leaves room for the cursor's icon. With h = 200 and
        // the cursor on 6, (3200 - 40) / 608 is 5, so g = 6 + 2 - 5 = 3.
        const int64_t g = int64_t{cursor} + 2 - (16 * int64_t{h} - 40) / kIconPitch;
        if (f < g) f = g;
        set_widget_word(e, kIconFirstShown, narrow<int32_t>(f));
        // The first shown entry starts 25 pixels down. The one before it ends at (400 - 608 + 512)
        // / 16 = 19, just inside the 20-pixel arrow band that the draw adds after the icons.
        set_widget_word(e, kIconScrollY, narrow<int32_t>(400 - kIconPitch * f));
    } else {
        set_widget_word(e, kIconScrollY, 96);
    }
    return false;
}

int32_t icon_column_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, uint8_t frame_counter,
                         MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kWidgetIconColumn) return 1;
    const WidgetEntry& e = it->second;
    const int64_t w = widget_width(e), h = widget_height(e);
    const int64_t x = (16 * w - kIconSize) / 2;
    int64_t y = widget_word(e, kIconScrollY);
    const int64_t cursor = widget_word(e, kIconCursor);
    // The shift rounds towards minus infinity, so icons scrolled above the top keep their spacing:
    // -208 becomes -13.
    const auto px = [](int64_t v) { return narrow<int32_t>(v >> 4); };
    for (size_t i = 0; i < e.cells.size(); ++i) {
        if (static_cast<int64_t>(i) == cursor) {
            // Two nested rectangles go in before the icon: the pulsing one reaches 3 pixels past
            // it and the menu-coloured one 1 pixel, so a ring 2 pixels wide stays visible.
            list.emplace_back(menu_draw::FilledRect{px(x - 48), px(y - 48), px(x + 560), px(y + 560),
                                                    menu_pulse_colour(frame_counter)});
            list.emplace_back(
                menu_draw::FilledRect{px(x - 16), px(y - 16), px(x + 528), px(y + 528), menu.style.menu_colour});
        }
        const formats::OverlayRow10& entry = e.cells[i];
        const int64_t image = hud_frame(source, entry[0], int32_t{std::bit_cast<uint16_t>(entry[1])});
        const HudFrameSize size = hud_frame_size(source, image);
        list.emplace_back(menu_draw::FineSprite{wrapping_cast<uint64_t>(image), narrow<int32_t>(x), narrow<int32_t>(y),
                                                narrow<int32_t>(x + kIconSize), narrow<int32_t>(y + kIconSize), 0, 0,
                                                strict_mul(size.width, 16), strict_mul(size.height, 16), 0x80, 0});
        y += kIconPitch;
    }
    // The arrows: entries hidden above, entries hidden below.
    const int64_t arrow = hud_frame(source, wrapping_cast<int16_t>(kMenuArtSequence), 6);
    // Same centring as x but in whole pixels: for w = 100, (1600 - 512) >> 5 = 34, which is (100 -
    // 32) / 2.
    const int32_t arrow_x = narrow<int32_t>((16 * w - kIconSize) >> 5);
    const int32_t w32 = narrow<int32_t>(w), h32 = narrow<int32_t>(h);
    if (widget_word(e, kIconScrollY) < 0) {
        list.emplace_back(menu_draw::FilledRect{0, 0, w32, 20, menu.style.menu_colour});
        list.emplace_back(HudItem{hud_item::Sprite{arrow, arrow_x, 2, 32, 16, 128, 0}});
    }
    // After the loop y is the top of the entry that would follow the last one.
    if (16 * h < y) {
        list.emplace_back(menu_draw::FilledRect{0, strict_sub(h32, 20), w32, h32, menu.style.menu_colour});
        list.emplace_back(HudItem{hud_item::Sprite{arrow, arrow_x, strict_sub(h32, 18), 32, 16, 128, 1}});
    }
    return 2;
}

// Does nothing when neither the current nor the pending page is in the map. The scroll words are
// left alone; the next icon_column_update works them out again from the clamped cursor.
void fill_icon_columns(PauseMenu& menu, const std::vector<formats::OverlayRow10>& entries) {
    auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) page = menu.page_map.find(menu.pending_page);
    if (page == menu.page_map.end()) return;
    for (const uint32_t slot : page->second.slots) {
        const auto w = menu.widget_map.find(slot);
        if (w == menu.widget_map.end() || w->second.kind != kWidgetIconColumn) continue;
        w->second.cells = entries;
        // An empty list gives last = -1. The upper bound is raised to 0 because std::clamp needs
        // its bounds in order, and the cursor then becomes 0.
        const int64_t last = static_cast<int64_t>(entries.size()) - 1;
        const int64_t cursor = std::clamp<int64_t>(widget_word(w->second, kIconCursor), 0, std::max<int64_t>(last, 0));
        set_widget_word(w->second, kIconCursor, narrow<int32_t>(cursor));
    }
}

// The texts come from the same listing as the cells, so one index fits both. Both must be replaced
// together, or the panel would show another item's text.
void enter_item_list_a(PauseMenu& menu, const MenuGameView& game) {
    IconListing l = icon_listing(menu, game, menu.column10, true);
    fill_icon_columns(menu, l.entries);
    menu.panel_texts[menu.item_text_keys[0]] = std::move(l.texts);
}

// Passes false for the upgraded look, so even an upgraded item gets its base icon and base text
// here.
void enter_item_list_b(PauseMenu& menu, const MenuGameView& game) {
    IconListing l = icon_listing(menu, game, menu.grouped_column10, false);
    fill_icon_columns(menu, l.entries);
    menu.panel_texts[menu.item_text_keys[1]] = std::move(l.texts);
    menu.panel_texts[menu.item_text_keys[2]] = std::move(l.second_texts);
}

}  // namespace qz::game
