/*
 * Handles a vertical text menu: highlight fading, cursor movement, choosing an entry, and drawing.
 * The update advances a highlight counter in every table entry, and the draw turns those counters
 * into colours. Choices are passed on through fields of the menu and the output, such as a pending
 * page, a close command or a suspended request, while the update's return value reports just the
 * back and close buttons. The cursor and flags sit in the widget's payload, and the draw may
 * itself change a flag there.
 */
#include "qz-game/src/menus/pause/list.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// Null for an unknown widget and for any kind other than 0. The result points into the map, so
// changes made through it persist.
WidgetEntry* list_find(PauseMenu& menu, uint32_t widget) {
    const auto w = menu.widget_map.find(widget);
    return w == menu.widget_map.end() || w->second.kind != 0 ? nullptr : &w->second;
}

PageEntry* list_page(PauseMenu& menu) {
    const auto p = menu.page_map.find(menu.current_page);
    return p == menu.page_map.end() ? nullptr : &p->second;
}

// Cuts the counter to the cap before taking 1 off, so an entry that was selected for a long time
// starts to fade at once: with a cap of 20, 500 becomes 19. It stops at 0.
int16_t list_faded(int16_t c, int32_t cap) {
    return narrow<int16_t>(std::max<int32_t>(std::min<int32_t>(c, cap) - 1, 0));
}

int32_t list_cursor(const WidgetEntry& e) { return std::bit_cast<int32_t>(at(e.payload, kListCursorWord)); }

// Menu close commands of the closing entry kinds 6, 7, 8, 10 and 11.
std::optional<uint32_t> list_close_command(int16_t kind) {
    switch (kind) {
        case 6: return 5;
        case 7: return 3;
        case 8: return 4;
        case 10: return 6;
        case 11: return 7;
        default: return std::nullopt;
    }
}

// Cross on the selected entry; true ends the update.
bool list_choose(PauseMenu& menu, const formats::MenuTableEntry& entry, PauseMenuOutput& out) {
    switch (entry.kind) {
        case 2: out.sound_events.push_back(2); return false;
        case 3: menu.pending_page = entry.target; return false;
        case 9:
            menu.entry_value = entry.target;
            out.command = true;
            out.command_target = entry.target;
            return true;
        case 4:
        case 5:
            out.sound_events.push_back(0);
            // In these two modes the target page opens directly. Otherwise a request bit is
            // raised, 2 for kind 4 and 4 for kind 5, and the target is handed out as the suspended
            // value.
            if (menu.saves_page.menu_mode == 1 || menu.saves_page.menu_mode == 16) {
                menu.pending_page = entry.target;
            } else {
                menu.saves_page.menu_requests |= entry.kind == 4 ? 2u : 4u;
                out.suspended = true;
                out.suspended_value = entry.target;
            }
            return false;
        default: break;
    }
    // Entry kinds without a close command end here with no effect.
    const std::optional<uint32_t> command = list_close_command(entry.kind);
    if (!command) return false;
    menu.close_command = *command;
    menu.return_page = std::bit_cast<int32_t>(menu.current_page);
    if (entry.kind == 6) {
        // The target packs two values: 0x00030012 gives command value 0x12 and level word 3. A
        // target that fits in 16 bits leaves level_word as it was.
        menu.command_value = entry.target & 0xFFFFu;
        if (entry.target > 0xFFFFu) menu.level_word = std::bit_cast<int16_t>(static_cast<uint16_t>(entry.target >> 16));
        menu.return_state = 0;
    } else {
        // Kind 11 leaves command_value unchanged.
        if (entry.kind != 11) menu.command_value = entry.target;
        menu.return_state = 2;
    }
    out.sound_events.push_back(0);
    return true;
}

HudText list_entry_text(const PauseMenu& menu, const menus::MenuContext& context, int32_t id) {
    return menus::menu_text(context, id, menu.alt_text_state == 2);
}

}  // namespace

// Adds a half before the cast to an integer, so the cap is rounded instead of cut off.
int32_t list_highlight_cap(const PauseMenuStyle& style) {
    return saturating_cast<int32_t>(static_cast<float>(style.highlight_cap) + 0.5f);
}

// Blends from 0x80FFA888 at counter 0 to 0x8020FFFF at the cap, with the first channel in the
// lowest byte. Counters above the cap stay at the end colour, negative ones count as 0, and a zero
// cap skips the division.
uint32_t list_highlight_colour(int32_t counter, int32_t cap) {
    float f = 1.0f;
    if (cap != 0 && counter <= cap)
        f = 1.0f - (static_cast<float>(cap) - static_cast<float>(std::max(counter, 0))) / static_cast<float>(cap);
    const auto channel = [](float v) { return wrapping_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xFFu; };
    return channel(136.0f + 119.0f * f) | channel(168.0f + 87.0f * f) << 8 | channel(255.0f - 223.0f * f) << 16 |
           0x80000000u;
}

