/*
 * Lets the pad edit a ring of eight item slots and draws that ring. The chosen slot and the eight
 * item ids live in the widget's payload: the update writes them and the drawing, which takes the
 * menu as const, reads them. Cross also records the use in the game view's quick-select usage.
 * Both functions check the widget's kind before they touch the payload, since its words have this
 * meaning for this kind.
 */
#include "qz-game/src/menus/pause/slot_editor.hpp"

#include <algorithm>
#include <numbers>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

WidgetEntry* slot_editor_entry(PauseMenu& menu, uint32_t widget) {
    const auto it = menu.widget_map.find(widget);
    return it == menu.widget_map.end() || it->second.kind != kWidgetSlotEditor ? nullptr : &it->second;
}

// The icon group of an item's record (the u16 at +24); 0 past the table.
uint16_t slot_editor_icon_group(const PauseMenu& menu, uint32_t item) {
    if (!menu.item_table || item >= menu.item_table->size()) return 0;
    const MenuItemRecord& r = (*menu.item_table)[item];
    // The low byte comes first: bytes 0x34 and 0x12 give 0x1234.
    return static_cast<uint16_t>(r.at(24) | r.at(25) << 8);
}

}  // namespace

void slot_editor_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView& game,
                        PauseMenuOutput& out) {
    WidgetEntry* e = slot_editor_entry(menu, widget);
    if (e == nullptr) return;
    const FocusedItem focused = focused_item(menu);
    // Without a focused item t is 0, which fails the Cross test below, while L1 and R1 still work.
    const uint32_t t = focused.found ? focused.item : 0;
    uint32_t& cursor = e->payload[kSlotCursorWord];
    const uint32_t before = cursor;
    if ((input.pressed & kPadR1) != 0) cursor = (cursor + 1) % kSlotCount;
    // Adding 7 is one step back on a ring of eight: 0 becomes 7, and 3 becomes 10 % 8 = 2.
    if ((input.pressed & kPadL1) != 0) cursor = (cursor + kSlotCount - 1) % kSlotCount;
    // The position is compared, not the buttons, so L1 and R1 pressed together cancel out and give
    // no sound.
    if (cursor != before) out.sound_events.push_back(1);
    if ((input.pressed & kPadCross) == 0 || t < 1 || t > 36 || at(game.owned, t) == 0) return;
    MenuQuickSelectUsage& usage = game.quick_select_usage;
    // A count of -1 is left as it is; other counts go up by one.
    if (usage.uses != -1) usage.uses = strict_add(usage.uses, int16_t{1});
    // The mark counts whole blocks of 600 in the play time, so 1500 gives 2. The maximum below
    // keeps it from going back.
    const int32_t mark = saturating_cast<int32_t>(usage.play_time + 0.5f) / 600;
    usage.time_mark = narrow<int16_t>(std::max<int32_t>(usage.time_mark, mark));
    // One bit for the level, with the top bit set on each use: level 5 adds 0x80000020.
    usage.level_mask |= (1u << (game.current_level % 32)) | 0x80000000u;
    // The item's old slot is emptied before the new one is written. With item 7 in slot 2 and slot
    // 5 chosen, slot 2 becomes 0, slot 5 becomes 7 and slot 6 is chosen next. The item that was in
    // slot 5 is replaced, not swapped back.
    for (size_t k = 0; k < kSlotCount; ++k) {
        if (e->payload[kSlotFirstWord + k] == t) {
            e->payload[kSlotFirstWord + k] = 0;
            break;
        }
    }
    at(e->payload, kSlotFirstWord + cursor % kSlotCount) = t;
    cursor = (cursor + 1) % kSlotCount;
}

int32_t slot_editor_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                         uint8_t frame, MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kWidgetSlotEditor) return 1;
    const WidgetEntry& e = it->second;
    const int32_t w = widget_width(e), h = widget_height(e);
    const int32_t cx = w / 2, cy = h / 2;
    // The ring stays 40 pixels inside the shorter side: a 300 x 200 widget gives a radius of 60.
    const float r = static_cast<float>(std::min(w, h) / 2 - 40);
    const uint32_t pulse = menu_pulse_colour(frame);
    const uint32_t cursor = e.payload[kSlotCursorWord];
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        // Slots are an eighth of a turn apart, and the quarter turn taken off puts slot 0 at the
        // top. In a 300 x 200 widget slot 0 lies at about (150, 40) and slot 2, on the right, at
        // about (210, 100).
        const float a = static_cast<float>(i) * (std::numbers::pi_v<float> / 4.0f) - std::numbers::pi_v<float> / 2.0f;
        const int32_t X = saturating_cast<int32_t>(host::cos_f32(a) * r + static_cast<float>(cx));
        const int32_t Y = saturating_cast<int32_t>(host::sin_f32(a) * r + static_cast<float>(cy));
        if (i == cursor) {
            // The pulse rectangle goes in first and the plain one, a pixel smaller on each side,
            // after it, which leaves a one-pixel frame.
            list.emplace_back(menu_draw::FilledRect{X - 19, Y - 19, X + 19, Y + 19, pulse});
            list.emplace_back(menu_draw::FilledRect{X - 18, Y - 18, X + 18, Y + 18, kMenuPlainColour});
        }
        const uint32_t item = e.payload[kSlotFirstWord + i];
        if (item != 0) {
            // The limits differ: ids up to 36 take their icon group from the item table, ids up to
            // 39 can be upgraded, and higher ids fall back to group 0 without a look at the
            // upgrade table.
            const uint16_t group = item <= 36 ? slot_editor_icon_group(menu, item) : 0;
            const bool upgraded = item <= 39 && at(game.upgraded, item) != 0;
            const int64_t image = item <= 39 ? hud_frame(source, std::bit_cast<int16_t>(group), upgraded ? 4 : 0)
                                             : hud_frame(source, 0, 0);
            list.emplace_back(HudItem{hud_item::Sprite{image, X - 17, Y - 17, 32, 32, 128, 0}});
        } else {
            list.emplace_back(menu_draw::FilledRect{X - 15, Y - 15, X + 15, Y + 15, kSlotEmptyColour});
        }
    }
    const int64_t arrow = menu_button_image(source, 0);
    list.emplace_back(HudItem{hud_item::Sprite{arrow, 8, 39, 32, -32, 128, 0}});
    // The same arrow again with its width negated, which mirrors it for the right side.
    list.emplace_back(HudItem{hud_item::Sprite{arrow, strict_sub(w, 10), 39, -32, -32, 128, 0}});
    list.emplace_back(HudItem{hud_item::Text{HudText{20}, 40, 15, kMenuTextColour, 0}});
    list.emplace_back(HudItem{hud_item::Text{HudText{21}, strict_sub(w, 60), 15, kMenuTextColour, 0}});
    return 2;
}

}  // namespace qz::game
