/*
 * Builds the description of the focused card slot and the saves page's result text, and appends
 * them to the caller's draw list. Both drawing functions look up their widget for its size and
 * return 1, having drawn nothing, when it is absent. The slot number comes from the page's focused
 * widget, not from the widget being drawn, and the slot's level from the card state held in the
 * menu. The menu is taken as const throughout, so nothing here changes a slot or starts a card
 * operation.
 */
#include "qz-game/src/menus/pause/saves/saves_texts.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hud/hud_items.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kSaveTextFont = 0;
constexpr std::string_view kSaveResultError = "(error)";

// Goes from the current page to its focus widget; null when either is not in its map, which the
// caller turns into slot 0.
const WidgetEntry* save_texts_focus(const PauseMenu& menu) {
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) return nullptr;
    const auto w = menu.widget_map.find(page->second.focus);
    return w == menu.widget_map.end() ? nullptr : &w->second;
}

void save_texts_centred(MenuDrawList& list, const HudData& source, int32_t w, int32_t y, const HudText& text) {
    // Both halves are rounded before the subtraction: w 300 and a text 101 wide give 150 - 50 =
    // 100.
    const int32_t x = strict_sub(w / 2, hud_text_width(source, kSaveTextFont, text) / 2);
    push_menu_text(list, kSaveTextFont, x, y, kMenuTextColour, text);
}

}  // namespace

bool saves_slot_list_ready(const memcard::MemcardState& card) {
    return card.card_type == 2 && card.task_state <= 2 && card.task_request < 0;
}

int32_t saves_result_state(const PauseMenu& menu) { return menu.saves_page.pages.saves_busy != 0 ? 3 : 0; }

int32_t save_slot_text_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list) {
    const auto e = menu.widget_map.find(widget);
    if (e == menu.widget_map.end()) return 1;
    const int32_t w = widget_width(e->second), h = widget_height(e->second);
    const WidgetEntry* focus = save_texts_focus(menu);
    // The clamp keeps the index within the five slots whatever the focus widget's word holds.
    const int32_t slot = focus == nullptr ? 0 : std::clamp(widget_word(*focus, kSaveSlotWord), 0, 4);
    const memcard::MemcardState& card = menu.saves_page.card;
    if (!saves_slot_list_ready(card)) return 2;
    const int32_t level = at(card.summaries, narrow<size_t>(slot)).level;
    // Level -1 marks an empty slot, so it must be tested before the range check below, which drops
    // the other negative levels.
    if (level == -1) {
        save_texts_centred(list, source, w, strict_sub(h / 2, 8), port_menu_text(source, kTextEmptySlot));
        return 2;
    }
    if (level < 0 || std::cmp_greater_equal(level, menu.level_texts.size())) return 2;
    // The pair holds text ids as unsigned words; the bit casts hand them on as signed ids with
    // their bits unchanged.
    const std::array<uint32_t, 2>& pair = at(menu.level_texts, narrow<size_t>(level));
    save_texts_centred(list, source, w, 4, port_menu_text(source, std::bit_cast<int32_t>(pair[0])));
    save_texts_centred(list, source, w, 20, port_menu_text(source, std::bit_cast<int32_t>(pair[1])));
    return 2;
}

int32_t save_result_draw(const PauseMenu& menu, uint32_t widget, int32_t state, const HudData& source,
                         MenuDrawList& list) {
    const auto e = menu.widget_map.find(widget);
    if (e == menu.widget_map.end()) return 1;
    HudText text;
    if (state >= 0 && state <= 2) {
        text = port_menu_text(source, kTextSaveResult);
    } else if (state == 3) {
        text = port_menu_text(source, kTextSaveRunning);
    } else {
        text.assign(kSaveResultError.begin(), kSaveResultError.end());
    }
    draw_shadowed_text_box(list, source, widget_width(e->second), widget_height(e->second), text);
    return 2;
}

}  // namespace qz::game
