/*
 * Builds the draw items of two widgets, the star map and the destination list, by appending to the
 * caller's list from back to front. Both look the widget up first and return 1 without adding
 * anything when it is missing. The star map only reads the menu. The destination list also writes
 * to its widget: it places the texts with the scroll word left by the last draw, measures them as
 * it goes, and stores a corrected scroll for the next draw.
 */
#include "qz-game/src/menus/pause/planet_select.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

int64_t star_map_image(const HudData& source, int32_t n) {
    return hud_frame(source, std::bit_cast<int16_t>(kStarMapImageGroup), n);
}

// `j` counts from 1, as in the map's loop. A reached planet shows on every frame. One that is only
// known shows at frame 51 (51 % 30 = 21) and is hidden from frame 52 (22) until the count reaches
// 60.
bool star_map_shown(const MenuGameView& game, size_t j, uint32_t frame_count) {
    if (j < game.level_reached.size() && game.level_reached[j] != 0) return true;
    return j < game.planet_known.size() && game.planet_known[j] != 0 &&
           frame_count % kStarMapBlinkPeriod < kStarMapBlinkShown;
}

// Lines added with shift 1 sit one pixel right and down of those added with shift 0, which makes
// them the shadow when they go in first.
void star_map_lines(MenuDrawList& list, const std::array<int64_t, 4>& leader, const std::array<int64_t, 4>& underline,
                    int32_t shift, uint32_t colour) {
    for (const auto& l : {leader, underline})
        list.emplace_back(menu_draw::Line{narrow<int32_t>(l[0] + shift), narrow<int32_t>(l[1] + shift),
                                          narrow<int32_t>(l[2] + shift), narrow<int32_t>(l[3] + shift), colour});
}

// The selected planet's leader from 8 pixels off the planet to its label
// point, the name's underline and the name, each with its shadow first, then
// the ring. Nothing for a label at the planet itself.
void star_map_label(const PauseMenu& menu, const HudData& source, size_t j, int64_t x, int64_t y, int64_t dx, int64_t dy,
                    MenuDrawList& list) {
    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    // The distance is kept in thousandths of a pixel, so the integer divisions below lose little
    // precision.
    const int64_t L = saturating_cast<int32_t>(1000.0f * host::sqrt_f32(fx * fx + fy * fy));
    if (L == 0) return;
    // Taking k/L of the offset back from the label point leaves 8 pixels from the planet. For an
    // offset of (30, 40), L is 50000 and k is 42000, so the leader starts 25 and 33 pixels before
    // the label, at (x + 5, y + 7). For a label nearer than 8 pixels, k is negative and the start
    // falls beyond the label point.
    const int64_t k = L - 8000;
    // Formed in 64 bits: the offsets come from the disc, and dx·k can pass
    // 32 bits while the quotient fits.
    const int64_t lx = x + dx, ly = y + dy;
    const std::array<int64_t, 4> leader{lx - dx * k / L, ly - dy * k / L, lx, ly};
    // `level_texts` is indexed by the planet number itself, while `level_quads` is indexed by the
    // number less one.
    const uint32_t text_id = at(menu.level_texts, j)[1];
    const HudText name = port_menu_text(source, std::bit_cast<int32_t>(text_id));
    const int64_t W = hud_text_width(source, kHudFontA, name);
    // The underline runs away from the planet, and the name starts at its left end either way.
    // With lx 100, a width of 60 and a negative dx, the line runs from 100 to 40 and the name
    // starts at 40.
    const int64_t end = dx < 0 ? lx - W : lx + W;
    const std::array<int64_t, 4> underline{lx, ly, end, ly};
    const int64_t name_x = std::min(lx, end), name_y = ly - menu.planet_label_offset;
    star_map_lines(list, leader, underline, 1, kStarMapShadow);
    push_menu_text(list, 0, narrow<int32_t>(name_x + 1), narrow<int32_t>(name_y + 1), kStarMapShadow, name);
    star_map_lines(list, leader, underline, 0, kStarMapLabel);
    list.emplace_back(HudItem{hud_item::Text{name, narrow<int32_t>(name_x), narrow<int32_t>(name_y), kStarMapLabel, 0}});
    list.emplace_back(HudItem{hud_item::Sprite{star_map_image(source, kStarMapRing), narrow<int32_t>(x - 10),
                                               narrow<int32_t>(y - 10), 20, 20, 128, 0}});
}

