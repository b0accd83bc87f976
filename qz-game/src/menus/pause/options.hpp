// The options and cheats pages: the game's setting bytes by the console
// address each entry names, the toggle list (kind 2: on or off) and the
// option list (kind 3: up to four values) with their updates and drawings,
// and the cheat list, a toggle list of the cheats already found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kToggleListUpdate = 0x294830, kOptionListUpdate = 0x294CC0;
inline constexpr uint32_t kToggleListDraw = 0x294A38, kOptionListDraw = 0x294E68;
inline constexpr uint32_t kEnterCheatList = 0x28DBE8;
inline constexpr uint8_t kWidgetToggleList = 2, kWidgetOptionList = 3;

// Payload words: a toggle list keeps its flags, cursor and input delay; an
// option list its cursor.
inline constexpr size_t kToggleCursorWord = 1, kToggleDelayWord = 2, kOptionCursorWord = 0;
// A toggle entry: label, setting address, the texts shown on and off, flags.
inline constexpr size_t kToggleLabel = 0, kToggleAddress = 1, kToggleOnText = 2, kToggleOffText = 3, kToggleFlags = 4;
// An option entry: the texts of values 0 to 3, label, setting address.
inline constexpr size_t kOptionLabel = 4, kOptionAddress = 5;
inline constexpr uint32_t kToggleNoAction = 0x1;
inline constexpr const char* kEventCheatToggle = "cheat toggle 0x294830";

inline constexpr uint32_t kCheatSwitchAddress = 0x15EDB0;
inline constexpr uint32_t kAudioSwitchAddress = 0x15EDE8;
inline constexpr int32_t kCheatOnText = 20314, kCheatOffText = 20315;

// The game-state byte a console address names; none for any other address.
std::optional<uint8_t> read_setting_byte(const MenuSettingBytes& bytes, uint32_t address);
// Writes the byte; an address of no byte is ignored.
void write_setting_byte(MenuSettingBytes& bytes, uint32_t address, uint8_t value);

// One frame of a toggle list: its input delay, back and close, Up and Down,
// and Cross flipping the entry's byte between 0 and 1. True asks for a close.
bool toggle_list_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuSettingBytes& bytes,
                        PauseMenuOutput& out);
// One frame of an option list: back and close, Up and Down, and Cross
// stepping the entry's byte through its values. True asks for a close.
bool option_list_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, MenuSettingBytes& bytes,
                        PauseMenuOutput& out);

// The labels on the left and the values' texts right-aligned, one row per
// entry. Result 1 without the widget or for another kind, else 2.
int32_t toggle_list_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuSettingBytes& bytes,
                         MenuDrawList& list);
int32_t option_list_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuSettingBytes& bytes,
                         MenuDrawList& list);

// The descriptions, in order, of the cheats found. A cheat number past the
// twelve found bytes has none and is never listed.
std::vector<CheatDescription> found_cheats(std::span<const CheatDescription> descriptions,
                                           const MenuSettingBytes& bytes);
// One toggle entry per found cheat: its text, its switch, on and off texts.
std::vector<std::array<uint32_t, 6>> cheat_list_entries(std::span<const CheatDescription> found);
// The toggle list at `widget` shows the cheats found.
void enter_cheat_list(PauseMenu& menu, uint32_t widget, const MenuSettingBytes& bytes);

}  // namespace qz::game