bool list_widget_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, uint32_t current_level,
                        std::span<const uint32_t> menu_values, PauseMenuOutput& out) {
    WidgetEntry* e = list_find(menu, widget);
    if (e == nullptr) return false;
    PageEntry* page = list_page(menu);
    const bool focused = page != nullptr && page->focus == widget;
    const int32_t cap = list_highlight_cap(menu.style);
    const int32_t cursor = list_cursor(*e);
    // (2) The highlights: the selected entry brightens while focused, the others fade.
    for (size_t k = 0; k < e->table.size(); ++k) {
        // param_b is the highlight counter. The loop runs before the focus test so that a list
        // which has lost the focus still fades out.
        int16_t& c = e->table[k].param_b;
        c = focused && cursor >= 0 && k == static_cast<size_t>(cursor) ? wrapping_add(c, int16_t{1}) : list_faded(c, cap);
    }
    // Past this point page is not null, because focused can be true only with a page.
    if (!focused) return false;
    const uint32_t flags = at(e->payload, kListFlagsWord);
    const bool remember = (flags & list_flag::kRemember) != 0;
    // (3) Close.
    if ((input.pressed & kPadBackOrClose) != 0 && menu.open_from_quick_menu == 0) {
        // Leaving by close or back puts the current level back into the selection, undoing what
        // the cursor moves stored there.
        if (remember) menu.selection = current_level;
        return true;
    }
    // (4) Back.
    if ((input.pressed & kPadTriangle) != 0) {
        if (remember) menu.selection = current_level;
        // A link queues the page and the update goes on, so a Cross on a kind 3 entry in the same
        // update replaces that target. Without a link this asks for a close, unless the menu was
        // opened from the quick menu.
        if (page->link != 0) {
            menu.pending_page = page->link;
        } else if (menu.open_from_quick_menu == 0) {
            return true;
        }
    }
    // (5) Choose.
    if ((input.pressed & kPadCross) != 0 && cursor >= 0 && static_cast<size_t>(cursor) < e->table.size() &&
        list_choose(menu, at(e->table, static_cast<size_t>(cursor)), out))
        return false;
    // (6) Move.
    const uint16_t m = (flags & list_flag::kSecondRepeat) != 0 ? input.repeat2 : input.pressed;
    const bool shoulders = (flags & list_flag::kShoulders) != 0;
    const bool wraps = (flags & list_flag::kWraps) != 0;
    // Kept in 64 bits and apart from cursor, so that the two can be compared after both directions
    // have been applied.
    int64_t i = cursor;
    uint32_t neighbour = 0;
    if ((m & kPadUp) != 0 || ((m & 0x0004) != 0 && shoulders)) {
        if (i > 0) {
            i -= 1;
        } else if (wraps) {
            // An empty table gives -1 here, which is stored as 0xFFFFFFFF and read back as -1; the
            // cursor >= 0 tests elsewhere allow for that.
            i = static_cast<int64_t>(e->table.size()) - 1;
        } else {
            neighbour = at(e->payload, kListUpWord);
        }
    }
    if ((m & kPadDown) != 0 || ((m & 0x0008) != 0 && shoulders)) {
        // Down works from the position Up may just have changed. It stops before an entry whose id
        // or kind is 0 as if the list ended there, and then wraps or turns to the neighbour; Up
        // makes no such test.
        const int64_t next = i + 1;
        if (next >= 0 && static_cast<uint64_t>(next) < e->table.size() &&
            at(e->table, static_cast<size_t>(next)).id != 0 && at(e->table, static_cast<size_t>(next)).kind != 0) {
            i = next;
        } else if (wraps) {
            i = 0;
        } else {
            neighbour = at(e->payload, kListDownWord);
        }
    }
    if (neighbour != 0) page->pending_focus = neighbour;
    // A pending focus change also makes the move sound, even when the cursor stays where it is.
    if (i != cursor || page->pending_focus != 0) {
        at(e->payload, kListCursorWord) = wrapping_cast<uint32_t>(i);
        out.sound_events.push_back(1);
        // The selection follows the cursor through menu_values for positions 0 to 19 that lie
        // inside the span; other positions store 0.
        if (remember)
            menu.selection = i >= 0 && i <= 19 && static_cast<size_t>(i) < menu_values.size()
                                 ? menu_values[static_cast<size_t>(i)]
                                 : 0;
    }
    return false;
}

