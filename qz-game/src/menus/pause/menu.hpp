// The pause menu built from a level overlay: the menu style and the tables
// the widget routines read, then the page graph walked from the start and
// root pages, every page and widget read once, each widget's kind chosen
// from its update and draw routines and its payload read for that kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

// The game-state values the pause menu reads and writes.
// The game's setting bytes the option and cheat lists edit, and the cheats
// found (one byte per cheat number).
struct MenuSettingBytes {
    std::array<uint8_t, 12> cheat_switches{};
    std::array<uint8_t, 12> cheat_found{};
    // The option bytes in the order of their console addresses 0x15EDDC,
    // 0x15EDE0, 0x15EDE4, 0x15EE1C, 0x15EE1D and 0x15EE40.
    std::array<uint8_t, 6> options{};
    uint8_t audio_switch = 0;
    friend bool operator==(const MenuSettingBytes&, const MenuSettingBytes&) = default;
};

// What a quick-select assignment notes besides the slots: a use count (-1
// stops it), a time mark in 600-frame units and the levels it was used on,
// from the play time in frames.
struct MenuQuickSelectUsage {
    int16_t uses = 0;
    int16_t time_mark = 0;
    uint32_t level_mask = 0;
    float play_time = 0;
    friend bool operator==(const MenuQuickSelectUsage&, const MenuQuickSelectUsage&) = default;
};

struct MenuGameView {
    uint32_t current_level = 0;
    std::array<uint32_t, 4> equipment{};
    std::array<uint32_t, 8> quick_select{};
    uint8_t item_flag2 = 0;                // picks the text panel's id table
    std::array<uint8_t, 2> slot6_flags{};  // either shows header slot 6
    std::array<uint8_t, 3> model_flags{};  // the equipment model request's bytes
    std::array<uint8_t, 20> planet_unlocked{};  // the planets open for travel
    std::array<int32_t, 20> map_ids{};          // the map list's ids, ended by the first 0
    // The game's item bytes the pages read: owned (one per item id), upgraded
    // (ids 0 to 39), the skill-point flags and the level flags.
    std::array<uint8_t, 37> owned{};
    std::array<uint8_t, 40> upgraded{};
    std::array<uint8_t, 32> skill_points{};
    std::array<uint8_t, 128> level_flags{};
    std::array<uint32_t, 20> menu_values{};  // a list's move stores entry i in `selection`
    // The help messages heard: their count and the message numbers in the
    // order they were stored.
    int32_t help_count = 0;
    std::array<uint8_t, 150> help_history{};
    // Non-zero: the Helpdesk girl speaks only her third line.
    uint32_t helpdesk_third_line = 0;
    // The star map's planets: per level entry whether the level has been
    // reached (its record's byte 2616), and the planets known by level number.
    std::vector<uint8_t> level_reached;
    std::array<uint8_t, 20> planet_known{};
    MenuSettingBytes settings;
    MenuQuickSelectUsage quick_select_usage;
    int32_t volume_1 = 0, volume_2 = 0;  // 0 .. 1024
    // Per level record its four gold bolt bytes.
    std::vector<std::array<uint8_t, 4>> level_gold_bolts;
    friend bool operator==(const MenuGameView&, const MenuGameView&) = default;
};

std::optional<PauseMenuStyle> read_pause_constants(const formats::OverlayImage& image);
SavesPageState saves_page_state_new(const formats::OverlayImage& image);

struct MenuRuntimeTables {
    std::array<uint32_t, 44> words{};
    std::vector<formats::OverlayRow16> rows;
    friend bool operator==(const MenuRuntimeTables&, const MenuRuntimeTables&) = default;
};
MenuRuntimeTables read_menu_runtime_tables(const formats::OverlayImage& image);

// The kind a widget's (reference) update and draw routines give it.
uint8_t widget_kind_for(uint32_t on_update, uint32_t on_draw);
// The widget's kind and payload read at `widget`, or none when its update
// word or (for a grid) its grid cannot be read. P0 .. P7 are words +48 .. +76.
std::optional<WidgetEntry> read_widget_entry(const formats::OverlayImage& image, uint32_t widget);
// Grid payload: columns x rows cells (in 64 bits; no more than the
// sections hold), the layout words, the two floats.
bool read_widget_grid(const formats::OverlayImage& image, uint32_t widget, WidgetEntry& entry);

std::optional<PauseMenu> pause_menu_new(const formats::OverlayImage& image);

}  // namespace qz::game
