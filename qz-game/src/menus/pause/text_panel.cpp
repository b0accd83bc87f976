/*
 * Draws a panel whose text follows something else in the menu, and keeps the panel's fade and
 * scroll in its widget payload between calls. A call picks a source number by the panel's flags
 * and compares it with the source shown so far; a different one makes the shown text fade out
 * before the swap. Text, ownership rules and box are then worked out from the shown source, not
 * the new one, so the fade step has to come before them. The captions go in last, with a second
 * pair further down while the text scrolls.
 */
#include "qz-game/src/menus/pause/text_panel.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/list.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

constexpr int32_t kPanelPrefixId = 20172;
constexpr int32_t kPanelUnearnedId = 20308;
// Stands in when a panel's id table word is 0.
constexpr std::string_view kPanelDefaultText = "default";

// What the page's focused widget has selected.
struct PanelFocus {
    // At most one of list and rows is set, because a focused list returns before grids and icon
    // columns are looked at.
    const WidgetEntry* list = nullptr;  // a focused list
    int32_t list_cursor = -1;
    int32_t help_value = -1;            // the value help_pairs pairs with the list entry's id
    const WidgetEntry* rows = nullptr;  // a focused grid or icon column with a selected row
    int64_t row = -1;
    int32_t row_item = 0;               // the row's item id, below 0 read as 0
    bool row_plain = false;             // its third word is 0
};

PanelFocus panel_focus(const PauseMenu& menu) {
    PanelFocus f;
    if (const WidgetEntry* list = focused_list_entry(menu)) {
        f.list = list;
        f.list_cursor = std::bit_cast<int32_t>(at(list->payload, kListCursorWord));
        if (f.list_cursor >= 0 && static_cast<size_t>(f.list_cursor) < list->table.size()) {
            // The id is compared as 16 raw bits, so a negative id still matches the upper half of
            // its pair.
            const uint16_t id = std::bit_cast<uint16_t>(list->table[static_cast<size_t>(f.list_cursor)].id);
            // A pair packs the entry's id above its value: 0x00120345 gives the value 0x345 to id
            // 0x12. The first match wins, and without one help_value stays -1.
            for (const int32_t pair : menu.help_pairs)
                if (static_cast<uint16_t>(std::bit_cast<uint32_t>(pair) >> 16) == id) {
                    f.help_value = static_cast<int32_t>(std::bit_cast<uint32_t>(pair) & 0xFFFFu);
                    break;
                }
        }
        return f;
    }
    const auto page = menu.page_map.find(menu.current_page);
    if (page == menu.page_map.end()) return f;
    const auto w = menu.widget_map.find(page->second.focus);
    if (w == menu.widget_map.end() || (w->second.kind != kWidgetGrid && w->second.kind != kWidgetIconColumn)) return f;
    // The two kinds keep their cursor in different payload words.
    const int32_t cursor = widget_word(w->second, w->second.kind == kWidgetGrid ? 12 : 7);
    // A negative cursor reads as row 0, while one past the cells leaves the focus without a row.
    const uint64_t index = cursor < 0 ? 0 : static_cast<uint64_t>(cursor);
    if (index >= w->second.cells.size()) return f;
    const formats::OverlayRow10& row = w->second.cells[static_cast<size_t>(index)];
    f.rows = &w->second;
    f.row = static_cast<int64_t>(index);
    f.row_item = std::max<int32_t>(row[3], 0);
    f.row_plain = row[2] == 0;
    return f;
}

bool panel_byte_set(std::span<const uint8_t> table, int64_t index) {
    // An index outside the table reads as not set, so callers can pass the -1 that stands for no
    // source.
    return index >= 0 && static_cast<uint64_t>(index) < table.size() && table[static_cast<size_t>(index)] != 0;
}

// The id table's word of source s and flag t, formed in 64 bits: an address
// past 32 bits (or before 0) reads as unreadable.
uint32_t panel_table_word(const formats::OverlayImage* image, uint32_t table, uint32_t stride, int64_t s, int64_t t) {
    if (image == nullptr) return 0;
    // The row offset is rounded down to a multiple of 4 so that it lands on a word. With table
    // 0x1000, stride 6, s 3 and t 1, 18 becomes 16 and the address is 0x1000 + 4 + 16 = 0x1014.
    const int64_t offset = (int64_t{stride} * s) & ~int64_t{3};
    const int64_t address = int64_t{table} + 4 * t + offset;
    if (address < 0 || address > int64_t{0xFFFFFFFF}) return 0;
    return formats::overlay_u32(*image, static_cast<uint32_t>(address)).value_or(0);
}

