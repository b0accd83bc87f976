/*
 * Fills the map list's rows from the game's zero-ended id array and walks that same array with the
 * pad. Both functions meet in menu.selection: the entry routine turns it into a list cursor, and
 * the step looks it up among the ids and writes the neighbour back. Ids are signed and the
 * selection is not, so the two are compared as raw 32-bit patterns. Page changes are only noted in
 * pending_page, so the step goes on to the later buttons after storing one.
 */
#include "qz-game/src/menus/pause/map_page/map_widget.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/list.hpp"

namespace qz::game {

void map_list_enter(PauseMenu& menu, uint32_t widget, const MenuGameView& game) {
    const auto w = menu.widget_map.find(widget);
    if (w == menu.widget_map.end()) return;
    WidgetEntry& list = w->second;
    list.table.clear();
    uint32_t cursor = 0;
    bool found = false;
    for (size_t i = 0; i < game.map_ids.size() && at(game.map_ids, i) != 0; ++i) {
        const int32_t id = at(game.map_ids, i);
        formats::MenuTableEntry row;
        row.kind = 1;
        // An id without a text pair still gets its row, so that a row's place equals its id's
        // place; the cursor set below relies on this.
        if (id > 0 && static_cast<size_t>(id) < menu.level_texts.size()) {
            const std::array<uint32_t, 2>& pair = at(menu.level_texts, static_cast<size_t>(id));
            row.id = wrapping_cast<int16_t>(pair[0]);
            row.param_a = wrapping_cast<int16_t>(pair[1]);
        }
        list.table.push_back(row);
        // With a duplicate id the earliest row takes the cursor.
        if (!found && std::bit_cast<uint32_t>(id) == menu.selection) {
            cursor = narrow<uint32_t>(i);
            found = true;
        }
    }
    at(list.payload, kListFlagsWord) |= kMapListRebuilt;
    at(list.payload, kListCursorWord) = cursor;
}

int32_t map_widget_step(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                        const GoalProgress* progress, PauseMenuOutput& out) {
    // Counted ahead of the returns below, so a step that ends early is counted too.
    uint64_t& streamed = menu.unhandled_events[kMapStreamEvent];
    streamed = wrapping_add(streamed, uint64_t{1});
    const auto w = menu.widget_map.find(widget);
    // For kind 7, read_widget_entry sets payload[0] from bit 6 of the widget's P1 word.
    if (w != menu.widget_map.end() && w->second.kind == 7 && w->second.payload[0] != 0) return 0;
    const uint16_t pressed = input.pressed;
    if ((pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) return 1;
    if ((pressed & kPadTriangle) != 0) {
        const auto page = menu.page_map.find(menu.current_page);
        if (page != menu.page_map.end() && page->second.link != 0) {
            menu.pending_page = page->second.link;
        } else if (menu.open_from_quick_menu == 0) {
            return -1;
        }
    }
    // Tested after Triangle, so with both pressed this page replaces the link stored above.
    if ((pressed & kPadCross) != 0) menu.pending_page = at(menu.start_pages, kMapExitStartPage);
    if ((pressed & kPadCircle) != 0 && menu.selection != 0) {
        menu.command_value = menu.selection;
        menu.return_page = std::bit_cast<int32_t>(at(menu.start_pages, kMapReturnStartPage));
        menu.return_state = 11;
        menu.close_command = 3;
        out.sound_events.push_back(0);
        return 0;
    }
    size_t count = 0;
    while (count < game.map_ids.size() && at(game.map_ids, count) != 0) ++count;
    size_t i = 0;
    while (i < count && std::bit_cast<uint32_t>(at(game.map_ids, i)) != menu.selection) ++i;
    // A selection of 0, or one that is not among the ids, has no neighbours to walk to.
    if (i == count) return 0;
    const uint32_t before = menu.selection;
    // Both moves apply in turn: with five ids, R1 and L1 together bring place 2 to 3 and back to
    // 2, but take place 4 to 3, since R1 stops at the last id.
    if ((pressed & kPadR1) != 0 && i + 1 < count) ++i;
    if ((pressed & kPadL1) != 0 && i > 0) --i;
    menu.selection = std::bit_cast<uint32_t>(at(game.map_ids, i));
    // A push against either end changes nothing, so it makes no sound and loads no goals.
    if (menu.selection != before) {
        out.sound_events.push_back(1);
        if (progress != nullptr) load_planet_goals(menu.page_data, wrapping_cast<int32_t>(menu.selection), *progress);
    }
    return 0;
}

}  // namespace qz::game
