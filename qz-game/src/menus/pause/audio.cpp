/*
 * Runs and draws a three-row settings widget whose chosen row is kept in the widget's own payload
 * and so lasts between frames. The update moves the row first and then changes the value of the
 * row it landed on, straight in the game view; the draw reads the same row and values and changes
 * neither. Both check the widget's kind before touching the payload.
 */
#include "qz-game/src/menus/pause/audio.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

bool audio_settings_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView& game,
                           PauseMenuOutput& out) {
    // When Triangle only schedules the linked page this returns false, so the rest of the update
    // still runs that frame.
    if (menu_back_or_close(menu, input, false, 0)) return true;
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kWidgetAudioSettings) return false;
    uint32_t& row = it->second.payload[kAudioRowWord];
    const uint32_t before = row;
    // Adding 2 modulo 3 is one row up without going below zero: 0 becomes 2, 2 becomes 1. Up and
    // Down together cancel out.
    if ((input.pressed & kPadUp) != 0) row = static_cast<uint32_t>((uint64_t{row} + 2) % 3);
    if ((input.pressed & kPadDown) != 0) row = static_cast<uint32_t>((uint64_t{row} + 1) % 3);
    const auto page = menu.page_map.find(menu.current_page);
    if (row != before || (page != menu.page_map.end() && page->second.pending_focus != 0)) out.sound_events.push_back(1);
    int32_t* volume = row == 0 ? &game.volume_1 : row == 1 ? &game.volume_2 : nullptr;
    if (volume != nullptr) {
        const int32_t old = *volume;
        // Tests held buttons, so the volume moves by 3 on each update; 1023 would become 1026 and
        // is clamped to 1024.
        if ((input.held & kPadRight) != 0) *volume = std::min(kAudioVolumeMax, strict_add(*volume, kAudioVolumeStep));
        if ((input.held & kPadLeft) != 0) *volume = std::max(0, strict_sub(*volume, kAudioVolumeStep));
        if (*volume != old) out.changed = 1;
    }
    if ((input.pressed & kPadCross) != 0) {
        if (row == 2) game.settings.audio_switch = game.settings.audio_switch == 0 ? 1 : 0;
        // Cross reports a change and plays its sound on the slider rows too, where no value flips.
        out.changed = 1;
        out.sound_events.push_back(0);
    }
    return false;
}

int32_t audio_settings_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                            MenuDrawList& list) {
    const auto it = menu.widget_map.find(widget);
    if (it == menu.widget_map.end() || it->second.kind != kWidgetAudioSettings) return 1;
    const WidgetEntry& e = it->second;
    const int64_t w = widget_width(e), h = widget_height(e);
    // D is the slider's travel. With w = 400, m is 200 and D is 126, so volume 512 puts x1 at 208
    // + 63 = 271 and the bar is 62 wide.
    const int64_t m = w / 2, q = h / 4, D = w - m - 74;
    const uint32_t row = e.payload[kAudioRowWord];
    for (uint32_t k = 0; k < 3; ++k) {
        const int64_t y = (int64_t{k} + 1) * q;
        const HudText label = port_menu_text(source, kAudioFirstLabel + static_cast<int32_t>(k));
        const int64_t width = hud_text_width(source, kHudFontA, label);
        list.emplace_back(HudItem{hud_item::Text{label, narrow<int32_t>(m - width - 8), narrow<int32_t>(y - 8),
                                                 k == row ? kMenuSelectedColour : kMenuTextColour, 0}});
        if (k < 2) {
            const int64_t v = k == 0 ? game.volume_1 : game.volume_2;
            list.emplace_back(menu_draw::FilledRect{narrow<int32_t>(m + 7), narrow<int32_t>(y - 8),
                                                    narrow<int32_t>(w - 63), narrow<int32_t>(y + 8), 0x80696969});
            list.emplace_back(menu_draw::FilledRect{narrow<int32_t>(m + 9), narrow<int32_t>(y - 6),
                                                    narrow<int32_t>(w - 65), narrow<int32_t>(y + 6), 0x80383838});
            const int64_t x1 = m + 8 + v * D / 1024;
            list.emplace_back(HudItem{hud_item::Sprite{menu_button_image(source, 8 + static_cast<int32_t>(k)),
                                                       narrow<int32_t>(m + 9), narrow<int32_t>(y - 6),
                                                       narrow<int32_t>(x1 - (m + 9)), 11, 128, 0}});
        } else {
            // Switch 0 shows text 21013 and switch 1 shows 21014.
            const HudText value = port_menu_text(source, kAudioSwitchText + game.settings.audio_switch);
            list.emplace_back(
                HudItem{hud_item::Text{value, narrow<int32_t>(m + 8), narrow<int32_t>(y - 8), kMenuTextColour, 0}});
        }
    }
    return 2;
}

}  // namespace qz::game