int32_t list_widget_draw(PauseMenu& menu, uint32_t widget, const menus::MenuContext& context, MenuDrawList& list) {
    WidgetEntry* e = list_find(menu, widget);
    if (e == nullptr) return 1;
    const PageEntry* page = list_page(menu);
    const bool focused = page != nullptr && page->focus == widget;
    const int32_t cap = list_highlight_cap(menu.style);
    const int32_t sx = menu.style.shadow_dx, sy = menu.style.shadow_dy;
    const int32_t w = std::bit_cast<int32_t>(at(e->payload, kPayloadRect + 2));
    const int32_t h = std::bit_cast<int32_t>(at(e->payload, kPayloadRect + 3));
    // A reference, because the shrink step below writes the font flag back into the payload.
    uint32_t& flags = at(e->payload, kListFlagsWord);
    uint8_t font = 0;
    int32_t line = 12;
    if ((flags & list_flag::kFont1) != 0) {
        font = 1;
        line = 10;
    } else if ((flags & list_flag::kFont2) != 0) {
        font = 2;
        line = 14;
    }
    const int64_t n = static_cast<int64_t>(e->table.size());
    // Dividing by n + 1 leaves equal space above and below the entries and cannot divide by zero.
    // For h = 120 and three entries the spacing is 30.
    const int32_t spacing = (flags & list_flag::kTight) != 0 ? line + 3 : narrow<int32_t>(int64_t{h} / (n + 1));
    // Kind 2 entries show one fixed text in place of their own id.
    const auto text_of = [&](const formats::MenuTableEntry& entry) {
        return list_entry_text(menu, context, entry.kind == 2 ? 20308 : entry.id);
    };
    int32_t widest = 0;
    if ((flags & list_flag::kWidestCentred) != 0)
        for (const auto& entry : e->table) widest = std::max(widest, hud_text_width(context.tables, font, text_of(entry)));
    if ((flags & list_flag::kShrink) != 0 && (flags & list_flag::kFont1) == 0 &&
        int64_t{w} < int64_t{widest} + 6) {
        // The text does not fit with 6 pixels to spare, so the smaller font is switched on for
        // good and this call draws nothing. The next draw uses it, and the test for kFont1
        // prevents a second round. Without kWidestCentred, widest stays 0.
        flags |= list_flag::kFont1;
        return 1;
    }
    if (e->table.empty()) return 2;
    const int32_t cursor = list_cursor(*e);
    const auto x_of = [&](int32_t width) -> int32_t {
        if ((flags & list_flag::kLeft) != 0) return 4;
        // Gives all entries the same left edge, set by the widest one: for w = 200 and widest =
        // 120 it is 40. Limiting widest to w keeps the edge from going negative.
        if ((flags & list_flag::kWidestCentred) != 0) return (w >> 1) - (std::min(w, widest) >> 1);
        return (w >> 1) - (width >> 1);
    };
    const auto push = [&](const HudText& text, int32_t y, uint32_t colour) {
        const int32_t x = x_of(hud_text_width(context.tables, font, text));
        // The shadow is pushed before the text so that the text lies over it.
        push_menu_text(list, font, strict_add(x, sx), strict_add(y, sy), 0x80000000u, text);
        push_menu_text(list, font, x, y, colour, text);
    };
    // Centres the first line on the first spacing mark: 30 - 12 / 2 - 1 = 23, followed by 53 and
    // 83.
    int32_t y = spacing - line / 2 - 1;
    for (size_t k = 0; k < e->table.size(); ++k) {
        const formats::MenuTableEntry& entry = e->table[k];
        uint32_t colour = 0;
        if (entry.kind == 0) {
            // Kind 0 entries ignore the highlight counter and use one of two fixed colours, so the
            // cursor still shows on them.
            colour = focused && cursor >= 0 && k == static_cast<size_t>(cursor) ? 0x80006060u : 0x80303030u;
        } else if ((flags & list_flag::kPlain) != 0) {
            colour = kMenuTextColour;
        } else {
            colour = list_highlight_colour(entry.param_b, cap);
        }
        push(text_of(entry), y, colour);
        // A second text takes a whole row of its own and moves the later entries down by one
        // spacing.
        if (entry.param_a != 0) {
            y = strict_add(y, spacing);
            push(list_entry_text(menu, context, entry.param_a), y, colour);
        }
        y = strict_add(y, spacing);
    }
    return 2;
}

}  // namespace qz::game