// A kind 2 wrapped-text item of the text in the box, its colour codes taken
// out when `strip`.
void destination_boxed_text(MenuDrawList& list, uint8_t font, const TextBox& box, uint32_t colour, HudText text,
                            bool strip) {
    // Bytes 8 to 15 are the colour codes. Without them the text keeps the one colour given to the
    // item.
    if (strip) std::erase_if(text, [](uint8_t b) { return b >= 8 && b <= 15; });
    hud_item::CaptionText c;
    c.text = std::move(text);
    c.layout = {box.clip_top, box.clip_bottom, box.left, box.right, box.x, box.y, 0, 0};
    c.size = box.line_height;
    c.style = box.flags;
    c.colour = colour;
    c.font = font;
    list.emplace_back(HudItem{std::move(c)});
}

}  // namespace

int32_t star_map_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                      uint32_t frame_count, bool lines_448, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return 1;
    const WidgetEntry& e = it->second;
    // Fine sprites take sizes and image coordinates in sixteenths, hence the factor 16 here and on
    // the image sizes.
    const int32_t w16 = strict_mul(widget_width(e), 16), h16 = strict_mul(widget_height(e), 16);
    list.emplace_back(menu_draw::FilledRect{0, 0, 512, 448, kStarMapShadow});
    const int64_t background = star_map_image(source, kStarMapBackground);
    const HudFrameSize bs = hud_frame_size(source, background);
    list.emplace_back(menu_draw::FineSprite{wrapping_cast<uint64_t>(background), 0, 0, w16, h16, 0, 0,
                                            strict_mul(bs.width, 16), strict_mul(bs.height, 16), 128, 0});
    const int64_t overlay = star_map_image(source, kStarMapOverlay);
    const HudFrameSize os = hud_frame_size(source, overlay);
    // The overlay's image window moves by one sixteenth of a pixel a frame and starts again after
    // 4096 frames. Both its left and right edges get `s`, so the scale stays the same.
    const int32_t s = static_cast<int32_t>(frame_count & 0xFFFu);
    list.emplace_back(menu_draw::FineSprite{wrapping_cast<uint64_t>(overlay), 0, 0, w16, h16, s, 0,
                                            strict_add(strict_mul(os.width, 16), s), strict_mul(os.height, 16), 128,
                                            1});
    for (size_t j = 1; j <= 19 && j <= menu.level_quads.size(); ++j) {
        const std::array<uint32_t, 4>& quad = menu.level_quads[j - 1];
        const int64_t x = std::bit_cast<int32_t>(quad[0]);
        // An x of 0 marks a quad without a planet to draw.
        if (x == 0 || !star_map_shown(game, j, frame_count)) continue;
        int64_t y = std::bit_cast<int32_t>(quad[1]);
        // Only the planet's own y is scaled, for example 208 to 224. The label offsets and the
        // icon size stay as they are.
        if (lines_448) y = y * 448 / 416;
        list.emplace_back(HudItem{hud_item::Sprite{star_map_image(source, kStarMapPlanetIcon), narrow<int32_t>(x - 5),
                                                   narrow<int32_t>(y - 5), 10, 10, 128, 0}});
        if (j == menu.selection)
            star_map_label(menu, source, j, x, y, std::bit_cast<int32_t>(quad[2]), std::bit_cast<int32_t>(quad[3]),
                           list);
    }
    return 2;
}