// The wrapped text in the box moved by (dx, dy), its first line `lower`
// pixels further down.
hud_item::CaptionText panel_caption(const HudText& text, const TextBox& box, int32_t dx, int32_t dy, int32_t lower,
                                    uint32_t colour, uint8_t font) {
    // Clip edges and text position move together by (dx, dy), but `lower` is added to y alone, so
    // a lowered copy is still cut off at the same box.
    const auto m = [](int32_t v, int32_t d) { return narrow<int16_t>(strict_add(v, d)); };
    hud_item::CaptionText c;
    c.text = text;
    c.layout = {m(box.clip_top, dy), m(box.clip_bottom, dy), m(box.left, dx), m(box.right, dx),
                m(box.x, dx),        m(box.y, strict_add(dy, lower)), 0, 0};
    c.size = box.line_height;
    c.style = box.flags;
    c.zero = 0;
    c.colour = colour;
    c.font = font;
    return c;
}

}  // namespace

// Drawing also moves the fade and the scroll on by one step, so a second call in the same frame
// would run both at double speed.
int32_t text_panel_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game,
                        const menus::MenuContext& context, const formats::OverlayImage* image, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != 1) return 1;
    WidgetEntry& e = it->second;
    auto& q = e.payload;
    // A reference into the payload: setting or clearing kScrolling below lasts until the next
    // call.
    uint32_t& flags = at(q, kPanelFlagsWord);
    const int32_t cap = list_highlight_cap(menu.style);
    const PanelFocus focus = panel_focus(menu);

    // (2) The source and its flag.
    int64_t s = -1;
    bool t = false;
    // The flags are tested in a fixed order and the first match decides the source. Levels 1 to 18
    // become 0 to 17; -1 means there is no source.
    if ((flags & panel_flag::kLevel) != 0) {
        s = game.current_level >= 1 && game.current_level <= 18 ? int64_t{game.current_level} - 1 : -1;
    } else if ((flags & panel_flag::kSelection) != 0) {
        s = int64_t{std::bit_cast<int32_t>(menu.selection)} - 1;
    } else if ((flags & panel_flag::kFixed) != 0) {
        // A fixed panel has the one source 0. Writing 0 as the shown source as well makes the two
        // match below, so it does not fade out, and cutting the fade to the cap first keeps its
        // count from growing call after call.
        s = 0;
        set_widget_word(e, kPanelFadeWord, std::min(widget_word(e, kPanelFadeWord), cap));
        q[kPanelShownSource] = q[kPanelShownFlag] = 0;
    } else if ((flags & panel_flag::kListCursor) != 0) {
        s = focus.list != nullptr ? focus.list_cursor : -1;
    } else if ((flags & (panel_flag::kOwnedRow | panel_flag::kHelpPair)) == 0) {
        const FocusedItem item = focused_item(menu);
        if (!item.found) return 1;
        s = item.item;
        // The upgrade flag picks the second word of a table row in panel_table_word.
        t = s <= 39 && panel_byte_set(game.upgraded, s);
    } else if ((flags & panel_flag::kOwnedRow) != 0) {
        if (focus.rows == nullptr) return 1;
        // A row whose third word is 0 is looked up among the owned items, other rows among the
        // level flags. An unset flag gives -1, which step 4 turns into the empty text.
        const bool owned = focus.row_plain ? focus.row_item < 37 && panel_byte_set(game.owned, focus.row_item)
                                           : focus.row_item < 128 && panel_byte_set(game.level_flags, focus.row_item);
        s = owned ? focus.row : -1;
    } else {
        if (focus.help_value < 0) return 1;
        // For this source the table word holds the text id itself, not the address of a table.
        q[kPanelIdTable] = static_cast<uint32_t>(focus.help_value);
        s = focus.list_cursor;
    }

    // (3) The fade: the old text fades out before the new one fades in.
    const int32_t s32 = narrow<int32_t>(s);
    // A fade of -1 marks a panel not drawn yet: it takes the source at once and starts at the cap,
    // without fading in.
    if (widget_word(e, kPanelFadeWord) == -1) {
        set_widget_word(e, kPanelFadeWord, cap);
        set_widget_word(e, kPanelShownSource, s32);
        q[kPanelShownFlag] = t ? 1 : 0;
    }
    if (widget_word(e, kPanelShownSource) == s32) {
        set_widget_word(e, kPanelFadeWord, strict_add(widget_word(e, kPanelFadeWord), 3));
    } else {
        // The count may have run far past the cap, so it is cut back first or the fade-out would
        // start late. With a cap of 20 and a count of 50 it goes 17, 14, 11, 8, 5, 2, and the next
        // call sets 0 and swaps the source.
        const int32_t fade = std::min(widget_word(e, kPanelFadeWord), cap);
        if (fade >= 4) {
            set_widget_word(e, kPanelFadeWord, fade - 3);
        } else {
            set_widget_word(e, kPanelFadeWord, 0);
            set_widget_word(e, kPanelShownSource, s32);
            q[kPanelShownFlag] = t ? 1 : 0;
            // The new text starts unscrolled; step 8 decides afresh whether it is tall enough to
            // scroll.
            flags &= ~panel_flag::kScrolling;
            q[kPanelScrollWord] = 0;
        }
    }
    // From here on the shown source counts, so the old text stays up while it fades out.
    const int64_t shown = widget_word(e, kPanelShownSource);
    const int64_t shown_flag = q[kPanelShownFlag] != 0 ? 1 : 0;

    // (4) The text.
    const bool use_global = menu.alt_text_state == 2;
    const uint32_t table = q[kPanelIdTable];
    std::optional<int32_t> id;
    HudText text;
    if ((flags & panel_flag::kFixed) != 0) {
        if (table == 0) return 1;
        id = std::bit_cast<int32_t>(table);
    } else if ((flags & panel_flag::kHelpPair) != 0) {
        if (table == 0xFFFF) return 1;
        id = std::bit_cast<int32_t>(table);
    } else if ((flags & panel_flag::kOwnedRow) != 0 && shown < 0) {
        // the empty text
    } else if (table == 0) {
        text.assign(kPanelDefaultText.begin(), kPanelDefaultText.end());
    } else if (e.text_ids && shown >= 0 && static_cast<uint64_t>(shown) < e.text_ids->size()) {
        // The widget's own ids go first. When it has them but the source lies outside, the
        // panel_texts branch is passed over too and the id comes from the image's table.
        id = std::bit_cast<int32_t>((*e.text_ids)[static_cast<size_t>(shown)]);
    } else if (const auto texts = menu.panel_texts.find(widget);
               !e.text_ids && texts != menu.panel_texts.end() && shown >= 0 &&
               static_cast<uint64_t>(shown) < texts->second.size()) {
        id = std::bit_cast<int32_t>(texts->second[static_cast<size_t>(shown)]);
    } else {
        id = std::bit_cast<int32_t>(panel_table_word(image, table, q[kPanelIdStride], shown, shown_flag));
    }
    // The default text and the empty text leave id unset and skip the lookup.
    if (id) text = menus::menu_text(context, *id, use_global);

    // (5) The rules of the flags, in this order. A panel that shows no text
    // stays empty.
    bool centre_x = false, centre_y = false, centred_fixed = false;
    bool no_text = false;
    // Without a source flag the shown source is an item id, and the text appears for an owned item
    // up to 36. no_text also holds back the prefix, which would otherwise stand alone in an empty
    // panel.
    if ((flags & panel_flag::kSourceBits) == 0 && (shown > 36 || !panel_byte_set(game.owned, shown))) {
        text.clear();
        no_text = true;
    }
    // An unset id compares unequal to each of the three numbers, so the default text gets the
    // prefix as well.
    if (!no_text && (flags & panel_flag::kPrefixed) != 0 && id != 20178 && id != 20185 && id != 20189) {
        HudText prefixed = menus::menu_text(context, kPanelPrefixId, use_global);
        prefixed.push_back(' ');
        prefixed.insert(prefixed.end(), text.begin(), text.end());
        text = std::move(prefixed);
    }
    if ((flags & panel_flag::kCentredFixed) != 0 && (flags & panel_flag::kFixed) != 0 &&
        table == kPanelCentredFixedId) {
        centre_x = centred_fixed = true;
    }
    // Comes after the prefix step because it replaces the whole text, prefix included, for a skill
    // point from 0 to 31 that is not set.
    if (!no_text && (flags & panel_flag::kSkillPoint) != 0 && shown >= 0 && shown < 32 &&
        !panel_byte_set(game.skill_points, shown)) {
        text = menus::menu_text(context, kPanelUnearnedId, use_global);
        centre_x = centre_y = true;
    }

    // (6) The box.
    const int32_t w = widget_width(e), h = widget_height(e);
    // The scroll counts sixteenths of a pixel. It is read before step 8 can change it, so a scroll
    // that starts in this call moves the text from the next call on.
    const int32_t scroll = widget_word(e, kPanelScrollWord);
    uint8_t font = 0;
    if ((flags & panel_flag::kFont1) != 0) font = 1;
    else if ((flags & panel_flag::kFont2) != 0) font = 2;
    TextBox box;
    box.clip_top = narrow<int16_t>(menu.style.panel_a);
    box.clip_bottom = narrow<int16_t>((flags & panel_flag::kFullHeight) != 0 ? strict_sub(h, 1)
                                                                              : strict_sub(h, menu.style.panel_a));
    box.left = 1;
    box.right = narrow<int16_t>(strict_sub(w, 4));
    box.x = narrow<int16_t>(centre_x ? w / 2 : 4);
    const int32_t y0 = centre_y ? h / 2 : centred_fixed ? 12 : 4;
    box.y = narrow<int16_t>(strict_sub(y0, scroll >> 4));
    box.line_height = narrow<int16_t>(menu.style.panel_b);
    box.flags = static_cast<int16_t>((centre_x ? kTextBoxCentreX : 0) | (centre_y ? kTextBoxCentreY : 0) | 0x0C);
    // Measured on a copy, so that the wrapping's results stay out of the box the captions are
    // built from.
    TextBox measured = box;
    wrap_text_lines(measured, text, -1, at(context.tables.fonts, font), true);
    const int32_t text_height = measured.height;

    // (7) The colour: halfway between the menu's colour and the text colour
    // when the fade starts, the text colour once it is over.
    const int32_t fade = widget_word(e, kPanelFadeWord);
    float f = 1.0f;
    // With a cap of 20, a fade of 5 gives 1 - 15 / 20 = 0.25. A cap of 0 skips the division, and a
    // fade past the cap keeps 1.
    if (cap != 0 && fade <= cap)
        f = 1.0f - (static_cast<float>(cap) - static_cast<float>(std::max(fade, 0))) / static_cast<float>(cap);
    const uint32_t base = colour_lerp(0.5f, menu.style.menu_colour, kMenuTextColour);
    const uint32_t colour = colour_lerp(f, base, kMenuTextColour);

    // (8) Scroll a text taller than its box.
    const bool tall = int64_t{text_height} + 4 >= int64_t{box.clip_bottom} - box.clip_top;
    if ((flags & panel_flag::kNoScroll) == 0 && tall) {
        if ((flags & panel_flag::kScrolling) == 0) {
            flags |= panel_flag::kScrolling;
            // Eight sixteenths of the height starts the text half a box down: h 100 gives -800,
            // which is -50 pixels and puts the first line at 54 instead of 4.
            set_widget_word(e, kPanelScrollWord, strict_mul(h, -8));
        }
    } else if ((flags & panel_flag::kScrolling) != 0) {
        flags &= ~panel_flag::kScrolling;
        q[kPanelScrollWord] = 0;
    }

    // (9) The items.
    const int32_t sx = menu.style.shadow_dx, sy = menu.style.shadow_dy;
    // The shadow goes in before the coloured text so that the text lies over it.
    list.emplace_back(HudItem{panel_caption(text, box, sx, sy, 0, 0x80000000u, font)});
    list.emplace_back(HudItem{panel_caption(text, box, 0, 0, 0, colour, font)});
    if ((flags & panel_flag::kScrolling) != 0) {
        // The second copy follows after the text's height and three line heights. When the first
        // has moved up by that much, the second stands where the first began, so the wrap does not
        // show. A height of 120 and lines of 16 give a loop of 168 and a period of 2688, or 896
        // calls at 3 a call.
        const int32_t loop = strict_add(text_height, strict_mul(3, menu.style.panel_b));
        list.emplace_back(HudItem{panel_caption(text, box, sx, sy, loop, 0x80000000u, font)});
        list.emplace_back(HudItem{panel_caption(text, box, 0, 0, loop, colour, font)});
        const int32_t period = strict_mul(16, loop);
        const int32_t next = strict_add(widget_word(e, kPanelScrollWord), 3);
        // The remainder of a negative number stays negative in C++, so the lead-in from below
        // counts up to 0 and is not thrown to the end of the period.
        set_widget_word(e, kPanelScrollWord, period != 0 ? next % period : next);
    }
    return 2;
}

}  // namespace qz::game
