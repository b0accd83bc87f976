// The audio page's settings widget (kind 4): two volume sliders from 0 to
// 1024 and the two-state audio switch, one row chosen with Up and Down.
#pragma once

#include <cstdint>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kAudioSettingsUpdate = 0x290538, kAudioSettingsDraw = 0x290808;
inline constexpr uint8_t kWidgetAudioSettings = 4;
inline constexpr size_t kAudioRowWord = 0;
inline constexpr int32_t kAudioVolumeMax = 1024, kAudioVolumeStep = 3;
inline constexpr int32_t kAudioFirstLabel = 21010, kAudioSwitchText = 21013;

// Back and close, the row moves, the sliders while Right or Left is held
// and Cross (the switch flips on its row). True asks for a close.
bool audio_settings_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuGameView& game,
                           PauseMenuOutput& out);
// The three rows' labels, the two sliders and the switch's text. Result 1
// without the widget or for another kind, else 2.
int32_t audio_settings_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                            MenuDrawList& list);

}  // namespace qz::game