int32_t destination_list_draw(PauseMenu& menu, uint32_t widget, const menus::MenuContext& context,
                              const MenuGameView& game, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != 0) return 1;
    WidgetEntry& e = it->second;
    const auto page = menu.page_map.find(menu.current_page);
    // An entry is highlighted only while this widget has the current page's focus.
    const bool focused = page != menu.page_map.end() && page->second.focus == widget;
    uint32_t& flags = at(e.payload, kListFlagsWord);
    const int32_t w = widget_width(e), h = widget_height(e);
    uint8_t font = 0;
    int32_t line = 12;
    if ((flags & list_flag::kFont1) != 0) {
        font = 1;
        line = 10;
    } else if ((flags & list_flag::kFont2) != 0) {
        font = 2;
        line = 14;
    }
    const int64_t n = static_cast<int64_t>(e.table.size());
    // Dividing by n + 1 leaves a margin at both ends and cannot divide by zero for an empty table.
    // Five entries in a height of 180 give 30, so with font 0 and no scroll the first text starts
    // at 30 - 6 = 24.
    const int64_t spacing = (flags & list_flag::kTight) != 0 ? line + 3 : h / (n + 1);
    const int64_t cursor = widget_word(e, kListCursorWord);
    int64_t scroll = widget_word(e, kDestinationScrollWord);
    const bool scrolls = (flags & destination_flag::kNoScroll) == 0;
    // Centring takes precedence over the check boxes, whose entries start at 32 to leave room for
    // the box at 15.
    const int16_t text_x = (flags & destination_flag::kCentred) != 0 ? narrow<int16_t>(w / 2)
                           : (flags & (destination_flag::kSkillBoxes | destination_flag::kMarkedBoxes)) != 0 ? 32
                                                                                                             : 4;
    int64_t y = spacing - line / 2 - scroll;
    for (size_t k = 0; k < e.table.size(); ++k) {
        const formats::MenuTableEntry& entry = e.table[k];
        const bool selected = focused && std::cmp_equal(k, cursor);
        uint32_t colour = selected ? kMenuSelectedColour : kMenuTextColour;
        // The plain flag overrides both the highlight and the dimmer colours of kind 0 entries.
        if ((flags & list_flag::kPlain) != 0) colour = kMenuTextColour;
        else if (entry.kind == 0) colour = selected ? 0x80006060u : 0x80303030u;
        // `y` already holds the old scroll, so this correction shows at the next draw, 4 pixels at
        // a time.
        if (selected && scrolls && y < 4) scroll -= 4;
        TextBox box;
        box.clip_top = 4;
        box.clip_bottom = narrow<int16_t>(strict_sub(h, 4));
        box.left = 0;
        box.right = narrow<int16_t>(strict_sub(w, 2));
        box.x = text_x;
        box.y = narrow<int16_t>(y);
        box.line_height = narrow<int16_t>(line + 2);
        box.flags = (flags & destination_flag::kCentred) != 0 ? kTextBoxCentreX : int16_t{0};
        const auto push = [&](TextBox placed, int32_t id) {
            HudText text = menus::menu_text(context, id, menu.alt_text_state == 2);
            // Wrapping writes the height into a copy, and the item gets the box as it was placed.
            TextBox measured = placed;
            wrap_text_lines(measured, text, -1, at(context.tables.fonts, font), !selected);
            destination_boxed_text(list, font, placed, colour, std::move(text), selected);
            return int64_t{measured.height};
        };
        const int64_t first = push(box, entry.id);
        // The test on k comes first so that entries after the 32nd get an unticked box instead of
        // an index past the skill points.
        if ((flags & destination_flag::kSkillBoxes) != 0)
            draw_check_box(context.tables, menu.check_box_colour, 15, narrow<int32_t>(y + 9),
                           k <= 31 && game.skill_points.at(k) != 0, list);
        if ((flags & destination_flag::kMarkedBoxes) != 0)
            draw_check_box(context.tables, menu.check_box_colour, 15, narrow<int32_t>(y + 9),
                           entry.target == menu.list_marked_value, list);
        int64_t advance = first + 8;
        if (entry.param_a != 0) {
            TextBox second = box;
            second.x = 20;
            second.y = narrow<int16_t>(y + first);
            push(second, entry.param_a);
            // An entry with a second text grows by the spacing, not by that text's measured
            // height.
            advance += spacing;
        }
        const int64_t bottom = y + advance - 8;
        y += advance;
        // With a height of 180 and a bottom at 200 the overshoot is 24: six draws of 4, or one
        // with the at-once flag. Without that flag, an entry that overruns both ends gets -4 and
        // +4 and stays put.
        if (selected && scrolls && bottom > h - 4)
            scroll += (flags & destination_flag::kScrollAtOnce) != 0 ? bottom - (h - 4) : 4;
    }
    at(e.payload, kDestinationScrollWord) = wrapping_cast<uint32_t>(narrow<int32_t>(scroll));
    // The flag lasts for one draw and is cleared even when no correction was needed.
    if ((flags & destination_flag::kScrollAtOnce) != 0) {
        flags &= ~destination_flag::kScrollAtOnce;
        return 1;
    }
    return 2;
}

}  // namespace qz::game
