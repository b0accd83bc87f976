/*
 * Counts progress out of the game view's byte tables and draws it as two panels. Both panels take
 * their figures from the same capped counters, so the statistics and the gold bolt page agree on
 * what was found. Each draw routine looks its widget up first and returns 1 with nothing appended
 * when it is absent. Otherwise it appends items back to front, shadows ahead of what they lie
 * under. The gold bolt page also writes a preview request into the menu, which is why it needs the
 * menu writable.
 */
#include "qz-game/src/menus/pause/progress_pages.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/src/menus/pause/widget_drawing.hpp"

namespace qz::game {

namespace {

constexpr int16_t kProgressLineHeight = 12;

// Counts bytes that are not zero rather than adding them up, so a byte of 3 still counts once. An
// empty span gives 0.
int32_t progress_set_bytes(std::span<const uint8_t> bytes) {
    return static_cast<int32_t>(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
}

HudItem progress_text(HudText text, int32_t x, int32_t y, uint32_t colour, uint8_t font) {
    return HudItem{hud_item::Text{std::move(text), x, y, colour, font}};
}

}  // namespace

// Only the first 37 bytes are looked at, and an eleventh set byte changes nothing. The cap also
// bounds the bolts spent at 4 x 10 = 40, the same as the most that can be found.
int32_t upgraded_count(const MenuGameView& game) {
    return std::min(progress_set_bytes(std::span(game.upgraded).first(37)), kUpgradedMax);
}

int32_t skill_point_count(const MenuGameView& game) {
    return std::min(progress_set_bytes(game.skill_points), kSkillPointsMax);
}

// With 13 bolts found and 2 items upgraded this gives 13, 8 and 5. With 5 found and 2 upgraded it
// gives 5, 8 and 0, so callers must not expect spent plus left to equal found.
GoldBoltTotals gold_bolt_totals(const MenuGameView& game) {
    int32_t found = 0;
    // A view with fewer than 20 levels is read only as far as it goes.
    const size_t levels = std::min(game.level_gold_bolts.size(), kGoldBoltLevels);
    for (size_t i = 0; i < levels; ++i) found += progress_set_bytes(game.level_gold_bolts[i]);
    // The cap comes before the subtraction, so what is left is worked out from the capped number.
    found = std::min(found, kGoldBoltsMax);
    const int32_t spent = 4 * upgraded_count(game);
    return {found, spent, std::max(found - spent, 0)};
}

// Divides the height into fifths: the title sits on the first and the rows on the second to
// fourth, each raised by 8. A height of 200 puts the title at 32 and the rows at 72, 112 and 152.
int32_t statistics_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                        MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return 1;
    const int32_t w = widget_width(it->second), h = widget_height(it->second);
    const std::array<std::array<int32_t, 3>, 3> rows{{{21039, gold_bolt_totals(game).found, kGoldBoltsMax},
                                                      {21040, upgraded_count(game), kUpgradedMax},
                                                      {21041, skill_point_count(game), kSkillPointsMax}}};
    std::array<HudText, 3> lines;
    int32_t u = 0;
    for (size_t k = 0; k < 3; ++k) {
        lines[k] = format_message_numbers(source, rows[k][0], rows[k][1], rows[k][2]);
        u = std::max(u, hud_text_width(source, kHudFontA, lines[k]));
    }
    // The widest line decides for all three, so the rows share one font. If that line measures
    // 150, the panel needs a width of 174 for font 0, and 173 already switches to font 1.
    const uint8_t font = w < (u < 1 ? 24 : strict_add(u, 24)) ? 1 : 0;
    const int32_t fifth = h / 5;
    HudText title = port_menu_text(source, 21038);
    const int32_t title_x = w / 2 - hud_text_width(source, kHudFontA, title) / 2;
    list.emplace_back(progress_text(std::move(title), title_x, fifth - 8, kMenuTextColour, 0));
    for (size_t k = 0; k < 3; ++k) {
        const int32_t y = strict_sub(strict_mul(static_cast<int32_t>(k) + 2, fifth), 8);
        // Equality is enough to tick the box because every count was capped at its maximum.
        draw_check_box(source, menu.style.menu_colour, 11, strict_add(y, 9), rows[k][1] == rows[k][2], list);
        list.emplace_back(progress_text(lines[k], 20, y, kMenuTextColour, font));
    }
    return 2;
}

int32_t gold_bolt_page_draw(PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                            MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end()) return 1;
    const WidgetEntry& e = it->second;
    const int32_t w = widget_width(e), h = widget_height(e);
    const std::optional<WidgetFrame> frame = widget_frame(w, h);
    if (!frame) return 1;
    // The frame's corner when centred in the widget; every position below is relative to it.
    const int32_t X0 = narrow<int32_t>((w - frame->width) / 2), Y0 = narrow<int32_t>((h - frame->height) / 2);
    const int32_t dx = menu.style.shadow_dx, dy = menu.style.shadow_dy;
    // The description beside the totals.
    HudText text = port_menu_text(source, 20302);
    // The space is added before measuring, so the wrapped height belongs to the text that is
    // drawn. Only the first dash is treated, and a text without one stays as it is.
    if (menu.entry_value == 3)
        if (const auto dash = std::find(text.begin(), text.end(), uint8_t{'-'}); dash != text.end())
            text.insert(dash + 1, uint8_t{' '});
    // The box is set up relative to the frame and moved by X0 and Y0 only when the caption is
    // filled in. For a width of 300 it runs from 8 to 100, with its centre at 54.
    TextBox box;
    box.clip_top = 0;
    box.clip_bottom = narrow<int16_t>(h);
    box.left = 8;
    box.right = narrow<int16_t>(w / 3);
    box.x = narrow<int16_t>((w / 3 + 8) / 2);
    box.line_height = kProgressLineHeight;
    box.flags = kTextBoxCentreX;
    // Wrapping works on a copy, of which only the height is used, so the caption's layout still
    // comes from the untouched box.
    TextBox measured = box;
    wrap_text_lines(measured, text, -1, at(source.fonts, kHudFontA), true);
    const int64_t block_y = (frame->height - measured.height) / 2;
    hud_item::CaptionText caption;
    caption.text = std::move(text);
    const auto moved = [](int64_t v, int64_t by) { return narrow<int16_t>(v + by); };
    caption.layout = {moved(box.clip_top, Y0), moved(box.clip_bottom, Y0), moved(box.left, X0), moved(box.right, X0),
                      moved(box.x, X0),        moved(block_y, Y0),         0,                   0};
    caption.size = box.line_height;
    caption.style = box.flags;
    caption.colour = kGoldBoltText;
    caption.font = 0;
    list.emplace_back(HudItem{std::move(caption)});
    // The labels, right-aligned at X0 + 200: their shadows, then themselves.
    constexpr std::array<int32_t, 3> kRows{29, 54, 84};
    std::array<HudText, 3> labels;
    std::array<int32_t, 3> label_x{};
    for (size_t k = 0; k < 3; ++k) {
        labels[k] = port_menu_text(source, 20303 + static_cast<int32_t>(k));
        label_x[k] = strict_sub(strict_add(X0, 200), hud_text_width(source, kHudFontA, labels[k]));
    }
    // A separate pass for the shadows keeps the shadow of one label from landing on another label.
    for (size_t k = 0; k < 3; ++k)
        list.emplace_back(progress_text(labels[k], strict_add(label_x[k], dx), strict_add(Y0 + kRows[k], dy),
                                        0x80000000u, 0));
    for (size_t k = 0; k < 3; ++k)
        list.emplace_back(progress_text(labels[k], label_x[k], Y0 + kRows[k], kMenuTextColour, 0));
    // The totals in font 2, right-aligned at X0 + 240.
    const GoldBoltTotals t = gold_bolt_totals(game);
    const std::array<int32_t, 3> values{t.found, t.spent, t.left};
    for (size_t k = 0; k < 3; ++k) {
        const HudText number = push_number_text(values[k]);
        const int32_t x = strict_sub(strict_add(X0, 240), hud_text_width(source, kHudFontB, number));
        list.emplace_back(progress_text(number, strict_add(x, dx), strict_add(Y0 + kRows[k], dy), 0x80000000u, 2));
        list.emplace_back(progress_text(number, x, Y0 + kRows[k], kMenuTextColour, 2));
    }
    // The line's shadow, then the line: 34 wide and 3 high, between the second row at 54 and the
    // third at 84.
    list.emplace_back(menu_draw::FilledRect{X0 + 208 + dx, Y0 + 77 + dy, X0 + 242 + dx, Y0 + 80 + dy, 0x80000000u});
    list.emplace_back(menu_draw::FilledRect{X0 + 208, Y0 + 77, X0 + 242, Y0 + 80, kMenuTextColour});
    // The request covers the whole widget, not the centred frame. When spin_on is not 1, the
    // previous request is left alone.
    if (menu.spin_on == 1)
        menu.emblem_preview = EmblemPreviewRequest{{widget_x(e), widget_y(e), w, h}, 0, kGoldBoltClass, 8.0f, 0.5f,
                                                   -0.1f, menu.spin_angle, -1.9f, 0.0f, 0};
    return 8;
}

}  // namespace qz::game
